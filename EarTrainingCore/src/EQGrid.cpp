// SPDX-License-Identifier: MIT
// The band grid of the listening exercises on equalisation.
#include "EarTrainingCore/EQGrid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ear::EQGrid {

namespace {

// ISO 266 preferred numbers from 31.5 Hz to 16 kHz, one a third-octave.
constexpr std::array<double, highestStep - lowestStep + 1> nominalCentres{
    31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,  315,  400,   500,   630,
    800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000};

}  // namespace

double nominalCentre(Band band) {
    const int clamped = std::clamp(band.step, lowestStep, highestStep);
    return nominalCentres[static_cast<std::size_t>(clamped - lowestStep)];
}

double exactCentre(Band band) { return 1000.0 * std::pow(10.0, band.step / 10.0); }

bool isOnGrid(Band band, BandSpacing spacing) {
    if (band.step > highestStep) return false;
    if (spacing == BandSpacing::thirdOctave) return band.step >= lowestThirdOctaveStep;
    // Octave bands sit on 1 kHz's octaves; the step may be negative, so test the remainder
    // for zero rather than its sign.
    return band.step >= lowestStep && band.step % 3 == 0;
}

std::vector<Band> bands(BandSpacing spacing) {
    std::vector<Band> result;
    for (int step = lowestStep; step <= highestStep; ++step)
        if (isOnGrid(Band{step}, spacing)) result.push_back(Band{step});
    return result;
}

std::vector<int> gains() {
    std::vector<int> result;
    for (int magnitude : gainMagnitudes) result.push_back(magnitude);
    for (int magnitude : gainMagnitudes) result.push_back(-magnitude);
    return result;
}

bool isGridGain(int gainDB) {
    return std::find(gainMagnitudes.begin(), gainMagnitudes.end(), std::abs(gainDB)) != gainMagnitudes.end();
}

double bandQ(BandSpacing spacing) {
    const double width = spacing == BandSpacing::octave ? 1.0 : 1.0 / 3.0;
    return std::exp2(width / 2.0) / (std::exp2(width) - 1.0);
}

bool isValid(const Change& change) {
    if (change.cells.empty() || change.cells.size() > 2) return false;
    for (const Cell& cell : change.cells)
        if (!isOnGrid(cell.band, change.spacing) || !isGridGain(cell.gainDB)) return false;
    return change.cells.size() == 1 ||
           std::abs(change.cells[0].band.step - change.cells[1].band.step) >= minimumPairSeparation;
}

}  // namespace ear::EQGrid
