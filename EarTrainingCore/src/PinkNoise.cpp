// SPDX-License-Identifier: MIT
// Seeded pink noise: white noise through first-order sections whose poles and zeros alternate
// at even spacing on a log-frequency axis, so the slope averages -10 dB a decade.
#include <array>
#include <cmath>

#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "MusicDSPInternal.hpp"

namespace ear::MusicDSP {

namespace {

// Poles every 1.5 octaves from 10 Hz, each followed by a zero halfway (in log frequency) to the
// next pole; eight pairs reach past 20 kHz. Octave bands hold equal power within a quarter dB
// up to 8 kHz; the matched-z corners near the top make the last octave sag by under a dB.
constexpr int sectionCount = 8;
constexpr double lowestPole = 10.0;
constexpr double poleSpacingOctaves = 1.5;

}  // namespace

SampleBuffer renderPinkNoise(std::uint64_t seed, int sampleRate, double duration) {
    const double samples = duration * sampleRate;
    if (!(samples >= 0.5) || !(duration <= maximumSegmentSeconds)) return {};
    const auto length = static_cast<std::size_t>(detail::roundedCount(samples));

    std::array<double, sectionCount> poles{}, zeros{}, x1{}, y1{};
    for (int k = 0; k < sectionCount; ++k) {
        const double pole = lowestPole * std::exp2(poleSpacingOctaves * k);
        const double zero = pole * std::exp2(poleSpacingOctaves / 2.0);
        // Matched z: a corner at f becomes a root at e^(-2π f / rate).
        poles[static_cast<std::size_t>(k)] = std::exp(-detail::twoPi * pole / sampleRate);
        zeros[static_cast<std::size_t>(k)] = std::exp(-detail::twoPi * zero / sampleRate);
    }
    SeededGenerator generator(seed);
    SampleBuffer out(length);
    for (std::size_t n = 0; n < length; ++n) {
        // The generator's top 53 bits, uniform in -1 ... 1.
        double x = static_cast<double>(generator.next() >> 11) * 0x1p-52 - 1.0;
        for (std::size_t k = 0; k < sectionCount; ++k) {
            const double y = x - zeros[k] * x1[k] + poles[k] * y1[k];
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
        out[n] = static_cast<float>(x);
    }
    detail::scaleToRMS(out, textureRMS);
    return out;
}

}  // namespace ear::MusicDSP
