// SPDX-License-Identifier: MIT
// Item keys, the weakness of an item, the weak-spot round and the return of a missed question.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "EarTrainingCore/WeakSpots.hpp"
#include "RoundRuleChecks.hpp"

using namespace ear;
using Notes = std::vector<std::int64_t>;

namespace {

using ear::roundchecks::expectRoundRules;

// One day in seconds, and a fixed clock, so every weakness and round below is computed against the
// same time and does not depend on when the tests run.
constexpr std::int64_t day = 86400;
constexpr std::int64_t now = 1'800'000'000;

// Every chord shares the answer and options, so two chords differ only by id, notes, reference and
// whatever the caller changes afterwards.
Question chord(std::string id, Notes notes, Notes reference = {48}) {
    Question q;
    q.id = std::move(id);
    q.category = TrainingCategory::triad;
    q.notes = std::move(notes);
    q.reference = std::move(reference);
    q.answer = "a";
    q.options = {{"a", "A"}, {"b", "B"}};
    return q;
}

// All tones use the reference 1000, which is why the expected sound key below ends in "ref=1000".
Question tone(std::string id, double hz) {
    Question q;
    q.id = std::move(id);
    q.category = TrainingCategory::frequency;
    q.frequency = hz;
    q.referenceFrequency = 1000;
    return q;
}

// The seed is fixed at 7, so two bands differ only by frequency and gain.
Question band(std::string id, double hz, double gain) {
    Question q;
    q.id = std::move(id);
    q.category = TrainingCategory::eq;
    q.frequency = hz;
    q.gain = gain;
    q.seed = 7;
    return q;
}

// n triads on different roots: n items, n sounds.
std::vector<Question> triads(int n, int firstRoot = 48) {
    // Root i is firstRoot + i and each chord's reference is its own root. For example, triads(2)
    // gives t0 {48, 52, 55} with reference {48} and t1 {49, 53, 56} with reference {49}.
    std::vector<Question> pool;
    for (int i = 0; i < n; ++i) {
        const std::int64_t root = firstRoot + i;
        pool.push_back(chord("t" + std::to_string(i), {root, root + 4, root + 7}, {root}));
    }
    return pool;
}

// Ids run f0, f1, … and the frequencies run 100, 200, 300 Hz, so no two tones sound alike.
std::vector<Question> tones(int n) {
    std::vector<Question> pool;
    for (int i = 0; i < n; ++i) pool.push_back(tone("f" + std::to_string(i), 100.0 * (i + 1)));
    return pool;
}

// Every triad twice: once for its quality, once for its inversion. Pairs share a sound.
std::vector<Question> pairedPool(int n) {
    // The pool has 2n questions in the order t0, t0-inv, t1, t1-inv, …. The copy is pushed before
    // it is renamed, so the first of each pair keeps the plain id and task.
    std::vector<Question> pool;
    for (auto q : triads(n)) {
        pool.push_back(q);
        q.id += "-inv";
        q.task = "inversion";
        q.inversion = 0;
        pool.push_back(q);
    }
    return pool;
}

// The ids keep the round's order, so comparing two lists also compares the order of the questions.
std::vector<std::string> ids(const std::vector<Question>& round) {
    std::vector<std::string> result;
    for (const auto& q : round) result.push_back(q.id);
    return result;
}

// The four values follow the order used in the history maker below: times asked, times missed,
// last asked, and the count that the weakness checks treat as recent misses. Both helpers default
// to half a day ago.
ItemHistory known(std::int64_t lastAsked = now - day / 2) { return {10, 0, lastAsked, 0}; }
ItemHistory weak(std::int64_t lastAsked = now - day / 2) { return {10, 6, lastAsked, 3}; }

// Entries are keyed by itemKey, so two questions with the same item key end up as one entry, and
// the later one wins.
HistorySummary summaryOf(const std::vector<std::pair<Question, ItemHistory>>& entries) {
    HistorySummary summary;
    summary.now = now;
    for (const auto& [question, history] : entries) summary.items[itemKey(question)] = history;
    return summary;
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------------

TEST(ItemKeyTest, KeysFollowTheIdentities) {
    // Each case states whether the two questions should share a sound key and whether they should
    // share an item key.
    struct Case {
        const char* name;
        Question a;
        Question b;
        bool sameSound;
        bool sameItem;
    };
    // These notes are the same as chord "a" in the case list, but the task differs, so the sound
    // matches while the item does not.
    Question inverted = chord("b", {60, 64, 67}, {60});
    inverted.task = "inversion";
    // Duration and colour are changed together; neither may alter either key.
    Question longTone = tone("b", 500);
    longTone.duration = 2;
    longTone.color = 3;
    const std::vector<Case> cases = {
        {"notes in another order", chord("a", {60, 64, 67}, {60}), chord("b", {67, 60, 64}, {60}), true,
         true},
        {"another root", chord("a", {60, 64, 67}, {60}), chord("b", {61, 65, 68}, {61}), false, false},
        {"another reference", chord("a", {60, 64, 67}, {60}), chord("b", {60, 64, 67}, {48}), false, false},
        {"same chord, other task", chord("a", {60, 64, 67}, {60}), inverted, true, false},
        {"tone length and colour", tone("a", 500), longTone, true, true},
        {"another band gain", band("a", 1000, 3), band("b", 1000, 6), false, false},
        {"another band", band("a", 1000, 3), band("b", 2000, 3), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(soundKey(AudibleIdentity(c.a)) == soundKey(AudibleIdentity(c.b)), c.sameSound);
        EXPECT_EQ(itemKey(c.a) == itemKey(c.b), c.sameItem);
        // The keys agree with the identities they stand for.
        EXPECT_EQ(AudibleIdentity(c.a) == AudibleIdentity(c.b), c.sameSound);
        EXPECT_EQ(MusicalIdentity(c.a) == MusicalIdentity(c.b), c.sameItem);
    }
    // A question's id and its place in the bank never enter the key.
    EXPECT_EQ(itemKey(chord("x", {60, 64, 67}, {60})), itemKey(chord("y", {60, 64, 67}, {60})));
    // The tone's key spells out the frequency 250.5 as given, with no rounding, followed by the
    // reference set in tone().
    EXPECT_EQ(soundKey(AudibleIdentity(tone("a", 250.5))), "sine hz=250.5 ref=1000");
}

// --- Weakness -----------------------------------------------------------------------------

TEST(WeaknessTest, OrdersItemsByNeed) {
    // A null history stands for an item that has never been asked.
    const auto w = [](const ItemHistory& h) { return QuestionSelection::weakness(&h, now); };
    const double never = QuestionSelection::weakness(nullptr, now);
    const double missedLately = w(weak());
    const double oftenMissedLongAgo = w({10, 5, now - 30 * day, 0});
    const double knownButFaded = w(known(now - 60 * day));
    const double knownFresh = w(known());
    // Every bound is a multiple of knownFresh, so only the ratios matter. The check that
    // knownFresh is above zero keeps those multiples meaningful.
    EXPECT_GT(missedLately, knownFresh * 3);
    EXPECT_GT(oftenMissedLongAgo, knownFresh * 3);
    EXPECT_GT(knownButFaded, knownFresh * 2);
    EXPECT_GT(never, knownFresh * 3);
    EXPECT_GT(knownFresh, 0.0);
    // Each day away adds to the need; a future time stamp counts as just asked.
    EXPECT_LT(w(known(now - day)), w(known(now - 5 * day)));
    EXPECT_LT(w(known(now - 5 * day)), w(known(now - 20 * day)));
    // A last-asked time one day in the future must weigh exactly the same as one at now.
    EXPECT_DOUBLE_EQ(w(known(now + day)), w(known(now)));
    // A recent miss outweighs an old one.
    EXPECT_GT(w({10, 2, now - day, 2}), w({10, 2, now - day, 0}));
}

// --- The round ----------------------------------------------------------------------------

TEST(WeakSpotRoundTest, KeepsTheRoundRulesWhateverTheHistory) {
    // The pools are 14 distinct triads, 6 pairs that share sounds, 3 tones, a lone triad, and 6
    // triads mixed with 6 tones.
    const std::vector<std::vector<Question>> pools = {triads(14), pairedPool(6), tones(3), triads(1), [] {
                                                          auto mixed = triads(6);
                                                          for (auto& q : tones(6)) mixed.push_back(q);
                                                          return mixed;
                                                      }()};
    // One generator makes all histories, so each pool and seed gets a different history, while the
    // round itself draws from its own seeded generator.
    SeededGenerator historyMaker(99);
    for (std::size_t p = 0; p < pools.size(); ++p) {
        const auto& pool = pools[p];
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            HistorySummary summary;
            summary.now = now;
            for (const auto& q : pool) {
                const auto asked =
                    static_cast<std::int64_t>(QuestionSelection::uniformIndex(historyMaker, 12));
                // An item drawn as asked zero times is left out of the summary, so it counts as
                // never asked.
                if (asked == 0) continue;
                const auto missed =
                    static_cast<std::int64_t>(QuestionSelection::uniformIndex(historyMaker, asked + 1));
                const auto ago =
                    static_cast<std::int64_t>(QuestionSelection::uniformIndex(historyMaker, 40 * day));
                summary.items[itemKey(q)] = {asked, missed, now - ago, std::min<std::int64_t>(missed, 3)};
            }
            // Odd seeds avoid the sound of the pool's first question; even seeds avoid nothing.
            const std::optional<AudibleIdentity> avoiding =
                seed % 2 ? std::optional<AudibleIdentity>(AudibleIdentity(pool.front())) : std::nullopt;
            // Each count starts a fresh generator from the same seed, so the runs for 10 and for 3
            // do not affect each other.
            for (const std::int64_t count : {10, 3}) {
                SCOPED_TRACE("pool " + std::to_string(p) + " seed " + std::to_string(seed));
                SeededGenerator generator(seed);
                const auto round =
                    QuestionSelection::makeWeakSpotRound(pool, summary, count, avoiding, generator);
                // A non-empty pool and a positive count must always give at least one question,
                // whatever the history.
                EXPECT_FALSE(round.empty());
                expectRoundRules(round, pool, count, avoiding);
            }
        }
    }
}

TEST(WeakSpotRoundTest, EmptyPoolOrCountGivesAnEmptyRound) {
    SeededGenerator generator(1);
    // An empty pool, a zero count and a negative count each give an empty round.
    EXPECT_TRUE(QuestionSelection::makeWeakSpotRound({}, {}, 10, std::nullopt, generator).empty());
    EXPECT_TRUE(QuestionSelection::makeWeakSpotRound(triads(4), {}, 0, std::nullopt, generator).empty());
    EXPECT_TRUE(QuestionSelection::makeWeakSpotRound(triads(4), {}, -1, std::nullopt, generator).empty());
}

TEST(WeakSpotRoundTest, MissedAndFadedItemsComeUpMoreOften) {
    // 30 items: 3 missed lately, 3 known long ago, the rest known and fresh.
    const auto pool = triads(30);
    std::vector<std::pair<Question, ItemHistory>> entries;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // t0 to t2 were missed lately, t3 to t5 are known but were last asked 90 days ago, and t6
        // to t29 are known and fresh.
        entries.emplace_back(pool[i], i < 3 ? weak() : i < 6 ? known(now - 90 * day) : known());
    }
    const auto summary = summaryOf(entries);
    std::map<std::string, int> picks;
    // 400 rounds of 4 give 1600 places in all.
    constexpr int rounds = 400;
    for (std::uint64_t seed = 1; seed <= rounds; ++seed) {
        SeededGenerator generator(seed);
        for (const auto& q :
             QuestionSelection::makeWeakSpotRound(pool, summary, 4, std::nullopt, generator)) {
            ++picks[q.id];
        }
    }
    int freshKnown = 0;
    for (int i = 6; i < 30; ++i) freshKnown += picks["t" + std::to_string(i)];
    // Six items need practice and four fit: the missed ones come first, the faded ones next.
    for (const char* id : {"t0", "t1", "t2"}) EXPECT_GT(picks[id], rounds * 0.7) << id;
    for (const char* id : {"t3", "t4", "t5"}) {
        EXPECT_GT(picks[id], rounds * 0.2) << id;
        EXPECT_LT(picks[id], std::min({picks["t0"], picks["t1"], picks["t2"]})) << id;
    }
    // 24 fresh known items share what is left of 4 × 400 places.
    EXPECT_LT(freshKnown, rounds * 2);
    // freshKnown / 24 is the mean number of picks per fresh item, using integer division. The
    // three faded items together must beat three times what three average fresh items get; for
    // example, if freshKnown is 480, the mean is 20 and the faded three need more than 180.
    EXPECT_GT(picks["t3"] + picks["t4"] + picks["t5"], freshKnown / 24 * 3 * 3);
}

// t0 and t1 have no history, and every round of 10 drawn from 20 must contain both.
TEST(WeakSpotRoundTest, NeverAskedItemsAreIntroduced) {
    const auto pool = triads(20);
    std::vector<std::pair<Question, ItemHistory>> entries;
    for (std::size_t i = 2; i < pool.size(); ++i) entries.emplace_back(pool[i], known());
    const auto summary = summaryOf(entries);
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        SeededGenerator generator(seed);
        const auto round =
            ids(QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator));
        EXPECT_NE(std::find(round.begin(), round.end(), "t0"), round.end());
        EXPECT_NE(std::find(round.begin(), round.end(), "t1"), round.end());
    }
}

TEST(WeakSpotRoundTest, KnownItemsOnlyFillAShortRound) {
    // 8 items, 2 weak: the round drills those two and fills up to five with known ones.
    const auto pool = triads(8);
    std::vector<std::pair<Question, ItemHistory>> entries;
    for (std::size_t i = 0; i < pool.size(); ++i) entries.emplace_back(pool[i], i < 2 ? weak() : known());
    const auto summary = summaryOf(entries);
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SeededGenerator generator(seed);
        const auto round =
            ids(QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator));
        // Five is the two weak items plus three known ones.
        EXPECT_EQ(round.size(), 5U);
        EXPECT_NE(std::find(round.begin(), round.end(), "t0"), round.end());
        EXPECT_NE(std::find(round.begin(), round.end(), "t1"), round.end());
    }
    // One or two right answers may be guesses: such items are not left out yet.
    std::vector<std::pair<Question, ItemHistory>> barelyTried;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // Each item was asked once or twice (i % 2) and never missed. All 8 still count as needing
        // practice, so the round holds the whole pool.
        barelyTried.emplace_back(pool[i],
                                 ItemHistory{1 + static_cast<std::int64_t>(i % 2), 0, now - day / 2, 0});
    }
    SeededGenerator tried(8);
    EXPECT_EQ(
        QuestionSelection::makeWeakSpotRound(pool, summaryOf(barelyTried), 10, std::nullopt, tried).size(),
        8U);
    // With every item weak, the round is as long as the pool and count allow.
    SeededGenerator generator(3);
    // An empty summary leaves every item never asked, so the length is capped by the pool of 8 and
    // then by the count of 6. Both calls share one generator.
    EXPECT_EQ(QuestionSelection::makeWeakSpotRound(pool, {}, 10, std::nullopt, generator).size(), 8U);
    EXPECT_EQ(QuestionSelection::makeWeakSpotRound(pool, {}, 6, std::nullopt, generator).size(), 6U);
}

TEST(WeakSpotRoundTest, ExercisesAlternateAcrossAPoolOfSeveral) {
    // The pool holds 18 questions across three exercises: 8 triads, 8 tones and 2 bands.
    auto pool = triads(8);
    for (const auto& q : tones(8)) pool.push_back(q);
    for (const auto& q : {band("e1", 500, 6), band("e2", 1000, 6)}) pool.push_back(q);
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        SeededGenerator generator(seed);
        const auto round = QuestionSelection::makeWeakSpotRound(pool, {}, 10, std::nullopt, generator);
        ASSERT_EQ(round.size(), 10U);
        int sameExercise = 0;
        for (std::size_t i = 1; i < round.size(); ++i)
            sameExercise += round[i].category == round[i - 1].category;
        // Neighbours of one exercise only where the drawn items leave no other order.
        std::map<TrainingCategory, int> perExercise;
        for (const auto& q : round) ++perExercise[q.category];
        int most = 0;
        for (const auto& [exercise, n] : perExercise) most = std::max(most, n);
        // If one exercise fills m of the 10 places, the other 10 − m can split its items into at
        // most 11 − m runs, which forces 2m − 11 neighbours. For example, m = 7 forces 3
        // neighbours, while m = 5 or fewer forces none.
        EXPECT_LE(sameExercise, std::max(0, 2 * most - 10 - 1)) << "seed " << seed;
    }
}

TEST(WeakSpotRoundTest, SamePoolHistoryAndSeedGiveTheSameRound) {
    struct Case {
        const char* name;
        std::vector<Question> pool;
        HistorySummary summary;
        std::optional<AudibleIdentity> avoiding;
        std::uint64_t seed;
    };
    // 16 questions; every third one (indices 0, 3, 6, …) is marked as missed lately.
    const auto pool = pairedPool(8);
    std::vector<std::pair<Question, ItemHistory>> someMissed;
    for (std::size_t i = 0; i < pool.size(); i += 3) someMissed.emplace_back(pool[i], weak());
    auto mixed = triads(6);
    for (const auto& q : tones(6)) mixed.push_back(q);
    const std::vector<Case> cases = {
        {"no history", pool, {}, std::nullopt, 1},
        {"no history, another seed", pool, {}, std::nullopt, 2},
        {"some missed", pool, summaryOf(someMissed), std::nullopt, 1},
        {"some missed, avoiding", pool, summaryOf(someMissed), AudibleIdentity(pool[0]), 1},
        {"two exercises", mixed, {}, AudibleIdentity(mixed[7]), 77},
        {"seed 0 as 1", pool, {}, std::nullopt, 0},
    };
    std::set<std::vector<std::string>> distinct;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeededGenerator first(c.seed);
        SeededGenerator second(c.seed);
        const auto a = ids(QuestionSelection::makeWeakSpotRound(c.pool, c.summary, 10, c.avoiding, first));
        const auto b = ids(QuestionSelection::makeWeakSpotRound(c.pool, c.summary, 10, c.avoiding, second));
        EXPECT_EQ(a, b);
        // Equal end states show that both calls drew the same number of values.
        EXPECT_EQ(first.state, second.state);
        distinct.insert(a);
    }
    // Seed, history and the sound to avoid each change the round; seeds 0 and 1 agree.
    EXPECT_EQ(distinct.size(), cases.size() - 1);
}

// --- A missed question comes back ---------------------------------------------------------

TEST(BringBackMissedTest, ComesBackAfterTwoToFiveOthers) {
    // Ten distinct triads; a missed question is taken at positions 0, 2, 4 and 6.
    const auto round = triads(10);
    for (const std::size_t missed : {0U, 2U, 4U, 6U}) {
        std::set<std::size_t> gaps;
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            SeededGenerator generator(seed);
            const auto longer = QuestionSelection::bringBackMissed(round, missed, generator);
            ASSERT_EQ(longer.size(), round.size() + 1);
            std::vector<std::size_t> places;
            for (std::size_t i = 0; i < longer.size(); ++i) {
                if (longer[i].id == round[missed].id) places.push_back(i);
            }
            ASSERT_EQ(places.size(), 2U);
            // The first copy stays where it was; the gap counts the other questions between the
            // two copies.
            EXPECT_EQ(places[0], missed);
            gaps.insert(places[1] - places[0] - 1);
            // Everything else keeps its order.
            auto rest = longer;
            // Removing the returned copy must give back the original round unchanged.
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(places[1]));
            EXPECT_EQ(ids(rest), ids(round));
        }
        // The widest gap is 5, or fewer when fewer questions follow the missed one. For example,
        // at position 6 only 3 follow, so the expected gaps are 2 and 3. Over 200 seeds every
        // allowed gap must occur, and gaps of 0 or 1 must never occur.
        const std::size_t most = std::min<std::size_t>(5, round.size() - missed - 1);
        std::set<std::size_t> expected;
        for (std::size_t gap = 2; gap <= most; ++gap) expected.insert(gap);
        EXPECT_EQ(gaps, expected) << "missed at " << missed;
    }
}

TEST(BringBackMissedTest, EdgesOfTheRound) {
    struct Case {
        const char* name;
        std::vector<Question> round;
        std::size_t missed;
        std::vector<std::string> expected;  // empty: unchanged
    };
    const auto five = triads(5);
    auto twice = five;
    // t1 appears again at the end, so it is already coming back.
    twice.push_back(five[1]);
    // t0, its inversion twin (same sound), then others: the twin must not sit next to the return.
    const auto paired = pairedPool(3);  // t0 t0-inv t1 t1-inv t2 t2-inv
    const std::vector<Case> cases = {
        {"one left goes to the end", five, 3, {"t0", "t1", "t2", "t3", "t4", "t3"}},
        {"the last question cannot follow itself", five, 4, {}},
        {"already coming back", twice, 1, {}},
        {"the return itself is not repeated", twice, 5, {}},
        {"outside the round", five, 9, {}},
        {"no place without a neighbour alike", {paired[0], paired[2], paired[3], paired[1]}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses seed 5; an empty expected list means the round must come back unchanged.
        SeededGenerator generator(5);
        const auto result = ids(QuestionSelection::bringBackMissed(c.round, c.missed, generator));
        EXPECT_EQ(result, c.expected.empty() ? ids(c.round) : c.expected);
    }
}

TEST(BringBackMissedTest, NeverNextToTheSameSound) {
    // Pairs that share a sound: the return must not land beside its twin.
    const auto pool = pairedPool(6);
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        SeededGenerator generator(seed);
        // Rounds of 10 are drawn from 6 pairs of twins, so the round itself must also keep twins
        // apart.
        auto round = QuestionSelection::makeWeakSpotRound(pool, {}, 10, std::nullopt, generator);
        // Every third position is brought back on the growing round, all from the same generator,
        // so later returns have to fit around earlier ones.
        for (std::size_t missed = 0; missed + 3 < round.size(); missed += 3) {
            round = QuestionSelection::bringBackMissed(round, missed, generator);
        }
        // Every pair of neighbours in the final round is checked, not only the places where
        // returns landed.
        for (std::size_t i = 1; i < round.size(); ++i) {
            EXPECT_NE(AudibleIdentity(round[i]), AudibleIdentity(round[i - 1]))
                << "seed " << seed << " at " << i;
        }
    }
}
