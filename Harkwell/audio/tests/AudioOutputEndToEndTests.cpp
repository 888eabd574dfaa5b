// SPDX-License-Identifier: MIT
// NativeAudio on libpulse against a private PulseAudio daemon: what the sink's monitor records
// is what was played, play() returns once it has been heard, stop() silences at once, and
// server-side changes reach the application.
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EventLoop.hpp"
#include "MonitorRecorder.hpp"
#include "PrivatePulseServer.hpp"
#include "SharedServerTest.hpp"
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
using testing::sine;
using Clock = std::chrono::steady_clock;
using Kind = PlaybackOutcome::Kind;

constexpr float silenceThreshold = 1e-4f;

std::chrono::microseconds durationOf(std::size_t samples) {
    return std::chrono::microseconds(static_cast<std::int64_t>(samples) * 1'000'000 / rate);
}

// The target of a C major triad, rendered the way a round renders it.
ear::SampleBuffer triadSegment() {
    ear::Question question;
    question.id = "audio-test-triad";
    question.category = ear::TrainingCategory::triad;
    question.reference = std::vector<std::int64_t>{60};
    question.notes = std::vector<std::int64_t>{60, 64, 67};
    return ear::MusicDSP::render(question, false, rate);
}

// One play() call as the session driver makes it, observed from the outside.
struct Playback {
    std::optional<PlaybackOutcome> outcome;
    Clock::time_point calledAt;
    Clock::time_point settledAt;
    Clock::duration elapsed() const { return settledAt - calledAt; }
};

class AudioOutputEndToEndTest : public testing::SharedServerTest {
protected:
    void SetUp() override {
        SharedServerTest::SetUp();
        if (HasFatalFailure()) return;
        audio = std::make_unique<NativeAudio>(makePulseAudioBackend());
        // What the application model does with the notification: stop the round, pause the output.
        QObject::connect(audio.get(), &NativeAudio::configurationChanged, [this] {
            ++configurationChanges;
            audio->suspend();
        });
    }

    void TearDown() override {
        if (audio) audio->stop();
        testing::runPostedEvents();
        audio.reset();
        testing::runPostedEvents();
    }

    // Starts play() and returns the record its outcome will land in.
    std::shared_ptr<Playback> play(ear::SampleBuffer samples, CancellationToken task = {}) {
        auto playback = std::make_shared<Playback>();
        playback->calledAt = Clock::now();
        audio->play(std::move(samples), task, [playback](PlaybackOutcome outcome) {
            playback->settledAt = Clock::now();
            playback->outcome = std::move(outcome);
        });
        return playback;
    }

    static bool settle(const Playback& playback, std::chrono::milliseconds timeout = 5s) {
        return runUntil([&] { return playback.outcome.has_value(); }, timeout);
    }

    // An idle null sink's monitor stays silent for a while: play a little silence until it flows.
    void startRecording() {
        recorder = std::make_unique<MonitorRecorder>(server->serverString(), PrivatePulseServer::sinkName);
        auto wake = play(ear::SampleBuffer(rate / 5, 0.0f));
        ASSERT_TRUE(settle(*wake)) << "waking the monitor never finished";
        ASSERT_TRUE(runUntil([&] { return recorder->sampleCount() > 0; }, 5s))
            << "the monitor records nothing";
    }

    // The segment is in the recording, starting between `from` and `to`, whole and unchanged;
    // returns the number of recorded samples that were gaps. PulseAudio records every sample.
    // PipeWire on a loaded machine misses cycles of its graph: the monitor then holds exact
    // silence, one quantum or a few (128 samples each while parec asks for 5 ms), in place of
    // those cycles' samples or ahead of them (testing::matchAt); under heavy load we saw runs of
    // up to 1024 samples and 5 % of a segment in all. On PipeWire such gaps of up to 1024 samples,
    // 10 % of the segment in all, are put down to the server; every other sample must still
    // match, in order, and the timing checks stay as strict as on PulseAudio.
    static std::size_t expectHeardIntact(const std::vector<float>& recording, std::size_t from,
                                         std::size_t to, const ear::SampleBuffer& segment) {
        const std::size_t longestGap = pipeWire() ? 1024 : 0;
        testing::GappedMatch match;
        for (std::size_t offset = from; offset <= to; ++offset) {
            const auto candidate = testing::matchAt(recording, offset, segment, longestGap);
            if (candidate.correlation > match.correlation) match = candidate;
        }
        EXPECT_GT(match.correlation, 0.999) << "on " << server->kindName() << ", leaving out " << match.gaps
                                            << " gaps of " << match.gapSamples << " samples";
        EXPECT_LE(match.gapSamples, segment.size() / 10) << match.gaps << " gaps";
        if (match.gaps > 0) {
            std::printf("[ gaps     ] %s left %zu gaps, %zu samples in all, %zu of them ahead of the sound\n",
                        server->kindName(), match.gaps, match.gapSamples, match.lateSamples);
        }
        return match.gapSamples;
    }

    // The name of the sink the only sink input plays on ("" when there is none), and the sink
    // input's index in `input`.
    static std::string streamSink(std::string* input = nullptr) {
        std::string sinks, inputs;
        if (server->pactl({"list", "short", "sinks"}, &sinks) != 0) return "";
        if (server->pactl({"list", "short", "sink-inputs"}, &inputs) != 0) return "";
        const auto fields = [](const std::string& line) {
            std::vector<std::string> result;
            std::istringstream stream(line);
            for (std::string field; std::getline(stream, field, '\t');) result.push_back(field);
            return result;
        };
        const auto stream = fields(inputs.substr(0, inputs.find('\n')));
        if (stream.size() < 2) return "";
        if (input) *input = stream[0];
        std::istringstream lines(sinks);
        for (std::string line; std::getline(lines, line);) {
            const auto sink = fields(line);
            if (sink.size() >= 2 && sink[0] == stream[1]) return sink[1];
        }
        return "";
    }

    static bool pipeWire() { return server->kind() == testing::SoundServerKind::pipeWire; }

    void waitFor(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        runUntil([&] { return Clock::now() >= until; }, span + 1s);
    }

    std::unique_ptr<NativeAudio> audio;
    std::unique_ptr<MonitorRecorder> recorder;
    int configurationChanges = 0;
};

// The comparison that lets PipeWire's missed cycles through must still catch what a faulty
// output does: wrong samples, a cut end, a long silence, sound out of order.
TEST(RecordingComparison, GapsOfMissedCyclesPassAndFaultsOfThePlayerDoNot) {
    const auto segment = sine(0.2, 441.0);
    const std::size_t lead = 100;
    const auto recorded = [&](auto edit) {
        std::vector<float> recording(lead, 0.0f);
        recording.insert(recording.end(), segment.begin(), segment.end());
        recording.resize(recording.size() + 1000, 0.0f);
        edit(recording);
        return recording;
    };
    const auto silence = [](std::size_t at, std::size_t length, bool ahead) {
        return [=](std::vector<float>& r) {
            const auto where = r.begin() + static_cast<std::ptrdiff_t>(lead + at);
            if (ahead) {
                r.insert(where, length, 0.0f);
            } else {
                std::fill(where, where + static_cast<std::ptrdiff_t>(length), 0.0f);
            }
        };
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<float>&)> edit;
        bool passes;
        std::size_t gapSamples;
    };
    const std::vector<Case> cases{
        {"untouched", [](std::vector<float>&) {}, true, 0},
        {"a cycle lost", silence(3000, 128, false), true, 128},
        {"a cycle late", silence(3000, 128, true), true, 128},
        {"both, twice",
         [&](auto& r) {
             silence(1000, 256, true)(r);
             silence(6000, 128, false)(r);
         },
         true, 384},
        {"a silence longer than a quantum", silence(3000, 2000, false), false, 0},
        {"the end cut",
         [&](auto& r) { std::fill(r.begin() + static_cast<std::ptrdiff_t>(lead + 6000), r.end(), 0.0f); },
         false, 0},
        {"samples repeated", [](auto& r) { r.insert(r.begin() + 3000, r.begin() + 2963, r.begin() + 3000); },
         false, 0},
        {"samples inverted",
         [](auto& r) {
             for (std::size_t i = 3000; i < 3100; ++i) r[i] *= -1.0f;
         },
         false, 0},
    };
    for (const auto& c : cases) {
        const auto match = testing::matchAt(recorded(c.edit), lead, segment, 1024);
        EXPECT_EQ(match.correlation > 0.999, c.passes) << c.name << ": " << match.correlation;
        if (c.passes) {
            EXPECT_EQ(match.gapSamples, c.gapSamples) << c.name;
        }
        // Without a tolerance (PulseAudio) every gap fails.
        if (c.gapSamples > 0) {
            EXPECT_LE(testing::matchAt(recorded(c.edit), lead, segment, 0).correlation, 0.999) << c.name;
        }
    }
}

TEST_F(AudioOutputEndToEndTest, RenderedSegmentIsHeardIntactAndPlayReturnsWhenItHasBeenHeard) {
    const auto segment = triadSegment();
    ASSERT_FALSE(segment.empty());
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const std::size_t recordedBefore = recorder->sampleCount();

    auto playback = play(segment);
    ASSERT_TRUE(settle(*playback));
    ASSERT_EQ(playback->outcome->kind, Kind::playedBack) << playback->outcome->message;
    waitFor(300ms);  // the tail of the recording: nothing more must sound
    recorder->stop();

    auto recording = recorder->samples();
    recording.erase(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(recordedBefore));
    const auto [recordedFirst, recordedEnd] = testing::soundingRange(recording, silenceThreshold);
    const auto [segmentFirst, segmentEnd] = testing::soundingRange(segment, silenceThreshold);
    ASSERT_GT(recordedEnd, recordedFirst) << "nothing was heard";
    const std::size_t expected = recordedFirst >= segmentFirst ? recordedFirst - segmentFirst : 0;
    const auto gapSamples = static_cast<long>(
        expectHeardIntact(recording, expected >= 64 ? expected - 64 : 0, expected + 64, segment));

    const auto recordedLength = static_cast<long>(recordedEnd - recordedFirst);
    const auto segmentLength = static_cast<long>(segmentEnd - segmentFirst);
    EXPECT_LE(std::labs(recordedLength - segmentLength), rate / 100 + gapSamples)
        << "heard " << recordedLength << " samples of " << segmentLength;

    const auto duration = durationOf(segment.size());
    const auto heardEnd = recorder->arrivalOf(recordedBefore + recordedEnd - 1);
    std::printf(
        "[ timing   ] segment %.1f ms; play returned after %.1f ms; end of sound reached the recorder "
        "%.1f ms before play returned\n",
        ms(duration), ms(playback->elapsed()), ms(playback->settledAt - heardEnd));
    EXPECT_GE(playback->elapsed(), duration);
    EXPECT_LE(playback->elapsed(), duration + 150ms);
}

// A render thread hands its buffer straight to the server: it sounds while the main thread's
// event loop is busy, play() then only awaits it (it is heard once), and a cue that a stop has
// overtaken stays silent.
TEST_F(AudioOutputEndToEndTest, BufferHandedOverByAnotherThreadSoundsAtOnceAndAStoppedCueStaysSilent) {
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const auto soundAfter = [&](std::size_t mark) {
        auto samples = recorder->samples();
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(mark));
        return testing::soundingRange(samples, silenceThreshold);
    };

    const std::size_t beforeStale = recorder->sampleCount();
    const PlaybackCue stale = audio->cue({});
    audio->stop();
    std::thread([&] { stale.offer(sine(0.3, 550.0)); }).join();
    waitFor(300ms);
    const auto [staleFirst, staleEnd] = soundAfter(beforeStale);
    EXPECT_EQ(staleEnd, staleFirst) << "a cue offered after a stop was heard";

    const auto segment = sine(0.4, 660.0);
    const std::size_t mark = recorder->sampleCount();
    const PlaybackCue live = audio->cue({});
    std::thread([&] { live.offer(segment); }).join();
    // The main thread does not run its event loop meanwhile, as while it builds a screen.
    std::this_thread::sleep_for(250ms);
    EXPECT_GT(soundAfter(mark).second, 0u) << "the handed-over buffer waited for the main thread";

    auto playback = std::make_shared<Playback>();
    playback->calledAt = Clock::now();
    audio->play(
        segment, {},
        [playback](PlaybackOutcome outcome) {
            playback->settledAt = Clock::now();
            playback->outcome = std::move(outcome);
        },
        live);
    ASSERT_TRUE(settle(*playback, 3s));
    ASSERT_EQ(playback->outcome->kind, Kind::playedBack) << playback->outcome->message;
    waitFor(300ms);
    const auto [first, end] = soundAfter(mark);
    EXPECT_NEAR(double(end - first), double(segment.size()), rate / 100.0) << "not heard exactly once";
}

TEST_F(AudioOutputEndToEndTest, StopInTheMiddleSilencesAtOnceAndCancelsTheWaiter) {
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const std::size_t recordedBefore = recorder->sampleCount();
    auto playback = play(sine(2.0));
    ASSERT_TRUE(runUntil(
        [&] {
            auto samples = recorder->samples();
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(recordedBefore));
            return testing::soundingRange(samples, silenceThreshold).second > 0;
        },
        2s))
        << "the tone never started";
    waitFor(300ms);
    const auto stoppedAt = Clock::now();
    audio->stop();
    ASSERT_TRUE(settle(*playback, 1s));
    EXPECT_EQ(playback->outcome->kind, Kind::cancelled);
    waitFor(300ms);
    recorder->stop();

    auto recording = recorder->samples();
    recording.erase(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(recordedBefore));
    const auto [first, end] = testing::soundingRange(recording, silenceThreshold);
    ASSERT_GT(end, first);
    EXPECT_LT(end - first, std::size_t(rate)) << "the tone went on after stop()";
    const auto lastSoundArrived = recorder->arrivalOf(recordedBefore + end - 1);
    std::printf("[ timing   ] the last sound reached the recorder %.1f ms after stop()\n",
                ms(lastSoundArrived - stoppedAt));
    EXPECT_LE(lastSoundArrived - stoppedAt, 30ms);
}

TEST_F(AudioOutputEndToEndTest, PlayThatSupersedesAnotherIsHeardAndReturnsOnItsOwn) {
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const std::size_t recordedBefore = recorder->sampleCount();
    auto first = play(sine(2.0, 440.0));
    waitFor(200ms);
    const auto second = sine(0.5, 660.0);
    auto next = play(second);
    ASSERT_TRUE(settle(*first, 1s));
    EXPECT_EQ(first->outcome->kind, Kind::cancelled);
    ASSERT_TRUE(settle(*next, 3s)) << "the second play never returned";
    ASSERT_EQ(next->outcome->kind, Kind::playedBack) << next->outcome->message;
    EXPECT_GE(next->elapsed(), durationOf(second.size()));
    EXPECT_LE(next->elapsed(), durationOf(second.size()) + 150ms);
    waitFor(100ms);
    recorder->stop();

    // The recording ends with the whole second tone, right after the cut first one.
    auto recording = recorder->samples();
    recording.erase(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(recordedBefore));
    const auto end = testing::soundingRange(recording, silenceThreshold).second;
    ASSERT_GT(end, second.size());
    const std::size_t expected = end - second.size();
    // Gaps ahead of the sound (PipeWire) move its end later.
    const std::size_t margin = 64 + (pipeWire() ? second.size() / 10 : 0);
    expectHeardIntact(recording, expected > margin ? expected - margin : 0, expected + 64, second);
}

TEST_F(AudioOutputEndToEndTest, PlayAfterSuspendIsHeard) {
    auto first = play(sine(2.0));
    waitFor(200ms);
    audio->suspend();
    ASSERT_TRUE(settle(*first, 1s));
    EXPECT_EQ(first->outcome->kind, Kind::cancelled);

    ASSERT_NO_FATAL_FAILURE(startRecording());
    const auto segment = sine(0.4, 550.0);
    auto next = play(segment);
    ASSERT_TRUE(settle(*next, 3s));
    ASSERT_EQ(next->outcome->kind, Kind::playedBack) << next->outcome->message;
    EXPECT_GE(next->elapsed(), durationOf(segment.size()));
    EXPECT_LE(next->elapsed(), durationOf(segment.size()) + 150ms);
}

TEST_F(AudioOutputEndToEndTest, StartGivesUpOnAServerThatDoesNotAnswer) {
    struct Thaw {
        ~Thaw() { server->freeze(false); }
    } thaw;
    server->freeze(true);
    const auto startedAt = Clock::now();
    const auto error = audio->start().error;
    const auto waited = Clock::now() - startedAt;
    server->freeze(false);
    ASSERT_TRUE(error.has_value());
    EXPECT_LT(waited, 1s) << "start() waited " << ms(waited) << " ms";

    // Once the server answers again, the same output connects.
    const auto retry = audio->start();
    EXPECT_TRUE(retry.ok()) << *retry.error;
}

TEST_F(AudioOutputEndToEndTest, AnotherDefaultSinkIsAConfigurationChangeThatReleasesThePlay) {
    std::string output;
    ASSERT_EQ(server->pactl({"load-module", "module-null-sink", "sink_name=harkwell_other",
                             "format=float32le", "channels=1", "rate=44100"},
                            &output),
              0)
        << output;
    const std::string module = output.substr(0, output.find_first_of("\r\n"));
    auto playback = play(sine(2.0));
    waitFor(200ms);
    ASSERT_FALSE(playback->outcome.has_value());

    ASSERT_EQ(server->pactl({"set-default-sink", "harkwell_other"}, &output), 0) << output;
    EXPECT_TRUE(runUntil([&] { return configurationChanges > 0; }, 2s)) << "no configuration change";
    EXPECT_TRUE(settle(*playback, 1s)) << "the waiting play was left hanging";
    if (playback->outcome) {
        EXPECT_EQ(playback->outcome->kind, Kind::cancelled);
    }

    EXPECT_EQ(server->pactl({"set-default-sink", PrivatePulseServer::sinkName}), 0);
    EXPECT_EQ(server->pactl({"unload-module", module}), 0);
}

TEST_F(AudioOutputEndToEndTest, RemovalOfTheSinkInUseIsAConfigurationChange) {
    std::string output;
    ASSERT_EQ(server->pactl({"load-module", "module-null-sink", "sink_name=harkwell_spare"}, &output), 0)
        << output;
    const std::string module = output.substr(0, output.find_first_of("\r\n"));
    auto playback = play(sine(2.0));
    // On PipeWire the session manager links a new stream and carries out a move when it gets
    // round to it: wait for each to show.
    std::string input;
    ASSERT_TRUE(runUntil([&] { return streamSink(&input) == PrivatePulseServer::sinkName; }, 2s))
        << "the stream never reached the default sink";
    // Move our stream to the spare sink; the default sink stays as it was.
    ASSERT_EQ(server->pactl({"move-sink-input", input, "harkwell_spare"}, &output), 0) << output;
    ASSERT_TRUE(runUntil([&] { return streamSink() == "harkwell_spare"; }, 2s))
        << "the stream never reached the spare sink";
    waitFor(100ms);
    EXPECT_EQ(configurationChanges, 0) << "a move alone is no configuration change";

    ASSERT_EQ(server->pactl({"unload-module", module}, &output), 0) << output;
    EXPECT_TRUE(runUntil([&] { return configurationChanges > 0; }, 2s)) << "no configuration change";
    EXPECT_TRUE(settle(*playback, 1s)) << "the waiting play was left hanging";
}

TEST_F(AudioOutputEndToEndTest, ServerLossIsAConfigurationChangeAndTheNextPlayAfterItsReturnWorks) {
    auto playback = play(sine(2.0));
    waitFor(200ms);
    ASSERT_FALSE(playback->outcome.has_value());

    server->kill();
    EXPECT_TRUE(runUntil([&] { return configurationChanges > 0; }, 2s)) << "no configuration change";
    EXPECT_TRUE(settle(*playback, 1s)) << "the waiting play was left hanging";
    if (playback->outcome) {
        EXPECT_EQ(playback->outcome->kind, Kind::cancelled);
    }

    // Without a server, start() answers with an error quickly instead of freezing the window.
    const auto startedAt = Clock::now();
    EXPECT_FALSE(audio->start().ok());
    EXPECT_LT(Clock::now() - startedAt, 1s);
    auto refused = play(sine(0.1));
    ASSERT_TRUE(settle(*refused, 2s));
    EXPECT_EQ(refused->outcome->kind, Kind::engineError);
    EXPECT_FALSE(refused->outcome->message.empty());

    server->start();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const auto segment = sine(0.3, 660.0);
    auto next = play(segment);
    ASSERT_TRUE(settle(*next));
    ASSERT_EQ(next->outcome->kind, Kind::playedBack) << next->outcome->message;
    EXPECT_GE(next->elapsed(), durationOf(segment.size()));
    waitFor(100ms);
    recorder->stop();
    const auto [first, end] = testing::soundingRange(recorder->samples(), silenceThreshold);
    EXPECT_NEAR(double(end - first), double(segment.size()), rate / 100.0);
}

}  // namespace
}  // namespace harkwell
