// SPDX-License-Identifier: MIT
// Building a weak-spot round from the summary of a large history: every item of the shipped
// bank asked many times. Goal: at most 20 ms for a round across all exercises.
//   build/bench/WeakSpotBench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/WeakSpots.hpp"

namespace {

using namespace ear;

constexpr std::int64_t now = 1'800'000'000;

const Catalog& catalog() {
    static const Catalog loaded = Catalog::load();
    return loaded;
}

// What a history of a million answers, spread over every item, sums up to.
HistorySummary bigSummary(const std::vector<Question>& pool) {
    HistorySummary summary;
    summary.now = now;
    SeededGenerator generator(42);
    for (const auto& q : pool) {
        const auto asked = 500 + static_cast<std::int64_t>(QuestionSelection::uniformIndex(generator, 2500));
        const auto missed = static_cast<std::int64_t>(QuestionSelection::uniformIndex(generator, asked / 3));
        const auto ago = static_cast<std::int64_t>(QuestionSelection::uniformIndex(generator, 90 * 86400));
        summary.items[itemKey(q)] = {asked, missed, now - ago, missed % 4};
    }
    return summary;
}

void weakSpotRound(benchmark::State& state, const std::vector<Question>& pool) {
    const HistorySummary summary = bigSummary(pool);
    SeededGenerator generator(1);
    for (auto _ : state) {
        auto round = QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator);
        benchmark::DoNotOptimize(round);
    }
}

void BM_WeakSpotRoundAllExercises(benchmark::State& state) { weakSpotRound(state, catalog().allQuestions()); }
void BM_WeakSpotRoundOneExercise(benchmark::State& state) {
    weakSpotRound(state, catalog().questions(TrainingCategory::single, "mixed"));
}

}  // namespace

BENCHMARK(BM_WeakSpotRoundAllExercises)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakSpotRoundOneExercise)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
