// SPDX-License-Identifier: MIT
// Triads and seventh chords in root position on all twelve roots, each after its root alone.
#include "Banks.hpp"
#include "ChordQuality.hpp"

namespace catalog {

namespace {

// Roots between G3 and F♯4 keep every chord inside the piano's singing middle.
constexpr int lowestRoot = 55;

}  // namespace

// Builds the id from category, root slug and quality id, so a bank that makes one question per
// root and quality gets distinct ids as long as slugs and quality ids differ. The answer is
// quality.id, so quality should be among choices for the answer to be offered.
Question rootThenChord(const std::string& category, const SpelledNote& root, const ChordQuality& quality,
                       const std::vector<ChordQuality>& choices, int lowestRootMidi) {
    // The root's MIDI note depends only on its pitch class and lowestRootMidi, so every quality
    // built on one root sounds from the same note.
    const int rootMidi = midiInOctaveFrom(root.pitchClass(), lowestRootMidi);
    Question question;
    question.id = category + "-" + root.slug() + "-" + quality.id;
    question.category = category;
    question.root = rootMidi;
    question.type = quality.id;
    question.intervals = quality.intervals();
    question.notes = quality.notesFrom(rootMidi);
    // Only the root is played first, as the hint says; notes then hold the whole chord from that
    // same root.
    question.reference = std::vector<int>{rootMidi};
    question.answer = quality.id;
    // Options keep the order of choices, so each quality's button sits in the same place in every
    // question.
    for (const ChordQuality& choice : choices) question.options.push_back({choice.id, choice.name});
    question.hint = rootThenChordHint;
    question.referenceDisplay = "根音 " + root.name();
    return question;
}

namespace {

// Compares the question's type with each listed id as strings; an empty list matches nothing.
bool typeIn(const Question& question, std::initializer_list<const char*> types) {
    for (const char* type : types) {
        if (question.type == type) return true;
    }
    return false;
}

}  // namespace

Bank triadBank() {
    Bank bank{"triad", {}, {}};
    // Roots outer, qualities inner: questions are grouped by root, and every triad quality is
    // offered in each.
    for (const SpelledNote& root : chromaticRoots()) {
        for (const ChordQuality& quality : triadQualities()) {
            Question question = rootThenChord("triad", root, quality, triadQualities(), lowestRoot);
            question.label = "根音 " + root.name() + " · " + quality.name + " · " + quality.symbolOn(root);
            question.answerDisplay = root.name() + " " + quality.name;
            bank.questions.push_back(std::move(question));
        }
    }
    bank.addMixedFilter();
    bank.addFilter("major-minor", "大三和弦 / 小三和弦", [](const Question& q) {
        return typeIn(q, {"major", "minor"});
    });
    bank.addFilter("augmented-diminished", "增三和弦 / 减三和弦", [](const Question& q) {
        return typeIn(q, {"augmented", "diminished"});
    });
    return bank;
}

Bank seventhBank() {
    Bank bank{"seventh", {}, {}};
    for (const SpelledNote& root : chromaticRoots()) {
        for (const ChordQuality& quality : seventhQualities()) {
            Question question = rootThenChord("seventh", root, quality, seventhQualities(), lowestRoot);
            question.label = "根音 " + root.name() + " · " + quality.symbolOn(root);
            question.answerDisplay = quality.symbolOn(root);
            bank.questions.push_back(std::move(question));
        }
    }
    bank.addMixedFilter();
    bank.addFilter("maj7-dom7-m7", "maj7 / 7 / m7", [](const Question& q) {
        return typeIn(q, {"maj7", "dom7", "m7"});
    });
    // m7 belongs to both filters, so it is heard against the major sevenths in one and the
    // diminished ones in the other.
    bank.addFilter("m7-m7b5-dim7", "m7 / m7♭5 / dim7", [](const Question& q) {
        return typeIn(q, {"m7", "m7b5", "dim7"});
    });
    return bank;
}

}  // namespace catalog
