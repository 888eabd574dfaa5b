// SPDX-License-Identifier: MIT
// The practice history at scale. Goals: recording an answer ≤ 2 ms (median, on the writer
// thread); the progress screen's queries over 1 000 000 answers ≤ 200 ms together; the summary
// and the weak-spot round over the same history ≤ 20 ms.
//
//   build/bench/HistoryBench
// The million-answer history is made once by make_history's generator and kept in
// $HARKWELL_BENCH_HISTORY (default /tmp/harkwell-bench-history.sqlite); delete it to remake it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/WeakSpots.hpp"
#include "HistoryGenerator.hpp"
#include "history/HistoryRecorder.hpp"
#include "history/HistoryStore.hpp"

namespace {

using namespace history;

constexpr std::int64_t msPerDay = 86'400'000;

const ear::Catalog& catalog() {
    static const ear::Catalog loaded = ear::Catalog::load();
    return loaded;
}

// The end of the generated practice: the history's "today".
std::int64_t today() {
    static const std::int64_t midnight = utcNowMs() / msPerDay * msPerDay;
    return midnight;
}

const std::filesystem::path& bigHistory() {
    static const std::filesystem::path file = [] {
        const char* chosen = std::getenv("HARKWELL_BENCH_HISTORY");
        std::filesystem::path path = chosen != nullptr ? chosen : "/tmp/harkwell-bench-history.sqlite";
        bool ready = false;
        if (std::filesystem::exists(path)) {
            HistoryStore store(path);
            ready = store.answerCount() >= 1'000'000;
        }
        if (!ready) {
            std::filesystem::remove(path);
            HistoryStore store(path);
            generateHistory(store, catalog(), {1'000'000, 3650, today() + msPerDay, 1});
        }
        return path;
    }();
    return file;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One answer in its own transaction, into a file that already holds a million.
void BM_RecordAnswer(benchmark::State& state) {
    const auto copy = std::filesystem::temp_directory_path() / "harkwell-bench-record.sqlite";
    std::filesystem::copy_file(bigHistory(), copy, std::filesystem::copy_options::overwrite_existing);
    std::vector<double> times;
    {
        HistoryStore store(copy);
        const auto pool = catalog().questions(ear::TrainingCategory::triad, "mixed");
        const auto round = RoundInfo::start("builtin", ear::TrainingCategory::triad, "mixed", "normal");
        std::int64_t i = 0;
        for (auto _ : state) {
            const auto& question = pool[static_cast<std::size_t>(i) % pool.size()];
            const auto record = answerRecord(round, i, question, question.answer, true, 1500, 0, utcNowMs());
            const auto start = std::chrono::steady_clock::now();
            store.record(record);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++i;
        }
    }
    state.counters["median_ms"] = median(times);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
}

// What the window's thread pays: handing the answer to the writer.
void BM_QueueAnswer(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "harkwell-bench-queue.sqlite";
    {
        HistoryRecorder recorder(file);
        const auto pool = catalog().questions(ear::TrainingCategory::triad, "mixed");
        const auto& question = pool.front();
        const auto round = RoundInfo::start("builtin", ear::TrainingCategory::triad, "mixed", "normal");
        std::vector<double> times;
        std::int64_t i = 0;
        for (auto _ : state) {
            auto record = answerRecord(round, i++, question, question.answer, true, 1500, 0, utcNowMs());
            const auto start = std::chrono::steady_clock::now();
            recorder.record(std::move(record));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (i % 64 == 0) {
                state.PauseTiming();
                recorder.flush();  // keep the queue short, as one person answering would
                state.ResumeTiming();
            }
        }
        state.counters["median_ms"] = median(times);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

// Everything the progress screen shows, from opening the file: the four windows per exercise,
// the 30-day trend of all and of each exercise, each exercise's confusions and weakest items.
void BM_ProgressScreen(benchmark::State& state) {
    const auto& file = bigHistory();
    for (auto _ : state) {
        HistoryStore store(file);
        const std::int64_t midnight = today();
        const auto progress = store.progress({midnight + 3'600'000, midnight, midnight - 6 * msPerDay});
        auto trend = store.trend(std::nullopt, midnight);
        std::size_t cells = 0;
        for (const auto& exercise : progress) {
            cells += store.trend(exercise.exercise, midnight).size();
            cells += store.confusions(exercise.exercise).size();
            cells +=
                store.weakestItems(exercise.exercise.bank, exercise.exercise.exercise, utcNowMs(), 10).size();
        }
        benchmark::DoNotOptimize(trend);
        benchmark::DoNotOptimize(cells);
    }
}

// A weak-spot round across all exercises: the summary read from the file, then the round.
void BM_WeakSpotRoundFromHistory(benchmark::State& state) {
    HistoryStore store(bigHistory());
    const auto pool = catalog().allQuestions();
    ear::SeededGenerator generator(1);
    for (auto _ : state) {
        const auto summary = store.summary("builtin", std::nullopt, utcNowMs());
        auto round = ear::QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator);
        benchmark::DoNotOptimize(round);
    }
}

}  // namespace

BENCHMARK(BM_RecordAnswer)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_QueueAnswer)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_ProgressScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakSpotRoundFromHistory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
