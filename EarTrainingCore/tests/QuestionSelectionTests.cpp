// SPDX-License-Identifier: MIT
// Identities of questions, the random sources and the round builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "EarTrainingCore/QuestionSelection.hpp"
#include "RoundRuleChecks.hpp"

using namespace ear;
using Notes = std::vector<std::int64_t>;
using Chords = std::vector<Notes>;

namespace {

// Builds a triad question by default, with a reference of {48}. Every field not passed stays at
// its `Question` default, so tests can set just the fields under study.
Question chordQuestion(std::string id, Notes notes, Notes reference = {48},
                       TrainingCategory category = TrainingCategory::triad) {
    Question q;
    q.id = std::move(id);
    q.category = category;
    q.notes = std::move(notes);
    q.reference = std::move(reference);
    return q;
}

// The reference defaults to 1000 Hz. Tests that compare sounds rely on both the target and the
// reference taking part in the identity.
Question frequencyQuestion(std::string id, double hz, double referenceHz = 1000) {
    Question q;
    q.id = std::move(id);
    q.category = TrainingCategory::frequency;
    q.frequency = hz;
    q.referenceFrequency = referenceHz;
    return q;
}

// The seed defaults to 7, so two calls that differ only in gain still share a seed.
// `WhatEntersTheSound` varies gain and seed one at a time this way.
Question eqQuestion(std::string id, double hz, double gain, std::uint32_t seed = 7) {
    Question q;
    q.id = std::move(id);
    q.category = TrainingCategory::eq;
    q.frequency = hz;
    q.gain = gain;
    q.seed = seed;
    return q;
}

// Plays back a fixed list of words and counts how many were asked for.
class ScriptedSource final : public RandomSource {
public:
    explicit ScriptedSource(std::deque<std::uint64_t> words) : words_(std::move(words)) {}
    // `used` is counted before the empty check, so a call that finds the script exhausted is
    // counted too. Throwing fails the test outright instead of handing back a made-up word.
    std::uint64_t next() override {
        ++used;
        if (words_.empty()) throw std::runtime_error("scripted source exhausted");
        const auto word = words_.front();
        words_.pop_front();
        return word;
    }
    // The number of words drawn so far. The `uniformIndex` tests read it to see how many words
    // were refused before one was accepted.
    int used = 0;

private:
    std::deque<std::uint64_t> words_;
};

// Pearson's statistic against equal expected counts.
double chiSquare(const std::vector<int>& counts) {
    // The expected count per bin is total / bins. For example, counts {9, 11} give an expected 10
    // and a statistic of 1/10 + 1/10 = 0.2.
    double total = 0;
    for (int c : counts) total += c;
    const double expected = total / static_cast<double>(counts.size());
    double sum = 0;
    for (int c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
}

// The rules every round keeps, and no more questions than the pool has distinct items.
void expectRoundInvariants(const std::vector<Question>& round, const std::vector<Question>& pool,
                           std::int64_t count, const std::optional<AudibleIdentity>& avoiding) {
    // `ASSERT_LE` inside a void helper returns only from this helper. If the round is too long,
    // the rule checks after it are skipped for this call.
    ASSERT_LE(round.size(), QuestionSelection::distinctCount(pool));
    ear::roundchecks::expectRoundRules(round, pool, count, avoiding);
}

}  // namespace

// --- Identities ---------------------------------------------------------------------------

TEST(AudibleIdentityTest, MusicalCategoriesSortNotesAndKeepChordOrder) {
    // The notes {67, 60, 64} and the reference {55, 48} are given unsorted. The identity should
    // hold both sorted, with the notes as a single voice.
    Question triad = chordQuestion("t", {67, 60, 64}, {55, 48});
    const AudibleIdentity sound(triad);
    EXPECT_EQ(sound.shape, "simultaneous");
    EXPECT_EQ(sound.reference, (Notes{48, 55}));
    EXPECT_EQ(sound.voices, (Chords{{60, 64, 67}}));
    EXPECT_FALSE(sound.sourceSeed || sound.targetHz || sound.referenceHz || sound.gain);

    // Only `chords` feeds the voices of a progression. Each chord is sorted on its own, while the
    // order of the chords is kept.
    Question progression = chordQuestion("p", {}, {60}, TrainingCategory::progression);
    progression.notes.reset();
    progression.chords = Chords{{67, 60, 64}, {57, 53, 60}};
    const AudibleIdentity sequence(progression);
    EXPECT_EQ(sequence.shape, "sequence");
    EXPECT_EQ(sequence.voices, (Chords{{60, 64, 67}, {53, 57, 60}}));

    // An empty chord list gives no voices at all. A bare single question, by contrast, gives one
    // empty voice {{}}.
    progression.chords = Chords{};
    EXPECT_TRUE(AudibleIdentity(progression).voices.empty());

    // A default `Question` with only its category set: no notes, no reference.
    Question bare;
    bare.category = TrainingCategory::single;
    const AudibleIdentity bareSound(bare);
    EXPECT_EQ(bareSound.shape, "simultaneous");
    EXPECT_TRUE(bareSound.reference.empty());
    EXPECT_EQ(bareSound.voices, (Chords{{}}));
}

TEST(AudibleIdentityTest, FrequencyAndEqUseTheirOwnFields) {
    // Musical fields, gain and seed are filled in on purpose. The checks below expect a sine
    // identity to ignore all of them.
    Question tone = frequencyQuestion("f", 250, 1000);
    tone.notes = Notes{60};
    tone.reference = Notes{48};
    tone.gain = 3;
    tone.seed = 9;
    const AudibleIdentity sine(tone);
    EXPECT_EQ(sine.shape, "sine");
    EXPECT_TRUE(sine.reference.empty());
    EXPECT_TRUE(sine.voices.empty());
    EXPECT_EQ(sine.targetHz, 250.0);
    EXPECT_EQ(sine.referenceHz, 1000.0);
    EXPECT_FALSE(sine.sourceSeed || sine.gain);

    // A reference frequency is set to show that an eq identity leaves `referenceHz` empty even
    // when the question has one.
    Question band = eqQuestion("e", 2000, -6, 42);
    band.referenceFrequency = 500;
    const AudibleIdentity texture(band);
    // The exact name of the eq shape is not pinned, only that it differs from the three other
    // shapes.
    EXPECT_NE(texture.shape, "sine");
    EXPECT_NE(texture.shape, "simultaneous");
    EXPECT_NE(texture.shape, "sequence");
    EXPECT_TRUE(texture.reference.empty() && texture.voices.empty());
    EXPECT_EQ(texture.sourceSeed, 42U);
    EXPECT_EQ(texture.targetHz, 2000.0);
    EXPECT_EQ(texture.gain, -6.0);
    EXPECT_FALSE(texture.referenceHz);
}

TEST(AudibleIdentityTest, WhatEntersTheSound) {
    // Gain, and then seed, each change an eq sound on their own.
    EXPECT_NE(AudibleIdentity(eqQuestion("a", 1000, 3)), AudibleIdentity(eqQuestion("b", 1000, 6)));
    EXPECT_NE(AudibleIdentity(eqQuestion("a", 1000, 3, 1)), AudibleIdentity(eqQuestion("b", 1000, 3, 2)));

    // Duration and color differ between these two tones, yet the identities must be equal. Neither
    // field enters the sound.
    Question shortTone = frequencyQuestion("a", 500);
    Question longTone = frequencyQuestion("b", 500);
    shortTone.duration = 0.5;
    longTone.duration = 2;
    shortTone.color = 1;
    longTone.color = 3;
    EXPECT_EQ(AudibleIdentity(shortTone), AudibleIdentity(longTone));

    // Root and type do not enter the sound either. With the notes reordered, the two questions
    // still sound alike.
    Question rooted = chordQuestion("a", {60, 64, 67});
    rooted.root = 60;
    rooted.type = "major";
    EXPECT_EQ(AudibleIdentity(rooted), AudibleIdentity(chordQuestion("b", {64, 67, 60})));
    // Only the reference note differs, 48 against 47, and that alone must separate the sounds.
    EXPECT_NE(AudibleIdentity(chordQuestion("a", {60, 64, 67}, {48})),
              AudibleIdentity(chordQuestion("b", {60, 64, 67}, {47})));
    // Same notes, different category shape.
    EXPECT_NE(AudibleIdentity(chordQuestion("a", {60, 64, 67}, {48}, TrainingCategory::triad)),
              AudibleIdentity(chordQuestion("b", {60, 64, 67}, {48}, TrainingCategory::progression)));
}

TEST(MusicalIdentityTest, TaskDefaultsToCategoryRawValue) {
    // With no task set, the task reads the category's raw name.
    EXPECT_EQ(MusicalIdentity(chordQuestion("a", {60, 64, 67})).task, "triad");
    EXPECT_EQ(MusicalIdentity(eqQuestion("e", 1000, 3)).task, "eq");
    Question asked = chordQuestion("b", {60, 64, 67});
    asked.task = "quality";
    EXPECT_EQ(MusicalIdentity(asked).task, "quality");
}

// `name` is printed when a case fails, so each of the many cases can be told apart.
struct DefinitionCase {
    const char* name;
    Question question;
    std::string definition;
};

namespace {
// `q` is taken by value, so the shared base questions stay untouched between cases. The
// captureless lambdas convert to the function pointer.
Question with(Question q, void (*edit)(Question&)) {
    edit(q);
    return q;
}
}  // namespace

TEST(MusicalIdentityTest, DefinitionRules) {
    const Question single = chordQuestion("s", {62}, {60}, TrainingCategory::single);
    const Question triad = chordQuestion("t", {64, 60, 67});
    Question progression = chordQuestion("p", {}, {48}, TrainingCategory::progression);
    progression.notes.reset();
    progression.chords = Chords{{60, 64, 67}, {65, 69, 72}};

    // The cases pin a precedence. A single question gives "mode:degree", defaulting to major and
    // -1, even when the inversion task is set. Otherwise the inversion task gives "inversion:n",
    // with -1 when absent, even if a type is present. Otherwise a type wins, even over progression
    // chords. A progression prints its chords unsorted, or "[]" when they are empty or absent.
    // Anything else prints the frequency: whole numbers get ".0", and an absent frequency gives
    // "0.0".
    const std::vector<DefinitionCase> cases = {
        {"single defaults", single, "major:-1"},
        {"single mode and degree",
         with(single,
              [](Question& q) {
                  q.scaleMode = "minor";
                  q.degree = 3;
              }),
         "minor:3"},
        {"single major 3",
         with(single,
              [](Question& q) {
                  q.scaleMode = "major";
                  q.degree = 3;
              }),
         "major:3"},
        {"single negative degree", with(single, [](Question& q) { q.degree = -2; }), "major:-2"},
        {"single wins over inversion task",
         with(single,
              [](Question& q) {
                  q.task = "inversion";
                  q.inversion = 1;
                  q.type = "x";
              }),
         "major:-1"},
        {"inversion",
         with(triad,
              [](Question& q) {
                  q.task = "inversion";
                  q.inversion = 2;
                  q.type = "minor";
              }),
         "inversion:2"},
        {"inversion absent", with(triad, [](Question& q) { q.task = "inversion"; }), "inversion:-1"},
        {"type",
         with(triad,
              [](Question& q) {
                  q.type = "diminished";
                  q.inversion = 1;
              }),
         "diminished"},
        {"type with other task",
         with(triad,
              [](Question& q) {
                  q.type = "augmented";
                  q.task = "quality";
              }),
         "augmented"},
        {"progression chords unsorted",
         with(progression,
              [](Question& q) {
                  q.chords = Chords{{64, 60, 67}, {65, 69, 72}};
              }),
         "[[64, 60, 67], [65, 69, 72]]"},
        {"progression", progression, "[[60, 64, 67], [65, 69, 72]]"},
        {"progression negative notes",
         with(progression,
              [](Question& q) {
                  q.chords = Chords{{-1, 0}};
              }),
         "[[-1, 0]]"},
        {"progression empty chords", with(progression, [](Question& q) { q.chords = Chords{}; }), "[]"},
        {"progression absent chords", with(progression, [](Question& q) { q.chords.reset(); }), "[]"},
        {"progression with type", with(progression, [](Question& q) { q.type = "I-IV"; }), "I-IV"},
        {"frequency whole", frequencyQuestion("f", 1000), "1000.0"},
        {"frequency fraction", frequencyQuestion("f", 1234.5), "1234.5"},
        {"frequency shortest round trip", frequencyQuestion("f", 0.1), "0.1"},
        {"frequency negative", frequencyQuestion("f", -3), "-3.0"},
        {"frequency with exponent", frequencyQuestion("f", 1e22), "1e+22"},
        {"frequency infinite", frequencyQuestion("f", std::numeric_limits<double>::infinity()), "inf"},
        {"frequency absent", with(frequencyQuestion("f", 1), [](Question& q) { q.frequency.reset(); }),
         "0.0"},
        {"eq frequency", eqQuestion("e", 2000, 6), "2000.0"},
        {"triad without type falls to frequency", triad, "0.0"},
    };
    // Each case names itself in the failure message, since all of them share this one check.
    for (const auto& c : cases) {
        EXPECT_EQ(MusicalIdentity(c.question).definition, c.definition) << c.name;
    }
    // Whatever the notation, the text must read back as the same number.
    const double awkward = 1.0 / 3.0;
    // One third has no short decimal form. `stod` of the definition must give back exactly the
    // same double, not a nearby one.
    EXPECT_EQ(std::stod(MusicalIdentity(frequencyQuestion("f", awkward)).definition), awkward);
}

TEST(MusicalIdentityTest, InversionTaskMakesASecondItemWithTheSameSound) {
    // Inversion 0 is still a set inversion, so the task alone makes these two questions separate
    // items.
    Question plain = chordQuestion("a", {60, 64, 67});
    Question inverted = chordQuestion("b", {60, 64, 67});
    inverted.task = "inversion";
    inverted.inversion = 0;
    EXPECT_EQ(AudibleIdentity(plain), AudibleIdentity(inverted));
    EXPECT_NE(MusicalIdentity(plain), MusicalIdentity(inverted));
    // `distinctCount` counts musical identities, not sounds: two items here over one sound.
    EXPECT_EQ(QuestionSelection::distinctCount({plain, inverted}), 2U);
}

TEST(MusicalIdentityTest, ReorderedChordNotesCountAsOneItem) {
    // Both the notes and the reference are reordered. Equality and hash must both ignore order.
    const Question a = chordQuestion("a", {60, 64, 67}, {48, 36});
    const Question b = chordQuestion("b", {67, 60, 64}, {36, 48});
    EXPECT_EQ(MusicalIdentity(a), MusicalIdentity(b));
    EXPECT_EQ(std::hash<MusicalIdentity>{}(MusicalIdentity(a)),
              std::hash<MusicalIdentity>{}(MusicalIdentity(b)));
    EXPECT_EQ(QuestionSelection::distinctCount({a, b}), 1U);
    // An empty pool counts zero items.
    EXPECT_EQ(QuestionSelection::distinctCount({}), 0U);
}

TEST(IdentityEqualityTest, EveryFieldTakesPart) {
    AudibleIdentity base;
    base.shape = "simultaneous";
    base.reference = {48};
    base.voices = {{60, 64}};
    base.sourceSeed = 1;
    base.targetHz = 100;
    base.referenceHz = 200;
    base.gain = 3;

    // `variants[0]` stays equal to `base`. Each other entry changes exactly one field, so a set of
    // size 8 shows every field takes part in both equality and hashing.
    std::vector<AudibleIdentity> variants(8, base);
    variants[1].shape = "sine";
    variants[2].reference = {47};
    // The same notes split into two voices must differ from one voice holding both.
    variants[3].voices = {{60}, {64}};
    variants[4].sourceSeed.reset();
    variants[5].targetHz = 101;
    variants[6].referenceHz.reset();
    variants[7].gain = 0;
    std::unordered_set<AudibleIdentity> set(variants.begin(), variants.end());
    EXPECT_EQ(set.size(), variants.size());

    MusicalIdentity musical;
    musical.sound = base;
    musical.task = "triad";
    musical.definition = "0.0";
    MusicalIdentity otherTask = musical;
    otherTask.task = "inversion";
    MusicalIdentity otherDefinition = musical;
    otherDefinition.definition = "1.0";
    MusicalIdentity otherSound = musical;
    otherSound.sound.gain = 4;
    // `musical` is listed twice, so four distinct entries are expected, not five.
    std::unordered_set<MusicalIdentity> musicalSet{musical, otherTask, otherDefinition, otherSound, musical};
    EXPECT_EQ(musicalSet.size(), 4U);
}

// Under `==`, +0.0 and -0.0 are equal. The hash must then map them alike; hashing the raw bits
// would split them.
TEST(IdentityEqualityTest, RealsCompareNumericallyAndHashAlikeWhenEqual) {
    AudibleIdentity positive;
    positive.shape = "texture";
    positive.targetHz = 0.0;
    positive.referenceHz = 0.0;
    positive.gain = 0.0;
    AudibleIdentity negative = positive;
    negative.targetHz = -0.0;
    negative.referenceHz = -0.0;
    negative.gain = -0.0;
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<AudibleIdentity>{}(positive), std::hash<AudibleIdentity>{}(negative));

    MusicalIdentity a;
    a.sound = positive;
    MusicalIdentity b;
    b.sound = negative;
    EXPECT_EQ(std::hash<MusicalIdentity>{}(a), std::hash<MusicalIdentity>{}(b));

    AudibleIdentity absent = positive;
    // An absent gain differs from a present 0.0.
    absent.gain.reset();
    EXPECT_NE(positive, absent);

    AudibleIdentity notANumber = positive;
    notANumber.targetHz = std::numeric_limits<double>::quiet_NaN();
    // A NaN target makes an identity unequal to itself, as with plain double comparison.
    EXPECT_NE(notANumber, notANumber);
}

TEST(IdentityEqualityTest, EqualIdentitiesFromQuestionsHashAlike) {
    // Questions a and b differ only in the sign of a zero gain. Questions c and d differ only in
    // the order of their notes and reference.
    Question a = eqQuestion("a", 1000, 0.0);
    Question b = eqQuestion("b", 1000, -0.0);
    Question c = chordQuestion("c", {67, 64, 60}, {60, 48});
    Question d = chordQuestion("d", {60, 67, 64}, {48, 60});
    const std::vector<std::pair<Question, Question>> pairs = {{a, b}, {c, d}};
    for (const auto& [x, y] : pairs) {
        ASSERT_EQ(MusicalIdentity(x), MusicalIdentity(y));
        EXPECT_EQ(std::hash<AudibleIdentity>{}(AudibleIdentity(x)),
                  std::hash<AudibleIdentity>{}(AudibleIdentity(y)));
        EXPECT_EQ(std::hash<MusicalIdentity>{}(MusicalIdentity(x)),
                  std::hash<MusicalIdentity>{}(MusicalIdentity(y)));
    }
}

// --- Random sources -----------------------------------------------------------------------

TEST(SeededGeneratorTest, ProducesTheMmixSequence) {
    SeededGenerator generator(1);
    // Each word equals the state after the call, so the generator returns its new state. The later
    // expected words are pinned as given.
    EXPECT_EQ(generator.next(), 7806831264735756412ULL);
    EXPECT_EQ(generator.state, 7806831264735756412ULL);
    EXPECT_EQ(generator.next(), 9396908728118811419ULL);
    EXPECT_EQ(generator.next(), 11960119808228829710ULL);
}

TEST(SeededGeneratorTest, SeedZeroStartsLikeSeedOneAndSeedsReproduce) {
    // A zero seed is replaced by 1. That is why the zero and one generators below must agree word
    // for word.
    EXPECT_EQ(SeededGenerator(0).state, 1U);
    SeededGenerator zero(0), one(1), a(0xDEADBEEF), b(0xDEADBEEF), other(0xDEADBEF0);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(zero.next(), one.next());
        const auto word = a.next();
        EXPECT_EQ(word, b.next());
        // Two neighbouring seeds need to differ only somewhere within 50 words, not at every step.
        differs = differs || word != other.next();
    }
    EXPECT_TRUE(differs);
}

TEST(SystemRandomSourceTest, TwoSourcesDoNotRepeatEachOther) {
    SystemRandomSource first, second;
    std::set<std::uint64_t> words;
    for (int i = 0; i < 64; ++i) {
        words.insert(first.next());
        words.insert(second.next());
    }
    // 128 independent 64-bit words collide with negligible probability.
    EXPECT_EQ(words.size(), 128U);
}

TEST(UniformIndexTest, RejectsTheBiasedLowProducts) {
    // For a bound of 3 * 2^62, 2^64 mod bound is 2^62: a word is refused exactly when
    // the low half of word * bound lands below that, i.e. when the word is a multiple of 4.
    const std::uint64_t bound = 3ULL << 62;
    {
        // 1 × bound = 3·2^62 fits below 2^64. The high half, the index, is 0, and the low half
        // 3·2^62 is not below 2^62, so one word is enough.
        ScriptedSource source({1});
        EXPECT_EQ(QuestionSelection::uniformIndex(source, bound), 0U);
        EXPECT_EQ(source.used, 1);
    }
    {
        // Word 0 gives a zero product and is refused. Word 5 gives 15·2^62 = 3·2^64 + 3·2^62:
        // index 3, low half accepted, two words used.
        ScriptedSource source({0, 5});
        EXPECT_EQ(QuestionSelection::uniformIndex(source, bound), 3U);
        EXPECT_EQ(source.used, 2);
    }
    {
        // Words 4 and 8 give 3·2^64 and 6·2^64, whose low halves are 0, so both are refused. Word
        // 6 gives 4·2^64 + 2^63: index 4, after three words.
        ScriptedSource source({4, 8, 6});
        EXPECT_EQ(QuestionSelection::uniformIndex(source, bound), 4U);
        EXPECT_EQ(source.used, 3);
    }
    {
        ScriptedSource source({~0ULL});
        // (2^64 − 1) × bound = (bound − 1)·2^64 + 2^62. The low half equals the threshold rather
        // than lying below it, so the word is accepted and gives the largest index.
        EXPECT_EQ(QuestionSelection::uniformIndex(source, bound), bound - 1);
    }
}

TEST(UniformIndexTest, StaysBelowTheBound) {
    SeededGenerator generator(99);
    // The bounds cover three cases: a bound of 1, where 0 is the only answer; just over 2^63,
    // where nearly half the words are refused; and the largest 64-bit bound.
    const std::array<std::uint64_t, 6> bounds{1, 2, 3, 1000, (1ULL << 63) + 1, ~0ULL};
    for (const auto bound : bounds) {
        for (int i = 0; i < 200; ++i) ASSERT_LT(QuestionSelection::uniformIndex(generator, bound), bound);
    }
}

TEST(UniformIndexTest, IsEvenlySpreadOverASmallBound) {
    SeededGenerator generator(2024);
    std::vector<int> counts(7, 0);
    // 70000 draws over 7 bins expect 10000 per bin.
    for (int i = 0; i < 70000; ++i) ++counts[QuestionSelection::uniformIndex(generator, 7)];
    // 6 degrees of freedom: 22.46 is the 0.1 % critical value.
    EXPECT_LT(chiSquare(counts), 22.46);
}

TEST(ShuffleTest, AllPermutationsAreEquallyLikely) {
    SeededGenerator generator(7);
    std::map<std::vector<int>, int> seen;
    // 48000 shuffles over 24 orders expect 2000 each. The size check first ensures every order of
    // four items showed up.
    for (int i = 0; i < 48000; ++i) {
        std::vector<int> items{0, 1, 2, 3};
        QuestionSelection::shuffle(items, generator);
        ++seen[items];
    }
    ASSERT_EQ(seen.size(), 24U);
    std::vector<int> counts;
    for (const auto& [order, n] : seen) counts.push_back(n);
    // 23 degrees of freedom: 49.73 is the 0.1 % critical value.
    EXPECT_LT(chiSquare(counts), 49.73);
}

// --- Round builder ------------------------------------------------------------------------

class MakeRoundTest : public ::testing::Test {
protected:
    // `items` distinct chords (distinct sounds), each present `copies` times under different ids.
    static std::vector<Question> distinctPool(int items, int copiesOfFirst = 1) {
        // Ids read "q<item>-<copy>". Chord {60+i, 64+i} makes each item a separate sound. Only
        // item 0 is repeated, so items = 12 with copies = 14 gives 11 + 14 = 25 questions.
        std::vector<Question> pool;
        for (int i = 0; i < items; ++i) {
            const int copies = i == 0 ? copiesOfFirst : 1;
            for (int c = 0; c < copies; ++c) {
                pool.push_back(
                    chordQuestion("q" + std::to_string(i) + "-" + std::to_string(c), {60 + i, 64 + i}));
            }
        }
        return pool;
    }
};

TEST_F(MakeRoundTest, TwentyFiveQuestionsOfTwelveItemsGiveTenDifferentItems) {
    // 12 items, the first of them written 14 times: 25 questions.
    const auto pool = distinctPool(12, 14);
    ASSERT_EQ(pool.size(), 25U);
    ASSERT_EQ(QuestionSelection::distinctCount(pool), 12U);
    // Each of 300 seeds must give a full round of 10 that keeps every rule. A 4-item pool, asked
    // for 10, must give all 4.
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeRound(pool, 10, std::nullopt, generator);
        ASSERT_EQ(round.size(), 10U) << "seed " << seed;
        expectRoundInvariants(round, pool, 10, std::nullopt);
    }
    const auto small = distinctPool(4);
    SeededGenerator generator(5);
    EXPECT_EQ(QuestionSelection::makeRound(small, 10, std::nullopt, generator).size(), 4U);
}

TEST_F(MakeRoundTest, NeighboursNeverSoundAlike) {
    // Six chords, each asked plainly and as an inversion question: twelve items, six sounds.
    std::vector<Question> pool;
    for (int i = 0; i < 6; ++i) {
        Question plain = chordQuestion("p" + std::to_string(i), {60 + i, 63 + i, 67 + i});
        Question inverted = plain;
        inverted.id = "i" + std::to_string(i);
        inverted.task = "inversion";
        // The plain and inverted question of one chord sound alike. They must never stand side by
        // side, and neither may start the round after `avoiding`, the sound of chord 0.
        inverted.inversion = i % 3;
        pool.push_back(plain);
        pool.push_back(inverted);
    }
    const std::optional<AudibleIdentity> avoiding = AudibleIdentity(pool[0]);
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeRound(pool, 10, avoiding, generator);
        ASSERT_FALSE(round.empty());
        expectRoundInvariants(round, pool, 10, avoiding);
    }
}

TEST_F(MakeRoundTest, ItemsSharingOneSoundGiveASingleQuestion) {
    // Three items (different tasks) that all sound the same.
    std::vector<Question> pool;
    for (const char* task : {"quality", "inversion", "root"}) {
        Question q = chordQuestion(task, {60, 64, 67});
        q.task = task;
        pool.push_back(q);
    }
    // Three items but one sound. A second question would always sit next to an identical sound, so
    // each round is expected to hold only one.
    ASSERT_EQ(QuestionSelection::distinctCount(pool), 3U);
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        SeededGenerator generator(seed);
        EXPECT_EQ(QuestionSelection::makeRound(pool, 10, std::nullopt, generator).size(), 1U);
    }
}

TEST_F(MakeRoundTest, AvoidingEverySoundStillGivesTheFirstCandidate) {
    std::vector<Question> pool;
    for (const char* task : {"quality", "inversion", "root", "bass"}) {
        Question q = chordQuestion(task, {60, 64, 67});
        q.task = task;
        pool.push_back(q);
    }
    const AudibleIdentity heard(pool[0]);
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        // Both generators start from the same seed. Since every candidate sounds like `heard`, the
        // round that avoids it must start with the same question as a round with nothing to avoid.
        SeededGenerator avoidingGenerator(seed), freshGenerator(seed);
        const auto avoided = QuestionSelection::makeRound(pool, 10, heard, avoidingGenerator);
        // Without a previous sound the first candidate is taken too.
        const auto fresh = QuestionSelection::makeRound(pool, 10, std::nullopt, freshGenerator);
        ASSERT_EQ(avoided.size(), 1U);
        ASSERT_EQ(fresh.size(), 1U);
        EXPECT_EQ(avoided.front().id, fresh.front().id);
    }
}

TEST_F(MakeRoundTest, AvoidingSomeSoundsStartsWithAnother) {
    std::vector<Question> pool = {frequencyQuestion("a", 100), frequencyQuestion("b", 200),
                                  frequencyQuestion("c", 400)};
    // Sounds like "a" but asks something else.
    Question twin = frequencyQuestion("a2", 100);
    // The type makes "a2" a separate item with the same sound as "a". Neither may open the round,
    // and both "b" and "c" must come up as openers across the 200 seeds.
    twin.type = "twin";
    pool.push_back(twin);
    const AudibleIdentity heard(pool[0]);
    std::set<std::string> firsts;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeRound(pool, 10, heard, generator);
        ASSERT_FALSE(round.empty());
        EXPECT_NE(AudibleIdentity(round.front()), heard);
        firsts.insert(round.front().id);
        expectRoundInvariants(round, pool, 10, heard);
    }
    EXPECT_EQ(firsts, (std::set<std::string>{"b", "c"}));
}

TEST_F(MakeRoundTest, EmptyPoolAndNonPositiveCountGiveEmptyRounds) {
    const auto pool = distinctPool(5);
    // Zero, negative and the most negative counts must all give an empty round.
    for (const std::int64_t count :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        SeededGenerator generator(3);
        EXPECT_TRUE(QuestionSelection::makeRound(pool, count, std::nullopt, generator).empty()) << count;
    }
    // This one generator is reused for the last three calls. A count of 1 gives one question, and
    // the largest count is capped at the 5 items.
    SeededGenerator generator(3);
    EXPECT_TRUE(QuestionSelection::makeRound({}, 10, std::nullopt, generator).empty());
    EXPECT_EQ(QuestionSelection::makeRound(pool, 1, std::nullopt, generator).size(), 1U);
    EXPECT_EQ(
        QuestionSelection::makeRound(pool, std::numeric_limits<std::int64_t>::max(), std::nullopt, generator)
            .size(),
        5U);
}

TEST_F(MakeRoundTest, SameSeedSameRoundAndTheGeneratorAdvances) {
    const auto pool = distinctPool(12, 3);
    SeededGenerator first(11), second(11);
    const auto a = QuestionSelection::makeRound(pool, 10, std::nullopt, first);
    const auto b = QuestionSelection::makeRound(pool, 10, std::nullopt, second);
    // Equal seeds give equal rounds and leave both generators in the same state. The state has
    // moved on from 11, so the next round from `first` differs.
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.state, second.state);
    EXPECT_NE(first.state, 11U);
    const auto c = QuestionSelection::makeRound(pool, 10, std::nullopt, first);
    EXPECT_NE(a, c);
}

TEST_F(MakeRoundTest, EachDuplicateAndEachOrderIsEquallyLikely) {
    // One item written three times, two single items: the stand-in of the first item is
    // drawn uniformly, and each of the 6 orders of the three items comes up equally often.
    auto pool = distinctPool(3, 3);
    // The pool is q0-0, q0-1, q0-2, q1-0, q2-0. Over 30000 rounds, each copy of item 0 is expected
    // 10000 times and each of the 6 item orders 5000 times.
    SeededGenerator generator(77);
    std::map<std::string, int> standIns;
    std::map<std::vector<std::string>, int> orders;
    for (int i = 0; i < 30000; ++i) {
        const auto round = QuestionSelection::makeRound(pool, 10, std::nullopt, generator);
        ASSERT_EQ(round.size(), 3U);
        std::vector<std::string> order;
        for (const auto& q : round) {
            // The first two characters name the item. `rfind` at position 0 tests whether the id
            // starts with "q0".
            order.push_back(q.id.substr(0, 2));
            if (q.id.rfind("q0", 0) == 0) ++standIns[q.id];
        }
        ++orders[order];
    }
    ASSERT_EQ(standIns.size(), 3U);
    ASSERT_EQ(orders.size(), 6U);
    std::vector<int> standInCounts, orderCounts;
    for (const auto& [id, n] : standIns) standInCounts.push_back(n);
    for (const auto& [order, n] : orders) orderCounts.push_back(n);
    EXPECT_LT(chiSquare(standInCounts), 13.82);  // 2 dof, 0.1 %
    EXPECT_LT(chiSquare(orderCounts), 20.52);    // 5 dof, 0.1 %
}

// --- The round of missed questions ----------------------------------------------------------

namespace {

// Questions that sound like chord `sound` (0, 1, 2, ...) but each ask something else, so
// any number of them are different items with one sound.
Question soundingLike(int sound, int variant) {
    // The chord sets the sound. A type per variant makes every variant a separate item, since type
    // changes the definition but not the sound.
    Question q = chordQuestion("s" + std::to_string(sound) + "v" + std::to_string(variant),
                               {60 + sound, 64 + sound, 67 + sound});
    q.type = "variant" + std::to_string(variant);
    return q;
}

std::vector<std::string> idsInOrder(const std::vector<Question>& questions) {
    std::vector<std::string> result;
    for (const auto& q : questions) result.push_back(q.id);
    return result;
}

// Neighbours that sound alike, counting `avoiding` as the neighbour of the first.
int clashes(const std::vector<Question>& round, const std::optional<AudibleIdentity>& avoiding) {
    // For example, with `avoiding` at sound 0, the round s0 s1 s1 has two clashes: the start
    // against `avoiding`, and the pair of s1.
    int count = 0;
    std::optional<AudibleIdentity> previous = avoiding;
    for (const auto& q : round) {
        AudibleIdentity sound(q);
        if (previous && sound == *previous) ++count;
        previous = std::move(sound);
    }
    return count;
}

// The fewest clashes any order of `pool` can have, by trying every order.
int fewestClashes(std::vector<Question> pool, const std::optional<AudibleIdentity>& avoiding) {
    // Sorting by id first lets `next_permutation`, with the same comparator, visit every order.
    // Ids are unique, so that is n! orders: at most 720 for six. An empty pool still runs the loop
    // once and gives 0.
    std::sort(pool.begin(), pool.end(), [](const Question& a, const Question& b) { return a.id < b.id; });
    int fewest = std::numeric_limits<int>::max();
    do {
        fewest = std::min(fewest, clashes(pool, avoiding));
    } while (std::next_permutation(pool.begin(), pool.end(),
                                   [](const Question& a, const Question& b) { return a.id < b.id; }));
    return fewest;
}

// A multiset, so a question dropped or repeated shows up as a difference.
std::multiset<std::string> idBag(const std::vector<Question>& questions) {
    std::multiset<std::string> bag;
    for (const auto& q : questions) bag.insert(q.id);
    return bag;
}

}  // namespace

TEST(MakeReviewRoundTest, KeepsEveryMissedQuestionWhereMakeRoundWouldDropSome) {
    // A chord asked plainly and as an inversion question sounds the same: both missed,
    // makeRound may end the round after the first; the review keeps both.
    const std::vector<Question> missed = {soundingLike(0, 0), soundingLike(0, 1), soundingLike(1, 0)};
    bool makeRoundDropped = false;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SeededGenerator reviewGenerator(seed), roundGenerator(seed);
        const auto round = QuestionSelection::makeReviewRound(missed, std::nullopt, reviewGenerator);
        EXPECT_EQ(idBag(round), idBag(missed)) << "seed " << seed;
        // It is enough that at least one of the 200 seeds makes `makeRound` return fewer than 3
        // questions.
        makeRoundDropped |= QuestionSelection::makeRound(missed, 3, std::nullopt, roundGenerator).size() < 3;
        // Sound 0 twice among three: only s0 s1 s0 keeps them apart.
        ASSERT_EQ(round.size(), 3U);
        EXPECT_EQ(AudibleIdentity(round[1]), AudibleIdentity(missed[2])) << "seed " << seed;
    }
    EXPECT_TRUE(makeRoundDropped);
}

TEST(MakeReviewRoundTest, EveryOrderComesUpWhenNoSoundsRepeat) {
    std::vector<Question> missed;
    for (int sound = 0; sound < 4; ++sound) missed.push_back(soundingLike(sound, 0));
    SeededGenerator generator(21);
    std::map<std::vector<std::string>, int> orders;
    // Four separate sounds over 24000 rounds expect 1000 rounds per order.
    for (int i = 0; i < 24000; ++i) {
        const auto round = QuestionSelection::makeReviewRound(missed, std::nullopt, generator);
        ASSERT_EQ(idBag(round), idBag(missed));
        ++orders[idsInOrder(round)];
    }
    ASSERT_EQ(orders.size(), 24U);
    std::vector<int> counts;
    for (const auto& [order, n] : orders) counts.push_back(n);
    EXPECT_LT(chiSquare(counts), 49.73);  // 23 dof, 0.1 %
}

TEST(MakeReviewRoundTest, StartsAwayFromTheSoundHeardLast) {
    std::vector<Question> missed;
    for (int sound = 0; sound < 3; ++sound) missed.push_back(soundingLike(sound, 0));
    const AudibleIdentity heard(missed[1]);
    std::map<std::string, int> firsts;
    // With 3000 seeds, each of the two allowed openers expects 1500.
    for (std::uint64_t seed = 0; seed < 3000; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeReviewRound(missed, heard, generator);
        ASSERT_EQ(idBag(round), idBag(missed));
        ++firsts[round.front().id];
    }
    // Never the one heard last; the other two equally often.
    ASSERT_EQ(firsts.size(), 2U);
    EXPECT_EQ(firsts.count(missed[1].id), 0U);
    EXPECT_LT(chiSquare({firsts.begin()->second, std::next(firsts.begin())->second}), 10.83);  // 1 dof, 0.1 %

    // A single missed question that sounds like the last one heard is still practised.
    SeededGenerator generator(1);
    // Even when its only question has the sound heard last, the review still returns it.
    EXPECT_EQ(QuestionSelection::makeReviewRound({missed[1]}, heard, generator),
              std::vector<Question>{missed[1]});
}

// Every pool of up to six questions over three sounds, with and without a sound heard
// last: the review holds each question once and has no more clashes than the best order.
TEST(MakeReviewRoundTest, HasTheFewestClashesTheSoundsAllow) {
    // Heard sounds are none, 0, 2, and 5. No pool contains sound 5, so that case acts like no
    // heard sound with a non-empty value.
    const std::vector<std::optional<AudibleIdentity>> heard = {
        std::nullopt, AudibleIdentity(soundingLike(0, 9)), AudibleIdentity(soundingLike(2, 9)),
        AudibleIdentity(soundingLike(5, 9))};
    int pools = 0;
    // Every triple of counts with a sum of at most six, the empty pool included. There are C(9, 3)
    // = 84 of them, which the last check confirms.
    for (int a = 0; a <= 6; ++a) {
        for (int b = 0; a + b <= 6; ++b) {
            for (int c = 0; a + b + c <= 6; ++c) {
                std::vector<Question> missed;
                for (int v = 0; v < a; ++v) missed.push_back(soundingLike(0, v));
                for (int v = 0; v < b; ++v) missed.push_back(soundingLike(1, v));
                for (int v = 0; v < c; ++v) missed.push_back(soundingLike(2, v));
                ++pools;
                for (const auto& avoiding : heard) {
                    const int fewest = fewestClashes(missed, avoiding);
                    for (std::uint64_t seed = 0; seed < 8; ++seed) {
                        // Mixing the pool number into the seed keeps pools from sharing the same
                        // eight generator streams.
                        SeededGenerator generator(seed * 7919 + static_cast<std::uint64_t>(pools));
                        const auto round = QuestionSelection::makeReviewRound(missed, avoiding, generator);
                        SCOPED_TRACE(testing::Message() << a << "/" << b << "/" << c << " seed " << seed);
                        ASSERT_EQ(idBag(round), idBag(missed));
                        EXPECT_EQ(clashes(round, avoiding), fewest);
                    }
                }
            }
        }
    }
    EXPECT_EQ(pools, 84);
}

TEST(MakeReviewRoundTest, InterchangeableQuestionsCountOnce) {
    // Same notes in another order, same reference, nothing else asked: one item.
    const Question first = chordQuestion("first", {60, 64, 67});
    const Question twin = chordQuestion("twin", {67, 60, 64});
    const Question other = chordQuestion("other", {62, 65, 69});
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeReviewRound({first, other, twin}, std::nullopt, generator);
        EXPECT_EQ(idBag(round), (std::multiset<std::string>{"first", "other"}));
    }
}

TEST(MakeReviewRoundTest, EmptyAndReproducible) {
    SeededGenerator generator(4);
    EXPECT_TRUE(QuestionSelection::makeReviewRound({}, std::nullopt, generator).empty());

    std::vector<Question> missed;
    // Eight questions over sounds 0, 1, 2, 0, 1, 2, 0, 1. Each variant index is unique, so all
    // eight are separate items.
    for (int sound = 0; sound < 8; ++sound) missed.push_back(soundingLike(sound % 3, sound));
    SeededGenerator first(11), second(11);
    const auto a = QuestionSelection::makeReviewRound(missed, std::nullopt, first);
    EXPECT_EQ(a, QuestionSelection::makeReviewRound(missed, std::nullopt, second));
    EXPECT_EQ(first.state, second.state);
    // `first` has already advanced past its first round, so the same call now gives a different
    // order.
    EXPECT_NE(a, QuestionSelection::makeReviewRound(missed, std::nullopt, first));
}
