// SPDX-License-Identifier: MIT
// A private sound server owned by one test program: its own HOME, runtime directory and
// socket, so that tests may kill and restart it without disturbing anything else.
//
// Two servers speak the pulse protocol on Debian: the PulseAudio daemon, and PipeWire with
// WirePlumber and pipewire-pulse (what Debian 12 desktops run). The tests speak to either
// through the same socket; HARKWELL_TEST_SOUND_SERVER=pipewire picks the second.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace harkwell::testing {

enum class SoundServerKind { pulseAudio, pipeWire };

// The kind named by HARKWELL_TEST_SOUND_SERVER: "pipewire", or "pulseaudio" (also when unset).
// Throws on any other value, so that a misspelt name never silently tests the other server.
SoundServerKind soundServerKindFromEnvironment();

class PrivatePulseServer {
public:
    // The null sink every stream plays on by default (see private-server.pa and
    // private-pipewire/pipewire/pipewire.conf.d/harkwell.conf).
    static constexpr const char* sinkName = "harkwell_null";

    // Creates the directories; the server is not running yet.
    explicit PrivatePulseServer(SoundServerKind kind = soundServerKindFromEnvironment());
    ~PrivatePulseServer();  // kills the server if it runs and removes the directories
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    SoundServerKind kind() const { return kind_; }
    // "PulseAudio" or "PipeWire", for messages.
    const char* kindName() const;

    // Starts the server and waits until it answers with the null sink as its default sink;
    // throws with its logs when it does not.
    void start();
    // Kills every process of the server (SIGKILL: the server just goes away) and reaps them.
    void kill();
    bool running() const { return !processes_.empty(); }
    // Stops (SIGSTOP) or resumes (SIGCONT) the server: a server that accepts but never answers.
    void freeze(bool frozen);

    // "unix:<socket>", the value of PULSE_SERVER for every client of this server.
    std::string serverString() const;
    // Runs pactl against this server; returns its exit status and puts its output in `output`.
    int pactl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    // The logs of the server's processes.
    std::string log() const;

private:
    struct Process {
        std::string name;
        pid_t pid;
    };

    void startPulseAudio();
    void startPipeWire();
    void launch(const std::string& name, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment);
    // Waits until `path` exists while every process started so far keeps running.
    void waitFor(const std::filesystem::path& path, const std::string& what,
                 std::chrono::steady_clock::time_point deadline);
    // Throws with the logs if one of the processes has exited.
    void checkAlive(const std::string& what);
    [[noreturn]] void fail(const std::string& message);
    bool answers() const;

    SoundServerKind kind_;
    std::filesystem::path directory_;
    std::vector<Process> processes_;  // in the order they were started
};

// Runs a program with extra environment variables, stdout and stderr to `output`; returns its
// exit status (or -1).
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
               std::string* output = nullptr);

}  // namespace harkwell::testing
