// SPDX-License-Identifier: MIT
// The seven banks and the home screen's entries.
#pragma once

#include <vector>

#include "ChordQuality.hpp"
#include "Records.hpp"

namespace catalog {

Bank singleBank();
Bank triadBank();
Bank seventhBank();
Bank extendedBank();
Bank progressionBank();
Bank frequencyBank();
Bank eqBank();

std::vector<CategoryEntry> categoryEntries();

inline constexpr const char* rootThenChordHint = "先听根音，再听完整和弦";

// A chord question heard after its root alone, rooted in the octave from lowestRootMidi;
// label and answerDisplay are left to the bank.
Question rootThenChord(const std::string& category, const SpelledNote& root, const ChordQuality& quality,
                       const std::vector<ChordQuality>& choices, int lowestRootMidi);

}  // namespace catalog
