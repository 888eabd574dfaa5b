// SPDX-License-Identifier: MIT
// Chord qualities as stacked chord tones, each a letter distance and a semitone distance
// from the root, so that the tones can be both sounded and spelled.
#pragma once

#include <string>
#include <vector>

#include "Pitch.hpp"

namespace catalog {

struct ChordTone {
    int letterSteps;
    int semitones;
};

struct ChordQuality {
    std::string id;                // option id and type: "major", "m7b5", "dominant9"
    std::string name;              // what the answer button says: "大三和弦", "m7♭5", "属九和弦"
    std::string symbol;            // appended to the root's name: "", "m", "maj7", "9"
    std::vector<ChordTone> tones;  // from the root upwards, root first, as voiced

    std::vector<int> intervals() const;
    std::vector<int> notesFrom(int rootMidi) const;
    std::string symbolOn(const SpelledNote& root) const { return root.name() + symbol; }
};

const std::vector<ChordQuality>& triadQualities();
const std::vector<ChordQuality>& seventhQualities();
// Dominant 9th, 11th and 13th in common piano voicings.
const std::vector<ChordQuality>& extendedQualities();
const ChordQuality& qualityById(const std::string& id);

}  // namespace catalog
