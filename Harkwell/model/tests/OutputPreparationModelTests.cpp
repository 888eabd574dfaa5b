// SPDX-License-Identifier: MIT
// Opening an exercise connects to the sound server ahead of the round, and nothing more:
// no output is started and nothing plays until the round starts.
#include <QTest>

#include "ModelTestSupport.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

class OutputPreparationModelTests : public QObject {
    Q_OBJECT

private slots:
    // The triad card opens its configuration, the frequency card the choice of exercise.
    void openingAnExerciseConnectsAheadOfTheRound() {
        for (const QString& card : {QStringLiteral("triad"), QStringLiteral("frequency")}) {
            Harness harness;
            QCOMPARE(harness.audio->prepareCount(), 0);
            harness.model->openCategory(card);
            QVERIFY2(harness.audio->prepareCount() >= 1, qPrintable(card));
            QVERIFY2(harness.audio->calls().empty(), qPrintable(card));

            harness.startRound(QStringLiteral("normal"));
            QVERIFY(harness.waitForBuffer(1));
        }
    }
};

HARKWELL_MODEL_TEST_MAIN(OutputPreparationModelTests)

#include "OutputPreparationModelTests.moc"
