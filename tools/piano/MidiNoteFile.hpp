// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace piano {

// A standard MIDI file (format 0) that selects program 0 and holds one key:
// note-on at time zero, note-off after holdSeconds.
std::vector<std::uint8_t> singleNoteMidi(int note, int velocity, double holdSeconds);

}  // namespace piano
