// A private PulseAudio daemon owned by one test program: its own HOME, runtime directory and
// socket, so that tests may kill and restart it without disturbing anything else.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace harkwell::testing {

class PrivatePulseServer {
public:
    // The null sink every stream plays on by default (see private-server.pa).
    static constexpr const char* sinkName = "harkwell_null";

    PrivatePulseServer();   // creates the directories; the daemon is not running yet
    ~PrivatePulseServer();  // kills the daemon if it runs and removes the directories
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the daemon and waits until it answers; throws with its log when it does not.
    void start();
    // Kills the daemon (SIGKILL: the server just goes away) and reaps it.
    void kill();
    bool running() const { return pid_ > 0; }
    // Stops (SIGSTOP) or resumes (SIGCONT) the daemon: a server that accepts but never answers.
    void freeze(bool frozen);

    // "unix:<socket>", the value of PULSE_SERVER for every client of this daemon.
    std::string serverString() const;
    // Runs pactl against this daemon; returns its exit status and puts its output in `output`.
    int pactl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    std::string log() const;

private:
    bool answers() const;

    std::filesystem::path directory_;
    pid_t pid_ = -1;
};

// Runs a program with extra environment variables, stdout and stderr to `output`; returns its
// exit status (or -1).
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
               std::string* output = nullptr);

}  // namespace harkwell::testing
