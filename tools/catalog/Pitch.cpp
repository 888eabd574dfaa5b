// SPDX-License-Identifier: MIT
#include "Pitch.hpp"

#include <stdexcept>

namespace catalog {

namespace {

// Indexed by SpelledNote::letter, this holds the pitch class of each natural letter from C to B.
constexpr std::array<int, 7> naturalPitchClass{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<char, 7> letterNames{'C', 'D', 'E', 'F', 'G', 'A', 'B'};
constexpr std::array<int, 7> majorScale{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> naturalMinorScale{0, 2, 3, 5, 7, 8, 10};

// C++ % keeps the dividend's sign, so −1 % 12 is −1; adding 12 and reducing again gives 11.
int wrap12(int value) { return ((value % 12) + 12) % 12; }

// Reads the first byte as the letter and the remainder as one whole UTF-8 accidental string. It is
// only called on the literal names in this file.
SpelledNote parse(const std::string& name) {
    SpelledNote note;
    for (int i = 0; i < 7; ++i) {
        if (name[0] == letterNames[static_cast<std::size_t>(i)]) note.letter = i;
    }
    const std::string rest = name.substr(1);
    if (rest == "♯") note.accidental = 1;
    else if (rest == "♭") note.accidental = -1;
    else if (!rest.empty()) throw std::logic_error("bad note name " + name);
    return note;
}

}  // namespace

// B♭ is 11 − 1 = 10, and C♭ is 0 − 1, which wraps to 11.
int SpelledNote::pitchClass() const {
    return wrap12(naturalPitchClass[static_cast<std::size_t>(letter)] + accidental);
}

std::string SpelledNote::name() const {
    std::string text(1, letterNames[static_cast<std::size_t>(letter)]);
    if (accidental == 1) text += "♯";
    else if (accidental == -1) text += "♭";
    else if (accidental != 0) throw std::logic_error("double accidental on " + text);
    return text;
}

std::string SpelledNote::slug() const {
    // Shifts the upper-case letter into lower case: 'F' − 'A' + 'a' is 'f'.
    std::string text(1, static_cast<char>(letterNames[static_cast<std::size_t>(letter)] - 'A' + 'a'));
    if (accidental == 1) text += "s";
    else if (accidental == -1) text += "b";
    else if (accidental != 0) throw std::logic_error("double accidental on " + text);
    return text;
}

// The letter fixes the spelling and the accidental makes up the pitch. For E♭.above(2, 3), the
// letter is G and the target is 6; natural G is 7, so the difference is 11, which folds to −1,
// giving G♭. Differences land in −5…6, so a result that needs a double sharp gets accidental 2,
// which name() and slug() refuse.
SpelledNote SpelledNote::above(int letterSteps, int semitones) const {
    SpelledNote result;
    result.letter = (letter + letterSteps) % 7;
    const int target = wrap12(pitchClass() + semitones);
    int difference = wrap12(target - naturalPitchClass[static_cast<std::size_t>(result.letter)]);
    if (difference > 6) difference -= 12;
    result.accidental = difference;
    return result;
}

const std::array<int, 7>& Key::scale() const { return mode == Mode::major ? majorScale : naturalMinorScale; }

// Each degree uses its own letter, so in E♭ minor degree 6 (8 semitones) is spelled C♭, not B.
SpelledNote Key::degreeName(int degree) const {
    return tonic.above(degree - 1, scale()[static_cast<std::size_t>(degree - 1)]);
}

// Gives the pitch class only, with no spelling; degree must be 1 to 7.
int Key::degreePitchClass(int degree) const {
    return wrap12(tonic.pitchClass() + scale()[static_cast<std::size_t>(degree - 1)]);
}

std::string Key::displayName() const { return tonic.name() + (mode == Mode::major ? " 大调" : " 自然小调"); }

std::string Key::modeName() const { return mode == Mode::major ? "major" : "naturalMinor"; }

std::string Key::slug() const { return tonic.slug() + (mode == Mode::major ? "-major" : "-minor"); }

std::vector<Key> circleOfFifths(Mode mode) {
    // Six sharp keys, then six flat keys back round to the start. The six-accidental
    // keys are spelled F♯ major and E♭ minor, as most method books do.
    static const std::array<const char*, 12> majorTonics{"C",  "G",  "D",  "A",  "E",  "B",
                                                         "F♯", "D♭", "A♭", "E♭", "B♭", "F"};
    static const std::array<const char*, 12> minorTonics{"A",  "E",  "B", "F♯", "C♯", "G♯",
                                                         "E♭", "B♭", "F", "C",  "G",  "D"};
    std::vector<Key> keys;
    // The output follows the array order, which sets the order in which keys appear in the
    // progression bank.
    for (const char* tonic : mode == Mode::major ? majorTonics : minorTonics) {
        keys.push_back(Key{parse(tonic), mode});
    }
    return keys;
}

// The vector's index equals each name's pitch class, which lookups by midi % 12 depend on.
std::vector<SpelledNote> chromaticRoots() {
    std::vector<SpelledNote> roots;
    for (const char* name : {"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"}) {
        roots.push_back(parse(name));
    }
    return roots;
}

// G3 is 55 (pitch class 7). G gives 55 + 0 = 55, and F♯ gives 55 + wrap12(6 − 55) = 55 + 11 = 66.
int midiInOctaveFrom(int pitchClass, int low) { return low + wrap12(pitchClass - low); }

}  // namespace catalog
