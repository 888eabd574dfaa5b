// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace piano {

// Reads fluidsynth's raw float output (interleaved stereo, 32-bit little-endian)
// and mixes it to mono as the mean of the two channels.
std::vector<double> readStereoFloatAsMono(const std::string& path);

// Writes headerless 16-bit signed little-endian samples.
void writePcm16(const std::string& path, const std::vector<std::int16_t>& samples);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace piano
