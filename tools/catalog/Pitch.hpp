// SPDX-License-Identifier: MIT
// Spelled pitches and keys: what a note is called in a key, not just its number.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace catalog {

// A note name: a letter (0 = C … 6 = B) and an accidental in semitones (+1 sharp, -1 flat).
struct SpelledNote {
    int letter = 0;
    int accidental = 0;

    int pitchClass() const;
    // "C", "F♯", "B♭". Throws for double accidentals, which no text of the bank should need.
    std::string name() const;
    // Lower-case ASCII form for ids: "c", "fs", "bb".
    std::string slug() const;
    // The note `letterSteps` letters higher whose pitch lies `semitones` above this one.
    SpelledNote above(int letterSteps, int semitones) const;
};

enum class Mode { major, naturalMinor };

struct Key {
    SpelledNote tonic;
    Mode mode = Mode::major;

    // Semitones of degrees 1…7 above the tonic.
    const std::array<int, 7>& scale() const;
    SpelledNote degreeName(int degree) const;
    // The scale's pitch class of a degree (1…7).
    int degreePitchClass(int degree) const;
    // "C 大调", "A 自然小调".
    std::string displayName() const;
    // "major" / "naturalMinor": the scaleMode field.
    std::string modeName() const;
    std::string slug() const;
};

// All twelve keys of a mode, around the circle of fifths from the key without accidentals.
std::vector<Key> circleOfFifths(Mode mode);

// The twelve chord roots in chromatic order from C, with the usual spelling of each.
std::vector<SpelledNote> chromaticRoots();

// The MIDI note of a pitch class inside [low, low + 11].
int midiInOctaveFrom(int pitchClass, int low);

}  // namespace catalog
