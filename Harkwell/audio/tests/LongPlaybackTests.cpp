// SPDX-License-Identifier: MIT
// A buffer far longer than the sound server's queue is played whole, and play() returns only once
// it has been heard to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EventLoop.hpp"
#include "MonitorRecorder.hpp"
#include "PrivatePulseServer.hpp"
#include "TestTones.hpp"
#include "audio/NativeAudio.hpp"

namespace harkwell {
namespace {

using namespace std::chrono_literals;
using testing::MonitorRecorder;
using testing::ms;
using testing::PrivatePulseServer;
using testing::rate;
using testing::runUntil;
using Clock = std::chrono::steady_clock;

// A sweep from 200 Hz to 2 kHz: every stretch of it differs from every other, so a piece lost or
// repeated anywhere shows in the correlation, not only in the length.
ear::SampleBuffer sweep(double seconds) {
    ear::SampleBuffer buffer(static_cast<std::size_t>(seconds * rate));
    const double f0 = 200.0, f1 = 2000.0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const double t = double(i) / rate;
        const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
        buffer[i] = 0.4f * static_cast<float>(std::sin(phase));
    }
    return buffer;
}

TEST(LongPlayback, ThirtySecondsArePlayedWholeAndPlayReturnsWhenTheyHaveBeenHeard) {
    PrivatePulseServer server;
    ASSERT_NO_THROW(server.start());
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);
    auto audio = std::make_unique<NativeAudio>(makePulseAudioBackend());
    int configurationChanges = 0;
    QObject::connect(audio.get(), &NativeAudio::configurationChanged, [&] { ++configurationChanges; });

    std::optional<PlaybackOutcome> outcome;
    Clock::time_point settledAt;
    const auto play = [&](ear::SampleBuffer samples) {
        outcome.reset();
        audio->play(std::move(samples), {}, [&](PlaybackOutcome result) {
            settledAt = Clock::now();
            outcome = std::move(result);
        });
    };

    // An idle null sink's monitor stays silent for a while: play a little silence until it flows.
    MonitorRecorder recorder(server.serverString(), PrivatePulseServer::sinkName);
    play(ear::SampleBuffer(rate / 5, 0.0f));
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }, 5s));
    ASSERT_TRUE(runUntil([&] { return recorder.sampleCount() > 0; }, 5s)) << "the monitor records nothing";
    const std::size_t recordedBefore = recorder.sampleCount();

    const auto segment = sweep(30.0);
    const auto duration = std::chrono::milliseconds(static_cast<std::int64_t>(segment.size()) * 1000 / rate);
    const auto calledAt = Clock::now();
    play(segment);
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }, duration + 5s)) << "play never returned";
    ASSERT_EQ(outcome->kind, PlaybackOutcome::Kind::playedBack) << outcome->message;
    EXPECT_EQ(configurationChanges, 0);
    const auto waitUntil = Clock::now() + 300ms;
    runUntil([&] { return Clock::now() >= waitUntil; }, 1s);
    recorder.stop();

    auto recording = recorder.samples();
    recording.erase(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(recordedBefore));
    const auto [first, end] = testing::soundingRange(recording, 1e-4f);
    ASSERT_GT(end, first) << "nothing was heard";
    EXPECT_LE(std::labs(static_cast<long>(end - first) - static_cast<long>(segment.size())), rate / 100)
        << "heard " << double(end - first) / rate << " s of " << double(segment.size()) / rate << " s";
    const std::size_t offset =
        testing::bestOffset(recording, segment, first >= 64 ? first - 64 : 0, first + 64);
    EXPECT_GT(testing::correlationAt(recording, offset, segment), 0.999);

    const auto elapsed = settledAt - calledAt;
    std::printf("[ timing   ] %.1f s buffer; play returned after %.1f ms\n", double(segment.size()) / rate,
                ms(elapsed));
    EXPECT_GE(elapsed, duration);
    EXPECT_LE(elapsed, duration + 250ms);

    audio.reset();
    testing::runPostedEvents();
}

}  // namespace
}  // namespace harkwell
