// SPDX-License-Identifier: MIT
// Connecting ahead of the first playback against a private PulseAudio daemon: prepare()
// makes the server know us without opening an output, and the first start() then keeps that
// connection and only opens the stream. Without a server, prepare() leaves start() to report.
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

TEST(OutputPreparationTest, PrepareConnectsWithoutAnOutputAndStartKeepsThatConnection) {
    PrivatePulseServer server;
    server.start();
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);

    PulseAudioBackend backend;
    backend.prepare();
    // The server numbers its clients: the same line after start() is the same connection.
    std::vector<std::string> clients;
    ASSERT_TRUE(
        testing::runUntil([&] { return (clients = listed(server, "clients", ourBinary)).size() == 1; },
                          std::chrono::milliseconds(5000)))
        << "the prepared connection never reached the server";
    EXPECT_TRUE(listed(server, "sink-inputs").empty()) << "prepare() opened an output";

    // Preparing again while connected changes nothing.
    backend.prepare();
    ASSERT_FALSE(backend.start().has_value());
    EXPECT_EQ(listed(server, "clients", ourBinary), clients)
        << "start() did not keep the prepared connection";
    EXPECT_EQ(listed(server, "sink-inputs").size(), 1u);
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
