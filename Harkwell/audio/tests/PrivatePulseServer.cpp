// SPDX-License-Identifier: MIT
#include "PrivatePulseServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Declared here so that environmentWith() can copy the environment of the test program itself.
extern char** environ;

namespace harkwell::testing {

namespace {

// environ plus `extra` ("NAME=value" overrides, "NAME=" removes).
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    // Each inherited entry is kept unless some entry of `extra` starts with its name and '='; the
    // overrides are then appended after it. With PULSE_SERVER=unix:/a inherited,
    // "PULSE_SERVER=unix:/b" replaces it, while "PULSE_SERVER=" drops it and adds nothing.
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable(*entry);
        // The name keeps its '=', so an inherited FOO= is not taken as overridden by "FOOBAR=1".
        const auto name = variable.substr(0, variable.find('=') + 1);
        bool overridden = false;
        for (const auto& e : extra) overridden = overridden || e.rfind(name, 0) == 0;
        if (!overridden) result.push_back(std::move(variable));
    }
    // An entry that ends with '=' only removes a variable; all others are added.
    for (const auto& e : extra) {
        if (e.back() != '=') result.push_back(e);
    }
    return result;
}

// An argv- or envp-style array, null-terminated. The pointers point into `strings`, which must
// outlive the result and not be resized while it is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// `argv` and `environment` are taken by value so that the arrays handed to posix_spawnp stay valid
// until it returns. The child reads from /dev/null and writes stdout and stderr to `outputFile`.
// It returns -1 when the program cannot be started.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment,
            const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order: stdout is opened first, so stderr becomes a copy of it and both
    // go to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    auto args = pointers(argv);
    auto env = pointers(environment);
    pid_t pid = -1;
    // posix_spawnp looks up args[0] on PATH, so argv[0] is both the program and its own name.
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
               std::string* output) {
    // mkstemp makes the name unique and creates the file. Its descriptor is closed at once because
    // spawn() reopens the file by name.
    char name[] = "/tmp/harkwell-run.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    const pid_t pid = spawn(argv, environmentWith(extraEnvironment), name);
    int status = 0;
    // Blocks with no timeout until the program exits.
    const bool reaped = pid > 0 && waitpid(pid, &status, 0) == pid;
    // A program that could not be spawned leaves the file empty, so `output` is then empty too.
    if (output) *output = readFile(name);
    unlink(name);
    // Death by a signal or a failed spawn gives -1, which no exit status (0 to 255) can be.
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SoundServerKind soundServerKindFromEnvironment() {
    const char* name = std::getenv("HARKWELL_TEST_SOUND_SERVER");
    // Unset or empty means PulseAudio; the comparison is exact, so "PipeWire" throws.
    if (!name || !*name || std::strcmp(name, "pulseaudio") == 0) return SoundServerKind::pulseAudio;
    if (std::strcmp(name, "pipewire") == 0) return SoundServerKind::pipeWire;
    throw std::invalid_argument(
        std::string("HARKWELL_TEST_SOUND_SERVER must be pulseaudio or pipewire, not ") + name);
}

PrivatePulseServer::PrivatePulseServer(SoundServerKind kind) : kind_(kind) {
    // Short path: the socket's name must fit a sockaddr_un.
    char name[] = "/tmp/harkwell-pulse.XXXXXX";
    // mkdtemp creates the directory with mode 0700; "home" and "run" inside it are made 0700 as
    // well.
    if (!mkdtemp(name)) throw std::runtime_error("cannot create a directory for the sound server");
    directory_ = name;
    for (const char* sub : {"home", "run"}) {
        if (mkdir((directory_ / sub).c_str(), 0700) != 0) {
            throw std::runtime_error("cannot create " + (directory_ / sub).string());
        }
    }
}

PrivatePulseServer::~PrivatePulseServer() {
    // All processes are killed and reaped before their logs and sockets are removed. Errors are
    // ignored so that the destructor never throws.
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

const char* PrivatePulseServer::kindName() const {
    return kind_ == SoundServerKind::pipeWire ? "PipeWire" : "PulseAudio";
}

std::string PrivatePulseServer::serverString() const {
    // Both server kinds get XDG_RUNTIME_DIR set to "run", so their pulse socket ends up in
    // run/pulse/native.
    return "unix:" + (directory_ / "run" / "pulse" / "native").string();
}

void PrivatePulseServer::start() {
    // running() stays true until kill() clears processes_, so a second start() leaves the running
    // server alone.
    if (running()) return;
    // A killed server leaves its sockets behind; the next one must not mistake them for its own.
    for (const char* stale : {"bus", "pipewire-0", "pipewire-0.lock", "pulse"}) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_ / "run" / stale, ignored);
    }
    if (kind_ == SoundServerKind::pipeWire) {
        startPipeWire();
    } else {
        startPulseAudio();
    }
    // Polls every 20 ms for up to 10 s. checkAlive() and fail() throw with the logs, and fail()
    // kills whatever was started first, so a failed start leaves no process behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answers()) {
        checkAlive("at start");
        if (std::chrono::steady_clock::now() > deadline) fail("did not answer within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PrivatePulseServer::startPulseAudio() {
    // --daemonize=no keeps pulseaudio a direct child, so its pid stays valid for waitpid and kill.
    // --exit-idle-time=-1 stops it from quitting while no client is connected. "PULSE_SERVER="
    // removes the caller's value.
    launch("pulseaudio",
           {"pulseaudio", "-n", "-F", HARKWELL_PULSE_TEST_CONFIG, "--daemonize=no", "--exit-idle-time=-1",
            "--disallow-exit", "--use-pid-file=no", "--system=no", "--realtime=no", "--high-priority=no",
            "--log-target=stderr"},
           {"HOME=" + (directory_ / "home").string(), "XDG_RUNTIME_DIR=" + (directory_ / "run").string(),
            "PULSE_SERVER="});
}

// The stack a Debian 12 desktop runs: PipeWire, WirePlumber as its session manager and
// pipewire-pulse as the pulse-protocol server, with the stock configuration plus the drop-ins
// in private-pipewire/. WirePlumber does not stay up without a session bus, so the server
// gets a D-Bus daemon of its own too (no service directories: it starts nothing by itself).
void PrivatePulseServer::startPipeWire() {
    const auto home = directory_ / "home";
    const auto run = directory_ / "run";
    const std::vector<std::string> environment{
        "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(),
        "XDG_CONFIG_HOME=" HARKWELL_PIPEWIRE_TEST_CONFIG,
        "XDG_STATE_HOME=" + (home / ".local" / "state").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (run / "bus").string(),
        // Nothing of the caller's own session may leak in.
        "PULSE_SERVER=", "PULSE_RUNTIME_PATH=", "PIPEWIRE_REMOTE=", "PIPEWIRE_RUNTIME_DIR=",
        "PIPEWIRE_CONFIG_DIR=", "PIPEWIRE_CONFIG_NAME=", "WIREPLUMBER_CONFIG_DIR=", "DISPLAY=",
        "WAYLAND_DISPLAY="};
    // A single deadline covers both waits below, so the bus and PipeWire's socket together get 10
    // s. start() then gives another 10 s for the pulse server to answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    launch("dbus-daemon",
           {"dbus-daemon", "--config-file=" HARKWELL_PIPEWIRE_TEST_CONFIG "/dbus-session.conf", "--nofork",
            "--nopidfile", "--address=unix:path=" + (run / "bus").string()},
           environment);
    // DBUS_SESSION_BUS_ADDRESS names this socket, so it must exist before any of the later
    // processes look for the bus.
    waitFor(run / "bus", "the session bus", deadline);
    launch("pipewire", {"pipewire"}, environment);
    // WirePlumber and pipewire-pulse give up at once when PipeWire is not listening yet.
    waitFor(run / "pipewire-0", "PipeWire's socket", deadline);
    // Neither of these two is waited for here; start()'s polling of answers() covers their
    // readiness.
    launch("wireplumber", {"wireplumber"}, environment);
    launch("pipewire-pulse", {"pipewire-pulse"}, environment);
}

void PrivatePulseServer::launch(const std::string& name, const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment) {
    // One log per process name, truncated on each launch and read back by log().
    const pid_t pid = spawn(argv, environmentWith(environment), (directory_ / (name + ".log")).string());
    if (pid <= 0) fail("cannot run " + name + " (is its package installed?)");
    // Kept in start order, which kill() walks backwards.
    processes_.push_back({name, pid});
}

void PrivatePulseServer::waitFor(const std::filesystem::path& path, const std::string& what,
                                 std::chrono::steady_clock::time_point deadline) {
    while (!std::filesystem::exists(path)) {
        checkAlive("before " + what + " appeared");
        if (std::chrono::steady_clock::now() > deadline) fail(what + " did not appear within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PrivatePulseServer::checkAlive(const std::string& what) {
    for (auto& process : processes_) {
        int status = 0;
        // WNOHANG returns the pid only if the process has already exited. Setting it to -1 marks
        // it as reaped, so the kill() inside fail() skips it.
        if (waitpid(process.pid, &status, WNOHANG) == process.pid) {
            process.pid = -1;
            fail(process.name + " exited " + what);
        }
    }
}

void PrivatePulseServer::fail(const std::string& message) {
    kill();
    // Everything is killed before the throw, so running() is false afterwards and
    // SharedServerTest::SetUp() will start the server afresh.
    throw std::runtime_error(std::string("the private ") + kindName() + " server: " + message + "\n" + log());
}

void PrivatePulseServer::kill() {
    // The pulse-protocol server first, so that clients see the connection drop rather than
    // a server whose graph has vanished under it.
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
        if (process->pid <= 0) continue;
        ::kill(process->pid, SIGKILL);  // works on a frozen process too
        // SIGKILL ends a process even while it is stopped by freeze(true), so this blocking
        // waitpid returns.
        waitpid(process->pid, nullptr, 0);
    }
    // Clearing the list makes running() false, so the next start() launches new processes.
    processes_.clear();
}

void PrivatePulseServer::freeze(bool frozen) {
    for (const auto& process : processes_) {
        // Every live process is signalled. SIGSTOP cannot be caught, so the server keeps its
        // sockets open but answers nothing.
        if (process.pid > 0) ::kill(process.pid, frozen ? SIGSTOP : SIGCONT);
    }
}

int PrivatePulseServer::pactl(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // PULSE_SERVER is set explicitly so that pactl reaches this server whatever the caller's
    // environment holds.
    return runProgram(argv, {"PULSE_SERVER=" + serverString()}, output);
}

// Up, and the session manager has made the null sink the default: the state every test starts from.
bool PrivatePulseServer::answers() const {
    std::string output;
    // A pactl that cannot connect exits non-zero. Only the first line of its output is compared,
    // so the trailing newline does not matter.
    return pactl({"get-default-sink"}, &output) == 0 && output.substr(0, output.find('\n')) == sinkName;
}

std::string PrivatePulseServer::log() const {
    std::string text;
    // These are the names passed to launch(); only the logs of processes that were actually
    // started exist.
    for (const char* name : {"pulseaudio", "dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"}) {
        const auto path = directory_ / (std::string(name) + ".log");
        if (std::filesystem::exists(path)) text += std::string("--- ") + name + " ---\n" + readFile(path);
    }
    return text;
}

}  // namespace harkwell::testing
