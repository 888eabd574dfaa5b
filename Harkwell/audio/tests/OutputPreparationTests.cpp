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

TEST(OutputPreparationTest, WithoutAServerStartStillReportsTheFailure) {
    PrivatePulseServer server;  // never started: its socket does not exist
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);
    PulseAudioBackend backend;
    backend.prepare();
    EXPECT_TRUE(backend.start().has_value());
}

}  // namespace
}  // namespace harkwell
