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
    void initTestCase() { useTestSettings("OutputPreparationModelTests"); }

    void openingAnExerciseConnectsAheadOfTheRound_data() {
        QTest::addColumn<QString>("card");
        QTest::newRow("triad") << QStringLiteral("triad");
        QTest::newRow("frequency and EQ") << QStringLiteral("frequency");
    }
    void openingAnExerciseConnectsAheadOfTheRound() {
        QFETCH(QString, card);
        Harness harness;
        QCOMPARE(harness.audio->prepareCount(), 0);
        harness.model->openCategory(card);
        QVERIFY(harness.audio->prepareCount() >= 1);
        QVERIFY(harness.audio->calls().empty());

        harness.startRound(QStringLiteral("normal"));
        QVERIFY(harness.waitForBuffer(1));
    }
};

QTEST_GUILESS_MAIN(OutputPreparationModelTests)

#include "OutputPreparationModelTests.moc"
