// SPDX-License-Identifier: MIT
// Helpers shared by the fast and the plain synthesis code.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::MusicDSP::detail {

inline constexpr double twoPi = 2.0 * std::numbers::pi;

// Halves away from zero, as every length and offset is rounded.
inline std::int64_t roundedCount(double value) { return std::llround(value); }

// The operations a render recipe is assembled from, so that the fast and the plain
// versions share one recipe table.
struct Kernels {
    SampleBuffer (*renderNotes)(const std::vector<std::int64_t>&, int, double, const PianoBank&);
    SampleBuffer (*renderTone)(int, std::int64_t, double, double);
    SampleBuffer (*eqSegment)(std::uint32_t seed, int sampleRate, bool reference, double frequency,
                              double gain);
};

SampleBuffer renderWith(const Question& question, bool reference, int sampleRate, const PianoBank& bank,
                        const Kernels& kernels);

// Throws invalidParameters unless the tone can be rendered.
void checkToneParameters(int sampleRate, double frequency, double duration);

// Gain of the piano voice after mixing: 0.72 / peak, at most 0.64 / sqrt(count).
double chordGain(float peak, std::size_t noteCount);

// Quarter-second step that output sample i falls into.
inline std::int64_t textureStep(std::int64_t i, int sampleRate) {
    const double t = static_cast<double>(i) / sampleRate;
    return static_cast<std::int64_t>(std::floor(4.0 * t));
}

// In-place forms of the EQ chain, so that an EQ segment fills one buffer instead of copying
// 2 seconds of audio between steps.
void scaleToRMS(SampleBuffer& buffer, double target);
void filterPeakingEQ(SampleBuffer& buffer, int sampleRate, double frequency, double gain);
void matchLoudness(SampleBuffer& buffer, int sampleRate);

// Copies chord renders into their 0.6 s slots.
SampleBuffer layOutProgression(const std::vector<std::vector<std::int64_t>>& chords, int sampleRate,
                               const PianoBank& bank, const Kernels& kernels);

}  // namespace ear::MusicDSP::detail
