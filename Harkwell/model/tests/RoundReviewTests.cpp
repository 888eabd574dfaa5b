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

// A time-out is produced only by letting the answer time run out, so playRound() uses it only for
// the timed mode.
enum class Outcome { right, wrong, timeOut };

// What a summary row should say about a question, noted while it was answered.
struct ExpectedRow {
    std::string questionID;
    // The label of the right option, found through labelOf() from the correct option id.
    QString correctLabel;
    // Empty for a time-out, since nothing was chosen.
    QString answerLabel;
    bool timedOut;
    bool correct;
};

// Returns an empty label when no option has that id; such a row would then look like a time-out's
// empty answer label.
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
    // A 60-second reveal outlasts the clock advance used below (at most 0.25 s), so the phase
    // stays revealed until nextQuestion() is called.
    h.flow().setRevealSeconds(60);
    h.startRound(mode);
    std::vector<ExpectedRow> expected;
    for (const Outcome outcome : outcomes) {
        // A 0.05 s answer time runs out once the clock is advanced by 0.25 s; 60 s keeps a right
        // or wrong answer from ever timing out.
        h.flow().setAnswerSeconds(outcome == Outcome::timeOut ? 0.05 : 60);
        // An empty result tells the caller that the round went off plan; tests then check the size
        // of `expected`.
        if (!h.hearBothParts()) return {};
        const QVariantMap question = h.flow().currentQuestion().toMap();
        const QString correct = h.correctAnswer();
        // The row is filled in before answering, while the current question is still the one being
        // asked.
        ExpectedRow row{h.flow().state().currentQuestion()->id, labelOf(question, correct), {}, false, false};
        switch (outcome) {
        case Outcome::right:
            h.model->answer(correct);
            row.answerLabel = row.correctLabel;
            row.correct = true;
            break;
        case Outcome::wrong:
            h.model->answer(h.wrongAnswer());
            // Relies on wrongAnswer() returning the same option both times it is called for this
            // question.
            row.answerLabel = labelOf(question, h.wrongAnswer());
            break;
        case Outcome::timeOut:
            // Advancing the fake clock past the 0.05 s answer time ends the question without an
            // answer.
            h.clock->advance(0.25);
            row.timedOut = true;
            break;
        }
        // Every outcome must leave the question revealed; otherwise the whole record is discarded.
        if (h.phase() != QLatin1String("revealed")) return {};
        expected.push_back(row);
        h.model->nextQuestion();
    }
    // After the last nextQuestion() the round must have ended; with the three-question bank, three
    // outcomes reach the end.
    if (h.phase() != QLatin1String("ended")) return {};
    return expected;
}

// A harness whose round has been played to its end by playRound(); `expected` is empty when
// the round did not go as planned.
struct PlayedRound : Harness {
    // The Harness base is fully built before `expected` is initialized, so playRound() can drive
    // `*this`.
    PlayedRound(const QString& mode, const std::vector<Outcome>& outcomes)
        : expected(playRound(*this, mode, outcomes)) {}

    // Replays `row` and waits until its reference sounds.
    bool replayUntilItSounds(int row) {
        const std::size_t before = audio->scheduled().size();
        review->replay(row);
        return waitForBuffer(before + 1);
    }

    // Declared before `expected`, so it is initialized first and is already set when playRound()
    // runs in the constructor.
    RoundReview* const review = model->review();
    const std::vector<ExpectedRow> expected;
};

// Dereferences the parsed mode without a check: `name` must be a valid raw value such as "normal"
// or "training".
Training::TrainingMode modeNamed(const QString& name) {
    return Training::mirror(*ear::trainingModeFromRawValue(name.toStdString()));
}

// A set makes the comparison independent of order and collapses repeated ids.
std::set<std::string> idsOf(const std::vector<ear::Question>& questions) {
    std::set<std::string> ids;
    for (const auto& question : questions) ids.insert(question.id);
    return ids;
}

}  // namespace

// Registers the vector as a metatype so QTest data columns can carry it.
Q_DECLARE_METATYPE(std::vector<Outcome>)

class RoundReviewTests : public QObject {
    Q_OBJECT

private slots:
    // ---- The record and the score ----

    void recordAndScore_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::vector<Outcome>>("outcomes");
        QTest::addColumn<int>("correct");
        // Wrong, time-out, right: one correct and two missed, because a time-out counts as a miss.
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
        PlayedRound h(mode, outcomes);
        QCOMPARE(h.expected.size(), outcomes.size());

        // The triad bank gives three questions per round.
        QCOMPARE(h.review->questionCount(), 3);
        QCOMPARE(h.review->correctCount(), correct);
        // Time-outs count as missed: in the first data row, 3 − 1 = 2.
        QCOMPARE(h.review->missedCount(), 3 - correct);
        const QVariantList rows = h.review->rows();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = rows[i].toMap();
            const ExpectedRow& want = h.expected[static_cast<std::size_t>(i)];
            // Rows are numbered from 1, in the order asked.
            QCOMPARE(row.value(QStringLiteral("number")).toInt(), i + 1);
            QCOMPARE(row.value(QStringLiteral("correctLabel")).toString(), want.correctLabel);
            QCOMPARE(row.value(QStringLiteral("answerLabel")).toString(), want.answerLabel);
            // A timed-out row also counts as answered: the question is closed even though nothing
            // was chosen.
            QVERIFY(row.value(QStringLiteral("answered")).toBool());
            QCOMPARE(row.value(QStringLiteral("timedOut")).toBool(), want.timedOut);
            QCOMPARE(row.value(QStringLiteral("correct")).toBool(), want.correct);
        }
        // Wrong answers show the label of the option chosen, not the right one.
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i] == Outcome::wrong)
                QVERIFY(h.expected[i].answerLabel != h.expected[i].correctLabel);
            // A time-out carries no answer label at all.
            if (outcomes[i] == Outcome::timeOut) QVERIFY(h.expected[i].answerLabel.isEmpty());
        }
    }

    void startingOrLeavingClearsTheRecord() {
        PlayedRound h(QStringLiteral("training"), {Outcome::wrong, Outcome::right, Outcome::wrong});
        QVERIFY(!h.expected.empty());
        QCOMPARE(h.review->correctCount(), 1);

        // Another round: its rows start unanswered.
        QSignalSpy changes(h.review, &RoundReview::changed);
        // A new round started straight from the summary, without going home first.
        h.model->startRound();
        // The spy only checks that at least one change was announced; the number of emissions is
        // not fixed.
        QVERIFY(!changes.isEmpty());
        QCOMPARE(h.review->correctCount(), 0);
        QCOMPARE(h.review->missedCount(), 0);
        // The new round lists its three questions at once, each unanswered.
        QCOMPARE(h.review->questionCount(), 3);
        for (const auto& row : h.review->rows()) {
            QVERIFY(!row.toMap().value(QStringLiteral("answered")).toBool());
            QVERIFY(row.toMap().value(QStringLiteral("answerLabel")).toString().isEmpty());
        }

        // Leaving the round forgets the answers given in it so far.
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        QCOMPARE(h.review->missedCount(), 1);
        h.model->goHome();
        QCOMPARE(h.review->correctCount(), 0);
        QCOMPARE(h.review->missedCount(), 0);
        // Going home leaves no rows at all, not even unanswered ones.
        QCOMPARE(h.review->questionCount(), 0);
        QVERIFY(h.review->rows().isEmpty());
    }

    // ---- Replaying a row ----

    void replayHearsReferenceThenTarget() {
        PlayedRound h(QStringLiteral("normal"), {Outcome::right, Outcome::wrong, Outcome::right});
        QCOMPARE(h.expected.size(), std::size_t{3});
        // The generation is kept to show that a replay leaves the round's state untouched.
        const auto generation = h.flow().state().generation();
        const std::size_t rendersBefore = h.renders->calls().size();

        h.review->replay(1);
        QCOMPARE(h.review->playingRow(), 1);
        // The size is read after replay() returns, so scheduling happens later; this waits for one
        // more buffer.
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(referenceLevel));
        // The target is rendered only after the reference has been heard.
        QCOMPARE(h.renders->calls().size(), rendersBefore + 1);
        QVERIFY(h.audio->completeCurrent());
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(targetLevel));
        const ear::Question& replayed = h.flow().state().questions()[1];
        // A replay also updates what the model reports as last heard, to the replayed question.
        QVERIFY(h.model->lastHeard() == ear::AudibleIdentity(replayed));
        QCOMPARE(h.review->playingRow(), 1);
        QVERIFY(h.audio->completeCurrent());
        // The row clears only once the target's end has been processed by the event loop.
        QTRY_COMPARE(h.review->playingRow(), -1);
        QVERIFY(h.review->errorMessage().isEmpty());

        const auto calls = h.renders->calls();
        QCOMPARE(calls.size(), rendersBefore + 2);
        // The two renders belong to the same question, reference first and then target.
        QCOMPARE(calls[rendersBefore].questionID, h.expected[1].questionID);
        QVERIFY(calls[rendersBefore].reference);
        QCOMPARE(calls[rendersBefore + 1].questionID, h.expected[1].questionID);
        QVERIFY(!calls[rendersBefore + 1].reference);
        // The summary stays as it was.
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        QCOMPARE(h.flow().state().generation(), generation);
        // The score stays as played: right, wrong, right gives 2.
        QCOMPARE(h.review->correctCount(), 2);
    }

    void playingOneRowStopsAnother() {
        PlayedRound h(QStringLiteral("training"), {Outcome::right, Outcome::right, Outcome::wrong});
        QCOMPARE(h.expected.size(), std::size_t{3});
        h.review->replay(0);
        // Measured after replay(0): the reference's buffer arrives asynchronously and is expected
        // at `first`.
        const std::size_t first = h.audio->scheduled().size();
        QVERIFY(h.waitForBuffer(first + 1));

        // The same row again does not restart it.
        h.review->replay(0);
        QVERIFY(settle());
        // Still exactly one new buffer: asking for the row already playing is ignored.
        QCOMPARE(h.audio->scheduled().size(), first + 1);
        QVERIFY(h.audio->isPlaying());

        h.review->replay(2);
        QCOMPARE(h.review->playingRow(), 2);
        QVERIFY(h.waitForBuffer(first + 2));
        // Switching rows drops the first row's reference buffer before the new one plays.
        QVERIFY(h.audio->scheduled()[first].dropped);
        QVERIFY(h.playingLevel(referenceLevel));
        QCOMPARE(h.renders->calls().back().questionID, h.expected[2].questionID);

        // The first row's reference reports its end late: nothing moves on.
        QVERIFY(h.completeLate(first));
        QCOMPARE(h.audio->scheduled().size(), first + 2);
        QCOMPARE(h.review->playingRow(), 2);
        QVERIFY(h.review->errorMessage().isEmpty());

        QVERIFY(h.audio->completeCurrent());
        // Row 2 uses two buffers, its reference at first + 1 and its target at first + 2.
        QVERIFY(h.waitForBuffer(first + 3));
        QVERIFY(h.audio->completeCurrent());
        QTRY_COMPARE(h.review->playingRow(), -1);
        QCOMPARE(h.renders->calls().back().questionID, h.expected[2].questionID);
    }

    void replayOnlyOnceTheRoundHasEnded() {
        Harness h;
        RoundReview* review = h.model->review();
        QVERIFY(h.hearFirstQuestion(QStringLiteral("training")));
        h.model->answer(h.wrongAnswer());
        const std::size_t buffers = h.audio->scheduled().size();
        const auto generation = h.flow().state().generation();
        review->replay(0);
        // A negative row is ignored as well.
        review->replay(-1);
        QCOMPARE(review->playingRow(), -1);
        QVERIFY(settle());
        // Before the round ends, no replay schedules anything or changes the round.
        QCOMPARE(h.audio->scheduled().size(), buffers);
        QCOMPARE(h.flow().state().generation(), generation);

        h.model->nextQuestion();
        h.model->goHome();
        // After leaving, the record is empty, so row 0 no longer exists.
        review->replay(0);
        QCOMPARE(review->playingRow(), -1);
    }

    void replayFailureThenRetryFromTheReference() {
        PlayedRound h(QStringLiteral("normal"), {Outcome::wrong, Outcome::right, Outcome::right});
        QVERIFY(!h.expected.empty());
        // The next target render fails; the reference still plays, and the failure shows only once
        // the reference has ended.
        h.renders->failTargets(1);
        QVERIFY(h.replayUntilItSounds(0));
        QVERIFY(h.audio->completeCurrent());
        // The failure is reported on the review itself, together with the row it belongs to.
        QTRY_COMPARE(h.review->errorMessage(), failedText);
        QCOMPARE(h.review->failedRow(), 0);
        QCOMPARE(h.review->playingRow(), -1);
        QCOMPARE(h.phase(), QStringLiteral("ended"));

        // Retrying clears the error immediately and starts again from the reference.
        h.review->replay(0);
        QVERIFY(h.review->errorMessage().isEmpty());
        QCOMPARE(h.review->failedRow(), -1);
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QVERIFY(h.playingLevel(referenceLevel));
    }

    void engineStartFailureFailsTheReplay() {
        PlayedRound h(QStringLiteral("training"), {Outcome::right, Outcome::wrong, Outcome::right});
        QVERIFY(!h.expected.empty());
        // The engine fails to start, so the replay fails before any buffer plays.
        h.audio->failStartWith(std::string("no sound server"));
        h.review->replay(1);
        QTRY_COMPARE(h.review->errorMessage(), failedText);
        QCOMPARE(h.review->failedRow(), 1);
        QCOMPARE(h.review->playingRow(), -1);
    }

    void interruptionPausesAReplay_data() { addInterruptionRows(); }
    void interruptionPausesAReplay() {
        PlayedRound h(QStringLiteral("normal"), {Outcome::right, Outcome::timeOut, Outcome::right});
        QVERIFY(!h.expected.empty());
        QVERIFY(h.replayUntilItSounds(1));
        const int pauses = h.audio->count(Call::pause);
        // Interrupts the replay in the way the current data row describes.
        h.interruptAsTheRowSays();
        QCOMPARE(h.review->errorMessage(), pausedText);
        // The paused row is kept as the failed row, with the paused message rather than the
        // failure message.
        QCOMPARE(h.review->failedRow(), 1);
        QCOMPARE(h.review->playingRow(), -1);
        QVERIFY(!h.audio->isPlaying());
        // Exactly one pause call for the interruption.
        QCOMPARE(h.audio->count(Call::pause), pauses + 1);
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        // The replay's error stays on the review and does not spread to the round's flow.
        QVERIFY(h.flow().errorMessage().isEmpty());

        // Playing the row again starts it over from its reference.
        QVERIFY(h.replayUntilItSounds(1));
        QVERIFY(h.playingLevel(referenceLevel));
        QVERIFY(h.review->errorMessage().isEmpty());
    }

    void leavingDuringAReplayStopsIt_data() {
        QTest::addColumn<bool>("anotherRound");
        QTest::newRow("home") << false;
        QTest::newRow("another round") << true;
    }
    void leavingDuringAReplayStopsIt() {
        QFETCH(bool, anotherRound);
        PlayedRound h(QStringLiteral("training"), {Outcome::right, Outcome::wrong, Outcome::right});
        QVERIFY(!h.expected.empty());
        const auto heardBefore = h.model->lastHeard();
        QVERIFY(h.replayUntilItSounds(0));
        // Ends the reference and keeps the target's render held until the renders are released.
        QVERIFY(h.endReferenceAndHoldTheTarget());

        // Both ways of leaving stop the replay at once.
        if (anotherRound) h.model->startRound();
        else h.model->goHome();
        QCOMPARE(h.review->playingRow(), -1);
        const std::size_t buffers = h.audio->scheduled().size();
        // The held render completes only after leaving; its result must be ignored, with no error
        // and no change to what was last heard.
        h.renders->release();
        QVERIFY(settle());
        QVERIFY(h.review->errorMessage().isEmpty());
        QVERIFY(h.model->lastHeard() == heardBefore);
        // Only going home is checked for silence; another round schedules its own sound.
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
        PlayedRound h(mode, outcomes);
        QCOMPARE(h.expected.size(), outcomes.size());
        std::set<std::string> missed;
        for (const auto& row : h.expected)
            if (!row.correct) missed.insert(row.questionID);
        // The mode last chosen on the configuration screen does not matter; the round's does.
        h.model->setMode(modeNamed(mode == QLatin1String("normal") ? QStringLiteral("training")
                                                                   : QStringLiteral("normal")));

        h.model->practiseMissed();
        QCOMPARE(h.model->screen(), Training::AppScreen::Session);
        QCOMPARE(h.flow().mode(), modeNamed(mode));
        // The length equals the number of distinct missed questions: wrong, right, time-out gives
        // 2.
        QCOMPARE(h.flow().questionCount(), static_cast<int>(missed.size()));
        QCOMPARE(idsOf(h.flow().state().questions()), missed);
        QCOMPARE(h.flow().index(), 0);
        QCOMPARE(h.review->correctCount(), 0);
        QCOMPARE(h.review->missedCount(), 0);
        // It plays at once, like any round.
        QCOMPARE(h.phase(), QStringLiteral("preparing"));
        QVERIFY(h.waitForBuffer(h.audio->scheduled().size() + 1));
        QCOMPARE(h.renders->calls().back().questionID, h.flow().state().currentQuestion()->id);
    }

    void practiseMissedIsRefusedWithoutMissesOrBeforeTheEnd() {
        PlayedRound h(QStringLiteral("training"), {Outcome::right, Outcome::right, Outcome::right});
        QVERIFY(!h.expected.empty());
        const auto generation = h.flow().state().generation();
        // With nothing missed, the call starts no round: the generation and the ended phase stay
        // as they were.
        h.model->practiseMissed();
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        QCOMPARE(h.flow().state().generation(), generation);

        // Mid-round, with a miss already recorded.
        h.model->startRound();
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        const auto midRound = h.flow().state().generation();
        // A miss recorded mid-round is not enough; the round has to be over before the call is
        // accepted.
        h.model->practiseMissed();
        QCOMPARE(h.flow().state().generation(), midRound);
        QCOMPARE(h.phase(), QStringLiteral("revealed"));
    }

    // ---- Nothing stored ----

    void nothingOfTheRoundIsWrittenToTheSettings() {
        {
            // The scope destroys this QSettings, so the value is written out before the file is
            // read.
            QSettings settings;
            settings.setValue(QString::fromLatin1(languageSettingsKey), QStringLiteral("en"));
        }
        const QString path = QSettings().fileName();
        auto contents = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = contents();
        // Confirms the language key reached the file before the round, so the later comparison has
        // something to compare.
        QVERIFY(before.contains("trainingLanguage"));
        {
            // The scope destroys the harness before the file is compared again, so nothing written
            // on teardown is missed.
            PlayedRound h(QStringLiteral("normal"), {Outcome::wrong, Outcome::timeOut, Outcome::right});
            QVERIFY(!h.expected.empty());
            h.review->replay(0);
            QVERIFY(h.hearBothParts());
            QTRY_COMPARE(h.review->playingRow(), -1);
            h.model->practiseMissed();
            // The wrong answer and the time-out give two questions to practise.
            QCOMPARE(h.flow().questionCount(), 2);
            h.model->goHome();
        }
        QCOMPARE(contents(), before);
        // The language key is still the only one stored.
        QCOMPARE(QSettings().allKeys(), QStringList{QString::fromLatin1(languageSettingsKey)});
        // Removed here so the key does not leak into other cases.
        QSettings().remove(QString::fromLatin1(languageSettingsKey));
    }
};

HARKWELL_MODEL_TEST_MAIN(RoundReviewTests)

#include "RoundReviewTests.moc"
