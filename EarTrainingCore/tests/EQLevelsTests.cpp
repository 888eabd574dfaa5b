// SPDX-License-Identifier: MIT
// Equalisation questions that name their bands: option ids, the grid form in a bank file, how
// such a question sounds, and the shipped levels, each holding every cell it promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "EarTrainingCore/Bank.hpp"
#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/EQQuestion.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "EarTrainingCore/SoundBounds.hpp"

namespace {

using namespace ear;
using EQGrid::Band;
using EQGrid::BandSpacing;
using EQScoring::Answer;
using EQScoring::Direction;
using Json = nlohmann::ordered_json;
namespace dsp = ear::MusicDSP;

// Each id must parse to exactly the listed answers, and a parsed id must round-trip: optionID
// spells the answers back to the same string and optionLabel gives the readable form, so "1250+"
// is Band{1} boosted and reads "1.25 kHz ↑".
TEST(EQQuestion, OptionIDsSpellBandsAndDirections) {
    // An empty optional marks an id that must be rejected; its label field is then left empty and
    // never compared.
    const struct {
        std::string id;
        std::optional<std::vector<Answer>> answers;
        std::string label;
    } cases[] = {
        {"2000+", std::vector<Answer>{{Band{3}, Direction::boost}}, "2 kHz ↑"},
        {"31.5-", std::vector<Answer>{{Band{-15}, Direction::cut}}, "31.5 Hz ↓"},
        {"1250+", std::vector<Answer>{{Band{1}, Direction::boost}}, "1.25 kHz ↑"},
        {"125+/2000-", std::vector<Answer>{{Band{-9}, Direction::boost}, {Band{3}, Direction::cut}},
         "125 Hz ↑ + 2 kHz ↓"},
        {"16000-", std::vector<Answer>{{Band{12}, Direction::cut}}, "16 kHz ↓"},
        {"2000", std::nullopt, ""},             // no direction
        {"2100+", std::nullopt, ""},            // not a centre
        {"2000.0+", std::nullopt, ""},          // a second spelling of 2 kHz
        {"20000+", std::nullopt, ""},           // above the grid
        {"125+/250+/2000-", std::nullopt, ""},  // three bands
        {"125+/", std::nullopt, ""},
        {"+", std::nullopt, ""},
        {"major", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(EQQuestion::answersOf(c.id), c.answers);
        // The spelling and label are checked only for ids that parsed, because a rejected id has
        // no answers to spell back.
        if (c.answers) {
            EXPECT_EQ(EQQuestion::optionID(*c.answers), c.id);
            EXPECT_EQ(EQQuestion::optionLabel(*c.answers), c.label);
        }
    }
}

// Every displayed string in a bank is a localised object holding a zh and an en text.
Json text(const char* zh, const char* en) { return Json{{"zh", zh}, {"en", en}}; }

// The label repeats the id in both languages, since no test here reads option labels.
Json option(const std::string& id) { return Json{{"id", id}, {"label", text(id.c_str(), id.c_str())}}; }

// The valid question that every fault case below starts from: third-octave spacing, 125 Hz at +6
// dB and 2000 Hz at −3 dB, answer "125+/2000-". These are grid steps −9 and 3, twelve third-octave
// steps or four octaves apart.
Json bandQuestion() {
    return Json{{"id", "q"},
                {"category", "eq"},
                {"seed", 4},
                {"spacing", "thirdOctave"},
                {"bands", {Json{{"frequency", 125}, {"gain", 6}}, Json{{"frequency", 2000}, {"gain", -3}}}},
                {"answer", "125+/2000-"},
                {"options", {option("125+/2000-"), option("160+/2000-"), option("125-/2000-")}},
                {"hint", text("听", "Listen")},
                {"label", text("标签", "Label")},
                {"referenceDisplay", text("原声", "Plain")},
                {"answerDisplay", text("答案", "Answer")}};
}

// Wraps one question in a minimal bank with a single exercise and a single filter, "level-1", that
// lists question "q". The question therefore always sits at /exercises/0/questions/0, which the
// error pointers below rely on.
Json bankWith(const Json& question) {
    return Json{{"format", "harkwell-bank"},
                {"formatVersion", 2},
                {"id", "test.eq"},
                {"version", 1},
                {"title", text("均衡", "EQ")},
                {"description", text("说明", "About")},
                {"exercises",
                 {Json{{"id", "eq"},
                       {"title", text("均衡", "EQ")},
                       {"description", text("说明", "About")},
                       {"meta", text("频段", "Bands")},
                       {"filters",
                        {Json{{"id", "level-1"},
                              {"label", text("第 1 级", "Level 1")},
                              {"description", text("两个频段", "Two bands")},
                              {"questionIDs", {"q"}}}}},
                       {"questions", {question}}}}}};
}

// Decodes the base question, then checks its bands as read, as a grid change, as judged answers
// and as an audible identity.
TEST(EQQuestion, ABankQuestionNamesItsBandsOnTheGrid) {
    const Bank bank = Bank::decode(bankWith(bandQuestion()).dump());
    const Question& q = bank.exercises[0].questions[0].question;
    EXPECT_EQ(q.spacing, "thirdOctave");
    ASSERT_TRUE(q.bands);
    EXPECT_EQ(*q.bands, (std::vector<BandChange>{{125.0, 6.0}, {2000.0, -3.0}}));
    // Frequencies in Hz become grid steps, 125 Hz to Band{-9} and 2000 Hz to Band{3}, with the
    // gains kept as whole decibels.
    EXPECT_EQ(EQQuestion::change(q),
              (EQGrid::Change{BandSpacing::thirdOctave, {{Band{-9}, 6}, {Band{3}, -3}}}));
    EXPECT_EQ(bank.exercises[0].filters[0].description, (LocalizedText{"两个频段", "Two bands"}));
    EXPECT_TRUE(checkBank(bank).empty());

    // The verdict of each option: right, a third-octave high on one band, one direction wrong.
    const auto right = EQQuestion::judge(q, "125+/2000-");
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->correct());
    const auto high = EQQuestion::judge(q, "160+/2000-");
    ASSERT_TRUE(high);
    EXPECT_FALSE(high->correct());
    // 160 Hz is one third-octave step above 125 Hz, so the first band is off by one while its
    // direction still matches.
    EXPECT_EQ(high->bands[0].thirdOctavesOff, 1);
    EXPECT_FALSE(high->bands[1].wrongDirection);
    const auto turned = EQQuestion::judge(q, "125-/2000-");
    ASSERT_TRUE(turned);
    EXPECT_TRUE(turned->bands[0].wrongDirection);
    EXPECT_EQ(turned->bands[0].thirdOctavesOff, 0);
    EXPECT_FALSE(EQQuestion::judge(q, "major"));

    // Two questions that differ only in a band's gain do not sound alike.
    Question other = q;
    (*other.bands)[1].gain = 3.0;
    // The identity has to include band gains; if it did not, these two questions would count as
    // sounding the same.
    EXPECT_NE(AudibleIdentity(q), AudibleIdentity(other));
}

// Each case breaks the base question in one way. Decoding must then throw a BankError whose
// pointer and sentence name that exact place and fault.
TEST(EQQuestion, FaultsOfTheGridFormAreNamedWhereTheyAre) {
    const struct {
        std::function<void(Json&)> breakIt;
        std::string pointer;
        std::string sentence;
    } cases[] = {
        {[](Json& q) { q["spacing"] = "octaves"; }, "/spacing",
         "\"octaves\" is not a spacing (octave, thirdOctave)"},
        {[](Json& q) { q.erase("spacing"); }, "/spacing",
         "is required with bands (\"octave\" or \"thirdOctave\")"},
        {[](Json& q) { q.erase("bands"); }, "/bands", "is required with a spacing"},
        {[](Json& q) { q["bands"] = Json::array(); }, "/bands", "an eq question changes one or two bands"},
        {[](Json& q) { q["bands"][1]["frequency"] = 2100; }, "/bands/1/frequency",
         "2100 Hz is not the centre of a third-octave band (40 Hz to 16 kHz)"},
        {[](Json& q) {
             // With octave spacing 1250 Hz is no longer a centre, since it lies only on the
             // third-octave grid.
             q["spacing"] = "octave";
             q["bands"][1]["frequency"] = 1250;
         },
         "/bands/1/frequency", "1250 Hz is not the centre of an octave band (31.5 Hz to 16 kHz)"},
        {[](Json& q) { q["bands"][0]["frequency"] = 31.5; }, "/bands/0/frequency",
         "31.5 Hz is not the centre of a third-octave band (40 Hz to 16 kHz)"},
        {[](Json& q) { q["bands"][0]["gain"] = 5; }, "/bands/0/gain",
         "5 dB is not a gain of the grid (±12, ±9, ±6, ±4, ±3, ±2 or ±1)"},
        {[](Json& q) { q["bands"][0]["gain"] = 2.5; }, "/bands/0/gain",
         "2.5 dB is not a gain of the grid (±12, ±9, ±6, ±4, ±3, ±2 or ±1)"},
        {[](Json& q) { q["bands"][1]["frequency"] = 200; }, "/bands/1/frequency",
         "two bands must lie at least an octave apart"},
        {[](Json& q) { q["bands"][1].erase("gain"); }, "/bands/1/gain", "is required"},
        {[](Json& q) { q["frequency"] = 1000; }, "/frequency",
         "a question with bands gives no frequency or gain"},
        {[](Json& q) { q["category"] = "frequency"; }, "/bands", "only an eq question names bands"},
    };
    for (const auto& c : cases) {
        Json question = bandQuestion();
        c.breakIt(question);
        SCOPED_TRACE(question.dump());
        // Only BankError is caught here. Any other exception escapes the loop and fails the whole
        // test rather than a single case.
        try {
            Bank::decode(bankWith(question).dump());
            // Reaching this line means the broken question was accepted.
            ADD_FAILURE() << "decoded";
        } catch (const BankError& error) {
            // The case pointers are relative to the question, so the question's fixed place in
            // bankWith is prefixed.
            EXPECT_EQ(error.pointer(), "/exercises/0/questions/0" + c.pointer);
            EXPECT_EQ(error.sentence(), c.sentence);
        }
    }
}

// These breaks still decode; the faults surface only in checkBank as BankProblems. An empty
// expected list means the checker must find nothing.
TEST(EQQuestion, TheCheckerAsksOptionsToNameBandsOfTheGrid) {
    const struct {
        std::function<void(Json&)> breakIt;
        std::vector<BankProblem> expected;
    } cases[] = {
        {[](Json& q) { q["options"][1]["id"] = "160+"; },
         {{"/exercises/0/questions/0/options/1/id",
           "\"160+\" does not name two bands and directions of the question's grid (\"2000+\", "
           "\"125-/2000+\")"}}},
        {[](Json& q) {
             // With octave spacing, 125 Hz stays on the grid but 160 Hz does not, so only the
             // second option is reported.
             q["spacing"] = "octave";
             q["bands"][0]["frequency"] = 125;
             q["options"][1]["id"] = "160+/2000-";
         },
         {{"/exercises/0/questions/0/options/1/id",
           "\"160+/2000-\" does not name two bands and directions of the question's grid (\"2000+\", "
           "\"125-/2000+\")"}}},
        {[](Json& q) { q["answer"] = "125-/2000-"; },
         {{"/exercises/0/questions/0/answer", "\"125-/2000-\" is not the bands the question changes"}}},
        // The same pair named the other way round is the same answer.
        {[](Json& q) {
             // Naming the same pair in the other order is accepted as the same answer, so the
             // checker reports nothing.
             q["options"][0]["id"] = "2000-/125+";
             q["answer"] = "2000-/125+";
         },
         {}},
    };
    for (const auto& c : cases) {
        Json question = bandQuestion();
        c.breakIt(question);
        SCOPED_TRACE(question.dump());
        // Decoding must succeed here; a throw would fail the test instead of comparing problems.
        EXPECT_EQ(checkBank(Bank::decode(bankWith(question).dump())), c.expected);
    }
}

TEST(EQQuestion, ReferenceIsThePlainTextureAndTargetTheChangedOne) {
    const Bank bank = Bank::decode(bankWith(bandQuestion()).dump());
    const Question& q = bank.exercises[0].questions[0].question;
    const int rate = dsp::outputSampleRate;
    // Texture seed 4 matches the question's "seed" field, which the two render calls below must
    // reproduce.
    const dsp::EQPair pair =
        dsp::renderEQPair(dsp::renderTexture(4, rate, dsp::textureSeconds), rate, *EQQuestion::change(q));
    // Material matched ahead gives the same pair, sample for sample.
    const SampleBuffer texture = dsp::renderTexture(4, rate, dsp::textureSeconds);
    // renderEQPairFromMatched takes material that is already loudness-matched. Feeding it the
    // normalized texture must give the same samples as letting renderEQPair start from the raw
    // texture.
    const dsp::EQPair ahead =
        dsp::renderEQPairFromMatched(dsp::normalizeLoudness(texture, rate), rate, *EQQuestion::change(q));
    EXPECT_EQ(ahead.plain, pair.plain);
    EXPECT_EQ(ahead.changed, pair.changed);
    // The flag picks the reference (true, the plain texture) or the target (false, the changed
    // one).
    EXPECT_EQ(dsp::render(q, true, rate), pair.plain);
    EXPECT_EQ(dsp::render(q, false, rate), pair.changed);
    EXPECT_NE(pair.plain, pair.changed);
    EXPECT_TRUE(dsp::playsReference(q));
}

// What each shipped level promises, written out independently of the tool that makes them.
struct Promise {
    BandSpacing spacing;
    // Both ends are inclusive: a band is skipped only when its nominal centre lies strictly
    // outside them.
    double lowest, highest;  // Hz, the range's ends
    // Every band in range is paired with each of these gains, so {12, -12} promises a boost and a
    // cut on every band.
    std::vector<int> gains;  // signed
    // The number of cells in every question of the level.
    std::size_t bandCount;
};

// Loads the shipped level bank and matches its filters, in order, to the promises. Each level must
// hold exactly its promised cells, with options that fit it.
TEST(EQLevelsBank, EveryLevelHoldsEveryCellItPromises) {
    // Index-aligned with the bank's filters: promise l describes filter l.
    const std::vector<Promise> promises{
        {BandSpacing::octave, 31.5, 500, {12}, 1},         {BandSpacing::octave, 1000, 16000, {12}, 1},
        {BandSpacing::octave, 31.5, 16000, {12}, 1},       {BandSpacing::octave, 31.5, 16000, {-12}, 1},
        {BandSpacing::octave, 31.5, 16000, {12, -12}, 1},  {BandSpacing::octave, 31.5, 16000, {9, -9}, 1},
        {BandSpacing::octave, 31.5, 16000, {6, -6}, 1},    {BandSpacing::octave, 31.5, 16000, {4, -4}, 1},
        {BandSpacing::thirdOctave, 40, 800, {9}, 1},       {BandSpacing::thirdOctave, 1000, 16000, {9}, 1},
        {BandSpacing::thirdOctave, 40, 16000, {-9}, 1},    {BandSpacing::thirdOctave, 40, 16000, {9, -9}, 1},
        {BandSpacing::thirdOctave, 40, 16000, {6, -6}, 1}, {BandSpacing::thirdOctave, 40, 16000, {4, -4}, 1},
        {BandSpacing::thirdOctave, 40, 16000, {3, -3}, 1}, {BandSpacing::octave, 31.5, 16000, {12, -12}, 2},
        {BandSpacing::octave, 31.5, 16000, {6, -6}, 2},    {BandSpacing::thirdOctave, 40, 16000, {6, -6}, 2},
        {BandSpacing::thirdOctave, 40, 16000, {3, -3}, 2}, {BandSpacing::thirdOctave, 40, 16000, {2, -2}, 1},
        {BandSpacing::thirdOctave, 40, 16000, {1, -1}, 1},
    };
    // HARKWELL_SOURCE_DIR comes from the build and points at the source tree, so the shipped file
    // itself is tested.
    const Bank bank = Bank::load(std::filesystem::path(HARKWELL_SOURCE_DIR) /
                                 "EarTrainingCore_EarTrainingCore.bundle/banks/eq-levels.json");
    EXPECT_TRUE(checkBank(bank).empty());
    ASSERT_EQ(bank.exercises.size(), 1u);
    const BankExercise& exercise = bank.exercises[0];
    // At least fifteen levels are required, and then exactly one per promise.
    ASSERT_GE(exercise.filters.size(), 15u);
    ASSERT_EQ(exercise.filters.size(), promises.size());
    for (std::size_t l = 0; l < promises.size(); ++l) {
        const Promise& promise = promises[l];
        const BankFilter& level = exercise.filters[l];
        SCOPED_TRACE(level.label.en);
        EXPECT_FALSE(level.description.zh.empty());
        EXPECT_FALSE(level.description.en.empty());
        // Built from the grid alone. For example, the first promise gives every octave band from
        // 31.5 Hz to 500 Hz, each at +12 dB.
        std::set<std::tuple<int, int>> promised;  // (step, gain)
        for (Band band : EQGrid::bands(promise.spacing)) {
            const double centre = EQGrid::nominalCentre(band);
            if (centre < promise.lowest || centre > promise.highest) continue;
            for (int gain : promise.gains) promised.emplace(band.step, gain);
        }
        std::set<std::tuple<int, int>> held;
        // The pool is read in English only; the cells do not depend on the language.
        const std::vector<Question> pool = exercise.pool(level.id, TextLanguage::en);
        ASSERT_FALSE(pool.empty());
        for (const Question& q : pool) {
            SCOPED_TRACE(q.id);
            const auto change = EQQuestion::change(q);
            ASSERT_TRUE(change);
            EXPECT_EQ(change->spacing, promise.spacing);
            EXPECT_EQ(change->cells.size(), promise.bandCount);
            for (const EQGrid::Cell& cell : change->cells) {
                // No question may use a cell outside the promise. Together with the equality after
                // the loop, the level holds every promised cell and nothing more.
                EXPECT_TRUE(promised.contains({cell.band.step, cell.gainDB}))
                    << cell.band.step << " " << cell.gainDB;
                held.emplace(cell.band.step, cell.gainDB);
            }
            // Every option is an answer the level could have: its bands in range, its directions
            // the level's own.
            for (const AnswerOption& option : q.options) {
                const auto answers = EQQuestion::answersOf(option.id);
                ASSERT_TRUE(answers) << option.id;
                for (const Answer& answer : *answers) {
                    // An option's direction is allowed if any of the level's gains has that sign.
                    // A {12} level therefore allows only boosts, and {12, -12} allows both.
                    bool direction = false;
                    for (int gain : promise.gains)
                        direction = direction || (gain > 0) == (answer.direction == Direction::boost);
                    EXPECT_TRUE(direction) << option.id;
                }
            }
            // Only one-band levels are held to a count: one option per promised band-and-gain
            // cell.
            if (promise.bandCount == 1) {
                EXPECT_EQ(q.options.size(), promised.size()) << "every band, every way";
            }
        }
        EXPECT_EQ(held, promised);
    }
    // From the easiest to the hardest the issue names, then the expert levels.
    EXPECT_EQ(exercise.filters.front().label.en, "Level 1 · Octave · +12 dB");
    EXPECT_EQ(exercise.filters[18].label.en, "Level 19 · Two Third-Octave Bands · ±3 dB");
}

}  // namespace
