// SPDX-License-Identifier: MIT
// The rate the program plays at, the tones the end-to-end tests play at it, and durations in
// the milliseconds their failure messages are read in.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell::testing {

inline constexpr int rate = ear::MusicDSP::outputSampleRate;

inline double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline ear::SampleBuffer sine(double seconds, double frequency = 440.0, float amplitude = 0.5f) {
    ear::SampleBuffer buffer(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    }
    return buffer;
}

}  // namespace harkwell::testing
