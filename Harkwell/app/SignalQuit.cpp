// SPDX-License-Identifier: MIT
#include "SignalQuit.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace harkwell {
namespace {

// A self-pipe: the handler may only make async-signal-safe calls, so it writes one byte and
// the event loop does the rest. Both ends stay open for the process's life, so a signal that
// arrives while the program is already tearing down still finds a pipe to write to.
int signalPipe[2] = {-1, -1};

constexpr std::array terminationSignals{SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void catchTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe the signals keep their default action.
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : terminationSignals) ::sigaction(signal, &action, nullptr);
}

void quitOnTerminationSignals() {
    catchTerminationSignals();
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

}  // namespace harkwell
