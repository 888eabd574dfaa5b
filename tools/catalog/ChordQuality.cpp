// SPDX-License-Identifier: MIT
#include "ChordQuality.hpp"

#include <stdexcept>

namespace catalog {

namespace {

// Each tone is letter steps, then semitones above the root: majorThird is two letters and four
// semitones, as C to E, while minorThird is two letters and three, as C to E♭, so one letter
// distance can be spelled with different accidentals.
constexpr ChordTone root{0, 0};
constexpr ChordTone minorThird{2, 3};
constexpr ChordTone majorThird{2, 4};
constexpr ChordTone diminishedFifth{4, 6};
constexpr ChordTone perfectFifth{4, 7};
constexpr ChordTone augmentedFifth{4, 8};
constexpr ChordTone diminishedSeventh{6, 9};
constexpr ChordTone minorSeventh{6, 10};
constexpr ChordTone majorSeventh{6, 11};
// Extensions count letters within one octave (the ninth is one letter, like a second) but
// semitones above it, so they sound an octave above the second, fourth and sixth: 14 = 12 + 2.
constexpr ChordTone ninth{1, 14};
constexpr ChordTone eleventh{3, 17};
constexpr ChordTone thirteenth{5, 21};

}  // namespace

std::vector<int> ChordQuality::intervals() const {
    std::vector<int> result;
    for (const ChordTone& tone : tones) result.push_back(tone.semitones);
    return result;
}

// Adds each semitone distance to the root in voicing order; dom7 from 55 gives 55, 59, 62, 65.
std::vector<int> ChordQuality::notesFrom(int rootMidi) const {
    std::vector<int> result;
    for (const ChordTone& tone : tones) result.push_back(rootMidi + tone.semitones);
    return result;
}

const std::vector<ChordQuality>& triadQualities() {
    // A function-local static, built once on the first call; the returned reference stays valid
    // for the rest of the program.
    static const std::vector<ChordQuality> qualities{
        {"major", "大三和弦", "", {root, majorThird, perfectFifth}},
        {"minor", "小三和弦", "m", {root, minorThird, perfectFifth}},
        {"augmented", "增三和弦", "+", {root, majorThird, augmentedFifth}},
        {"diminished", "减三和弦", "°", {root, minorThird, diminishedFifth}},
    };
    return qualities;
}

const std::vector<ChordQuality>& seventhQualities() {
    static const std::vector<ChordQuality> qualities{
        {"maj7", "maj7", "maj7", {root, majorThird, perfectFifth, majorSeventh}},
        {"dom7", "7", "7", {root, majorThird, perfectFifth, minorSeventh}},
        {"m7", "m7", "m7", {root, minorThird, perfectFifth, minorSeventh}},
        {"m7b5", "m7♭5", "m7♭5", {root, minorThird, diminishedFifth, minorSeventh}},
        {"dim7", "dim7", "dim7", {root, minorThird, diminishedFifth, diminishedSeventh}},
    };
    return qualities;
}

const std::vector<ChordQuality>& extendedQualities() {
    // The 11th leaves out the third, which would rub a minor ninth against the 11th;
    // the 13th leaves out the fifth and the 11th. Both are how pianists voice them.
    static const std::vector<ChordQuality> qualities{
        {"dominant9", "属九和弦", "9", {root, majorThird, perfectFifth, minorSeventh, ninth}},
        {"dominant11", "属十一和弦", "11", {root, perfectFifth, minorSeventh, ninth, eleventh}},
        {"dominant13", "属十三和弦", "13", {root, majorThird, minorSeventh, ninth, thirteenth}},
    };
    return qualities;
}

const ChordQuality& qualityById(const std::string& id) {
    // Searches triads, then sevenths, then extended chords, and returns the first id match; the
    // listed ids are all different, and an unknown id throws.
    for (const auto* list : {&triadQualities(), &seventhQualities(), &extendedQualities()}) {
        for (const ChordQuality& quality : *list) {
            if (quality.id == id) return quality;
        }
    }
    throw std::logic_error("unknown chord quality " + id);
}

}  // namespace catalog
