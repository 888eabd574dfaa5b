// SPDX-License-Identifier: MIT
// The progress screen and the weak-spot round as the program reads them, over a history of
// 1 000 000 answers. Goals: everything the screen shows (the four windows of each exercise,
// the 30-day trends, the confusions and the weakest items), from opening the file, ≤ 200 ms;
// a weak-spot round across every exercise, its summary read from the file, ≤ 20 ms.
//
//   build/bench/ProgressBench
// BM_ProgressScreenOpening is the whole opening, the reading's hop back to the window's thread
// and the views' data included. The history is made by make_history's generator and kept in
// $HARKWELL_BENCH_HISTORY (default /tmp/harkwell-bench-history.sqlite, shared with HistoryBench); delete it
// to remake it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

#include "AppModel.hpp"
#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/WeakSpots.hpp"
#include "HistoryGenerator.hpp"
#include "ProgressModel.hpp"
#include "ProgressReport.hpp"
#include "audio/testing/FakeAudioBackend.hpp"

namespace {

constexpr std::int64_t msPerDay = 86'400'000;

const ear::Catalog& catalog() {
    static const ear::Catalog loaded = ear::Catalog::load();
    return loaded;
}

const std::filesystem::path& bigHistory() {
    static const std::filesystem::path file = [] {
        const char* chosen = std::getenv("HARKWELL_BENCH_HISTORY");
        std::filesystem::path path = chosen != nullptr ? chosen : "/tmp/harkwell-bench-history.sqlite";
        bool ready = false;
        if (std::filesystem::exists(path)) {
            history::HistoryStore store(path);
            ready = store.answerCount() >= 1'000'000;
        }
        if (!ready) {
            std::filesystem::remove(path);
            history::HistoryStore store(path);
            const std::int64_t today = history::utcNowMs() / msPerDay * msPerDay;
            history::generateHistory(store, catalog(), {1'000'000, 3650, today + msPerDay, 1});
        }
        return path;
    }();
    return file;
}

// What ProgressModel::reload runs on its worker thread.
void BM_ProgressScreenReading(benchmark::State& state) {
    const auto& file = bigHistory();
    const std::int64_t now = history::utcNowMs();
    const auto windows = harkwell::ProgressModel::windowsAt(now, now - 3'600'000);
    std::size_t exercises = 0;
    for (auto _ : state) {
        const auto report = harkwell::readProgress(file, windows, now);
        if (report.status != harkwell::ProgressReport::Status::ready) state.SkipWithError("history not read");
        exercises = report.exercises.size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["exercises"] = static_cast<double>(exercises);
}

// What AppModel::practiseWeakSpots(true) runs on its worker thread.
void BM_WeakSpotRoundAcrossExercises(benchmark::State& state) {
    const auto& file = bigHistory();
    const auto pool = catalog().allQuestions();
    for (auto _ : state) {
        const auto summary = harkwell::readSummary(file, "builtin", std::nullopt, history::utcNowMs());
        ear::SeededGenerator generator(7);
        auto round = ear::QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator);
        benchmark::DoNotOptimize(round);
    }
}

// The same for one exercise (the configuration screen's button).
void BM_WeakSpotRoundOneExercise(benchmark::State& state) {
    const auto& file = bigHistory();
    const auto pool = catalog().questions(ear::TrainingCategory::single, "mixed");
    for (auto _ : state) {
        const auto summary =
            harkwell::readSummary(file, "builtin", std::string("single"), history::utcNowMs());
        ear::SeededGenerator generator(7);
        auto round = ear::QuestionSelection::makeWeakSpotRound(pool, summary, 10, std::nullopt, generator);
        benchmark::DoNotOptimize(round);
    }
}

// The screen as the user opens it: from the home screen, the history read on the worker
// thread, then on the window's thread every figure, trend, table and weak item of every
// exercise turned into what the views bind to.
void BM_ProgressScreenOpening(benchmark::State& state) {
    QTemporaryDir data;
    std::filesystem::create_directories(std::filesystem::path(data.path().toStdString()) / "harkwell");
    std::filesystem::create_symlink(
        std::filesystem::absolute(bigHistory()),
        std::filesystem::path(data.path().toStdString()) / "harkwell" / "history.sqlite");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    harkwell::AppModel model(std::make_unique<harkwell::testing::FakeAudioBackend>());
    harkwell::ProgressModel& progress = *model.progress();
    const auto waitForReading = [&] {
        QEventLoop loop;
        QObject::connect(&progress, &harkwell::ProgressModel::loaded, &loop, &QEventLoop::quit);
        if (progress.loading()) loop.exec();
    };
    waitForReading();
    std::size_t cells = 0;
    for (auto _ : state) {
        model.showProgress();
        waitForReading();
        for (const QVariant& exercise : progress.exercises()) {
            progress.setExercise(exercise.toMap().value(QStringLiteral("key")).toString());
            cells += static_cast<std::size_t>(progress.trend().size() + progress.confusions().size() +
                                              progress.weakItems().size());
        }
        state.PauseTiming();
        model.closeProgress();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(cells);
    if (!progress.hasHistory()) state.SkipWithError("history not read");
}

}  // namespace

BENCHMARK(BM_ProgressScreenOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressScreenReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakSpotRoundAcrossExercises)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakSpotRoundOneExercise)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
