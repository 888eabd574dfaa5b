// SPDX-License-Identifier: MIT
// Dominant 9th, 11th and 13th chords, and inversions of triads and dominant sevenths.
#include "Banks.hpp"
#include "ChordQuality.hpp"

#include <array>

namespace catalog {

namespace {

// Extended chords span up to a 13th; rooted between C3 and B3 they top out below A♭5.
constexpr int lowestExtendedRoot = 48;
// The bass of every inversion lies between C3 and B3.
constexpr int lowestInversionBass = 48;

struct InversionName {
    const char* id;
    const char* option;  // the answer button; the fourth names the chords it applies to
    const char* name;    // inside labels and displays
};

constexpr std::array<InversionName, 4> inversionNames{{
    {"root-position", "原位", "原位"},
    {"first-inversion", "第一转位", "第一转位"},
    {"second-inversion", "第二转位", "第二转位"},
    {"third-inversion", "第三转位（七和弦）", "第三转位"},
}};

Question extensionQuestion(const SpelledNote& root, const ChordQuality& quality) {
    Question question = rootThenChord("extended", root, quality, extendedQualities(), lowestExtendedRoot);
    question.label = "根音 " + root.name() + " · " + quality.name + " · " + quality.symbolOn(root);
    question.answerDisplay = quality.symbolOn(root) + " · " + quality.name;
    return question;
}

// Close position with the lowest `inversion` chord tones moved up an octave.
Question inversionQuestion(const SpelledNote& root, const ChordQuality& quality, const std::string& chordName,
                           int inversion) {
    const std::size_t toneCount = quality.tones.size();
    std::vector<int> voiced;  // semitones above the chord's root, ascending
    for (std::size_t i = 0; i < toneCount; ++i) {
        const std::size_t tone = (static_cast<std::size_t>(inversion) + i) % toneCount;
        const bool raised = tone < static_cast<std::size_t>(inversion);
        voiced.push_back(quality.tones[tone].semitones + (raised ? 12 : 0));
    }
    const ChordTone& bassTone = quality.tones[static_cast<std::size_t>(inversion)];
    const SpelledNote bassName = root.above(bassTone.letterSteps, bassTone.semitones);
    const int bassMidi = midiInOctaveFrom(bassName.pitchClass(), lowestInversionBass);
    const int chordRoot = bassMidi - voiced.front();
    // The reference is the root as it sounds inside the chord.
    const int soundingRoot = chordRoot + (inversion == 0 ? 0 : 12);

    Question question;
    const InversionName& names = inversionNames[static_cast<std::size_t>(inversion)];
    question.id = "extended-" + root.slug() + "-" + quality.id + "-" + names.id;
    question.category = "extended";
    question.root = soundingRoot;
    question.type = quality.id;
    question.task = "inversion";
    question.inversion = inversion;
    std::vector<int> notes;
    std::vector<int> intervals;
    for (int semitones : voiced) {
        notes.push_back(chordRoot + semitones);
        intervals.push_back(chordRoot + semitones - soundingRoot);
    }
    question.intervals = intervals;
    question.bass = bassName.name();
    question.notes = notes;
    question.reference = std::vector<int>{soundingRoot};
    question.answer = names.id;
    for (const InversionName& choice : inversionNames) question.options.push_back({choice.id, choice.option});
    question.hint = rootThenChordHint;
    const std::string answer = std::string(names.name) + " · 最低音 " + bassName.name();
    question.label = chordName + " · " + answer;
    question.referenceDisplay = "根音 " + root.name();
    question.answerDisplay = answer;
    return question;
}

}  // namespace

Bank extendedBank() {
    Bank bank{"extended", {}, {}};
    const std::vector<SpelledNote> roots = chromaticRoots();
    for (const SpelledNote& root : roots) {
        for (const ChordQuality& quality : extendedQualities()) {
            bank.questions.push_back(extensionQuestion(root, quality));
        }
    }
    const ChordQuality& major = qualityById("major");
    const ChordQuality& minor = qualityById("minor");
    const ChordQuality& dominant = qualityById("dom7");
    for (const SpelledNote& root : roots) {
        const std::vector<std::pair<const ChordQuality*, std::string>> chords{
            {&major, root.name() + " " + major.name},
            {&minor, root.name() + " " + minor.name},
            {&dominant, dominant.symbolOn(root)},
        };
        for (const auto& [quality, chordName] : chords) {
            for (int inversion = 0; inversion < static_cast<int>(quality->tones.size()); ++inversion) {
                bank.questions.push_back(inversionQuestion(root, *quality, chordName, inversion));
            }
        }
    }
    bank.addMixedFilter();
    bank.addFilter("extensions", "扩展和弦 · 随机", [](const Question& q) { return !q.task.has_value(); });
    bank.addFilter("inversions", "转位 · 随机", [](const Question& q) { return q.task == "inversion"; });
    return bank;
}

}  // namespace catalog
