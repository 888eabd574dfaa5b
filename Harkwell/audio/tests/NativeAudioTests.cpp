// SPDX-License-Identifier: MIT
// The playback logic of NativeAudio against the fake back end.
#include <gtest/gtest.h>

#include <QThread>

#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "EventLoop.hpp"
#include "audio/NativeAudio.hpp"
#include "audio/testing/FakeAudioBackend.hpp"

namespace harkwell {

namespace {

// The output with its serial within reach of the tests.
class TestedNativeAudio : public NativeAudio {
public:
    using NativeAudio::NativeAudio;
    using NativeAudio::setSerial;
};

using testing::FakeAudioBackend;
using testing::runPostedEvents;
using testing::runUntil;
using Call = FakeAudioBackend::Call;
using Kind = PlaybackOutcome::Kind;

// Collects what a play() call reported, and how often.
struct Waiter {
    std::vector<PlaybackOutcome> outcomes;
    std::vector<Qt::HANDLE> threads;

    // The returned callback captures this, so the Waiter must stay at the same address until every
    // posted report has run. The fixture keeps waiters in a deque for that reason.
    std::function<void(PlaybackOutcome)> callback() {
        return [this](PlaybackOutcome outcome) {
            outcomes.push_back(std::move(outcome));
            threads.push_back(QThread::currentThreadId());
        };
    }
    // settled() turns true on the first report. kind() reads only that first report and throws
    // std::out_of_range through at() if nothing has arrived yet.
    bool settled() const { return !outcomes.empty(); }
    Kind kind() const { return outcomes.at(0).kind; }
};

class NativeAudioTest : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into NativeAudio, so fake is valid only
    // while audio lives.
    NativeAudioTest() {
        auto backend = std::make_unique<FakeAudioBackend>();
        fake = backend.get();
        audio = std::make_unique<TestedNativeAudio>(std::move(backend));
    }

    // Waiters outlive the NativeAudio: whatever it still posts at its end lands in them.
    void TearDown() override {
        audio.reset();
        runPostedEvents();
    }

    Waiter& newWaiter() { return waiters.emplace_back(); }

    // The default buffer is 441 samples at 0.25. The default token is a fresh CancellationToken
    // that stays uncancelled unless a test cancels it.
    void play(Waiter& waiter, ear::SampleBuffer samples = ear::SampleBuffer(441, 0.25f),
              CancellationToken task = {}) {
        audio->play(std::move(samples), task, waiter.callback());
    }

    // A deque's emplace_back leaves references to earlier elements valid, so Waiter& handles and
    // the this captured in callbacks survive later newWaiter() calls.
    std::deque<Waiter> waiters;
    FakeAudioBackend* fake;
    std::unique_ptr<TestedNativeAudio> audio;
};

// Each play starts the engine, stops whatever the player had, then schedules the new buffer. The
// first play moves the serial from 0 to 1.
TEST_F(NativeAudioTest, PlayStartsStopsThenSchedulesAndReturnsOnceHeard) {
    Waiter& waiter = newWaiter();
    play(waiter, {0.1f, -0.2f, 0.3f});
    EXPECT_EQ(fake->calls(), (std::vector<Call>{Call::start, Call::stopPlayer, Call::schedule}));
    ASSERT_EQ(fake->scheduled().size(), 1u);
    EXPECT_EQ(fake->scheduled()[0].samples, (std::vector<float>{0.1f, -0.2f, 0.3f}));
    EXPECT_EQ(audio->serial(), 1u);
    EXPECT_TRUE(audio->hasPending());

    runPostedEvents();
    EXPECT_FALSE(waiter.settled()) << "returned before the buffer was heard";

    // This is asserted true so that the test stops if the fake had no current buffer to finish.
    ASSERT_TRUE(fake->completeCurrent());
    runPostedEvents();
    ASSERT_EQ(waiter.outcomes.size(), 1u);
    EXPECT_EQ(waiter.kind(), Kind::playedBack);
    EXPECT_FALSE(audio->hasPending());
}

TEST_F(NativeAudioTest, EmptyBufferIsInvalidAndStopsThePreviousPlayback) {
    Waiter& first = newWaiter();
    Waiter& empty = newWaiter();
    play(first);
    // The empty buffer still raises the serial from 1 to 2 and stops the first playback. Only the
    // first buffer is ever scheduled.
    play(empty, {});
    // Settled from the event loop, never from inside play().
    EXPECT_FALSE(first.settled());
    EXPECT_FALSE(empty.settled());
    runPostedEvents();

    ASSERT_EQ(first.outcomes.size(), 1u);
    EXPECT_EQ(first.kind(), Kind::cancelled);
    ASSERT_EQ(empty.outcomes.size(), 1u);
    EXPECT_EQ(empty.kind(), Kind::invalidBuffer);
    EXPECT_EQ(fake->count(Call::schedule), 1);
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_FALSE(audio->hasPending());
    EXPECT_EQ(audio->serial(), 2u);
}

TEST_F(NativeAudioTest, SecondPlaySupersedesTheFirstAndItsLateCompletionIsIgnored) {
    Waiter& first = newWaiter();
    Waiter& second = newWaiter();
    play(first);
    play(second);
    runPostedEvents();
    ASSERT_EQ(first.outcomes.size(), 1u);
    EXPECT_EQ(first.kind(), Kind::cancelled);
    EXPECT_FALSE(second.settled());

    // Index 0 is the superseded buffer, scheduled while the serial was 1; the second play moved it
    // to 2. The test expects that report to settle nobody.
    fake->complete(0);  // the first buffer's report arrives late
    runPostedEvents();
    EXPECT_FALSE(second.settled()) << "an old buffer's report finished the newer play";
    EXPECT_EQ(first.outcomes.size(), 1u);

    ASSERT_TRUE(fake->completeCurrent());
    runPostedEvents();
    ASSERT_EQ(second.outcomes.size(), 1u);
    EXPECT_EQ(second.kind(), Kind::playedBack);
    EXPECT_EQ(first.outcomes.size(), 1u);
}

// stop() raises the serial even when nothing plays: 0 to 1 before start(), and 1 to 2 after it.
TEST_F(NativeAudioTest, StopWhileIdleRaisesSerialAndStopsThePlayerOnly) {
    // Before the first start nothing is connected, so there is no player to stop.
    audio->stop();
    EXPECT_EQ(audio->serial(), 1u);
    EXPECT_EQ(fake->count(Call::stopPlayer), 0);

    ASSERT_TRUE(audio->start().ok());
    audio->stop();
    EXPECT_EQ(audio->serial(), 2u);
    EXPECT_EQ(fake->count(Call::stopPlayer), 1);
    EXPECT_FALSE(audio->hasPending());
}

TEST_F(NativeAudioTest, StopReleasesTheWaiterWithCancellation) {
    Waiter& waiter = newWaiter();
    play(waiter);
    audio->stop();
    EXPECT_FALSE(fake->isPlaying());
    fake->complete(0);
    runPostedEvents();
    ASSERT_EQ(waiter.outcomes.size(), 1u);
    EXPECT_EQ(waiter.kind(), Kind::cancelled);
}

TEST_F(NativeAudioTest, CancellingTheTaskStopsThePlayback) {
    Waiter& waiter = newWaiter();
    CancellationToken task;
    // The lambda gets a copy of the token, and its cancel() must reach the playback started here.
    play(waiter, ear::SampleBuffer(100, 0.5f), task);
    const auto serialBefore = audio->serial();

    // Cancellation comes from whatever thread cancels the task.
    std::thread([task] { task.cancel(); }).join();
    // runUntil is used instead of a single runPostedEvents pass because the notice comes from
    // another thread. It waits at most 2 s.
    ASSERT_TRUE(runUntil([&] { return waiter.settled(); }, std::chrono::seconds(2)));
    EXPECT_EQ(waiter.kind(), Kind::cancelled);
    // Cancellation acts like stop(), raising the serial by exactly one. The late report afterwards
    // must not settle the waiter a second time.
    EXPECT_EQ(audio->serial(), serialBefore + 1);
    EXPECT_FALSE(fake->isPlaying());

    fake->complete(0);
    runPostedEvents();
    EXPECT_EQ(waiter.outcomes.size(), 1u);
}

TEST_F(NativeAudioTest, CancellingAfterCompletionChangesNothing) {
    Waiter& waiter = newWaiter();
    Waiter& next = newWaiter();
    CancellationToken task;
    play(waiter, ear::SampleBuffer(100, 0.5f), task);
    fake->completeCurrent();
    runPostedEvents();
    ASSERT_EQ(waiter.outcomes.size(), 1u);

    // A later playback of another task must survive the first task's cancellation.
    play(next);
    // These values are read after next has started, so only the old token's cancellation is
    // measured.
    const auto serialBefore = audio->serial();
    const auto stopsBefore = fake->count(Call::stopPlayer);
    task.cancel();
    runPostedEvents();
    EXPECT_EQ(audio->serial(), serialBefore);
    EXPECT_EQ(fake->count(Call::stopPlayer), stopsBefore);
    EXPECT_TRUE(fake->isPlaying());
    EXPECT_FALSE(next.settled());
    EXPECT_EQ(waiter.outcomes.size(), 1u);
}

TEST_F(NativeAudioTest, AlreadyCancelledTaskTouchesNothing) {
    Waiter& current = newWaiter();
    Waiter& late = newWaiter();
    play(current);
    const auto callsBefore = fake->calls();
    const auto serialBefore = audio->serial();

    CancellationToken cancelled;
    cancelled.cancel();
    // A token that is already cancelled is reported as cancelled from the event loop. It leaves
    // the engine calls, the serial and the current pending playback as they were.
    play(late, ear::SampleBuffer(10, 0.1f), cancelled);
    runPostedEvents();

    ASSERT_EQ(late.outcomes.size(), 1u);
    EXPECT_EQ(late.kind(), Kind::cancelled);
    EXPECT_EQ(fake->calls(), callsBefore) << "the engine was started or the player stopped";
    EXPECT_EQ(audio->serial(), serialBefore);
    EXPECT_TRUE(audio->hasPending());
    EXPECT_FALSE(current.settled());
}

TEST_F(NativeAudioTest, SuspendPausesAndTheNextPlayStartsAgain) {
    Waiter& first = newWaiter();
    Waiter& second = newWaiter();
    play(first);
    // suspend() leaves pause as the last backend call and cancels the waiting play. The next play
    // calls start again, and that clears the pause.
    audio->suspend();
    EXPECT_TRUE(fake->isPaused());
    EXPECT_EQ(fake->calls().back(), Call::pause);
    runPostedEvents();
    ASSERT_EQ(first.outcomes.size(), 1u);
    EXPECT_EQ(first.kind(), Kind::cancelled);

    const auto startsBefore = fake->count(Call::start);
    play(second);
    EXPECT_EQ(fake->count(Call::start), startsBefore + 1);
    EXPECT_FALSE(fake->isPaused());
    fake->completeCurrent();
    runPostedEvents();
    ASSERT_EQ(second.outcomes.size(), 1u);
    EXPECT_EQ(second.kind(), Kind::playedBack);
}

TEST_F(NativeAudioTest, EngineStartFailureIsReportedWithItsTextAndStopsNothing) {
    Waiter& current = newWaiter();
    Waiter& failing = newWaiter();
    play(current);
    // From here start() fails with this text. The failing play schedules nothing, so the count
    // stays at the current play's single schedule, and start() keeps reporting the same text.
    fake->failStartWith("no sound server");
    play(failing);
    runPostedEvents();

    ASSERT_EQ(failing.outcomes.size(), 1u);
    EXPECT_EQ(failing.kind(), Kind::engineError);
    EXPECT_EQ(failing.outcomes[0].message, "no sound server");
    EXPECT_EQ(fake->count(Call::schedule), 1);
    EXPECT_EQ(audio->start().error, std::optional<std::string>("no sound server"));

    // nullopt clears the failure, so the retry plays back normally.
    fake->failStartWith(std::nullopt);
    Waiter& retry = newWaiter();
    play(retry);
    fake->completeCurrent();
    runPostedEvents();
    ASSERT_EQ(retry.outcomes.size(), 1u);
    EXPECT_EQ(retry.kind(), Kind::playedBack);
}

TEST_F(NativeAudioTest, SerialWrapsAndPlaybackAtTheWrapStillCompletes) {
    // Unsigned arithmetic wraps from the maximum to 0, both for stop() and for play(). A playback
    // begun at the wrap must still match its own completion.
    audio->setSerial(std::numeric_limits<std::uint64_t>::max());
    audio->stop();
    EXPECT_EQ(audio->serial(), 0u);

    audio->setSerial(std::numeric_limits<std::uint64_t>::max());
    Waiter& waiter = newWaiter();
    play(waiter);
    EXPECT_EQ(audio->serial(), 0u);
    fake->completeCurrent();
    runPostedEvents();
    ASSERT_EQ(waiter.outcomes.size(), 1u);
    EXPECT_EQ(waiter.kind(), Kind::playedBack);
}

TEST_F(NativeAudioTest, ReportsFromOtherThreadsArriveOnTheMainThread) {
    Waiter& waiter = newWaiter();
    int changes = 0;
    Qt::HANDLE changeThread = nullptr;
    // A functor connected without a context object runs in the emitting thread. changeThread
    // therefore shows the thread NativeAudio emits from.
    QObject::connect(audio.get(), &NativeAudio::configurationChanged, [&] {
        ++changes;
        changeThread = QThread::currentThreadId();
    });
    play(waiter);

    // Both reports are fired from a worker thread and joined before the event loop runs, so they
    // are waiting to be delivered when runUntil starts.
    std::thread([this] {
        fake->completeCurrent();
        fake->fireConfigurationChange();
    }).join();
    ASSERT_TRUE(runUntil([&] { return waiter.settled() && changes == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(waiter.kind(), Kind::playedBack);
    EXPECT_EQ(waiter.threads.at(0), QThread::currentThreadId());
    EXPECT_EQ(changeThread, QThread::currentThreadId());
    // The notification alone does not touch the playback: the application decides (suspend).
    EXPECT_EQ(fake->count(Call::pause), 0);
}

TEST_F(NativeAudioTest, DestructionReleasesTheWaiterAndLateReportsAreDropped) {
    Waiter& waiter = newWaiter();
    CancellationToken task;
    play(waiter, ear::SampleBuffer(100, 0.5f), task);
    // The completion callback is copied first because the fake belongs to audio and is destroyed
    // with it.
    auto onPlayedBack = fake->scheduled().at(0).onPlayedBack;
    audio.reset();
    // This report and the cancellation below come after destruction. The waiter must still end
    // with exactly the one cancelled outcome.
    onPlayedBack();  // the back end reports after NativeAudio is gone
    task.cancel();
    runPostedEvents();
    ASSERT_EQ(waiter.outcomes.size(), 1u);
    EXPECT_EQ(waiter.kind(), Kind::cancelled);
}

TEST_F(NativeAudioTest, FakeCanFinishPlaybacksByItself) {
    // The fake finishes each scheduled buffer by itself after 20 ms. The superseded play must end
    // cancelled exactly once, even though its buffer also completes on its own.
    fake->completeAutomaticallyAfter(std::chrono::milliseconds(20));
    Waiter& superseded = newWaiter();
    Waiter& waiter = newWaiter();
    play(superseded);
    play(waiter);
    ASSERT_TRUE(runUntil([&] { return waiter.settled(); }, std::chrono::seconds(2)));
    EXPECT_EQ(waiter.kind(), Kind::playedBack);
    EXPECT_EQ(superseded.kind(), Kind::cancelled);
    EXPECT_EQ(superseded.outcomes.size(), 1u);
}

}  // namespace
}  // namespace harkwell
