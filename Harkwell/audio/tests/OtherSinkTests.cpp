// SPDX-License-Identifier: MIT
// NativeAudio on sinks that are not a local device in the program's own format: a tunnel sink,
// which forwards the sound to another server's sink the way network and Bluetooth-style sinks
// sit between a program and the speaker, and a 48 kHz stereo sink, which the server resamples
// and upmixes for. On each, a question's parts and a long tone are heard without holes,
// play() returns only once they have been heard, and the stall watchdog never mistakes the
// sink's own delay for a stalled server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QObject>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EventLoop.hpp"
#include "MonitorRecorder.hpp"
#include "PrivatePulseServer.hpp"
#include "SharedServerTest.hpp"
#include "TestTones.hpp"
#include "audio/NativeAudio.hpp"

extern char** environ;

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

// What the recorder asks of the server: long enough that on PipeWire its own request does not
// shrink the graph's cycle below the program's.
constexpr std::chrono::milliseconds recorderLatency{20};
// Longer than this, a run of silence inside a sounding part is a hole: 1 ms.
constexpr std::size_t longestAllowedHole = rate / 1000;

// One part of a triad question, rendered the way a round renders it.
ear::SampleBuffer triadPart(bool reference) {
    ear::Question question;
    question.id = "other-sink-triad";
    question.category = ear::TrainingCategory::triad;
    question.reference = std::vector<std::int64_t>{60};
    question.notes = std::vector<std::int64_t>{60, 64, 67};
    return ear::MusicDSP::render(question, reference, rate);
}

// The longest run of samples quieter than `threshold` between the first and the last that are
// louder: silence the server put inside the sound.
std::size_t longestHole(const std::vector<float>& samples, float threshold) {
    const auto [first, end] = testing::soundingRange(samples, threshold);
    std::size_t longest = 0, run = 0;
    for (std::size_t i = first; i < end; ++i) {
        run = std::fabs(samples[i]) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The sink a case plays on, made the default sink while the case runs.
class ExtraSink {
public:
    virtual ~ExtraSink() = default;
    virtual std::string name() const = 0;
};

// A sink that a pactl load-module makes, unloaded at the end.
class ModuleSink : public ExtraSink {
public:
    ModuleSink(const PrivatePulseServer& server, std::string name, const std::vector<std::string>& arguments)
        : server_(server), name_(std::move(name)) {
        std::vector<std::string> command{"load-module"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string output;
        if (server_.pactl(command, &output) != 0) throw std::runtime_error("load-module failed: " + output);
        module_ = output.substr(0, output.find_first_of("\r\n"));
    }
    ~ModuleSink() override {
        if (server_.running()) server_.pactl({"unload-module", module_});
    }
    std::string name() const override { return name_; }

private:
    const PrivatePulseServer& server_;
    std::string name_, module_;
};

// PipeWire's pulse server cannot load a tunnel back to itself (loading waits for its own
// answer), so there a PipeWire process of its own runs the same tunnel: a sink of the private
// graph whose sound goes through the pulse protocol to the null sink.
class PipeWireTunnelSink : public ExtraSink {
public:
    explicit PipeWireTunnelSink(const PrivatePulseServer& server) {
        const std::string socket = server.serverString().substr(5);
        const auto run = std::filesystem::path(socket).parent_path().parent_path();
        config_ = run / "harkwell-tunnel.conf";
        std::ofstream(config_) << "context.properties = { core.daemon = false core.name = harkwell-tunnel }\n"
                                  "context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert\n"
                                  "                     support.* = support/libspa-support }\n"
                                  "context.modules = [\n"
                                  "  { name = libpipewire-module-protocol-native }\n"
                                  "  { name = libpipewire-module-client-node }\n"
                                  "  { name = libpipewire-module-adapter }\n"
                                  "  { name = libpipewire-module-pulse-tunnel\n"
                                  "    args = { tunnel.mode = sink pulse.server.address = \"unix:"
                               << socket
                               << "\"\n"
                                  "             target.object = harkwell_null audio.rate = 44100\n"
                                  "             audio.channels = 1 audio.position = [ MONO ]\n"
                                  "             stream.props = { node.name = harkwell_tunnel } } }\n"
                                  "]\n";
        const std::string runtime = "XDG_RUNTIME_DIR=" + run.string();
        const std::string configArgument = config_.string();
        std::vector<char*> argv{const_cast<char*>("pipewire"), const_cast<char*>("-c"),
                                const_cast<char*>(configArgument.c_str()), nullptr};
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            if (!std::string(*variable).starts_with("XDG_RUNTIME_DIR=")) environment.emplace_back(*variable);
        }
        environment.push_back(runtime);
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&pid_, "pipewire", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("cannot run pipewire for the tunnel");
    }
    ~PipeWireTunnelSink() override {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
    }
    std::string name() const override { return "harkwell_tunnel"; }

private:
    pid_t pid_ = -1;
    std::filesystem::path config_;
};

struct SinkCase {
    const char* name;
    std::unique_ptr<ExtraSink> (*make)(const PrivatePulseServer& server);
    // The sink whose monitor hears what was played.
    const char* recordedSink;
};

std::unique_ptr<ExtraSink> tunnelSink(const PrivatePulseServer& server) {
    if (server.kind() == testing::SoundServerKind::pipeWire)
        return std::make_unique<PipeWireTunnelSink>(server);
    return std::make_unique<ModuleSink>(
        server, "harkwell_tunnel",
        std::vector<std::string>{"module-tunnel-sink-new", "server=" + server.serverString(),
                                 std::string("sink=") + PrivatePulseServer::sinkName,
                                 "sink_name=harkwell_tunnel"});
}

std::unique_ptr<ExtraSink> stereo48kSink(const PrivatePulseServer& server) {
    return std::make_unique<ModuleSink>(
        server, "harkwell_stereo48",
        std::vector<std::string>{"module-null-sink", "sink_name=harkwell_stereo48", "format=float32le",
                                 "channels=2", "rate=48000", "channel_map=front-left,front-right"});
}

// Test names carry the case's name, not its bytes.
void PrintTo(const SinkCase& sinkCase, std::ostream* out) { *out << sinkCase.name; }

const SinkCase sinkCases[] = {
    {"tunnel", &tunnelSink, PrivatePulseServer::sinkName},
    {"stereo48k", &stereo48kSink, "harkwell_stereo48"},
};

class OtherSinkTest : public testing::SharedServerTest, public ::testing::WithParamInterface<SinkCase> {
protected:
    void SetUp() override {
        SharedServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_THROW(sink = GetParam().make(*server));
        const std::string sinkName = sink->name();
        // On PipeWire the session manager announces a new sink when it gets round to it.
        ASSERT_TRUE(runUntil(
            [&] {
                server->pactl({"set-default-sink", sinkName});
                std::string current;
                return server->pactl({"get-default-sink"}, &current) == 0 &&
                       current.substr(0, current.find('\n')) == sinkName;
            },
            5s))
            << "the " << sinkName << " sink never became the default";

        audio = std::make_unique<NativeAudio>(makePulseAudioBackend());
        QObject::connect(audio.get(), &NativeAudio::configurationChanged, [this] { ++configurationChanges; });
        recorder = std::make_unique<MonitorRecorder>(server->serverString(), GetParam().recordedSink,
                                                     recorderLatency.count());
        // An idle sink's monitor stays silent for a while: play a little silence until it flows.
        auto wake = play(ear::SampleBuffer(rate / 2, 0.0f));
        ASSERT_TRUE(runUntil([&] { return wake->outcome.has_value(); }, 5s))
            << "waking the sink never finished";
        ASSERT_TRUE(runUntil([&] { return recorder->sampleCount() > 0; }, 5s))
            << "the monitor records nothing";
        configurationChanges = 0;
    }

    void TearDown() override {
        if (audio) audio->stop();
        testing::runPostedEvents();
        audio.reset();
        testing::runPostedEvents();
        recorder.reset();
        if (server && server->running()) server->pactl({"set-default-sink", PrivatePulseServer::sinkName});
        sink.reset();
    }

    struct Playback {
        std::optional<PlaybackOutcome> outcome;
        Clock::time_point calledAt, settledAt;
        std::size_t recordedAtCall = 0;
    };

    std::shared_ptr<Playback> play(ear::SampleBuffer samples) {
        auto playback = std::make_shared<Playback>();
        playback->calledAt = Clock::now();
        if (recorder) playback->recordedAtCall = recorder->sampleCount();
        audio->play(std::move(samples), {}, [playback](PlaybackOutcome outcome) {
            playback->settledAt = Clock::now();
            playback->outcome = std::move(outcome);
        });
        return playback;
    }

    // Plays one part to its end and checks it as a listener would: whole, without holes, and
    // play() returning only once its last sample has been heard.
    void playAndExpectHeardWhole(const char* what, const ear::SampleBuffer& part) {
        SCOPED_TRACE(what);
        const auto duration = std::chrono::milliseconds(static_cast<std::int64_t>(part.size()) * 1000 / rate);
        auto playback = play(part);
        ASSERT_TRUE(runUntil([&] { return playback->outcome.has_value(); }, duration + 5s))
            << "play never returned";
        ASSERT_EQ(playback->outcome->kind, PlaybackOutcome::Kind::playedBack) << playback->outcome->message;
        // Let whatever is still on its way through the sink arrive, so that sound after the
        // return would show.
        const auto until = Clock::now() + 400ms;
        runUntil([&] { return Clock::now() >= until; }, 1s);

        auto recording = recorder->samples();
        recording.erase(recording.begin(),
                        recording.begin() + static_cast<std::ptrdiff_t>(playback->recordedAtCall));
        const auto [first, end] = testing::soundingRange(recording, 1e-4f);
        ASSERT_GT(end, first) << "nothing was heard";
        const auto [partFirst, partEnd] = testing::soundingRange(part, 1e-4f);
        const std::vector<float> heard(recording.begin() + static_cast<std::ptrdiff_t>(first),
                                       recording.begin() + static_cast<std::ptrdiff_t>(end));
        const std::size_t hole = longestHole(heard, 1e-4f);
        const auto lastHeardAt = recorder->arrivalOf(playback->recordedAtCall + end - 1);
        std::printf(
            "[ %-8s ] %s on %s: %.1f ms sounded for %.1f ms, longest hole %.2f ms; play returned "
            "after %.1f ms, %.1f ms after the last sample reached the recorder\n",
            GetParam().name, what, server->kindName(), ms(duration), double(end - first) * 1000.0 / rate,
            double(hole) * 1000.0 / rate, ms(playback->settledAt - playback->calledAt),
            ms(playback->settledAt - lastHeardAt));
        // On PipeWire the server makes holes of its own that no client setting removes: without
        // real-time scheduling (none here) its graph misses cycles on a loaded machine, each miss
        // a hole of one or two cycles (5.8, 11.6, 23.2 ms; see AudioOutputEndToEndTests), and its
        // tunnel module plays faster or slower to keep its own queue level, dropping sound as it
        // does. paplay through the same tunnel, timed like the parts here, with every core busy:
        // 25-76 holes in a 10 s tone, the longest 23-70 ms, and the first 130-150 ms of each part
        // lost (this program's stream, in eight runs: longest hole 32-74 ms, once 441 ms, and
        // 1-58 ms of the reference lost); paplay straight to the null sink, at a load of 34,
        // still got holes of up to 46 ms. PulseAudio's tunnel with every core busy: no hole and
        // not a sample lost, for paplay and for this program alike.
        // So on PipeWire only what the program decides is checked: when play() returns, and
        // that the watchdog keeps still.
        if (server->kind() == testing::SoundServerKind::pulseAudio) {
            EXPECT_LE(hole, longestAllowedHole) << "a hole of " << double(hole) * 1000.0 / rate << " ms";
            // Resampling and the recorder's blocks smear the edges a little; a hole or a lost
            // piece shows as a longer or shorter sound.
            EXPECT_NEAR(double(end - first), double(partEnd - partFirst), rate / 50.0);
        }
        EXPECT_GE(playback->settledAt - playback->calledAt, duration);
        // The recorder hears a block up to its own latency after it sounded.
        EXPECT_LE(lastHeardAt - playback->settledAt, recorderLatency + 20ms)
            << "play returned before the sound was heard";
        EXPECT_EQ(configurationChanges, 0) << "the stall watchdog took the sink's delay for a stall";
    }

    std::unique_ptr<NativeAudio> audio;
    std::unique_ptr<MonitorRecorder> recorder;
    std::unique_ptr<ExtraSink> sink;
    int configurationChanges = 0;
};

TEST_P(OtherSinkTest, QuestionPartsAndALongToneAreHeardWithoutHolesAndPlayedMeansHeard) {
    ASSERT_NO_FATAL_FAILURE(playAndExpectHeardWhole("reference", triadPart(true)));
    ASSERT_NO_FATAL_FAILURE(playAndExpectHeardWhole("target", triadPart(false)));
    ASSERT_NO_FATAL_FAILURE(playAndExpectHeardWhole("10 s tone", sine(10.0, 441.0)));
}

INSTANTIATE_TEST_SUITE_P(Sinks, OtherSinkTest, ::testing::ValuesIn(sinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace harkwell
