// SPDX-License-Identifier: MIT
// Whole rounds driven through the model alone: fake audio, scripted renders, and a clock the
// tests move by hand, so that every deadline passes exactly when a test says.
#include <QSignalSpy>
#include <QTest>

#include "ModelTestSupport.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

// Drives whole rounds through AppModel alone, by way of the Harness. The fake audio finishes a
// buffer only when a test calls completeCurrent or completeLate. The render stub can hold a target
// until release, or fail targets and engine starts. The clock moves only through advance, which
// lets the ticker run, or skip, which does not. Phases are read as strings through h->phase(). An
// unchanged generation shows that a request did not restart playback. Each slot gets a fresh h
// through init and cleanup.
class AppModelSessionTests : public QObject {
    Q_OBJECT

private slots:
    // A fresh model for every test.
    void init() { h.emplace(); }
    // Destroys the model before the next init builds a fresh one.
    void cleanup() { h.reset(); }

    // ---- First playback ----

    void firstPlaybackRendersAndPlaysReferenceThenTarget_data() { addModeRows(); }
    // Runs once per mode from addModeRows. The round prepares, plays buffer 1 as the reference at
    // referenceLevel, holds the target render, then plays buffer 2 at targetLevel. lastHeard is
    // set only once the target sounds.
    void firstPlaybackRendersAndPlaysReferenceThenTarget() {
        QFETCH(QString, mode);
        h->startRound(mode);
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        QCOMPARE(QString::fromUtf8(ear::rawValue(h->flow().state().mode()).data()), mode);
        QCOMPARE(h->flow().questionCount(), 3);
        QCOMPARE(h->phase(), QStringLiteral("preparing"));

        QVERIFY(h->waitForBuffer(1));
        QVERIFY(h->playingLevel(referenceLevel));
        QCOMPARE(h->phase(), QStringLiteral("reference"));
        QVERIFY(h->flow().state().playingReference());
        QVERIFY(!h->model->lastHeard());

        // While the target renders, nothing sounds and the round still shows the reference.
        QVERIFY(h->endReferenceAndHoldTheTarget());
        QCOMPARE(h->phase(), QStringLiteral("reference"));
        QVERIFY(h->flow().state().playingReference());
        h->renders->release();

        QVERIFY(h->waitForBuffer(2));
        QVERIFY(h->playingLevel(targetLevel));
        QCOMPARE(h->phase(), QStringLiteral("playing"));
        QVERIFY(!h->flow().state().playingReference());
        const ear::Question* current = h->flow().state().currentQuestion();
        QVERIFY(current);
        QVERIFY(h->model->lastHeard() == ear::AudibleIdentity(*current));

        // The render calls: the first question's reference, then its target, nothing in advance.
        const auto calls = h->renders->calls();
        QCOMPARE(calls.size(), std::size_t{2});
        QCOMPARE(calls[0].questionID, current->id);
        QVERIFY(calls[0].reference);
        QCOMPARE(calls[1].questionID, current->id);
        QVERIFY(!calls[1].reference);

        QVERIFY(h->audio->completeCurrent());
        QTRY_COMPARE(h->phase(), QStringLiteral("answering"));
        QVERIFY(h->model->now() > 0);
        if (mode == QLatin1String("normal")) {
            QVERIFY(h->flow().state().deadline().has_value());
            const double heardAt = h->nowOnEntering(QStringLiteral("answering"));
            QVERIFY(heardAt > 0);
            // With the default answerSeconds of 10, the deadline lies 10 s after entering
            // answering.
            QCOMPARE(h->flow().state().deadline().value_or(0.0), heardAt + 10.0);
            QCOMPARE(h->flow().secondsLeft(heardAt), 10);
            // With 0.05 s left the count rounds up to 1, and it reaches 0 exactly at the deadline.
            QCOMPARE(h->flow().secondsLeft(heardAt + 9.95), 1);
            QCOMPARE(h->flow().secondsLeft(heardAt + 10.0), 0);
            // The ticker keeps the clock reading fresh.
            h->clock->advance(0.15);
            QVERIFY(h->model->now() > heardAt);
        } else {
            QVERIFY(!h->flow().state().deadline().has_value());
            // No ticker in practice rounds: the clock reading stays where the playback left it.
            QVERIFY(!h->tickerRuns());
        }
    }

    // All three playback requests arrive while the reference sounds. The unchanged generation and
    // the single scheduled buffer show that none of them restarted it.
    void playCurrentWhileSoundingDoesNotRestart() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        const auto generation = h->flow().state().generation();
        h->model->playCurrent();
        h->model->play(Training::PlaybackPurpose::Review);
        h->model->play(Training::PlaybackPurpose::Practice);
        QCOMPARE(h->flow().state().generation(), generation);
        QCOMPARE(h->phase(), QStringLiteral("reference"));
        QVERIFY(h->audio->isPlaying());
        QCOMPARE(h->audio->count(Call::schedule), 1);
    }

    // ---- Answers ----

    void answerInTime_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("chooseCorrect");
        QTest::newRow("normal, correct") << QStringLiteral("normal") << true;
        QTest::newRow("normal, wrong") << QStringLiteral("normal") << false;
        QTest::newRow("training, correct") << QStringLiteral("training") << true;
        QTest::newRow("training, wrong") << QStringLiteral("training") << false;
    }
    // Each row pairs a mode with a correct or wrong choice. An answer reveals the result and stops
    // the player. Only Normal mode sets a reveal deadline.
    void answerInTime() {
        QFETCH(QString, mode);
        QFETCH(bool, chooseCorrect);
        QVERIFY(h->hearFirstQuestion(mode));
        QCOMPARE(h->phase(), QStringLiteral("answering"));

        // An id that is not an option is refused.
        const auto generation = h->flow().state().generation();
        // The unchanged generation shows the refused id did not touch the round.
        h->model->answer(QStringLiteral("no-such-option"));
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        QCOMPARE(h->flow().state().generation(), generation);

        const QString choice = chooseCorrect ? h->correctAnswer() : h->wrongAnswer();
        // Recorded first, so the check below proves that answering stopped the player.
        const int stopsBefore = h->audio->count(Call::stopPlayer);
        h->model->answer(choice);
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        QVERIFY(h->flow().hasResult());
        QCOMPARE(h->resultSelected(), choice);
        QCOMPARE(h->resultCorrect(), chooseCorrect);
        QVERIFY(!h->flow().state().deadline().has_value());
        QVERIFY(h->audio->count(Call::stopPlayer) > stopsBefore);
        if (mode == QLatin1String("normal")) {
            QVERIFY(h->flow().state().revealDeadline().has_value());
            // The default revealSeconds of 8 is counted from the moment of the answer.
            QCOMPARE(h->flow().state().revealDeadline().value_or(0.0), h->model->now() + 8.0);
        } else {
            QVERIFY(!h->flow().state().revealDeadline().has_value());
        }

        // A second answer is refused.
        h->model->answer(h->correctAnswer());
        QCOMPARE(h->resultSelected(), choice);
    }

    // answerSeconds is 0.2. After 0.15 s the round still waits; after 0.35 s it has timed out with
    // no selection.
    void timeOutRevealsWithoutSelection() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal"), {.answerSeconds = 0.2, .revealSeconds = 30}));
        const double deadline = h->flow().state().deadline().value_or(0.0);
        h->clock->advance(0.15);
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        h->clock->advance(0.2);
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        QVERIFY(h->flow().hasResult());
        QVERIFY(h->resultSelected().isEmpty());
        QVERIFY(!h->resultCorrect());
        // The reveal pause starts when the ticker noticed the time-out.
        const double timedOutAt = h->nowOnEntering(QStringLiteral("revealed"));
        // The ticker notices only on a tick after the deadline, so the timeout time can fall after
        // the deadline, never before it.
        QVERIFY(timedOutAt >= deadline);
        QCOMPARE(h->flow().state().revealDeadline().value_or(0.0), timedOutAt + 30.0);
        // Once the answer deadline has passed, no seconds are left to count down.
        QCOMPARE(h->flow().secondsLeft(h->model->now()), 0);
    }

    // skip moves the clock by 0.3 s, past the 0.15 s deadline, without a tick. The late answer
    // itself must detect the timeout and record no selection.
    void correctAnswerAfterDeadlineCountsAsTimeOut() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal"), {.answerSeconds = 0.15}));
        // The deadline passes while the event loop is busy, so the ticker cannot notice first.
        h->clock->skip(0.3);
        h->model->answer(h->correctAnswer());
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        QVERIFY(h->resultSelected().isEmpty());
        QVERIFY(!h->resultCorrect());
    }

    // ---- Reveal pause and advancing ----

    void revealPauseAdvancesByItself() {
        // revealSeconds is 0.2. After 0.15 s the round is still on question 0; after 0.35 s it has
        // moved to question 1 on its own.
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal"), {.revealSeconds = 0.2}));
        const QString first = h->flow().currentQuestion().toMap().value(QStringLiteral("id")).toString();
        h->model->answer(h->correctAnswer());
        h->clock->advance(0.15);
        QCOMPARE(h->flow().index(), 0);
        h->clock->advance(0.2);
        QCOMPARE(h->flow().index(), 1);
        QVERIFY(!h->flow().hasResult());
        // The next question plays at once, from its reference.
        QVERIFY(h->waitForBuffer(3));
        QVERIFY(h->playingLevel(referenceLevel));
        QCOMPARE(h->phase(), QStringLiteral("reference"));
        const QString second = h->flow().currentQuestion().toMap().value(QStringLiteral("id")).toString();
        QVERIFY(second != first);
        // The newest render call belongs to the second question, so nothing was rendered ahead.
        QCOMPARE(h->renders->calls().back().questionID, second.toStdString());
    }

    // The "one" filter gives a single question. After its 0.2 s reveal pause, 0.35 s later, the
    // round ends on the Session screen with index 1. Only the two render calls for that question
    // were made.
    void lastRevealPauseEndsTheRound() {
        h->setTimes({.revealSeconds = 0.2});
        h->startRound(QStringLiteral("normal"), QStringLiteral("triad"), QStringLiteral("one"));
        QCOMPARE(h->flow().questionCount(), 1);
        QVERIFY(h->hearBothParts());
        h->model->answer(h->wrongAnswer());
        h->clock->advance(0.35);
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        QCOMPARE(h->flow().index(), 1);
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        QCOMPARE(h->renders->calls().size(), std::size_t{2});
        // The ticker has ended: the clock reading no longer moves.
        QVERIFY(!h->tickerRuns());
    }

    // A review during the reveal drops the pending deadline. One second, more than the 0.6 s
    // pause, then passes without advancing. Only when both replayed buffers finish does a new 0.6
    // s pause start, and 0.85 s later it moves on.
    void replayDuringRevealRestartsThePause() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal"), {.revealSeconds = 0.6}));
        h->model->answer(h->correctAnswer());
        const double firstRevealDeadline = h->flow().state().revealDeadline().value_or(0.0);

        h->model->play(Training::PlaybackPurpose::Review);
        QCOMPARE(h->phase(), QStringLiteral("preparing"));
        QVERIFY(!h->flow().state().revealDeadline().has_value());
        QVERIFY(h->flow().hasResult());
        // The replay may outlast the old pause; the round must not move on meanwhile.
        QVERIFY(h->waitForBuffer(3));
        QCOMPARE(h->phase(), QStringLiteral("replaying"));
        h->clock->advance(1);
        QCOMPARE(h->flow().index(), 0);
        QCOMPARE(h->phase(), QStringLiteral("replaying"));
        QVERIFY(h->audio->completeCurrent());
        QVERIFY(h->waitForBuffer(4));
        QCOMPARE(h->phase(), QStringLiteral("replaying"));
        QVERIFY(h->audio->completeCurrent());
        QTRY_COMPARE(h->phase(), QStringLiteral("revealed"));
        QVERIFY(h->flow().state().revealDeadline().has_value());
        QCOMPARE(h->flow().state().revealDeadline().value_or(0.0),
                 h->nowOnEntering(QStringLiteral("revealed")) + 0.6);
        QVERIFY(h->flow().state().revealDeadline().value_or(0.0) > firstRevealDeadline);
        QCOMPARE(h->resultSelected(), h->correctAnswer());

        // And the fresh pause runs out by itself.
        h->clock->advance(0.85);
        QCOMPARE(h->flow().index(), 1);
    }

    // In training mode, each practice replay goes through preparing, plays both parts as
    // practiceReplay, and returns to answering with no deadline. After the answer a practice
    // request is ignored, a review plays as replaying, and no pause timer starts. Advancing then
    // waits for nextQuestion.
    void practiceReplaysBeforeAnswering() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("training")));
        QString referencePhase, targetPhase;
        for (int replay = 0; replay < 2; ++replay) {
            h->model->play(Training::PlaybackPurpose::Practice);
            QCOMPARE(h->phase(), QStringLiteral("preparing"));
            QVERIFY(h->hearBothParts(&referencePhase, &targetPhase));
            QCOMPARE(referencePhase, QStringLiteral("practiceReplay"));
            QCOMPARE(targetPhase, QStringLiteral("practiceReplay"));
            QCOMPARE(h->phase(), QStringLiteral("answering"));
            QVERIFY(!h->flow().state().deadline().has_value());
        }
        h->model->answer(h->correctAnswer());
        // Practice replays end with the answer; reviews take over, without any pause.
        h->model->play(Training::PlaybackPurpose::Practice);
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        h->model->play(Training::PlaybackPurpose::Review);
        QVERIFY(h->hearBothParts(&referencePhase, &targetPhase));
        QCOMPARE(referencePhase, QStringLiteral("replaying"));
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        QVERIFY(!h->flow().state().revealDeadline().has_value());
        h->clock->advance(60);
        QCOMPARE(h->flow().index(), 0);

        // Advancing is by hand.
        h->model->nextQuestion();
        QCOMPARE(h->flow().index(), 1);
        // Waits for one buffer more than have been scheduled so far, which is the next question's
        // reference.
        QVERIFY(h->waitForBuffer(h->audio->scheduled().size() + 1));
        QCOMPARE(h->phase(), QStringLiteral("reference"));
    }

    // In a Normal round a practice replay is refused. The generation, the answer deadline and the
    // two scheduled buffers all stay as they were.
    void practiceReplayIsRefusedInTimedRounds() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal")));
        const auto generation = h->flow().state().generation();
        const double deadline = h->flow().state().deadline().value_or(0.0);
        h->model->play(Training::PlaybackPurpose::Practice);
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        QCOMPARE(h->flow().state().generation(), generation);
        QCOMPARE(h->flow().state().deadline().value_or(0.0), deadline);
        QCOMPARE(h->audio->count(Call::schedule), 2);
    }

    void nextQuestionOnTheLastQuestionEndsWithoutPlaying_data() { addModeRows(); }
    // With the "one" filter the first question is also the last. Once it is answered and the round
    // goes on, it ends without rendering or scheduling anything more, even after 60 s and a
    // settled event loop.
    void nextQuestionOnTheLastQuestionEndsWithoutPlaying() {
        QFETCH(QString, mode);
        QVERIFY(h->hearFirstQuestion(mode, QStringLiteral("one")));
        // Outside the reveal nothing happens.
        h->model->nextQuestion();
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        h->answerRightAndGoOn();
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        QCOMPARE(h->flow().index(), 1);
        QVERIFY(h->flow().currentQuestion().isNull());
        QCOMPARE(h->flow().displayText(), QStringLiteral("？"));
        h->clock->advance(60);
        QVERIFY(settle());
        QCOMPARE(h->renders->calls().size(), std::size_t{2});
        QCOMPARE(h->audio->count(Call::schedule), 2);
        QCOMPARE(h->phase(), QStringLiteral("ended"));
    }

    void emptyPoolEndsAtOnce_data() { addModeRows(); }
    // In this harness the single category has no questions. The round ends on entry, and
    // playCurrent then starts neither a render nor a buffer.
    void emptyPoolEndsAtOnce() {
        QFETCH(QString, mode);
        h->startRound(mode, QStringLiteral("single"));
        QCOMPARE(h->model->distinctQuestionCount(), 0);
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        QCOMPARE(h->flow().questionCount(), 0);
        h->model->playCurrent();
        QVERIFY(settle());
        QVERIFY(h->renders->calls().empty());
        QCOMPARE(h->audio->count(Call::schedule), 0);
    }

    // ---- What the views may offer ----

    // Through a practice round and a timed one, what the user may do at each step is what the
    // round's own rules allow, and each change of it is announced.
    void actionsFollowTheRound() {
        // Lists the allowed actions in a fixed order, separated by spaces, so each step compares
        // against one exact string.
        const auto actions = [](const RoundState& round) {
            QStringList allowed;
            if (round.canAnswer()) allowed << QStringLiteral("answer");
            if (round.canListenAgain()) allowed << QStringLiteral("listenAgain");
            if (round.canReplay()) allowed << QStringLiteral("replay");
            if (round.canGoNext()) allowed << QStringLiteral("goNext");
            if (round.canResume()) allowed << QStringLiteral("resume");
            return allowed.join(QLatin1Char(' '));
        };
        QSignalSpy announced(h->model->flow(), &RoundState::actionsChanged);
        h->startRound(QStringLiteral("training"));
        // Nothing is allowed while the first playback prepares.
        QCOMPARE(actions(h->flow()), QString());
        QVERIFY(h->hearBothParts());
        QCOMPARE(actions(h->flow()), QStringLiteral("answer listenAgain"));
        // A single announcement, made when answering became possible.
        QCOMPARE(announced.count(), 1);

        h->model->play(Training::PlaybackPurpose::Practice);
        QCOMPARE(actions(h->flow()), QString());
        QCOMPARE(announced.count(), 2);
        QVERIFY(h->hearBothParts());
        QCOMPARE(actions(h->flow()), QStringLiteral("answer listenAgain"));
        h->model->answer(h->wrongAnswer());
        // After a wrong answer in training mode, only replay and moving on remain.
        QCOMPARE(actions(h->flow()), QStringLiteral("replay goNext"));
        h->model->play(Training::PlaybackPurpose::Review);
        QCOMPARE(actions(h->flow()), QString());
        h->model->pauseForInterruption();
        // The replay button is not shown then; the resume button replays as a review.
        QCOMPARE(actions(h->flow()), QStringLiteral("replay resume"));
        // A second pause while already paused must not announce anything.
        const int changes = announced.count();
        h->model->pauseForInterruption();
        QCOMPARE(announced.count(), changes);

        // A timed round offers no replay before the answer, and resumes a failed question.
        h->model->goHome();
        QCOMPARE(actions(h->flow()), QString());
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal")));
        // A timed round allows only answering once the question has been heard.
        QCOMPARE(actions(h->flow()), QStringLiteral("answer"));
        h->model->pauseForInterruption();
        QCOMPARE(actions(h->flow()), QStringLiteral("resume"));
    }

    // ---- Leaving, failures, interruptions ----

    void goHomeDuringRenderLeavesHomeAndLastHeardUntouched() {
        // Leaves while the target render is held. The released render's samples are dropped: phase
        // stays home, no error, lastHeard stays empty and only the reference was ever scheduled.
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        QVERIFY(h->endReferenceAndHoldTheTarget());

        h->model->goHome();
        QCOMPARE(h->model->screen(), Training::AppScreen::Home);
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QVERIFY(h->audio->isPaused());

        // The render finishes and its samples are dropped.
        h->renders->release();
        QVERIFY(settle());
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QVERIFY(h->flow().errorMessage().isEmpty());
        QVERIFY(!h->model->lastHeard());
        QCOMPARE(h->audio->count(Call::schedule), 1);
    }

    void goHomeWhileSoundingStopsAndIgnoresTheLateCompletion() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        h->model->goHome();
        QVERIFY(!h->audio->isPlaying());
        // The first buffer reports its end after leaving. The round ignores it and requests no
        // target render.
        QVERIFY(h->completeLate(0));
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QCOMPARE(h->renders->calls().size(), std::size_t{1});
        QVERIFY(h->flow().errorMessage().isEmpty());
    }

    // failTargets(1) makes the first target render fail after the reference played. Retrying
    // starts again from the reference, with calls 2 and 3 rendering the same question once more.
    void targetRenderFailureThenRetryFromTheReference() {
        h->renders->failTargets(1);
        h->startRound(QStringLiteral("normal"));
        QVERIFY(h->waitForBuffer(1));
        QVERIFY(h->audio->completeCurrent());
        QTRY_COMPARE(h->phase(), QStringLiteral("failed"));
        QCOMPARE(h->flow().errorMessage(), failedText);
        QVERIFY(!h->model->lastHeard());
        // Only the reference reached the output; the failed target was never scheduled.
        QCOMPARE(h->audio->count(Call::schedule), 1);

        h->model->playCurrent();
        QCOMPARE(h->phase(), QStringLiteral("preparing"));
        QVERIFY(h->flow().errorMessage().isEmpty());
        QCOMPARE(h->hearBothPartsFromPhase(), QStringLiteral("reference"));
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        const auto calls = h->renders->calls();
        QCOMPARE(calls.size(), std::size_t{4});
        QVERIFY(calls[2].reference);
        QVERIFY(!calls[3].reference);
        QCOMPARE(calls[2].questionID, calls[0].questionID);
    }

    // When the engine fails to start, the round fails before any render is requested. Clearing the
    // failure with nullopt lets playCurrent play both parts.
    void engineStartFailureFailsThePlayback() {
        h->audio->failStartWith(std::string("no sound server"));
        h->startRound(QStringLiteral("normal"));
        QTRY_COMPARE(h->phase(), QStringLiteral("failed"));
        QCOMPARE(h->flow().errorMessage(), failedText);
        QVERIFY(h->renders->calls().empty());

        h->audio->failStartWith(std::nullopt);
        h->model->playCurrent();
        QVERIFY(h->hearBothParts());
        QCOMPARE(h->phase(), QStringLiteral("answering"));
    }

    void interruptionDuringRoundAndResume_data() { addInterruptionRows(); }
    // The rows from addInterruptionRows choose how the interruption arrives, applied while the
    // target plays. It pauses the output, shows pausedText and keeps question 0 unanswered.
    void interruptionDuringRoundAndResume() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        QVERIFY(h->audio->completeCurrent());
        QVERIFY(h->waitForBuffer(2));
        QCOMPARE(h->phase(), QStringLiteral("playing"));

        h->interruptAsTheRowSays();
        QCOMPARE(h->phase(), QStringLiteral("failed"));
        QCOMPARE(h->flow().errorMessage(), pausedText);
        QVERIFY(!h->audio->isPlaying());
        QVERIFY(h->audio->isPaused());
        QCOMPARE(h->flow().index(), 0);
        QVERIFY(!h->flow().hasResult());

        // Resuming starts the question again from its reference.
        h->model->playCurrent();
        QCOMPARE(h->hearBothPartsFromPhase(), QStringLiteral("reference"));
        QCOMPARE(h->phase(), QStringLiteral("answering"));
        QCOMPARE(h->flow().index(), 0);
    }

    // A pause after the answer keeps the result. With no ticker running, 60 s pass without moving
    // on. Resuming replays as a review and returns to revealed with the same selection.
    void interruptionAfterAnswerResumesAsReview() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal")));
        h->model->answer(h->correctAnswer());
        h->model->pauseForInterruption();
        QCOMPARE(h->phase(), QStringLiteral("failed"));
        QVERIFY(h->flow().hasResult());
        // No ticker runs while paused: the round stays put past the reveal pause.
        h->clock->advance(60);
        QCOMPARE(h->phase(), QStringLiteral("failed"));
        h->model->playCurrent();
        QCOMPARE(h->hearBothPartsFromPhase(), QStringLiteral("replaying"));
        QCOMPARE(h->phase(), QStringLiteral("revealed"));
        QCOMPARE(h->resultSelected(), h->correctAnswer());
    }

    // Once the round has ended, interruptions change neither the generation nor the error, and
    // they do not pause the output again.
    void interruptionAfterTheRoundEndedChangesNothing() {
        QVERIFY(h->hearFirstQuestion(QStringLiteral("normal"), QStringLiteral("one")));
        h->answerRightAndGoOn();
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        const auto generation = h->flow().state().generation();
        const int pausesBefore = h->audio->count(Call::pause);

        h->interrupt(false);
        h->interrupt(true);
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        QCOMPARE(h->flow().state().generation(), generation);
        QVERIFY(h->flow().errorMessage().isEmpty());
        QCOMPARE(h->audio->count(Call::pause), pausesBefore);

        // Nor on the home screen.
        h->model->goHome();
        h->model->pauseForInterruption();
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QVERIFY(h->flow().errorMessage().isEmpty());
    }

    // A pause and resume schedule a new reference as buffer 2. The first reference's late end must
    // not advance the round; only the current buffer's end leads to the target, buffer 3.
    void staleAudioCompletionIsIgnored() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        h->model->pauseForInterruption();
        h->model->playCurrent();
        QVERIFY(h->waitForBuffer(2));
        QCOMPARE(h->phase(), QStringLiteral("reference"));

        // The first reference reports its end late: nothing moves.
        QVERIFY(h->completeLate(0));
        QCOMPARE(h->phase(), QStringLiteral("reference"));
        QCOMPARE(h->renders->calls().size(), std::size_t{2});
        QVERIFY(h->audio->isPlaying());

        // The current reference's own end does.
        QVERIFY(h->audio->completeCurrent());
        QVERIFY(h->waitForBuffer(3));
        QCOMPARE(h->phase(), QStringLiteral("playing"));
    }

    // startRound is refused while the round plays, as the unchanged generation shows. After the
    // end it starts afresh at index 0 with the mode chosen since.
    void startRoundOnlyFromConfigurationOrAfterTheEnd() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal"), QStringLiteral("one")));
        const auto generation = h->flow().state().generation();
        h->model->startRound();
        QCOMPARE(h->flow().state().generation(), generation);
        QCOMPARE(h->phase(), QStringLiteral("reference"));

        QVERIFY(h->audio->completeCurrent());
        QVERIFY(h->waitForBuffer(2));
        QVERIFY(h->audio->completeCurrent());
        QTRY_COMPARE(h->phase(), QStringLiteral("answering"));
        h->answerRightAndGoOn();
        QCOMPARE(h->phase(), QStringLiteral("ended"));

        // After the end a fresh round starts with the mode chosen now.
        h->model->setMode(Training::TrainingMode::Training);
        h->model->startRound();
        QCOMPARE(h->flow().mode(), Training::TrainingMode::Training);
        QCOMPARE(h->flow().index(), 0);
        QCOMPARE(h->phase(), QStringLiteral("preparing"));
        QVERIFY(h->waitForBuffer(3));
    }

    // Six triad rounds in a row. Each round's first question must differ in AudibleIdentity from
    // the sound heard last in the round before.
    void nextRoundDoesNotOpenWithTheSoundHeardLast() {
        for (int round = 0; round < 6; ++round) {
            const auto heardBefore = h->model->lastHeard();
            h->model->chooseCategory(QStringLiteral("triad"));
            h->model->startRound();
            const ear::Question* first = h->flow().state().currentQuestion();
            QVERIFY(first);
            if (heardBefore) QVERIFY(!(ear::AudibleIdentity(*first) == *heardBefore));
            // lastHeard follows the target that began to sound, and survives leaving the round.
            QVERIFY(h->waitForBuffer(h->audio->scheduled().size() + 1));
            QVERIFY(h->audio->completeCurrent());
            QVERIFY(h->waitForBuffer(h->audio->scheduled().size() + 1));
            QVERIFY(h->model->lastHeard() == ear::AudibleIdentity(*h->flow().state().currentQuestion()));
            h->model->goHome();
            QVERIFY(h->model->lastHeard());
        }
    }

    // Destroys the model while a target render is held, then releases it. The test passes if the
    // render finishes and nothing touches the destroyed model.
    void destroyingTheModelMidRenderIsHarmless() {
        QVERIFY(h->startRoundUntilItSounds(QStringLiteral("normal")));
        QVERIFY(h->endReferenceAndHoldTheTarget());
        h->model.reset();
        // Cleared with the model gone, so no later step reaches the fake audio or the clock
        // through the harness.
        h->audio = nullptr;
        h->clock = nullptr;
        h->renders->release();
        QTRY_COMPARE(rendersInFlight(), 0);
    }

private:
    // An optional, so that init can emplace a fresh harness and cleanup can reset it.
    std::optional<Harness> h;
};

HARKWELL_MODEL_TEST_MAIN(AppModelSessionTests)
#include "AppModelSessionTests.moc"
