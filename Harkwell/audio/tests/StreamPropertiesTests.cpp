// SPDX-License-Identifier: MIT
// What the sound server and the desktop's volume controls learn about our stream and client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "EventLoop.hpp"
#include "PrivatePulseServer.hpp"
#include "audio/NativeAudio.hpp"

namespace harkwell {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePulseServer;
using testing::runUntil;

TEST(StreamProperties, StreamAndClientNameTheDesktopEntryAndTheStreamPlaysMusic) {
    // The test uses a server of its own and sets PULSE_SERVER before the backend is made, so
    // libpulse connects to it.
    PrivatePulseServer server;
    ASSERT_NO_THROW(server.start());
    setenv("PULSE_SERVER", server.serverString().c_str(), 1);
    auto audio = std::make_unique<NativeAudio>(makePulseAudioBackend());
    std::optional<PlaybackOutcome> outcome;
    // The buffer is silent and its outcome is never checked; playing it only makes the stream and
    // the client exist on the server.
    audio->play(ear::SampleBuffer(44100, 0.0f), {}, [&](PlaybackOutcome result) { outcome = result; });

    std::string inputs;
    // The stream shows up on the server only after a while, so the listing is retried for up to 3
    // s. It is cleared on each try, so the failure message shows the last listing.
    ASSERT_TRUE(runUntil(
        [&] {
            inputs.clear();
            return server.pactl({"list", "sink-inputs"}, &inputs) == 0 &&
                   inputs.find("Sink Input #") != std::string::npos;
        },
        3s))
        << inputs;
    std::string clients;
    ASSERT_EQ(server.pactl({"list", "clients"}, &clients), 0) << clients;

    for (const char* property : {"media.role = \"music\"", "application.id = \"app.harkwell.Harkwell\"",
                                 "application.icon_name = \"app.harkwell.Harkwell\""}) {
        EXPECT_NE(inputs.find(property), std::string::npos) << property << " missing from the stream:\n"
                                                            << inputs;
    }
    for (const char* property : {"application.id = \"app.harkwell.Harkwell\"",
                                 "application.icon_name = \"app.harkwell.Harkwell\""}) {
        EXPECT_NE(clients.find(property), std::string::npos) << property << " missing from the client:\n"
                                                             << clients;
    }

    // Posted events are run after stop() and again after the reset, the same order
    // PlaybackFailureTest::TearDown follows.
    audio->stop();
    testing::runPostedEvents();
    audio.reset();
    testing::runPostedEvents();
}

}  // namespace
}  // namespace harkwell
