// SPDX-License-Identifier: MIT
// A test suite whose cases share one private sound server, with libpulse pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "PrivatePulseServer.hpp"

namespace harkwell::testing {

class SharedServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            server = new PrivatePulseServer();
            server->start();
            setenv("PULSE_SERVER", server->serverString().c_str(), 1);
        } catch (const std::exception& error) {
            serverError = error.what();
        }
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // A case may have stopped the server; the next one gets it back.
    void SetUp() override {
        ASSERT_TRUE(serverError.empty()) << "the private sound server did not start: " << serverError;
        if (!server->running()) server->start();
    }

    static inline PrivatePulseServer* server = nullptr;
    static inline std::string serverError;
};

}  // namespace harkwell::testing
