// SPDX-License-Identifier: MIT
// The model with the real question bank and the real synthesis (only the output is fake):
// every exercise renders and plays, also while an abandoned render is still running.
#include <QTest>

#include <cmath>
#include <memory>

#include "ModelTestSupport.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

namespace {

// Tests AppModel with the shipped question bank and real rendering; only the audio output is the
// fake backend, which records each scheduled buffer. Every category must play its first reference
// and target, as two non-empty buffers with no NaN or infinite samples. Renders abandoned by
// leaving at once must not block or pollute the next round. cleanup waits until no render is in
// flight, so none outlives its test. allFinite returns true for an empty buffer, so emptiness is
// checked separately.
bool allFinite(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (!std::isfinite(sample)) return false;
    }
    return true;
}

}  // namespace

class AppModelRealSoundTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestSettings("AppModelRealSoundTests"); }

    // Waits up to 60 s for every render to finish before the next slot starts.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(rendersInFlight(), 0, 60000); }

    void everyExercisePlaysItsFirstQuestion_data() {
        QTest::addColumn<QString>("category");
        for (const char* category :
             {"single", "triad", "seventh", "extended", "progression", "frequency", "eq"}) {
            QTest::newRow(category) << QString::fromLatin1(category);
        }
    }
    void everyExercisePlaysItsFirstQuestion() {
        QFETCH(QString, category);
        auto backend = std::make_unique<testing::FakeAudioBackend>();
        auto* audio = backend.get();
        // The loader reads the shipped bank through ear::Catalog::load, so any loading error fails
        // the test.
        AppModel model(std::move(backend), [] { return ear::Catalog::load(); });
        QVERIFY2(model.loadingError().isEmpty(), "the shipped question bank did not load");
        model.chooseCategory(category);
        QVERIFY(model.distinctQuestionCount() > 0);
        model.startRound();

        // Real rendering can be slow, so each wait allows up to 60 s.
        QVERIFY(QTest::qWaitFor([&] { return audio->isPlaying(); }, 60000));
        QCOMPARE(model.flow()->phase(), Training::SessionPhase::Reference);
        QVERIFY(audio->completeCurrent());
        // Also stops waiting on Failed, so a failed target render fails fast at the next check
        // instead of timing out.
        QVERIFY(QTest::qWaitFor(
            [&] { return audio->isPlaying() || model.flow()->phase() == Training::SessionPhase::Failed; },
            60000));
        QCOMPARE(model.flow()->phase(), Training::SessionPhase::Playing);
        QVERIFY(audio->completeCurrent());
        QTRY_COMPARE(model.flow()->phase(), Training::SessionPhase::Answering);
        // Exactly two buffers: the reference and the target of the first question.
        QCOMPARE(audio->scheduled().size(), std::size_t{2});
        for (const auto& buffer : audio->scheduled()) {
            QVERIFY(!buffer.samples.empty());
            QVERIFY(allFinite(buffer.samples));
        }
        model.goHome();
    }

    void abandonedRendersOverlapWithNewOnes() {
        auto backend = std::make_unique<testing::FakeAudioBackend>();
        auto* audio = backend.get();
        AppModel model(std::move(backend), [] { return ear::Catalog::load(); });
        // Leaving at once lets each render run on while the next round's render starts.
        for (const char* category : {"eq", "triad", "frequency", "progression", "eq"}) {
            model.chooseCategory(QString::fromLatin1(category));
            model.startRound();
            model.goHome();
        }
        model.chooseCategory(QStringLiteral("extended"));
        model.startRound();
        QVERIFY(QTest::qWaitFor([&] { return audio->isPlaying(); }, 60000));
        QCOMPARE(model.flow()->phase(), Training::SessionPhase::Reference);
        // Only the last round's reference was scheduled. None of the abandoned renders reached the
        // output.
        QCOMPARE(audio->scheduled().size(), std::size_t{1});
    }
};

QTEST_GUILESS_MAIN(AppModelRealSoundTests)
#include "AppModelRealSoundTests.moc"
