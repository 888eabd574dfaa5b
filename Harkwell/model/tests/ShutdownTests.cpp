// SPDX-License-Identifier: MIT
// Quitting at any moment: the model torn down in the middle of renders, playbacks and reveal
// pauses, and whole processes ending while renders (and the piano bank's first load) still run.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "AppModel.hpp"
#include "RenderPool.hpp"
#include "audio/NativeAudio.hpp"
#include "audio/testing/FakeAudioBackend.hpp"

using namespace harkwell;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int inProcessQuits = 300;
constexpr int processQuits = 50;
#else
// Before renders were waited for at exit, about one process in twenty crashed.
constexpr int inProcessQuits = 200;
constexpr int processQuits = 50;
#endif

const std::array<const char*, 7> categories{"single",      "triad",     "seventh", "extended",
                                            "progression", "frequency", "eq"};

std::function<ear::Catalog()> shippedCatalog() {
    // Read once; every model gets a copy.
    static const ear::Catalog catalog = ear::Catalog::load();
    return [] { return catalog; };
}

// A user who clicks at random: answers, replays, goes on, leaves the window.
void actAtRandom(AppModel& model, std::mt19937& random) {
    const auto options = model.flow()->currentQuestion().toMap().value(QStringLiteral("options")).toList();
    switch (random() % 6) {
    case 0:
    case 1:
        if (!options.isEmpty()) {
            model.answer(options[static_cast<qsizetype>(random() % options.size())]
                             .toMap()
                             .value(QStringLiteral("id"))
                             .toString());
        }
        break;
    case 2: model.nextQuestion(); break;
    case 3: model.playCurrent(); break;
    case 4:
        model.play(random() % 2 ? Training::PlaybackPurpose::Review : Training::PlaybackPurpose::Practice);
        break;
    case 5: model.pauseForInterruption(); break;
    }
}

// One life of the model: a round in a random exercise with a user acting at random, quit
// after `lifeMs`. Torn down in the program's order: the window's view leaves the round, then
// the model goes; or, half the time, the model goes with the round still running.
void liveAndQuit(std::mt19937& random, int lifeMs) {
    auto backend = std::make_unique<testing::FakeAudioBackend>();
    auto* audio = backend.get();
    audio->completeAutomaticallyAfter(std::chrono::milliseconds(random() % 25));
    auto model = std::make_unique<AppModel>(std::move(backend), shippedCatalog(), synthesisRenderer());
    model->chooseCategory(QString::fromLatin1(categories[random() % categories.size()]));
    model->setMode(random() % 2 ? Training::TrainingMode::Training : Training::TrainingMode::Normal);
    model->startRound();

    QEventLoop loop;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, model.get(), [&] { actAtRandom(*model, random); });
    user.start(static_cast<int>(1 + random() % 15));
    QTimer::singleShot(lifeMs, &loop, &QEventLoop::quit);
    loop.exec();
    user.stop();

    if (random() % 2) {
        model->goHome();
        QVERIFY2(!audio->isPlaying(), "the sound went on after the round was left");
    }
    model.reset();
    // Whatever the old model left queued runs now, against nothing.
    QCoreApplication::processEvents();
}

// The child's side of processesQuitWhileRendering: the program's shape without its window.
int quitAfter(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int lifeMs = std::atoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(lifeMs));
    auto backend = std::make_unique<testing::FakeAudioBackend>();
    backend->completeAutomaticallyAfter(std::chrono::milliseconds(2));
    AppModel model(
        std::move(backend), [] { return ear::Catalog::load(); }, synthesisRenderer());
    loadPianoSamplesInBackground();
    model.chooseCategory(QString::fromLatin1(categories[random() % categories.size()]));
    model.startRound();
    QTimer::singleShot(lifeMs, &app, &QCoreApplication::quit);
    const int status = QCoreApplication::exec();
    waitForBackgroundWork();
    return status;
}

}  // namespace

class ShutdownTests : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(rendersInFlight(), 0, 60000); }

    void modelQuitsAtRandomMoments() {
        std::mt19937 random(12);
        for (int i = 0; i < inProcessQuits; ++i) {
            liveAndQuit(random, static_cast<int>(random() % 60));
            if (QTest::currentTestFailed()) return;
        }
    }

    void processesQuitWhileRendering() {
        std::mt19937 random(34);
        for (int i = 0; i < processQuits; ++i) {
            const int lifeMs = static_cast<int>(random() % 40);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--quit-after"), QString::number(lifeMs)});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray errors = child.readAllStandardError();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                     qPrintable(QStringLiteral("quit after %1 ms: crashed\n").arg(lifeMs) + errors));
            QVERIFY2(
                child.exitCode() == 0,
                qPrintable(QStringLiteral("quit after %1 ms: exit %2\n").arg(lifeMs).arg(child.exitCode()) +
                           errors));
            QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.constData());
        }
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string_view(argv[1]) == "--quit-after") return quitAfter(argc, argv);
    QCoreApplication app(argc, argv);
    ShutdownTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "ShutdownTests.moc"
