// SPDX-License-Identifier: MIT
// Recording an answer as the program does, through the model's PracticeHistory. Goal: ≤ 2 ms
// median for the whole record, written off the window's thread.
//
//   build/bench/PracticeHistoryBench
// BM_WindowThreadRecord: what the window's thread pays per answer (the record's keys are
// made and the answer queued). BM_RecordUntilWritten: from that call until the writer thread
// has committed the row, into a history already holding 10 000 answers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include "PracticeHistory.hpp"
#include "EarTrainingCore/Catalog.hpp"

namespace {

const ear::Catalog& catalog() {
    static const ear::Catalog loaded = ear::Catalog::load();
    return loaded;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A practice history turned on, in a data folder of its own.
struct OnHistory {
    QTemporaryDir folder;
    std::unique_ptr<harkwell::PracticeHistory> history;
    std::vector<ear::Question> pool = catalog().questions(ear::TrainingCategory::triad, "mixed");

    OnHistory() {
        qputenv("XDG_DATA_HOME", folder.path().toUtf8());
        history = std::make_unique<harkwell::PracticeHistory>();
        history->setEnabled(true);
        history->beginRound(
            history::RoundInfo::start("builtin", ear::TrainingCategory::triad, "mixed", "normal"));
    }
    ~OnHistory() {
        history->setEnabled(false);
        history.reset();
    }

    harkwell::AnsweredQuestion answer(std::int64_t i) const {
        const auto& question = pool[static_cast<std::size_t>(i) % pool.size()];
        return {question, i % 10, question.answer, true, 1.5, i % 3};
    }
};

void BM_WindowThreadRecord(benchmark::State& state) {
    OnHistory on;
    std::vector<double> times;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto answered = on.answer(i++);
        const auto start = std::chrono::steady_clock::now();
        on.history->record(answered);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (i % 64 == 0) {
            state.PauseTiming();
            on.history->waitUntilWritten();  // one person answering never builds a long queue
            state.ResumeTiming();
        }
    }
    state.counters["median_ms"] = median(times);
}

void BM_RecordUntilWritten(benchmark::State& state) {
    OnHistory on;
    for (std::int64_t i = 0; i < 10'000; ++i) on.history->record(on.answer(i));
    on.history->waitUntilWritten();
    std::vector<double> times;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto answered = on.answer(i++);
        const auto start = std::chrono::steady_clock::now();
        on.history->record(answered);
        on.history->waitUntilWritten();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_ms"] = median(times);
}

}  // namespace

BENCHMARK(BM_WindowThreadRecord)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_RecordUntilWritten)->Unit(benchmark::kMillisecond)->Iterations(2000);

int main(int argc, char** argv) {
    // Turning the history on is stored in the settings: not the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HarkwellBench"));
    QCoreApplication::setApplicationName(QStringLiteral("PracticeHistoryBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
