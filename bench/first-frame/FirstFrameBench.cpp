// SPDX-License-Identifier: MIT
// How long the window takes to its first frame with no question banks of the user's and with
// twenty of 1 000 questions each: the banks are read on a worker thread, so the two should not
// differ. Starts the window as the program does (same set-up, same QML, same model), once per
// iteration, on the offscreen platform unless told otherwise:
//   build/bench/harkwell_first_frame_bench [--benchmark_repetitions=5]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "AppModel.hpp"
#include "AppSetup.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

constexpr int bankCount = 20;
constexpr std::size_t questionsPerBank = 1000;

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Twenty banks cut from the shipped intervals bank: its first 1 000 questions, one filter.
bool writeBanks(const QString& folder) {
    const auto& bundle = ear::resourceBundle();
    if (!bundle) return false;
    std::ifstream in(*bundle / "banks" / "intervals.json");
    nlohmann::json bank = nlohmann::json::parse(in, nullptr, false);
    if (bank.is_discarded()) return false;
    auto& exercise = bank["exercises"][0];
    auto& questions = exercise["questions"];
    questions.erase(questions.begin() + static_cast<std::ptrdiff_t>(questionsPerBank), questions.end());
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& question : questions) ids.push_back(question["id"]);
    exercise["filters"] = nlohmann::json::array(
        {{{"id", "mixed"}, {"label", {{"zh", "随机混合"}, {"en", "Random Mix"}}}, {"questionIDs", ids}}});
    for (int i = 0; i < bankCount; ++i) {
        bank["id"] = "bench.bank-" + std::to_string(i);
        std::ofstream(folder.toStdString() + "/bank-" + std::to_string(i) + ".json") << bank.dump();
    }
    return true;
}

QTemporaryDir& dataHome(int banks) {
    static QTemporaryDir none;
    static QTemporaryDir twenty;
    static const bool written = [] {
        const QString folder = twenty.filePath(QStringLiteral("harkwell/banks"));
        return QDir().mkpath(folder) && writeBanks(folder);
    }();
    if (!written) std::fputs("could not write the banks\n", stderr);
    return banks == 0 ? none : twenty;
}

// One window up to its first frame and its banks read; an error text, or "" when it went well.
// `firstFrameSeconds` and `cards` are set on the way.
std::string openWindow(double& firstFrameSeconds, qsizetype& cards) {
    const auto start = std::chrono::steady_clock::now();
    QQmlApplicationEngine engine;
    harkwell::prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return "the window did not load";
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    if (!waitFor([&] { return swapped; }, 20000)) return "no first frame";
    firstFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The banks must all have arrived: what the first frame did not wait for still came.
    auto* rootView = window->findChild<QObject*>(QStringLiteral("root-view"));
    auto* model =
        rootView ? qobject_cast<harkwell::AppModel*>(rootView->property("model").value<QObject*>()) : nullptr;
    if (!model || !waitFor([model] { return model->banksLoaded(); }, 20000)) return "the banks were not read";
    cards = model->categories().size();
    return {};
}

void useBanks(int banks) {
    qputenv("XDG_DATA_HOME", dataHome(banks).path().toUtf8());
    // No system banks: only the user's (and the build tree's) count.
    qputenv("XDG_DATA_DIRS", dataHome(0).path().toUtf8());
}

void firstFrame(benchmark::State& state) {
    useBanks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double seconds = 0;
        qsizetype cards = 0;
        if (const std::string error = openWindow(seconds, cards); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["cards"] = static_cast<double>(cards);
    }
}

BENCHMARK(firstFrame)
    ->Arg(0)
    ->Arg(bankCount)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    QStandardPaths::setTestModeEnabled(true);
    // The first window of a process also compiles the QML and loads fonts: not measured.
    useBanks(0);
    double seconds = 0;
    qsizetype cards = 0;
    if (const std::string error = openWindow(seconds, cards); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
