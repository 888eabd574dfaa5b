// SPDX-License-Identifier: MIT
// How NativeAudio ends a playback that the back end cannot finish: with the back end's error,
// once, and never with a late report after it.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "EventLoop.hpp"
#include "audio/NativeAudio.hpp"
#include "audio/testing/FakeAudioBackend.hpp"

namespace harkwell {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioBackend;
using testing::runPostedEvents;
using testing::runUntil;
using Call = FakeAudioBackend::Call;
using Kind = PlaybackOutcome::Kind;

class NativeAudioFailureTest : public ::testing::Test {
protected:
    NativeAudioFailureTest() {
        auto backend = std::make_unique<FakeAudioBackend>();
        fake = backend.get();
        audio = std::make_unique<NativeAudio>(std::move(backend));
        QObject::connect(audio.get(), &NativeAudio::configurationChanged, [this] { ++configurationChanges; });
    }
    void TearDown() override {
        audio.reset();
        runPostedEvents();
    }

    void play(ear::SampleBuffer samples) {
        audio->play(std::move(samples), {}, [this](PlaybackOutcome outcome) { outcomes.push_back(outcome); });
    }

    FakeAudioBackend* fake;
    std::unique_ptr<NativeAudio> audio;
    std::vector<PlaybackOutcome> outcomes;
    int configurationChanges = 0;
};

TEST_F(NativeAudioFailureTest, BackEndErrorReleasesTheWaiterOnceWithItsText) {
    play(ear::SampleBuffer(441, 0.25f));
    ASSERT_TRUE(fake->failCurrent("PulseAudio: Input/Output error"));
    runPostedEvents();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, Kind::engineError);
    EXPECT_EQ(outcomes[0].message, "PulseAudio: Input/Output error");
    EXPECT_FALSE(audio->hasPending());

    // A report for the same buffer after its failure finds nobody waiting.
    fake->complete(0);
    runPostedEvents();
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(configurationChanges, 0);

    // The next buffer plays as usual.
    play(ear::SampleBuffer(441, 0.25f));
    ASSERT_TRUE(fake->completeCurrent());
    runPostedEvents();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].kind, Kind::playedBack);
}

TEST_F(NativeAudioFailureTest, ErrorOfASupersededBufferIsDropped) {
    play(ear::SampleBuffer(441, 0.25f));
    auto firstReport = fake->scheduled().at(0).onFinished;
    play(ear::SampleBuffer(441, 0.5f));
    firstReport("PulseAudio: Connection terminated");
    runPostedEvents();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, Kind::cancelled);
    EXPECT_TRUE(audio->hasPending());
}

TEST_F(NativeAudioFailureTest, PlaybackNotHeardWithinItsDurationAndGraceIsAnInterruption) {
    // 0.1 s buffers: the first is heard in time, the second never reports.
    const ear::SampleBuffer tenth(4410, 0.25f);
    play(tenth);
    ASSERT_TRUE(fake->completeCurrent());
    runPostedEvents();
    ASSERT_EQ(outcomes.size(), 1u);

    const auto startedAt = std::chrono::steady_clock::now();
    play(tenth);
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 2; }, NativeAudio::stallGrace + 2s));
    const auto waited = std::chrono::steady_clock::now() - startedAt;
    EXPECT_EQ(outcomes[1].kind, Kind::cancelled);
    EXPECT_EQ(configurationChanges, 1) << "only the stalled playback is an interruption";
    EXPECT_GE(waited, NativeAudio::stallGrace + 100ms);
    EXPECT_FALSE(fake->isPlaying()) << "the stalled buffer was not dropped";

    // The completion that comes after all is ignored.
    fake->complete(1);
    runPostedEvents();
    EXPECT_EQ(outcomes.size(), 2u);
}

// A sink with its own delay, or one that drops out now and then, plays a buffer for longer than
// it lasts; only a server that has shown no progress for the grace is taken as stalled.
TEST_F(NativeAudioFailureTest, PlaybackThatKeepsProgressingIsNotStalledAndOneThatStopsIs) {
    const ear::SampleBuffer tenth(4410, 0.25f);
    const auto startedAt = std::chrono::steady_clock::now();
    play(tenth);
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout,
                     [this] { fake->reportProgress(std::chrono::steady_clock::now()); });
    progress.start(200);
    const auto until = startedAt + NativeAudio::stallGrace + 1500ms;
    runUntil([&] { return std::chrono::steady_clock::now() >= until; }, NativeAudio::stallGrace + 3s);
    EXPECT_EQ(configurationChanges, 0) << "a playback still advancing was taken as stalled";
    EXPECT_TRUE(audio->hasPending());

    // The server stops advancing: within the grace the playback is an interruption.
    progress.stop();
    const auto quietFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 1; }, NativeAudio::stallGrace + 1s));
    EXPECT_EQ(outcomes[0].kind, Kind::cancelled);
    EXPECT_EQ(configurationChanges, 1);
    EXPECT_LE(std::chrono::steady_clock::now() - quietFrom, NativeAudio::stallGrace + 300ms);
}

TEST_F(NativeAudioFailureTest, StoppedOrSupersededPlaybackIsNeverTakenAsStalled) {
    play(ear::SampleBuffer(441, 0.25f));
    audio->stop();
    play(ear::SampleBuffer(441, 0.25f));
    play(ear::SampleBuffer(88200, 0.25f));  // 2 s, still playing when the others' time is up
    const auto until = std::chrono::steady_clock::now() + NativeAudio::stallGrace + 300ms;
    runUntil([&] { return std::chrono::steady_clock::now() >= until; }, NativeAudio::stallGrace + 1s);
    EXPECT_EQ(configurationChanges, 0);
    EXPECT_TRUE(audio->hasPending());
    EXPECT_TRUE(fake->isPlaying());
}

// Each failure leaves one line on stderr with the server's own words, so that a failed playback
// can be explained afterwards; stops and supersessions, which are no failures, leave none.
TEST_F(NativeAudioFailureTest, EachEngineFailureWritesOneLineWithTheServersTextOnStderr) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string expected;  // "" for no line at all
    };
    const std::vector<Case> cases{
        {"no server",
         [&] {
             fake->failStartWith("PulseAudio: Connection refused (unix:/run/user/1000/pulse/native)");
             play(ear::SampleBuffer(441, 0.25f));
             fake->failStartWith(std::nullopt);
         },
         "harkwell: sound output: PulseAudio: Connection refused (unix:/run/user/1000/pulse/native)\n"},
        {"failed playback",
         [&] {
             play(ear::SampleBuffer(441, 0.25f));
             fake->failCurrent("PulseAudio: Bad state");
         },
         "harkwell: sound output: PulseAudio: Bad state\n"},
        {"stopped and superseded",
         [&] {
             play(ear::SampleBuffer(441, 0.25f));
             play(ear::SampleBuffer(441, 0.25f));
             audio->stop();
         },
         ""},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        c.act();
        runPostedEvents();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace harkwell
