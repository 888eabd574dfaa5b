// SPDX-License-Identifier: MIT
// The summary of a finished round through the model: the record of answers and the score,
// when they are cleared, replaying a question from the summary, and the round of the
// questions missed.
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <set>

#include "ModelTestSupport.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

namespace {

enum class Outcome { right, wrong, timeOut };

// What a summary row should say about a question, noted while it was answered.
struct ExpectedRow {
    std::string questionID;
    QString correctLabel;
    QString answerLabel;
    bool timedOut;
    bool correct;
};

QString labelOf(const QVariantMap& question, const QString& optionID) {
    for (const auto& option : question.value(QStringLiteral("options")).toList()) {
        const auto map = option.toMap();
        if (map.value(QStringLiteral("id")).toString() == optionID)
            return map.value(QStringLiteral("label")).toString();
    }
    return {};
}

// Plays a whole round of the triad bank in `mode`, answering question i with outcomes[i]
// (a time-out only in the timed mode), and stops at its end.
std::vector<ExpectedRow> playRound(Harness& h, const QString& mode, const std::vector<Outcome>& outcomes) {
    h.flow().setRevealSeconds(60);
    h.startRound(mode);
    std::vector<ExpectedRow> expected;
    for (const Outcome outcome : outcomes) {
        h.flow().setAnswerSeconds(outcome == Outcome::timeOut ? 0.05 : 60);
        if (!h.hearBothParts()) return {};
        const QVariantMap question = h.flow().currentQuestion().toMap();
        const QString correct = h.correctAnswer();
        ExpectedRow row{h.flow().state().currentQuestion()->id, labelOf(question, correct), {}, false, false};
        switch (outcome) {
        case Outcome::right:
            h.model->answer(correct);
            row.answerLabel = row.correctLabel;
            row.correct = true;
            break;
        case Outcome::wrong:
            h.model->answer(h.wrongAnswer());
            row.answerLabel = labelOf(question, h.wrongAnswer());
            break;
        case Outcome::timeOut:
            h.clock->advance(0.25);
            row.timedOut = true;
            break;
        }
        if (h.phase() != QLatin1String("revealed")) return {};
        expected.push_back(row);
        h.model->nextQuestion();
    }
    if (h.phase() != QLatin1String("ended")) return {};
    return expected;
}

Training::TrainingMode modeNamed(const QString& name) {
    return Training::mirror(*ear::trainingModeFromRawValue(name.toStdString()));
}

std::set<std::string> idsOf(const std::vector<ear::Question>& questions) {
    std::set<std::string> ids;
    for (const auto& question : questions) ids.insert(question.id);
    return ids;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Outcome>)

class RoundReviewTests : public QObject {
    Q_OBJECT

private slots:
    // ---- The record and the score ----

    void recordAndScore_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::vector<Outcome>>("outcomes");
        QTest::addColumn<int>("correct");
        QTest::newRow("timed, wrong / time-out / right")
            << QStringLiteral("normal") << std::vector{Outcome::wrong, Outcome::timeOut, Outcome::right} << 1;
        QTest::newRow("practice, right / wrong / right")
            << QStringLiteral("training") << std::vector{Outcome::right, Outcome::wrong, Outcome::right} << 2;
        QTest::newRow("timed, all right")
            << QStringLiteral("normal") << std::vector{Outcome::right, Outcome::right, Outcome::right} << 3;
    }
    void recordAndScore() {
        QFETCH(QString, mode);
        QFETCH(std::vector<Outcome>, outcomes);
        QFETCH(int, correct);
        Harness h;
        RoundReview* review = h.model->review();
        const auto expected = playRound(h, mode, outcomes);
        QCOMPARE(expected.size(), outcomes.size());

        QCOMPARE(review->questionCount(), 3);
        QCOMPARE(review->correctCount(), correct);
        QCOMPARE(review->missedCount(), 3 - correct);
        const QVariantList rows = review->rows();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = rows[i].toMap();
            const ExpectedRow& want = expected[static_cast<std::size_t>(i)];
            QCOMPARE(row.value(QStringLiteral("number")).toInt(), i + 1);
            QCOMPARE(row.value(QStringLiteral("correctLabel")).toString(), want.correctLabel);
            QCOMPARE(row.value(QStringLiteral("answerLabel")).toString(), want.answerLabel);
            QVERIFY(row.value(QStringLiteral("answered")).toBool());
            QCOMPARE(row.value(QStringLiteral("timedOut")).toBool(), want.timedOut);
            QCOMPARE(row.value(QStringLiteral("correct")).toBool(), want.correct);
        }
        // Wrong answers show the label of the option chosen, not the right one.
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i] == Outcome::wrong) QVERIFY(expected[i].answerLabel != expected[i].correctLabel);
            if (outcomes[i] == Outcome::timeOut) QVERIFY(expected[i].answerLabel.isEmpty());
        }
    }

    void startingOrLeavingClearsTheRecord() {
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(!playRound(h, QStringLiteral("training"), {Outcome::wrong, Outcome::right, Outcome::wrong})
                     .empty());
        QCOMPARE(review->correctCount(), 1);

        // Another round: its rows start unanswered.
        QSignalSpy changes(review, &RoundReview::changed);
        h.model->startRound();
        QVERIFY(!changes.isEmpty());
        QCOMPARE(review->correctCount(), 0);
        QCOMPARE(review->missedCount(), 0);
        QCOMPARE(review->questionCount(), 3);
        for (const auto& row : review->rows()) {
            QVERIFY(!row.toMap().value(QStringLiteral("answered")).toBool());
            QVERIFY(row.toMap().value(QStringLiteral("answerLabel")).toString().isEmpty());
        }

        // Leaving the round forgets the answers given in it so far.
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        QCOMPARE(review->missedCount(), 1);
        h.model->goHome();
        QCOMPARE(review->correctCount(), 0);
        QCOMPARE(review->missedCount(), 0);
        QCOMPARE(review->questionCount(), 0);
        QVERIFY(review->rows().isEmpty());
    }

    // ---- Replaying a row ----

    void replayHearsReferenceThenTarget() {
        Harness h;
        RoundReview* review = h.model->review();
        const auto expected =
            playRound(h, QStringLiteral("normal"), {Outcome::right, Outcome::wrong, Outcome::right});
        QCOMPARE(expected.size(), std::size_t{3});
        const auto generation = h.flow().state().generation();
        const std::size_t rendersBefore = h.renders->calls().size();

        review->replay(1);
        QCOMPARE(review->playingRow(), 1);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(referenceLevel));
        // The target is rendered only after the reference has been heard.
        QCOMPARE(h.renders->calls().size(), rendersBefore + 1);
        QVERIFY(h.audio->completeCurrent());
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(targetLevel));
        const ear::Question& replayed = h.flow().state().questions()[1];
        QVERIFY(h.model->lastHeard() == ear::AudibleIdentity(replayed));
        QCOMPARE(review->playingRow(), 1);
        QVERIFY(h.audio->completeCurrent());
        QTRY_COMPARE(review->playingRow(), -1);
        QVERIFY(review->errorMessage().isEmpty());

        const auto calls = h.renders->calls();
        QCOMPARE(calls.size(), rendersBefore + 2);
        QCOMPARE(calls[rendersBefore].questionID, expected[1].questionID);
        QVERIFY(calls[rendersBefore].reference);
        QCOMPARE(calls[rendersBefore + 1].questionID, expected[1].questionID);
        QVERIFY(!calls[rendersBefore + 1].reference);
        // The summary stays as it was.
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        QCOMPARE(h.flow().state().generation(), generation);
        QCOMPARE(review->correctCount(), 2);
    }

    void playingOneRowStopsAnother() {
        Harness h;
        RoundReview* review = h.model->review();
        const auto expected =
            playRound(h, QStringLiteral("training"), {Outcome::right, Outcome::right, Outcome::wrong});
        QCOMPARE(expected.size(), std::size_t{3});
        review->replay(0);
        const std::size_t first = h.audio->scheduled().size();
        QVERIFY(h.waitForBuffer(first + 1));

        // The same row again does not restart it.
        review->replay(0);
        runPostedWork();
        QCOMPARE(rendersInFlight(), 0);
        QCOMPARE(h.audio->scheduled().size(), first + 1);
        QVERIFY(h.audio->isPlaying());

        review->replay(2);
        QCOMPARE(review->playingRow(), 2);
        QVERIFY(h.waitForBuffer(first + 2));
        QVERIFY(h.audio->scheduled()[first].dropped);
        QVERIFY(h.playingLevel(referenceLevel));
        QCOMPARE(h.renders->calls().back().questionID, expected[2].questionID);

        // The first row's reference reports its end late: nothing moves on.
        h.audio->complete(first);
        runPostedWork();
        QCOMPARE(h.audio->scheduled().size(), first + 2);
        QCOMPARE(review->playingRow(), 2);
        QVERIFY(review->errorMessage().isEmpty());

        QVERIFY(h.audio->completeCurrent());
        QVERIFY(h.waitForBuffer(first + 3));
        QVERIFY(h.audio->completeCurrent());
        QTRY_COMPARE(review->playingRow(), -1);
        QCOMPARE(h.renders->calls().back().questionID, expected[2].questionID);
    }

    void replayOnlyOnceTheRoundHasEnded() {
        Harness h;
        RoundReview* review = h.model->review();
        h.startRound(QStringLiteral("training"));
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        const std::size_t buffers = h.audio->scheduled().size();
        const auto generation = h.flow().state().generation();
        review->replay(0);
        review->replay(-1);
        QCOMPARE(review->playingRow(), -1);
        QCOMPARE(rendersInFlight(), 0);
        runPostedWork();
        QCOMPARE(h.audio->scheduled().size(), buffers);
        QCOMPARE(h.flow().state().generation(), generation);

        h.model->nextQuestion();
        h.model->goHome();
        review->replay(0);
        QCOMPARE(review->playingRow(), -1);
    }

    void replayFailureThenRetryFromTheReference() {
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(!playRound(h, QStringLiteral("normal"), {Outcome::wrong, Outcome::right, Outcome::right})
                     .empty());
        h.renders->failTargets(1);
        review->replay(0);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.audio->completeCurrent());
        QTRY_COMPARE(review->errorMessage(), failedText);
        QCOMPARE(review->failedRow(), 0);
        QCOMPARE(review->playingRow(), -1);
        QCOMPARE(h.phase(), QStringLiteral("ended"));

        review->replay(0);
        QVERIFY(review->errorMessage().isEmpty());
        QCOMPARE(review->failedRow(), -1);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(referenceLevel));
    }

    void engineStartFailureFailsTheReplay() {
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(!playRound(h, QStringLiteral("training"), {Outcome::right, Outcome::wrong, Outcome::right})
                     .empty());
        h.audio->failStartWith(std::string("no sound server"));
        review->replay(1);
        QTRY_COMPARE(review->errorMessage(), failedText);
        QCOMPARE(review->failedRow(), 1);
        QCOMPARE(review->playingRow(), -1);
    }

    void interruptionPausesAReplay_data() { addInterruptionRows(); }
    void interruptionPausesAReplay() {
        QFETCH(bool, byDeviceChange);
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(!playRound(h, QStringLiteral("normal"), {Outcome::right, Outcome::timeOut, Outcome::right})
                     .empty());
        review->replay(1);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        const int pauses = h.audio->count(Call::pause);
        h.interrupt(byDeviceChange);
        QCOMPARE(review->errorMessage(), pausedText);
        QCOMPARE(review->failedRow(), 1);
        QCOMPARE(review->playingRow(), -1);
        QVERIFY(!h.audio->isPlaying());
        QCOMPARE(h.audio->count(Call::pause), pauses + 1);
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        QVERIFY(h.flow().errorMessage().isEmpty());

        // Playing the row again starts it over from its reference.
        review->replay(1);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(referenceLevel));
        QVERIFY(review->errorMessage().isEmpty());
    }

    void leavingDuringAReplayStopsIt_data() {
        QTest::addColumn<bool>("anotherRound");
        QTest::newRow("home") << false;
        QTest::newRow("another round") << true;
    }
    void leavingDuringAReplayStopsIt() {
        QFETCH(bool, anotherRound);
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(!playRound(h, QStringLiteral("training"), {Outcome::right, Outcome::wrong, Outcome::right})
                     .empty());
        const auto heardBefore = h.model->lastHeard();
        review->replay(0);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.endReferenceAndHoldTheTarget());

        if (anotherRound) h.model->startRound();
        else h.model->goHome();
        QCOMPARE(review->playingRow(), -1);
        const std::size_t buffers = h.audio->scheduled().size();
        h.renders->release();
        QTRY_COMPARE(rendersInFlight(), 0);
        runPostedWork();
        QVERIFY(review->errorMessage().isEmpty());
        QVERIFY(h.model->lastHeard() == heardBefore);
        if (!anotherRound) {
            QCOMPARE(h.audio->scheduled().size(), buffers);
            QVERIFY(!h.audio->isPlaying());
        }
    }

    // ---- Practising the missed questions ----

    void practiseMissedPlaysJustTheMissedQuestions_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::vector<Outcome>>("outcomes");
        QTest::newRow("timed") << QStringLiteral("normal")
                               << std::vector{Outcome::wrong, Outcome::right, Outcome::timeOut};
        QTest::newRow("practice") << QStringLiteral("training")
                                  << std::vector{Outcome::right, Outcome::wrong, Outcome::right};
    }
    void practiseMissedPlaysJustTheMissedQuestions() {
        QFETCH(QString, mode);
        QFETCH(std::vector<Outcome>, outcomes);
        Harness h;
        const auto expected = playRound(h, mode, outcomes);
        QCOMPARE(expected.size(), outcomes.size());
        std::set<std::string> missed;
        for (const auto& row : expected)
            if (!row.correct) missed.insert(row.questionID);
        // The mode last chosen on the configuration screen does not matter; the round's does.
        h.model->setMode(modeNamed(mode == QLatin1String("normal") ? QStringLiteral("training")
                                                                   : QStringLiteral("normal")));

        h.model->practiseMissed();
        QCOMPARE(h.model->screen(), Training::AppScreen::Session);
        QCOMPARE(h.flow().mode(), modeNamed(mode));
        QCOMPARE(h.flow().questionCount(), static_cast<int>(missed.size()));
        QCOMPARE(idsOf(h.flow().state().questions()), missed);
        QCOMPARE(h.flow().index(), 0);
        QCOMPARE(h.model->review()->correctCount(), 0);
        QCOMPARE(h.model->review()->missedCount(), 0);
        // It plays at once, like any round.
        QCOMPARE(h.phase(), QStringLiteral("preparing"));
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QCOMPARE(h.renders->calls().back().questionID, h.flow().state().currentQuestion()->id);
    }

    void practiseMissedIsRefusedWithoutMissesOrBeforeTheEnd() {
        Harness h;
        QVERIFY(!playRound(h, QStringLiteral("training"), {Outcome::right, Outcome::right, Outcome::right})
                     .empty());
        const auto generation = h.flow().state().generation();
        h.model->practiseMissed();
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        QCOMPARE(h.flow().state().generation(), generation);

        // Mid-round, with a miss already recorded.
        h.model->startRound();
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        const auto midRound = h.flow().state().generation();
        h.model->practiseMissed();
        QCOMPARE(h.flow().state().generation(), midRound);
        QCOMPARE(h.phase(), QStringLiteral("revealed"));
    }

    // ---- Nothing stored ----

    void nothingOfTheRoundIsWrittenToTheSettings() {
        {
            QSettings settings;
            settings.setValue(QString::fromLatin1(languageSettingsKey), QStringLiteral("en"));
        }
        const QString path = QSettings().fileName();
        auto contents = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = contents();
        QVERIFY(before.contains("trainingLanguage"));
        {
            Harness h;
            QVERIFY(
                !playRound(h, QStringLiteral("normal"), {Outcome::wrong, Outcome::timeOut, Outcome::right})
                     .empty());
            h.model->review()->replay(0);
            QVERIFY(h.hearBothParts());
            QTRY_COMPARE(h.model->review()->playingRow(), -1);
            h.model->practiseMissed();
            QCOMPARE(h.flow().questionCount(), 2);
            h.model->goHome();
        }
        QCOMPARE(contents(), before);
        QCOMPARE(QSettings().allKeys(), QStringList{QString::fromLatin1(languageSettingsKey)});
        QSettings().remove(QString::fromLatin1(languageSettingsKey));
    }
};

HARKWELL_MODEL_TEST_MAIN(RoundReviewTests)

#include "RoundReviewTests.moc"
