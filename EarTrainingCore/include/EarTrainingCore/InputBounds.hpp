// SPDX-License-Identifier: MIT
// What reading a question file (the catalog or a bank) may cost, whoever wrote the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ear::InputBounds {

// The shipped catalog is 0.7 MiB; the intervals bank, 2 592 questions with their texts in two
// languages, 2.3 MiB; a teacher's bank of a few hundred questions, tens of kilobytes. Eight
// MiB leaves room for a bank twice the largest shipped one and keeps the worst load (memory
// bound below) in the tens of megabytes.
inline constexpr std::uintmax_t maximumFileBytes = 8u * 1024u * 1024u;

// The deepest real value sits eight containers down (a chord note of a progression question);
// past this a document is not a question file but a nesting attack.
inline constexpr std::size_t maximumDepth = 24;

// Values of every kind, counted as they are parsed; a question has about forty.
inline constexpr std::size_t maximumValues = 2'000'000;

// The parsed document may use this many bytes per byte of the file, plus a fixed allowance
// for small files. Questions are decoded as each one ends and their parsed form dropped, so
// only the rest of the document (headers, filters) is ever held at once.
inline constexpr std::size_t documentBytesPerFileByte = 4;
inline constexpr std::size_t documentAllowanceBytes = 1024u * 1024u;

}  // namespace ear::InputBounds
