// SPDX-License-Identifier: MIT
// A sound server that fails a playback on its way from schedule() to "played back": each failure
// at the libpulse boundary releases the waiting play() with an error within a second.
#include <gtest/gtest.h>

#include <QObject>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EventLoop.hpp"
#include "PrivatePulseServer.hpp"
#include "SharedServerTest.hpp"
#include "audio/NativeAudio.hpp"
#include "audio/PulseAudioBackend.hpp"

namespace harkwell {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePulseServer;
using testing::runUntil;
using Clock = std::chrono::steady_clock;
using Kind = PlaybackOutcome::Kind;

constexpr int rate = ear::MusicDSP::outputSampleRate;

ear::SampleBuffer tone(double seconds) {
    ear::SampleBuffer buffer(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    }
    return buffer;
}

// --- Calls that fail as a misbehaving server would -------------------------------------------

int refusedWrite(pa_stream*, const void*, size_t, pa_free_cb_t, int64_t, pa_seek_mode_t) {
    return -PA_ERR_IO;
}

pa_operation* refusedDrain(pa_stream*, pa_stream_success_cb_t, void*) { return nullptr; }

// A drain that the server answers with failure: the real drain, its answer turned into one.
pa_stream_success_cb_t drainCallback = nullptr;
void* drainUserdata = nullptr;
pa_operation* failingDrain(pa_stream* stream, pa_stream_success_cb_t callback, void* userdata) {
    drainCallback = callback;
    drainUserdata = userdata;
    return pa_stream_drain(
        stream, [](pa_stream* s, int, void*) { drainCallback(s, 0, drainUserdata); }, nullptr);
}

pa_operation* refusedTimingUpdate(pa_stream*, pa_stream_success_cb_t, void*) { return nullptr; }

pa_time_event* refusedTimer(const pa_context*, pa_usec_t, pa_time_event_cb_t, void*) { return nullptr; }

// The server's command line (module-cli-protocol-unix on a socket of this test's own): pactl has
// no command that kills a single stream or client. PulseAudio has the module; pipewire-pulse has
// none and answers the loading with "No such entity".
const std::string socketPath =
    (std::filesystem::temp_directory_path() / ("harkwell-cli-" + std::to_string(::getpid()))).string();

bool loadCommandLine(PrivatePulseServer& server, std::string* reply) {
    std::error_code exists;
    if (std::filesystem::exists(socketPath, exists)) return true;
    return server.pactl({"load-module", "module-cli-protocol-unix", "socket=" + socketPath}, reply) == 0;
}

bool serverCommand(PrivatePulseServer& server, const std::string& command, std::string* reply) {
    if (!loadCommandLine(server, reply)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const std::string text = command + "\n";
    ok = ok && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The end of our input ends the session.
    ok = ok && ::shutdown(fd, SHUT_WR) == 0;
    char chunk[4096];
    for (ssize_t count; ok && (count = ::read(fd, chunk, sizeof chunk)) > 0;)
        reply->append(chunk, std::size_t(count));
    ::close(fd);
    return ok && reply->find("No ") == std::string::npos && reply->find("Failed") == std::string::npos;
}

struct Playback {
    std::optional<PlaybackOutcome> outcome;
    Clock::time_point calledAt;
    Clock::time_point settledAt;
};

class PlaybackFailureTest : public testing::SharedServerTest {
protected:
    static void TearDownTestSuite() {
        SharedServerTest::TearDownTestSuite();
        std::error_code ignored;
        std::filesystem::remove(socketPath, ignored);
    }

    void TearDown() override {
        if (audio) audio->stop();
        testing::runPostedEvents();
        audio.reset();
        testing::runPostedEvents();
    }

    void makeAudio(PulseCalls calls = {}) {
        audio = std::make_unique<NativeAudio>(std::make_unique<PulseAudioBackend>(calls));
        QObject::connect(audio.get(), &NativeAudio::configurationChanged, [this] { ++configurationChanges; });
    }

    std::shared_ptr<Playback> play(ear::SampleBuffer samples) {
        auto playback = std::make_shared<Playback>();
        playback->calledAt = Clock::now();
        audio->play(std::move(samples), {}, [playback](PlaybackOutcome outcome) {
            playback->settledAt = Clock::now();
            playback->outcome = std::move(outcome);
        });
        return playback;
    }

    // The waiter was released with the sound server's error within a second of `since`.
    static void expectServerErrorWithinASecond(const Playback& playback, Clock::time_point since) {
        ASSERT_TRUE(runUntil([&] { return playback.outcome.has_value(); }, 3s))
            << "the waiting play was left hanging";
        EXPECT_EQ(playback.outcome->kind, Kind::engineError);
        EXPECT_FALSE(playback.outcome->message.empty());
        EXPECT_LT(playback.settledAt - since, 1s);
    }

    // Whether the server has the command line that kills a stream or a client. On PulseAudio it
    // must: serverCommand() loads it there and the case fails if it cannot. Any other server that
    // refuses it cannot run the case, which is then skipped with the reason in `refusal`.
    static bool canKillStreams(std::string* refusal) {
        if (server->kind() == testing::SoundServerKind::pulseAudio) return true;
        std::string reply;
        if (loadCommandLine(*server, &reply)) return true;
        *refusal =
            std::string(server->kindName()) +
            " has no command line to kill a stream or a client with (module-cli-protocol-unix): " + reply;
        return false;
    }

    // The id of our stream on the server.
    static std::string sinkInput() {
        std::string output;
        if (server->pactl({"list", "short", "sink-inputs"}, &output) != 0) return {};
        return output.substr(0, output.find('\t'));
    }

    std::unique_ptr<NativeAudio> audio;
    int configurationChanges = 0;
};

TEST_F(PlaybackFailureTest, RefusedCallOnThePlaybackPathIsAnErrorAtOnce) {
    const struct {
        const char* what;
        PulseCalls calls;
    } cases[] = {
        {"write", {.streamWrite = &refusedWrite}},
        {"drain", {.streamDrain = &refusedDrain}},
        {"drain answered with failure", {.streamDrain = &failingDrain}},
        {"timing update after the drain", {.updateTimingInfo = &refusedTimingUpdate}},
        {"timer for the sink's latency", {.contextTimer = &refusedTimer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeAudio(c.calls);
        ASSERT_TRUE(audio->start().ok());
        auto playback = play(tone(0.2));
        // The drain and what follows it fail once the short tone has been played.
        expectServerErrorWithinASecond(*playback, playback->calledAt + 200ms);
        EXPECT_EQ(configurationChanges, 0);

        // The output stays usable: the next buffer is played with libpulse's own calls.
        audio.reset();
        makeAudio();
        auto next = play(tone(0.1));
        ASSERT_TRUE(runUntil([&] { return next->outcome.has_value(); }, 3s));
        EXPECT_EQ(next->outcome->kind, Kind::playedBack) << next->outcome->message;
        audio.reset();
        testing::runPostedEvents();
    }
}

TEST_F(PlaybackFailureTest, StreamKilledByTheServerIsAnErrorAndAConfigurationChange) {
    if (std::string refusal; !canKillStreams(&refusal)) GTEST_SKIP() << refusal;
    makeAudio();
    auto playback = play(tone(3.0));
    ASSERT_TRUE(runUntil([] { return !sinkInput().empty(); }, 2s));
    testing::runPostedEvents();
    ASSERT_FALSE(playback->outcome.has_value());

    const auto killedAt = Clock::now();
    std::string output;
    ASSERT_TRUE(serverCommand(*server, "kill-sink-input " + sinkInput(), &output)) << output;
    expectServerErrorWithinASecond(*playback, killedAt);
    EXPECT_EQ(configurationChanges, 1);
}

TEST_F(PlaybackFailureTest, ConnectionClosedByTheServerIsAnErrorAndAConfigurationChange) {
    if (std::string refusal; !canKillStreams(&refusal)) GTEST_SKIP() << refusal;
    makeAudio();
    auto playback = play(tone(3.0));
    ASSERT_TRUE(runUntil([] { return !sinkInput().empty(); }, 2s));
    std::string output;
    ASSERT_EQ(server->pactl({"list", "short", "clients"}, &output), 0);
    // Rows are "index, module, binary"; ours is this test program, and pactl lists itself too.
    std::string client;
    for (std::size_t line = 0; line < output.size();) {
        const std::size_t end = output.find('\n', line);
        const std::string row = output.substr(line, end - line);
        if (row.ends_with(std::string("\t") + program_invocation_short_name))
            client = row.substr(0, row.find('\t'));
        if (end == std::string::npos) break;
        line = end + 1;
    }
    ASSERT_FALSE(client.empty()) << output;

    const auto killedAt = Clock::now();
    output.clear();
    ASSERT_TRUE(serverCommand(*server, "kill-client " + client, &output)) << output;
    expectServerErrorWithinASecond(*playback, killedAt);
    EXPECT_EQ(configurationChanges, 1);
}

TEST_F(PlaybackFailureTest, AnOwnerThatStopsAtTheChangeSeesOnlyTheCancellation) {
    if (std::string refusal; !canKillStreams(&refusal)) GTEST_SKIP() << refusal;
    makeAudio();
    QObject::connect(audio.get(), &NativeAudio::configurationChanged, [this] { audio->suspend(); });
    auto playback = play(tone(3.0));
    ASSERT_TRUE(runUntil([] { return !sinkInput().empty(); }, 2s));
    std::string output;
    ASSERT_TRUE(serverCommand(*server, "kill-sink-input " + sinkInput(), &output)) << output;
    ASSERT_TRUE(runUntil([&] { return playback->outcome.has_value(); }, 2s));
    EXPECT_EQ(playback->outcome->kind, Kind::cancelled);
}

TEST_F(PlaybackFailureTest, ServerThatStopsAnsweringMidwayEndsThePlaybackAsAnInterruption) {
    struct Thaw {
        ~Thaw() { server->freeze(false); }
    } thaw;
    makeAudio();
    const auto samples = tone(0.5);
    auto playback = play(samples);
    ASSERT_TRUE(runUntil([] { return !sinkInput().empty(); }, 2s));
    server->freeze(true);

    const auto limit = std::chrono::milliseconds(500) + NativeAudio::stallGrace;
    ASSERT_TRUE(runUntil([&] { return playback->outcome.has_value(); }, limit + 1s))
        << "the waiting play was left hanging";
    EXPECT_EQ(playback->outcome->kind, Kind::cancelled);
    EXPECT_EQ(configurationChanges, 1);
    EXPECT_GE(playback->settledAt - playback->calledAt, limit);
    EXPECT_LT(playback->settledAt - playback->calledAt, limit + 500ms);
}

}  // namespace
}  // namespace harkwell
