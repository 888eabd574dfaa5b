// SPDX-License-Identifier: MIT
// The shipped question bank: every question must sound what it claims to be.
//
// The music theory here is written from scratch on purpose (scales from their step
// patterns, chords by stacking thirds, names parsed from the displayed texts) so that a
// mistake in the generator is not repeated by the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"

namespace {

using ear::Catalog;
using ear::Question;
using ear::TrainingCategory;
using Notes = std::vector<std::int64_t>;

// --- Independent music theory -------------------------------------------------------

constexpr std::string_view sharp = "♯";
// Both accidental signs are multi-byte UTF-8 sequences, so pitchClassOf strips them by their byte
// size rather than one char at a time.
constexpr std::string_view flat = "♭";

// Pitch class of a note name such as "C", "F♯", "B♭" or "E♯"; nullopt if it is none.
std::optional<int> pitchClassOf(std::string_view name) {
    // Natural letters map to their pitch classes with C at 0; each accidental that follows then
    // shifts the value by one semitone.
    static const std::map<char, int> letters{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
    // An empty name, or a first character outside A–G, yields nullopt, so text that does not open
    // with a note letter is rejected instead of misread.
    if (name.empty() || !letters.contains(name[0])) return std::nullopt;
    int pitch = letters.at(name[0]);
    name.remove_prefix(1);
    // Accidentals may repeat, so "F♯♯" climbs two semitones; any other trailing text, such as a
    // blank or a chord word, makes the whole name invalid.
    while (!name.empty()) {
        if (name.starts_with(sharp)) {
            ++pitch;
            name.remove_prefix(sharp.size());
        } else if (name.starts_with(flat)) {
            --pitch;
            name.remove_prefix(flat.size());
        } else {
            return std::nullopt;
        }
    }
    // Adding 12 before the modulo wraps single flats below C: "C♭" reaches -1, then (-1 + 12) % 12
    // = 11, the pitch class of B, while "B♯" reaches 12 and wraps to 0.
    return (pitch + 12) % 12;
}

// The double modulo keeps the result in 0…11 for negative arguments too, e.g. -5 gives (-5 % 12 +
// 12) % 12 = 7, which matters when callers pass note differences.
int pitchClass(std::int64_t midi) { return static_cast<int>(((midi % 12) + 12) % 12); }

// Semitones of degrees 1…7 from the whole/half-step pattern of the mode.
std::vector<int> scaleOffsets(const std::string& mode) {
    // Any mode string other than "major" falls through to the natural-minor step pattern.
    const std::string steps = mode == "major" ? "WWHWWWH" : "WHWWHWW";
    std::vector<int> offsets{0};
    // The last step only returns to the octave, so it is skipped: major yields 0 2 4 5 7 9 11,
    // natural minor 0 2 3 5 7 8 10.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        offsets.push_back(offsets.back() + (steps[i] == 'W' ? 2 : 1));
    }
    return offsets;
}

// Semitones above the root of a chord built from stacked thirds (3 = minor, 4 = major).
std::vector<int> stackThirds(const std::vector<int>& thirds) {
    std::vector<int> tones{0};
    // Each third is added to the previous tone, so {4, 3} yields 0 4 7 and {3, 3, 3} yields 0 3 6
    // 9.
    for (int third : thirds) tones.push_back(tones.back() + third);
    return tones;
}

// The thirds of every chord that the bank names, by the name the user is shown.
const std::map<std::string, std::vector<int>>& chordThirds() {
    // Keys must match the answer labels exactly; a label missing here fails the contains assertion
    // in the chord test or makes at() throw in the inversion test.
    static const std::map<std::string, std::vector<int>> thirds{
        {"大三和弦", {4, 3}}, {"小三和弦", {3, 4}}, {"增三和弦", {4, 4}},
        {"减三和弦", {3, 3}}, {"maj7", {4, 3, 4}},  {"7", {4, 3, 3}},
        {"m7", {3, 4, 3}},    {"m7♭5", {3, 3, 4}},  {"dim7", {3, 3, 3}},
    };
    return thirds;
}

// Dominant extensions: the full stack of thirds up to the 13th, and which of its tones
// the piano voicing keeps (the 11th drops the third, the 13th the fifth and the 11th).
Notes extendedShape(const std::string& name) {
    // The stack evaluates to 0 4 7 10 14 17 21 semitones above the root.
    const std::vector<int> full = stackThirds({4, 3, 3, 4, 3, 4});  // 1 3 5 ♭7 9 11 13
    // Indices into full: the ninth keeps 0 4 7 10 14, the eleventh 0 7 10 14 17 and the thirteenth
    // 0 4 10 14 21, five tones each, matching the five notes the chord test expects for extended
    // chords.
    static const std::map<std::string, std::vector<std::size_t>> kept{
        {"属九和弦", {0, 1, 2, 3, 4}},
        {"属十一和弦", {0, 2, 3, 4, 5}},
        {"属十三和弦", {0, 1, 3, 4, 6}},
    };
    Notes shape;
    // kept.at throws for any other name, so an unknown extended-chord label surfaces as an
    // exception rather than an empty shape.
    for (std::size_t index : kept.at(name)) shape.push_back(full[index]);
    return shape;
}

// Octaves and doublings collapse, so a doubled root counts once and voicings can be compared with
// a triad regardless of spacing.
std::set<int> pitchClassesOf(const Notes& notes) {
    std::set<int> classes;
    for (std::int64_t note : notes) classes.insert(pitchClass(note));
    return classes;
}

// --- Reading what a question claims ----------------------------------------------------

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    // Every piece is kept, empty ones included: text without the separator comes back as one
    // element, so the part count is always the number of separators plus one.
    for (;;) {
        const std::size_t at = text.find(separator);
        // When find returns npos, substr takes the whole remaining text as the last piece before
        // the return below.
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

const std::string& answerLabel(const Question& question) {
    // Static so that a reference can still be returned when no option carries the answer id; the
    // empty label then fails whichever comparison uses it.
    static const std::string none;
    for (const auto& option : question.options) {
        if (option.id == question.answer) return option.label;
    }
    return none;
}

// "根音 C" / "主音 C" / "最低音 C" → the note name after the word.
std::optional<int> namedPitchClass(std::string_view text, std::string_view word) {
    // Callers pass the word with its trailing blank, so "根音 C" leaves exactly "C"; anything after
    // the note name makes pitchClassOf reject it.
    if (!text.starts_with(word)) return std::nullopt;
    return pitchClassOf(text.substr(word.size()));
}

// "1.25 kHz" / "315 Hz" → hertz.
std::optional<double> hertzOf(const std::string& label) {
    // std::stod throws when the text does not start with a number; the empty catch turns that into
    // nullopt.
    try {
        // For example "1.25 kHz" drops its last four characters to "1.25", which becomes 1250.0.
        if (label.ends_with(" kHz")) return std::stod(label.substr(0, label.size() - 4)) * 1000.0;
        if (label.ends_with(" Hz")) return std::stod(label.substr(0, label.size() - 3));
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Absent note lists read as empty, so size assertions report a count of zero instead of
// dereferencing an empty optional.
Notes orEmpty(const std::optional<Notes>& notes) { return notes.value_or(Notes{}); }

// --- Fixture ------------------------------------------------------------------------

class ShippedCatalog : public ::testing::Test {
protected:
    // The catalog is loaded once for the whole suite and every test reads this one instance
    // through catalog() and bank().
    static void SetUpTestSuite() { catalog_ = new Catalog(Catalog::load()); }
    // Resetting the pointer after delete leaves catalog() pointing at nothing between suites
    // rather than at freed memory.
    static void TearDownTestSuite() {
        delete catalog_;
        catalog_ = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while catalog_ is set.
    static const Catalog& catalog() { return *catalog_; }
    static const std::vector<Question>& bank(TrainingCategory category) { return catalog_->bank(category); }
    // Collects, in filter-list order, the id of every filter of the category whose question list
    // contains this question.
    static std::vector<std::string> filterIds(const Question& question, TrainingCategory category) {
        std::vector<std::string> ids;
        for (const auto& filter : catalog_->filterList(category)) {
            if (std::find(filter.questionIDs.begin(), filter.questionIDs.end(), question.id) !=
                filter.questionIDs.end()) {
                ids.push_back(filter.id);
            }
        }
        return ids;
    }

private:
    // An inline static member is defined in the class itself and needs no separate definition
    // outside it.
    static inline Catalog* catalog_ = nullptr;
};

// --- Structure ------------------------------------------------------------------------

TEST_F(ShippedCatalog, HomeScreenEntriesCarryTheirTexts) {
    struct Entry {
        const char* id;
        const char* title;
        const char* description;
        const char* meta;  // nullptr: our own wording, checked for language-neutral text below
    };
    // Entries are compared by index with catalog().categories, so the home screen must list the
    // categories in exactly this order.
    const std::vector<Entry> expected{
        {"single", "单音听辨", "从主音出发，找到每个音的位置。", "音名 / 级数"},
        {"triad", "三和弦听辨", "感受明亮、柔和、紧张与悬念。", "大三 / 小三 / 增三 / 减三"},
        {"seventh", "七和弦听辨", "多一个音，多一层声音的色彩。", nullptr},
        {"extended", "扩展和弦与转位", "聆听丰富和声，辨认低音的位置。", "9 / 11 / 13 · 原位至第三转位"},
        {"progression", "和弦进行", "跟随和声的方向，听懂流动与归属。", nullptr},
        {"frequency", "频率 / EQ", "从低频的重量，到高频的空气感。", "频率识别 · EQ 频段识别"},
    };
    const auto& entries = catalog().categories;
    // Asserting the size first stops the test before the loop could index past the end of entries.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].title, expected[i].title);
        EXPECT_EQ(entries[i].description, expected[i].description);
        if (expected[i].meta != nullptr) {
            EXPECT_EQ(entries[i].meta, expected[i].meta);
        } else {
            // No translation exists for these lines, so they must read the same in English:
            // nothing but ASCII, the middle dot, the en dash and the flat sign.
            std::string rest = entries[i].meta;
            for (std::string_view allowed : {"·", "–", "♭"}) {
                // The search restarts from the front after each erase, so every occurrence is
                // removed, not just the first.
                for (std::size_t at; (at = rest.find(allowed)) != std::string::npos;) {
                    rest.erase(at, allowed.size());
                }
            }
            // A meta line made only of allowed signs, or an empty one, fails here.
            EXPECT_FALSE(rest.empty());
            EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](char c) {
                // Every byte of a UTF-8 multi-byte character is 0x80 or above, so a single
                // non-ASCII character fails the whole line.
                return static_cast<unsigned char>(c) < 0x80;
            })) << entries[i].meta;
        }
    }
}

TEST_F(ShippedCatalog, QuestionsAreUniquelyNamedAndFiledUnderTheirCategory) {
    // One set across all categories makes question ids unique in the whole catalog, not just
    // within each bank.
    std::set<std::string> ids;
    for (TrainingCategory category : ear::allCategories) {
        SCOPED_TRACE(std::string(ear::rawValue(category)));
        EXPECT_FALSE(bank(category).empty());
        for (const Question& question : bank(category)) {
            EXPECT_TRUE(ids.insert(question.id).second) << "duplicate id " << question.id;
            EXPECT_EQ(question.category, category) << question.id;
        }
    }
}

TEST_F(ShippedCatalog, EveryAnswerIsOneOfTwoToEightDistinctOptions) {
    for (const Question& question : catalog().allQuestions()) {
        SCOPED_TRACE(question.id);
        // Together with the upper bound below, each question offers between two and eight options.
        EXPECT_GE(question.options.size(), 2u);
        EXPECT_LE(question.options.size(), 8u);
        std::set<std::string> optionIds;
        std::set<std::string> optionLabels;
        for (const auto& option : question.options) {
            EXPECT_TRUE(optionIds.insert(option.id).second) << "repeated option id " << option.id;
            EXPECT_TRUE(optionLabels.insert(option.label).second) << "repeated label " << option.label;
        }
        // A count of one confirms the answer names an existing option id; option ids were already
        // made unique in this set.
        EXPECT_EQ(optionIds.count(question.answer), 1u) << "answer " << question.answer;
        // Pointers let one loop check all four display texts without copying the strings.
        for (const std::string* text :
             {&question.hint, &question.label, &question.referenceDisplay, &question.answerDisplay}) {
            EXPECT_FALSE(text->empty());
        }
    }
}

TEST_F(ShippedCatalog, FiltersNameQuestionsOfTheirOwnBankAndCountThem) {
    for (TrainingCategory category : ear::allCategories) {
        SCOPED_TRACE(std::string(ear::rawValue(category)));
        std::set<std::string> bankIds;
        for (const Question& question : bank(category)) bankIds.insert(question.id);
        std::set<std::string> filterIdsSeen;
        for (const auto& filter : catalog().filterList(category)) {
            SCOPED_TRACE(filter.id);
            EXPECT_TRUE(filterIdsSeen.insert(filter.id).second) << "duplicate filter id";
            EXPECT_FALSE(filter.label.empty());
            EXPECT_FALSE(filter.questionIDs.empty());
            std::set<std::string> members(filter.questionIDs.begin(), filter.questionIDs.end());
            EXPECT_EQ(members.size(), filter.questionIDs.size()) << "an id is listed twice";
            // count is stored apart from the id list and must equal its length.
            EXPECT_EQ(filter.count, static_cast<std::int64_t>(filter.questionIDs.size()));
            for (const std::string& id : filter.questionIDs) {
                // Each listed id must come from this category's own bank, so no filter can reach
                // into another category.
                EXPECT_TRUE(bankIds.contains(id)) << id << " is not in the bank";
            }
        }
    }
}

TEST_F(ShippedCatalog, EveryCategoryOpensOnAMixedFilterOfTheWholeBank) {
    for (TrainingCategory category : ear::allCategories) {
        SCOPED_TRACE(std::string(ear::rawValue(category)));
        const auto& filters = catalog().filterList(category);
        ASSERT_FALSE(filters.empty());
        // The mixed filter must come first in every category's list.
        EXPECT_EQ(filters.front().id, "mixed");
        EXPECT_EQ(filters.front().label, "随机混合");
        const std::vector<Question> pool = catalog().questions(category, "mixed");
        // Only sizes are compared here; bank ids are unique by the earlier test.
        EXPECT_EQ(pool.size(), bank(category).size());
        EXPECT_GE(ear::QuestionSelection::distinctCount(pool), 12u);
    }
}

TEST_F(ShippedCatalog, NotesStayInTheComfortableMiddleOfThePiano) {
    // Well inside 21…108; the bank keeps to C2…C6, where the piano samples sound best.
    for (const Question& question : catalog().allQuestions()) {
        SCOPED_TRACE(question.id);
        // Notes, reference and every progression chord are pooled so one loop bounds each pitch
        // that can sound; absent fields contribute nothing.
        std::vector<Notes> groups{orEmpty(question.notes), orEmpty(question.reference)};
        for (const Notes& chord : question.chords.value_or(std::vector<Notes>{})) groups.push_back(chord);
        for (const Notes& group : groups) {
            for (std::int64_t note : group) {
                // Both bounds are inclusive.
                EXPECT_GE(note, 36);
                EXPECT_LE(note, 84);
            }
        }
    }
}

// --- Musical categories ---------------------------------------------------------------

TEST_F(ShippedCatalog, ScaleDegreesSoundTheDegreeOfTheirKeyAboveTheTonic) {
    // Counts degree-1 questions per mode; the checks at the end expect twelve in each mode.
    std::map<std::string, int> keysPerMode;
    for (const Question& question : bank(TrainingCategory::single)) {
        SCOPED_TRACE(question.id);
        // All three optional fields must be present before they are dereferenced below.
        ASSERT_TRUE(question.key && question.scaleMode && question.degree);
        const std::string& mode = *question.scaleMode;
        ASSERT_TRUE(mode == "major" || mode == "naturalMinor") << mode;
        const auto tonic = pitchClassOf(*question.key);
        ASSERT_TRUE(tonic.has_value()) << *question.key;
        const int degree = static_cast<int>(*question.degree);
        ASSERT_GE(degree, 1);
        ASSERT_LE(degree, 7);
        if (degree == 1) ++keysPerMode[mode];

        // What is shown: the key, the tonic heard first and the degree as the answer.
        const std::string keyName = *question.key + (mode == "major" ? " 大调" : " 自然小调");
        EXPECT_TRUE(question.label.starts_with(keyName + " · ")) << question.label;
        // Both sides are optionals, so a display that does not parse gives nullopt and fails the
        // comparison.
        EXPECT_EQ(namedPitchClass(question.referenceDisplay, "主音 "), tonic);
        EXPECT_EQ(answerLabel(question), "第 " + std::to_string(degree) + " 级");
        EXPECT_EQ(question.options.size(), 7u);

        // What sounds: the tonic, then the degree above it within the octave.
        const Notes reference = orEmpty(question.reference);
        const Notes notes = orEmpty(question.notes);
        ASSERT_EQ(reference.size(), 1u);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(pitchClass(reference[0]), *tonic);
        // For A natural minor and degree 3, index 2 of 0 2 3 … gives 3, so the note must sit
        // exactly three semitones above the tonic, never an octave higher or lower.
        EXPECT_EQ(notes[0] - reference[0], scaleOffsets(mode)[static_cast<std::size_t>(degree - 1)]);

        // The note named in the reveal is the note that sounded, spelled with one letter per degree.
        const std::vector<std::string> parts = split(question.answerDisplay, " · ");
        ASSERT_EQ(parts.size(), 2u) << question.answerDisplay;
        // The second part of the reveal must spell the note that sounded, compared by pitch class.
        EXPECT_EQ(pitchClassOf(parts[1]), pitchClass(notes[0])) << question.answerDisplay;
        const char tonicLetter = (*question.key)[0];
        // The letter advances degree − 1 steps through A…G from the tonic letter: tonic E, degree
        // 4 gives (4 + 3) % 7 = 0, so 'A'; an enharmonic spelling with another letter fails.
        const char expectedLetter = static_cast<char>('A' + (tonicLetter - 'A' + degree - 1) % 7);
        EXPECT_EQ(parts[1][0], expectedLetter);
    }
    // Twelve tonic questions per mode.
    EXPECT_EQ(keysPerMode["major"], 12);
    EXPECT_EQ(keysPerMode["naturalMinor"], 12);
}

TEST_F(ShippedCatalog, SingleNoteKeyFiltersHoldTheirKeyAlone) {
    const auto& questions = bank(TrainingCategory::single);
    for (const auto& filter : catalog().filterList(TrainingCategory::single)) {
        SCOPED_TRACE(filter.label);
        std::optional<std::string> mode;
        std::optional<std::string> key;
        // Apart from mixed, each filter is classified by its label as either a whole-mode filter
        // or a single-key filter.
        if (filter.id == "mixed") continue;
        if (filter.label == "全部大调") {
            mode = "major";
        } else if (filter.label == "全部自然小调") {
            mode = "naturalMinor";
        } else if (filter.label.ends_with(" 自然小调")) {
            mode = "naturalMinor";
            // The key is the label minus its suffix, so a label "C 大调" gives key "C".
            key = filter.label.substr(0, filter.label.size() - std::string(" 自然小调").size());
        } else if (filter.label.ends_with(" 大调")) {
            mode = "major";
            key = filter.label.substr(0, filter.label.size() - std::string(" 大调").size());
        } else {
            ADD_FAILURE() << "unexpected filter";
            continue;
        }
        std::set<std::string> expected;
        for (const Question& question : questions) {
            // An unset key admits every key of the mode; optionals compare equal only when both
            // hold the same value.
            if (question.scaleMode == mode && (!key || question.key == key)) expected.insert(question.id);
        }
        EXPECT_EQ(std::set<std::string>(filter.questionIDs.begin(), filter.questionIDs.end()), expected);
        // Seven degrees per key, and 12 keys × 7 = 84 for a whole-mode filter.
        EXPECT_EQ(expected.size(), key ? 7u : 84u);
    }
    // One mixed filter, two whole-mode filters and 24 single-key filters, twelve keys in each of
    // two modes.
    EXPECT_EQ(catalog().filterList(TrainingCategory::single).size(), 3u + 24u);
}

// Root-position chords after their root: triads, sevenths and dominant extensions.
TEST_F(ShippedCatalog, ChordsAreStackedOnTheRootHeardFirst) {
    // Each category is paired with the number of notes its root-position chords must have.
    struct Case {
        TrainingCategory category;
        std::size_t noteCount;
    };
    for (const Case& c : {Case{TrainingCategory::triad, 3}, Case{TrainingCategory::seventh, 4},
                          Case{TrainingCategory::extended, 5}}) {
        std::map<std::string, int> perQuality;
        for (const Question& question : bank(c.category)) {
            // Questions whose task is "inversion" are checked by their own test below.
            if (question.task == "inversion") continue;
            SCOPED_TRACE(question.id);
            // The answer label names the chord quality and selects its expected shape.
            const std::string& quality = answerLabel(question);
            ++perQuality[quality];
            Notes shape;
            if (c.category == TrainingCategory::extended) {
                shape = extendedShape(quality);
            } else {
                // Asserting first keeps the at() call on the next line from throwing.
                ASSERT_TRUE(chordThirds().contains(quality)) << quality;
                for (int tone : stackThirds(chordThirds().at(quality))) shape.push_back(tone);
            }
            const auto root = namedPitchClass(question.referenceDisplay, "根音 ");
            ASSERT_TRUE(root.has_value()) << question.referenceDisplay;
            const Notes reference = orEmpty(question.reference);
            const Notes notes = orEmpty(question.notes);
            ASSERT_EQ(reference.size(), 1u);
            ASSERT_EQ(notes.size(), c.noteCount);
            EXPECT_EQ(pitchClass(reference[0]), *root);
            Notes expected;
            // The shape is transposed onto the reference pitch itself, so the chord must start on
            // the heard root: root 48 with m7 gives 48 51 55 58.
            for (std::int64_t tone : shape) expected.push_back(reference[0] + tone);
            EXPECT_EQ(notes, expected);
            // intervals is optional and is only checked when present.
            if (question.intervals) {
                EXPECT_EQ(*question.intervals, shape);
            }
            // The label must open with the same text as the reference display.
            EXPECT_TRUE(question.label.starts_with(question.referenceDisplay + " · ")) << question.label;
        }
        // Every quality on all twelve roots.
        for (const auto& [quality, count] : perQuality) EXPECT_EQ(count, 12) << quality;
    }
}

TEST_F(ShippedCatalog, ChordSymbolsInTheRevealNameTheChordThatSounded) {
    // Seventh chords reveal "Cmaj7", dominant extensions "C9 · 属九和弦".
    const std::map<std::string, std::string> suffix{
        {"maj7", "maj7"}, {"7", "7"},        {"m7", "m7"},         {"m7♭5", "m7♭5"},
        {"dim7", "dim7"}, {"属九和弦", "9"}, {"属十一和弦", "11"}, {"属十三和弦", "13"}};
    for (TrainingCategory category : {TrainingCategory::seventh, TrainingCategory::extended}) {
        for (const Question& question : bank(category)) {
            if (question.task == "inversion") continue;
            SCOPED_TRACE(question.id);
            // front() is the text before the first " · ", or the whole display when there is none.
            const std::string symbol = split(question.answerDisplay, " · ").front();
            // suffix.at throws on any answer label outside the map.
            const std::string& ending = suffix.at(answerLabel(question));
            ASSERT_TRUE(symbol.ends_with(ending)) << symbol;
            // Removing the suffix leaves the root name, e.g. "F♯m7♭5" minus "m7♭5" is "F♯"; extra
            // text before the suffix makes pitchClassOf return nullopt.
            EXPECT_EQ(pitchClassOf(symbol.substr(0, symbol.size() - ending.size())),
                      pitchClass(orEmpty(question.reference).at(0)));
        }
    }
}

TEST_F(ShippedCatalog, InversionsPutTheNamedChordToneInTheBass) {
    // A label's index in this list is the inversion number, 0 for root position up to 3.
    const std::vector<std::string> inversionLabels{"原位", "第一转位", "第二转位", "第三转位（七和弦）"};
    std::map<std::string, int> perKind;
    for (const Question& question : bank(TrainingCategory::extended)) {
        if (question.task != "inversion") continue;
        SCOPED_TRACE(question.id);
        const auto at = std::find(inversionLabels.begin(), inversionLabels.end(), answerLabel(question));
        ASSERT_NE(at, inversionLabels.end()) << answerLabel(question);
        const std::size_t inversion = static_cast<std::size_t>(at - inversionLabels.begin());
        EXPECT_EQ(question.inversion, static_cast<std::int64_t>(inversion));

        // The label names the chord: "C 大三和弦 · …", "C 小三和弦 · …" or "C7 · …".
        const std::vector<std::string> parts = split(question.label, " · ");
        // The label splits into the chord name, the answer part and the bass part.
        ASSERT_EQ(parts.size(), 3u) << question.label;
        std::string rootName;
        std::vector<int> thirds;
        // A blank separates a root from a triad word; without one, the part must be a dominant
        // seventh symbol like "C7" whose root is all but the final 7.
        if (const std::size_t blank = parts[0].find(' '); blank != std::string::npos) {
            rootName = parts[0].substr(0, blank);
            // at() throws for a triad word that chordThirds does not list.
            thirds = chordThirds().at(parts[0].substr(blank + 1));
        } else {
            ASSERT_TRUE(parts[0].ends_with("7")) << parts[0];
            rootName = parts[0].substr(0, parts[0].size() - 1);
            thirds = chordThirds().at("7");
        }
        // The key is the text after the root: " 大三和弦" with its leading blank, or "7", matching the
        // lookups at the end.
        ++perKind[parts[0].substr(rootName.size())];
        const auto root = pitchClassOf(rootName);
        ASSERT_TRUE(root.has_value()) << rootName;
        const std::vector<int> tones = stackThirds(thirds);
        // Only four-tone chords admit inversion 3.
        ASSERT_LT(inversion, tones.size()) << "a triad has no third inversion";

        // Close position: the chord tones from the inverted one upwards, within an octave.
        Notes shape;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            const std::size_t k = inversion + i;
            // Rotating the stack: inversion 1 of a major triad takes 4 and 7, then 0 + 12, giving
            // 4 7 12; inversion 2 gives 7 12 16.
            shape.push_back(tones[k % tones.size()] + (k >= tones.size() ? 12 : 0));
        }
        const Notes notes = orEmpty(question.notes);
        ASSERT_EQ(notes.size(), tones.size());
        // notes[0] − shape[0] recovers where the root would sit in root position: bass 52 in first
        // inversion of C major gives 52 − 4 = 48, pitch class 0.
        EXPECT_EQ(pitchClass(notes[0] - shape[0]), *root) << "the chord is not on its root";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            // Intervals are compared relative to the bass, so the voicing may sit in any octave.
            EXPECT_EQ(notes[i] - notes[0], shape[i] - shape[0]);
        }

        // The root is heard first, at the pitch where it sounds in the chord.
        const Notes reference = orEmpty(question.reference);
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_EQ(pitchClass(reference[0]), *root);
        // The reference must be one of the chord's actual pitches, not merely the same pitch
        // class.
        EXPECT_NE(std::find(notes.begin(), notes.end(), reference[0]), notes.end());
        EXPECT_EQ(namedPitchClass(question.referenceDisplay, "根音 "), root);

        // The bass named in the reveal is the lowest note.
        EXPECT_EQ(namedPitchClass(parts[2], "最低音 "), pitchClass(notes[0])) << parts[2];
        ASSERT_TRUE(question.bass.has_value());
        EXPECT_EQ(pitchClassOf(*question.bass), pitchClass(notes[0]));
        // The reveal repeats the last two parts of the label.
        EXPECT_EQ(question.answerDisplay, parts[1] + " · " + parts[2]);
    }
    // Major and minor triads in three positions, dominant sevenths in four, on twelve roots.
    EXPECT_EQ(perKind[" 大三和弦"], 36);
    EXPECT_EQ(perKind[" 小三和弦"], 36);
    EXPECT_EQ(perKind["7"], 48);
}

TEST_F(ShippedCatalog, ExtendedFiltersSplitExtensionsFromInversions) {
    std::set<std::string> extensions;
    std::set<std::string> inversions;
    for (const Question& question : bank(TrainingCategory::extended)) {
        (question.task == "inversion" ? inversions : extensions).insert(question.id);
    }
    std::map<std::string, std::set<std::string>> byLabel;
    for (const auto& filter : catalog().filterList(TrainingCategory::extended)) {
        byLabel[filter.label] = std::set<std::string>(filter.questionIDs.begin(), filter.questionIDs.end());
    }
    // Filters sharing a label would collapse into one entry here, so three entries means three
    // distinct labels.
    ASSERT_EQ(byLabel.size(), 3u);
    EXPECT_EQ(byLabel["扩展和弦 · 随机"], extensions);
    EXPECT_EQ(byLabel["转位 · 随机"], inversions);
}

// Roman numerals: upper case a major triad, lower case a minor one, on the scale degree.
struct Numeral {
    // Scale degree 1…7.
    int degree;
    // True for an upper-case numeral.
    bool major;
};

std::optional<Numeral> parseNumeral(const std::string& text) {
    static const std::vector<std::string> numerals{"i", "ii", "iii", "iv", "v", "vi", "vii"};
    std::string lower;
    // Lowercasing lets one table recognise both cases.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = std::find(numerals.begin(), numerals.end(), lower);
    // An empty text matches no numeral, so text[0] below is only read on a non-empty string.
    if (at == numerals.end()) return std::nullopt;
    const bool major = std::isupper(static_cast<unsigned char>(text[0])) != 0;
    // Every letter must share the case of the first, so "Ii" is rejected while "II" and "ii" pass.
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return (std::isupper(c) != 0) == major; })) {
        return std::nullopt;
    }
    // The table index plus one is the degree, e.g. "vi" gives 6.
    return Numeral{static_cast<int>(at - numerals.begin()) + 1, major};
}

TEST_F(ShippedCatalog, ProgressionsPlayTheirNumeralsInTheirKey) {
    std::set<std::string> keys;
    for (const Question& question : bank(TrainingCategory::progression)) {
        SCOPED_TRACE(question.id);
        // "C 大调 · C – F – G – C": the key, then the chord symbols.
        const std::vector<std::string> parts = split(question.label, " · ");
        ASSERT_EQ(parts.size(), 2u) << question.label;
        std::string mode;
        std::string tonicName;
        // The first matching suffix sets the mode; if none matches, tonicName stays empty and the
        // assertion below fails.
        for (const auto& [suffix, name] :
             {std::pair{" 自然小调", "naturalMinor"}, std::pair{" 大调", "major"}}) {
            if (parts[0].ends_with(suffix)) {
                mode = name;
                tonicName = parts[0].substr(0, parts[0].size() - std::string(suffix).size());
                break;
            }
        }
        const auto tonic = pitchClassOf(tonicName);
        ASSERT_TRUE(tonic.has_value()) << parts[0];
        // Collects distinct key labels; 24 are expected, twelve tonics in each of two modes.
        keys.insert(parts[0]);
        EXPECT_EQ(question.scaleMode, mode);
        EXPECT_EQ(question.referenceDisplay, parts[0] + " · 主音 " + tonicName);
        const Notes reference = orEmpty(question.reference);
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_EQ(pitchClass(reference[0]), *tonic);

        // Numerals in the answer are split on a bare en dash, whereas the label's chord symbols
        // have blanks around it.
        const std::vector<std::string> numerals = split(answerLabel(question), "–");
        const std::vector<std::string> symbols = split(parts[1], " – ");
        const auto chords = question.chords.value_or(std::vector<Notes>{});
        ASSERT_GE(numerals.size(), 3u);
        ASSERT_EQ(chords.size(), numerals.size());
        ASSERT_EQ(symbols.size(), numerals.size());
        EXPECT_EQ(question.answerDisplay, answerLabel(question));
        for (std::size_t i = 0; i < numerals.size(); ++i) {
            SCOPED_TRACE(numerals[i]);
            const auto numeral = parseNumeral(numerals[i]);
            ASSERT_TRUE(numeral.has_value());
            // In A minor, "iv" takes offset index 3, which is 5, and (9 + 5) % 12 = 2, the root D.
            const int root =
                (*tonic + scaleOffsets(mode)[static_cast<std::size_t>(numeral->degree - 1)]) % 12;
            std::set<int> triad;
            // Upper case stacks a major third then a minor one; lower case the reverse.
            for (int tone : stackThirds(numeral->major ? std::vector<int>{4, 3} : std::vector<int>{3, 4})) {
                triad.insert((root + tone) % 12);
            }
            // The triad must belong to the key: all three tones on the scale.
            for (int tone : triad) {
                const auto offsets = scaleOffsets(mode);
                // In C major a "II" gives D F♯ A, and F♯ at offset 6 is not in 0 2 4 5 7 9 11, so
                // it fails as not diatonic.
                EXPECT_NE(std::find(offsets.begin(), offsets.end(), (tone - *tonic + 12) % 12), offsets.end())
                    << "not diatonic";
            }
            const Notes& chord = chords[i];
            // Four voices: the bass plus three upper voices.
            ASSERT_EQ(chord.size(), 4u);
            EXPECT_TRUE(std::is_sorted(chord.begin(), chord.end()));
            EXPECT_EQ(pitchClass(chord[0]), root) << "root position: the root in the bass";
            // Three upper notes that equal a three-member set must cover the triad, each pitch
            // class exactly once.
            EXPECT_EQ(pitchClassesOf(Notes(chord.begin() + 1, chord.end())), triad);
            // The span of the upper voices stays under an octave.
            EXPECT_LT(chord[3] - chord[1], 12) << "upper voices in close position";
            const std::string expectedSymbol = symbols[i];
            const std::string rootName =
                numeral->major ? expectedSymbol : expectedSymbol.substr(0, expectedSymbol.size() - 1);
            EXPECT_TRUE(numeral->major || expectedSymbol.ends_with("m")) << expectedSymbol;
            EXPECT_EQ(pitchClassOf(rootName), root) << expectedSymbol;
        }
    }
    EXPECT_EQ(keys.size(), 24u);
}

TEST_F(ShippedCatalog, ProgressionVoicesMoveSmoothly) {
    for (const Question& question : bank(TrainingCategory::progression)) {
        SCOPED_TRACE(question.id);
        const auto chords = question.chords.value_or(std::vector<Notes>{});
        // Consecutive chords are compared pairwise, voice by voice at the same index.
        for (std::size_t i = 1; i < chords.size(); ++i) {
            ASSERT_EQ(chords[i].size(), chords[i - 1].size());
            // The bass leaps at most a fifth; each upper voice moves at most a minor third.
            EXPECT_LE(std::abs(chords[i][0] - chords[i - 1][0]), 7);
            for (std::size_t voice = 1; voice < chords[i].size(); ++voice) {
                // Voices are matched by position, so each chord must list its voices in the same
                // order.
                EXPECT_LE(std::abs(chords[i][voice] - chords[i - 1][voice]), 3) << "voice " << voice;
            }
        }
    }
}

TEST_F(ShippedCatalog, ProgressionModeFiltersHoldTheirMode) {
    for (const auto& filter : catalog().filterList(TrainingCategory::progression)) {
        if (filter.id == "mixed") continue;
        SCOPED_TRACE(filter.label);
        // Besides mixed, only the two whole-mode labels are allowed.
        ASSERT_TRUE(filter.label == "全部大调" || filter.label == "全部自然小调");
        const std::string mode = filter.label == "全部大调" ? "major" : "naturalMinor";
        std::set<std::string> expected;
        for (const Question& question : bank(TrainingCategory::progression)) {
            if (question.scaleMode == mode) expected.insert(question.id);
        }
        EXPECT_EQ(std::set<std::string>(filter.questionIDs.begin(), filter.questionIDs.end()), expected);
    }
}

// --- Frequency categories -------------------------------------------------------------

// ISO third-octave centre frequencies, nominal values, 100 Hz to 10 kHz.
const std::vector<double> thirdOctaves{100,  125,  160,  200,  250,  315,  400,  500,  630,  800,  1000,
                                       1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000};

// The boundaries fall between grid values: 315 is low, 400 and 2500 are mid, 3150 is high.
std::string rangeWord(double hertz) {
    if (hertz < 350) return "低频";
    if (hertz < 2800) return "中频";
    return "高频";
}

TEST_F(ShippedCatalog, FrequencyTargetsLieOnTheThirdOctaveGrid) {
    std::set<std::pair<std::int64_t, double>> colourAndLength;
    for (const Question& question : bank(TrainingCategory::frequency)) {
        SCOPED_TRACE(question.id);
        ASSERT_TRUE(question.frequency.has_value());
        const double hertz = *question.frequency;
        // The target must be exactly one of the grid values.
        EXPECT_NE(std::find(thirdOctaves.begin(), thirdOctaves.end(), hertz), thirdOctaves.end()) << hertz;
        // Every question is played against a fixed 1000 Hz reference.
        EXPECT_EQ(question.referenceFrequency, 1000.0);
        EXPECT_EQ(hertzOf(answerLabel(question)), hertz);
        EXPECT_EQ(hertzOf(question.answerDisplay), hertz);
        EXPECT_EQ(question.label, rangeWord(hertz) + " · " + question.answerDisplay);
        ASSERT_TRUE(question.duration && question.color);
        EXPECT_GE(*question.duration, 0.5);
        EXPECT_LE(*question.duration, 2.0);
        EXPECT_GE(*question.color, 0);
        // Distinct pairs of colour and length are counted across the bank for the check at the
        // end.
        colourAndLength.insert({*question.color, *question.duration});
        // Neighbouring bands, low to high, without gaps on the grid.
        std::vector<double> offered;
        // Labels that do not parse become -1, which no grid search will find.
        for (const auto& option : question.options) offered.push_back(hertzOf(option.label).value_or(-1));
        // The first offered frequency fixes a starting point on the grid.
        const auto first = std::find(thirdOctaves.begin(), thirdOctaves.end(), offered.front());
        ASSERT_NE(first, thirdOctaves.end());
        // The room check keeps std::equal within the grid, which then demands consecutive grid
        // steps, e.g. 400 500 630 800.
        ASSERT_GE(thirdOctaves.end() - first, static_cast<std::ptrdiff_t>(offered.size()));
        EXPECT_TRUE(std::equal(offered.begin(), offered.end(), first));
    }
    EXPECT_GE(colourAndLength.size(), 3u) << "tone colours and lengths should vary";
}

TEST_F(ShippedCatalog, FrequencyAnswersAreNotAlwaysInTheSamePlace) {
    std::set<std::size_t> positions;
    for (const Question& question : bank(TrainingCategory::frequency)) {
        for (std::size_t i = 0; i < question.options.size(); ++i) {
            if (question.options[i].id == question.answer) positions.insert(i);
        }
    }
    // Across the bank the answer must appear at exactly six distinct option positions.
    EXPECT_EQ(positions.size(), 6u);
}

TEST_F(ShippedCatalog, EqQuestionsBoostOrCutOneOctaveBand) {
    const std::vector<double> octaves{125, 250, 500, 1000, 2000, 4000, 8000};
    std::set<std::uint32_t> seeds;
    std::set<double> gains;
    for (const Question& question : bank(TrainingCategory::eq)) {
        SCOPED_TRACE(question.id);
        ASSERT_TRUE(question.frequency && question.gain && question.seed);
        const double hertz = *question.frequency;
        const double gain = *question.gain;
        seeds.insert(*question.seed);
        gains.insert(gain);
        EXPECT_NE(std::find(octaves.begin(), octaves.end(), hertz), octaves.end()) << hertz;
        EXPECT_EQ(hertzOf(answerLabel(question)), hertz);
        std::vector<double> offered;
        for (const auto& option : question.options) offered.push_back(hertzOf(option.label).value_or(-1));
        // Every EQ question offers all seven octave bands, in ascending order.
        EXPECT_EQ(offered, octaves);
        // "1 kHz · 提升 9 dB": the band, the direction and the size of the change.
        const std::string change = std::string(gain > 0 ? "提升 " : "削减 ") +
                                   std::to_string(static_cast<int>(std::abs(gain))) + " dB";
        EXPECT_EQ(question.answerDisplay, answerLabel(question) + " · " + change);
        EXPECT_EQ(question.label, rangeWord(hertz) + " · " + question.answerDisplay);
    }
    // At least three distinct seeds across the EQ bank.
    EXPECT_GE(seeds.size(), 3u);
    // Gains come only in these six sizes, as many boosts as cuts.
    EXPECT_EQ(gains, (std::set<double>{-12, -9, -6, 6, 9, 12}));
}

TEST_F(ShippedCatalog, FrequencyAndEqFiltersMatchTheirLabels) {
    struct Case {
        TrainingCategory category;
        const char* label;
        // Captureless lambdas convert to plain function pointers, which lets the table below hold
        // them.
        bool (*admits)(const Question&);
    };
    const std::vector<Case> cases{
        {TrainingCategory::frequency, "低频",
         [](const Question& q) { return rangeWord(*q.frequency) == "低频"; }},
        {TrainingCategory::frequency, "中频",
         [](const Question& q) { return rangeWord(*q.frequency) == "中频"; }},
        {TrainingCategory::frequency, "高频",
         [](const Question& q) { return rangeWord(*q.frequency) == "高频"; }},
        {TrainingCategory::eq, "提升", [](const Question& q) { return *q.gain > 0; }},
        {TrainingCategory::eq, "削减", [](const Question& q) { return *q.gain < 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& filters = catalog().filterList(c.category);
        // The first filter carrying the label is the one compared.
        const auto filter = std::find_if(filters.begin(), filters.end(),
                                         [&](const ear::ContentFilter& f) { return f.label == c.label; });
        ASSERT_NE(filter, filters.end());
        std::set<std::string> expected;
        for (const Question& question : bank(c.category)) {
            if (c.admits(question)) expected.insert(question.id);
        }
        // Each filter must admit at least one question.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(std::set<std::string>(filter->questionIDs.begin(), filter->questionIDs.end()), expected);
    }
    // Mixed plus three range filters.
    EXPECT_EQ(catalog().filterList(TrainingCategory::frequency).size(), 4u);
    // Mixed plus one boost and one cut filter.
    EXPECT_EQ(catalog().filterList(TrainingCategory::eq).size(), 3u);
}

}  // namespace
