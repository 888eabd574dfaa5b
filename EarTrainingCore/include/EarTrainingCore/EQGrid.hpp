// SPDX-License-Identifier: MIT
// The bands and gains of the listening exercises on equalisation, the change a question makes
// and the peaking filters that make it.
#pragma once

#include <array>
#include <compare>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::EQGrid {

// Octave bands are every third step of the third-octave scale, so one scale serves both and
// the distance between any two bands is a whole number of third-octaves.
enum class BandSpacing { octave, thirdOctave };

// A band by its step on the third-octave scale: step 0 is 1 kHz, step n lies n third-octaves
// above it. Its filter sits at its ISO nominal centre, the frequency the user reads.
struct Band {
    int step = 0;
    auto operator<=>(const Band&) const = default;
};

inline constexpr int lowestStep = -15;  // 31.5 Hz
inline constexpr int highestStep = 12;  // 16 kHz
// The third-octave bands start at 40 Hz; the octave bands at 31.5 Hz.
inline constexpr int lowestThirdOctaveStep = -14;
// Two bands changed at once lie at least an octave apart.
inline constexpr int minimumPairSeparation = 3;
// Gain magnitudes in dB, largest first; every one is used as a boost and as a cut.
inline constexpr std::array<int, 7> gainMagnitudes{12, 9, 6, 4, 3, 2, 1};

// ISO 266 nominal centre in Hz (31.5, 40, 50, 63, ... 12 500, 16 000).
double nominalCentre(Band band);
// The exact centre of the base-ten scale, 1000 × 10^(step / 10) Hz, that the nominal centres
// round; within 1 % of them.
double exactCentre(Band band);
// Ascending.
std::vector<Band> bands(BandSpacing spacing);
bool isOnGrid(Band band, BandSpacing spacing);
// Every gain of the grid, boosts then cuts, each by falling magnitude: +12 ... +1, -12 ... -1.
std::vector<int> gains();
bool isGridGain(int gainDB);

// Q of the peaking filter for a spacing: the filter's bandwidth, measured between the points at
// half its gain in dB, is one octave (√2) or one third-octave (2^(1/6) / (2^(1/3) − 1) ≈ 4.32).
// Bilinear warping narrows the band in Hz towards the top of the range: there the edges hold
// tan(π f1 / rate) × tan(π f2 / rate) = tan²(π f0 / rate) and
// (tan(π f2 / rate) − tan(π f1 / rate)) / tan(π f0 / rate) = 1 / Q.
double bandQ(BandSpacing spacing);

struct Cell {
    Band band;
    int gainDB = 0;
    bool operator==(const Cell&) const = default;
};

// What one question does to the material: one band, or two bands at least an octave apart,
// each boosted or cut, all with the spacing's Q.
struct Change {
    BandSpacing spacing = BandSpacing::octave;
    std::vector<Cell> cells;
    bool operator==(const Change&) const = default;
};

// One or two cells, each on the spacing's grid with a grid gain, two cells at least an octave
// apart.
bool isValid(const Change& change);

}  // namespace ear::EQGrid

namespace ear::MusicDSP {

// The peaking equaliser of the Audio EQ Cookbook at any Q; the three-argument forms use Q = 1.2.
BiquadCoefficients peakingCoefficients(int sampleRate, double frequency, double gain, double q);
SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain,
                            double q);
// Every cell's filter in turn, at the band's nominal centre and the spacing's Q.
SampleBuffer applyEQChange(const SampleBuffer& buffer, int sampleRate, const EQGrid::Change& change);

}  // namespace ear::MusicDSP
