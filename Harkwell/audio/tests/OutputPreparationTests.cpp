// SPDX-License-Identifier: MIT
// Connecting ahead of the first playback against a private PulseAudio daemon: prepare()
// connects and opens the output paused, and the first start() then keeps both and only lets the
// output run. Without a server, prepare() leaves start() to report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EventLoop.hpp"
#include "PrivatePulseServer.hpp"
#include "audio/PulseAudioBackend.hpp"

namespace harkwell {
namespace {

using testing::PrivatePulseServer;

// Lines of `pactl list short <kind>` that hold `name` (all lines for an empty name).
std::vector<std::string> listed(const PrivatePulseServer& server, const std::string& kind,
                                const std::string& name = {}) {
    std::string output;
    std::vector<std::string> found;
    if (server.pactl({"list", "short", kind}, &output) != 0) return found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find(name) != std::string::npos) found.push_back(line);
    }
    return found;
}

// Client lines of pactl carry the binary name, not the application name; ours is this test.
constexpr const char* ourBinary = "OutputPreparationTests";

// Whether every sink input of the server is corked (paused), from `pactl list sink-inputs`.
bool allCorked(const PrivatePulseServer& server) {
    std::string output;
    if (server.pactl({"list", "sink-inputs"}, &output) != 0) return false;
    return output.find("Corked: yes") != std::string::npos && output.find("Corked: no") == std::string::npos;
}

TEST(OutputPreparationTest, PrepareOpensAPausedOutputAndStartKeepsConnectionAndOutput) {
    PrivatePulseServer server;
    server.start();
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);

    PulseAudioBackend backend;
    backend.prepare();
    // The server numbers its clients and streams: the same lines after start() are the same ones.
    std::vector<std::string> clients, inputs;
    ASSERT_TRUE(testing::runUntil(
        [&] {
            clients = listed(server, "clients", ourBinary);
            inputs = listed(server, "sink-inputs");
            return clients.size() == 1 && inputs.size() == 1;
        },
        std::chrono::milliseconds(5000)))
        << "the prepared connection and output never reached the server";
    EXPECT_TRUE(allCorked(server)) << "prepare() let the output run";

    // Preparing again while connected changes nothing.
    backend.prepare();
    ASSERT_FALSE(backend.start().has_value());
    EXPECT_EQ(listed(server, "clients", ourBinary), clients)
        << "start() did not keep the prepared connection";
    EXPECT_EQ(listed(server, "sink-inputs"), inputs) << "start() did not keep the prepared output";
}

// The report names the server that was tried, so that the user can tell which one is missing.
TEST(OutputPreparationTest, WithoutAServerStartStillReportsTheFailureAndNamesTheServer) {
    PrivatePulseServer server;  // never started: its socket does not exist
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);
    PulseAudioBackend backend;
    backend.prepare();
    const auto error = backend.start();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(server.serverString()), std::string::npos) << *error;

    // Without PULSE_SERVER, libpulse's own default: the user's runtime directory.
    unsetenv("PULSE_SERVER");
    const std::string runtime = server.serverString().substr(5, server.serverString().rfind("/pulse/") - 5);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("PULSE_RUNTIME_PATH");
    PulseAudioBackend fallback;
    const auto defaultError = fallback.start();
    ASSERT_TRUE(defaultError.has_value());
    EXPECT_NE(defaultError->find("unix:" + runtime + "/pulse/native"), std::string::npos) << *defaultError;
}

}  // namespace
}  // namespace harkwell
