// SPDX-License-Identifier: MIT
// Common functional progressions in all twelve major and natural minor keys.
#include "Banks.hpp"
#include "Pitch.hpp"
#include "Voicing.hpp"

#include <stdexcept>

namespace catalog {

namespace {

// A tonic of G gives 55 and F♯ gives 66, through midiInOctaveFrom.
constexpr int lowestTonic = 55;  // the tonic heard first, between G3 and F♯4
const char* const dash = "–";

struct Progression {
    Mode mode;
    std::vector<std::string> numerals;

    // Joins the numerals with an en dash, as in "I–IV–V–I", which is the text of the answer
    // buttons.
    std::string display() const {
        std::string text;
        for (const std::string& numeral : numerals) text += (text.empty() ? "" : dash) + numeral;
        return text;
    }
    // The mode prefix, then the lower-cased numerals, e.g. "major-i-iv-v-i". Both prefixes are six
    // letters long, which progressionQuestion's substr(6) relies on.
    std::string id() const {
        std::string text = mode == Mode::major ? "major" : "minor";
        for (const std::string& numeral : numerals) {
            text += "-";
            for (char c : numeral) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return text;
    }
};

// The order here is the order of each question's options: six major progressions and five natural
// minor ones.
const std::vector<Progression>& progressions() {
    static const std::vector<Progression> list{
        {Mode::major, {"I", "IV", "V", "I"}},
        {Mode::major, {"I", "vi", "IV", "V"}},
        {Mode::major, {"ii", "V", "I"}},
        {Mode::major, {"I", "V", "vi", "IV"}},
        {Mode::major, {"vi", "IV", "I", "V"}},
        {Mode::major, {"I", "vi", "ii", "V"}},
        {Mode::naturalMinor, {"i", "iv", "v", "i"}},
        {Mode::naturalMinor, {"i", "VI", "III", "VII"}},
        {Mode::naturalMinor, {"i", "VI", "VII", "i"}},
        {Mode::naturalMinor, {"i", "iv", "VII", "III"}},
        {Mode::naturalMinor, {"i", "VII", "VI", "VII"}},
    };
    return list;
}

// Case-insensitive: "vi" and "VI" are both degree 6, and anything else throws.
int degreeOf(const std::string& numeral) {
    static const std::vector<std::string> upper{"I", "II", "III", "IV", "V", "VI", "VII"};
    std::string folded;
    for (char c : numeral) folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == folded) return static_cast<int>(i) + 1;
    }
    throw std::logic_error("bad roman numeral " + numeral);
}

// The diatonic triad on a degree, stacked in thirds from the key's own scale.
Triad diatonicTriad(const Key& key, const std::string& numeral) {
    const int degree = degreeOf(numeral);
    // Wraps degrees past 7: vi in C takes degrees 6, 1 and 3, giving pitch classes 9, 0 and 4 (A,
    // C, E).
    auto pitchClassAt = [&](int steps) { return key.degreePitchClass((degree - 1 + steps) % 7 + 1); };
    const Triad triad{pitchClassAt(0), {pitchClassAt(0), pitchClassAt(2), pitchClassAt(4)}};
    // Upper-case numerals promise a major triad, lower-case a minor one.
    const int third = (triad.pitchClasses[1] - triad.pitchClasses[0] + 12) % 12;
    const bool upperCase = numeral[0] >= 'A' && numeral[0] <= 'Z';
    if (third != (upperCase ? 4 : 3)) throw std::logic_error("numeral " + numeral + " is not diatonic");
    return triad;
}

std::string chordSymbol(const Key& key, const std::string& numeral) {
    const bool upperCase = numeral[0] >= 'A' && numeral[0] <= 'Z';
    // The root is spelled from the key, so VI in E♭ minor shows as "C♭"; lower-case numerals add
    // "m".
    return key.degreeName(degreeOf(numeral)).name() + (upperCase ? "" : "m");
}

Question progressionQuestion(const Key& key, const Progression& progression) {
    std::vector<Triad> triads;
    std::string symbols;
    for (const std::string& numeral : progression.numerals) {
        triads.push_back(diatonicTriad(key, numeral));
        symbols += (symbols.empty() ? "" : " – ") + chordSymbol(key, numeral);
    }
    const int tonic = midiInOctaveFrom(key.tonic.pitchClass(), lowestTonic);

    Question question;
    // Gives "progression-c-major-i-iv-v-i": the key slug already names the mode, so the
    // progression id's prefix is dropped.
    question.id = "progression-" + key.slug() + "-" + progression.id().substr(6);
    question.category = "progression";
    question.root = tonic;
    question.key = key.tonic.name();
    question.type = progression.id();
    question.scaleMode = key.modeName();
    question.reference = std::vector<int>{tonic};
    question.chords = voiceProgression(triads);
    question.answer = progression.id();
    // Only progressions of the question's own mode are offered, so there are six options in major
    // and five in minor.
    for (const Progression& choice : progressions()) {
        if (choice.mode == progression.mode) question.options.push_back({choice.id(), choice.display()});
    }
    question.hint = "先听主音，再听整个和弦进行";
    question.label = key.displayName() + " · " + symbols;
    question.referenceDisplay = key.displayName() + " · 主音 " + key.tonic.name();
    question.answerDisplay = progression.display();
    return question;
}

}  // namespace

Bank progressionBank() {
    Bank bank{"progression", {}, {}};
    for (Mode mode : {Mode::major, Mode::naturalMinor}) {
        // 12 keys × 6 major progressions plus 12 × 5 minor ones gives 132 questions, major keys
        // first, each set in circle-of-fifths order.
        for (const Key& key : circleOfFifths(mode)) {
            for (const Progression& progression : progressions()) {
                if (progression.mode == mode) bank.questions.push_back(progressionQuestion(key, progression));
            }
        }
    }
    bank.addMixedFilter();
    // scaleMode holds Key::modeName(), so these strings must match it exactly.
    bank.addFilter("all-major", "全部大调", [](const Question& q) { return q.scaleMode == "major"; });
    bank.addFilter("all-natural-minor", "全部自然小调",
                   [](const Question& q) { return q.scaleMode == "naturalMinor"; });
    return bank;
}

}  // namespace catalog
