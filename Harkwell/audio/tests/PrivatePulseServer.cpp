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

extern char** environ;

namespace harkwell::testing {

namespace {

// environ plus `extra` ("NAME=value" overrides, "NAME=" removes).
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable(*entry);
        const auto name = variable.substr(0, variable.find('=') + 1);
        bool overridden = false;
        for (const auto& e : extra) overridden = overridden || e.rfind(name, 0) == 0;
        if (!overridden) result.push_back(std::move(variable));
    }
    for (const auto& e : extra) {
        if (e.back() != '=') result.push_back(e);
    }
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    auto args = pointers(argv);
    auto env = pointers(environment);
    pid_t pid = -1;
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
    char name[] = "/tmp/harkwell-run.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    const pid_t pid = spawn(argv, environmentWith(extraEnvironment), name);
    int status = 0;
    const bool reaped = pid > 0 && waitpid(pid, &status, 0) == pid;
    if (output) *output = readFile(name);
    unlink(name);
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivatePulseServer::PrivatePulseServer() {
    // Short path: the socket's name must fit a sockaddr_un.
    char name[] = "/tmp/harkwell-pulse.XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot create a directory for the sound server");
    directory_ = name;
    for (const char* sub : {"home", "run"}) {
        if (mkdir((directory_ / sub).c_str(), 0700) != 0) {
            throw std::runtime_error("cannot create " + (directory_ / sub).string());
        }
    }
}

PrivatePulseServer::~PrivatePulseServer() {
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string PrivatePulseServer::serverString() const {
    return "unix:" + (directory_ / "run" / "pulse" / "native").string();
}

void PrivatePulseServer::start() {
    if (running()) return;
    pid_ = spawn({"pulseaudio", "-n", "-F", HARKWELL_PULSE_TEST_CONFIG, "--daemonize=no", "--exit-idle-time=-1",
                  "--disallow-exit", "--use-pid-file=no", "--system=no", "--realtime=no", "--high-priority=no",
                  "--log-target=stderr"},
                 environmentWith({"HOME=" + (directory_ / "home").string(),
                                  "XDG_RUNTIME_DIR=" + (directory_ / "run").string(), "PULSE_SERVER="}),
                 (directory_ / "daemon.log").string());
    if (pid_ <= 0) throw std::runtime_error("cannot run pulseaudio (is the pulseaudio package installed?)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answers()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("pulseaudio exited at start:\n" + log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("pulseaudio did not answer within 10 s:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PrivatePulseServer::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);  // works on a frozen daemon too
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void PrivatePulseServer::freeze(bool frozen) {
    if (running()) ::kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

int PrivatePulseServer::pactl(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, {"PULSE_SERVER=" + serverString()}, output);
}

bool PrivatePulseServer::answers() const { return pactl({"info"}) == 0; }

std::string PrivatePulseServer::log() const { return readFile(directory_ / "daemon.log"); }

}  // namespace harkwell::testing
