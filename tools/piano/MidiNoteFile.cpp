// SPDX-License-Identifier: MIT
#include "MidiNoteFile.hpp"

#include <cmath>
#include <stdexcept>

namespace piano {
namespace {

// The number of ticks per quarter note, written into the header's division field and used to
// convert seconds to ticks.
constexpr int ticksPerQuarter = 480;
// 500000 µs per quarter is 0.5 s, and 480 ticks per 0.5 s is 960 ticks a second.
constexpr int microsecondsPerQuarter = 500'000;  // 120 bpm: 960 ticks a second

// Writes the MIDI variable-length form: 7-bit groups, most significant first, with the top bit set
// on every byte but the last. For example, 960 is 7·128 + 64, which gives 0x87 0x40.
void appendVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Writes the low `bytes` bytes of value, most significant first.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> singleNoteMidi(int note, int velocity, double holdSeconds) {
    // The !(holdSeconds > 0.0) form also rejects NaN; the one-hour limit keeps holdTicks at
    // 3,456,000 or less, well within the 32-bit tick count.
    if (note < 0 || note > 127 || velocity < 1 || velocity > 127 || !(holdSeconds > 0.0) ||
        holdSeconds > 3600.0)
        throw std::invalid_argument("note, velocity or hold time out of range");

    const double ticksPerSecond = ticksPerQuarter * 1e6 / microsecondsPerQuarter;
    // For example, 2.5 s × 960 gives 2400 ticks, rounded to the nearest tick.
    const auto holdTicks = static_cast<std::uint32_t>(std::lround(holdSeconds * ticksPerSecond));
    const auto key = static_cast<std::uint8_t>(note);

    std::vector<std::uint8_t> track;
    // Every track event is preceded by its delta time; these zero deltas put the tempo, the
    // program change and the note-on all at tick 0.
    appendVariableLength(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03});
    appendBigEndian(track, microsecondsPerQuarter, 3);
    appendVariableLength(track, 0);
    track.insert(track.end(), {0xC0, 0x00});  // program 0: the grand piano
    appendVariableLength(track, 0);
    track.insert(track.end(), {0x90, key, static_cast<std::uint8_t>(velocity)});
    appendVariableLength(track, holdTicks);
    track.insert(track.end(), {0x80, key, 0x00});
    appendVariableLength(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // The header chunk: a length of 6, then format, track count and division, each as a 16-bit
    // big-endian value.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);  // format 0
    appendBigEndian(file, 1, 2);  // one track
    appendBigEndian(file, ticksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The track chunk's length counts only the event bytes built above, not its own 8-byte chunk
    // header.
    appendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace piano
