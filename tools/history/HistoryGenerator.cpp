// SPDX-License-Identifier: MIT
#include "HistoryGenerator.hpp"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "EarTrainingCore/QuestionSelection.hpp"
#include "EarTrainingCore/WeakSpots.hpp"

namespace history {
namespace {

constexpr std::int64_t msPerDay = 86'400'000;

// Drops the low 11 bits and scales by 2^-53; for a 64-bit draw, this gives a double in [0, 1) on a
// 53-bit grid.
double unit(ear::RandomSource& random) { return static_cast<double>(random.next() >> 11) * 0x1.0p-53; }

}  // namespace

// Only categories whose "mixed" pool is non-empty take part; with no pools, or a non-positive
// answer or day count, nothing is written and 0 is returned.
std::int64_t generateHistory(HistoryStore& store, const ear::Catalog& catalog, const GeneratedHistory& plan) {
    ear::SeededGenerator random(plan.seed);
    std::vector<std::vector<ear::Question>> pools;
    for (const auto category : ear::allCategories) {
        auto pool = catalog.questions(category, "mixed");
        if (!pool.empty()) pools.push_back(std::move(pool));
    }
    if (pools.empty() || plan.answers <= 0 || plan.days <= 0) return 0;

    // Each item keeps one chance of being missed for the whole history.
    std::unordered_map<std::string, double> missChance;
    // A ceiling division: 3000 answers over 30 days gives 100 a day, while 1000 over 3 gives 334,
    // so the last day is cut short by the total limit.
    const std::int64_t perDay = (plan.answers + plan.days - 1) / plan.days;
    // Rounds endMs down to UTC midnight, then steps back plan.days days, so the last practice day
    // is the day before endMs's own day.
    const std::int64_t firstDay = plan.endMs / msPerDay * msPerDay - plan.days * msPerDay;
    std::int64_t written = 0;
    std::vector<AnswerRecord> batch;
    for (std::int64_t day = 0; day < plan.days && written < plan.answers; ++day) {
        // Practice starts some time in the afternoon or evening, UTC.
        std::int64_t at =
            firstDay + day * msPerDay + (14 + static_cast<std::int64_t>(unit(random) * 8)) * 3'600'000;
        std::int64_t today = 0;
        // Both limits are checked only before each round, so a day takes whole rounds. Written is
        // updated only when a batch is flushed, so pending batch entries are counted here as well.
        while (today < perDay && written + static_cast<std::int64_t>(batch.size()) < plan.answers) {
            const auto& pool =
                pools[static_cast<std::size_t>(ear::QuestionSelection::uniformIndex(random, pools.size()))];
            const auto round = ear::QuestionSelection::makeRound(pool, 10, std::nullopt, random);
            const auto info =
                RoundInfo{std::to_string(plan.seed) + "-" + std::to_string(day) + "-" + std::to_string(today),
                          "builtin", std::string(ear::rawValue(round.front().category)), "mixed",
                          unit(random) < 0.7 ? "normal" : "training"};
            for (std::size_t i = 0; i < round.size(); ++i) {
                const auto& question = round[i];
                // The first sighting of an item fixes its miss chance at 0.02 + 0.4·u·u, which
                // lies in [0.02, 0.42) and leans towards low values because it is the product of
                // two uniforms.
                const auto [chance, added] = missChance.try_emplace(ear::itemKey(question), 0.0);
                if (added) chance->second = 0.02 + 0.4 * unit(random) * unit(random);
                std::optional<std::string> chosen = question.answer;
                // For example, with a chance of 0.2, a roll below 0.02 is a time-out, a roll from
                // 0.02 to 0.2 is a wrong option, and anything else is right.
                const double roll = unit(random);
                if (roll < chance->second * 0.1) {
                    chosen.reset();  // the time ran out
                } else if (roll < chance->second && question.options.size() > 1) {
                    do {
                        chosen = question
                                     .options[static_cast<std::size_t>(ear::QuestionSelection::uniformIndex(
                                         random, question.options.size()))]
                                     .id;
                    } while (*chosen == question.answer);
                }
                // Answer times range from 800 to 6799 ms, and each answer advances the clock by
                // that time plus a 4-second gap.
                const auto answerMs = 800 + static_cast<std::int64_t>(unit(random) * 6000);
                at += answerMs + 4000;
                batch.push_back(answerRecord(info, static_cast<std::int64_t>(i), question, chosen,
                                             chosen == question.answer, answerMs,
                                             static_cast<std::int64_t>(unit(random) * 2), at));
                ++today;
            }
        }
        // Flushes every 20000 or more records, and always on the final day, so the store receives
        // large batches rather than one write per answer.
        if (batch.size() >= 20000 || day + 1 == plan.days) {
            store.recordAll(batch);
            written += static_cast<std::int64_t>(batch.size());
            batch.clear();
        }
    }
    if (!batch.empty()) {
        store.recordAll(batch);
        written += static_cast<std::int64_t>(batch.size());
    }
    return written;
}

}  // namespace history
