// How NativeAudio ends a playback that the back end cannot finish: with the back end's error,
// once, and never with a late report after it.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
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

}  // namespace
}  // namespace harkwell
