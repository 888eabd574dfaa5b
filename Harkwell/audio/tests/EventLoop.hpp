// SPDX-License-Identifier: MIT
// Waiting on the Qt event loop from a test.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <functional>

namespace harkwell::testing {

// Runs the event loop until `done` holds or `timeout` has passed; returns whether it held.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Delivers everything already posted (and what that posts in turn).
inline void runPostedEvents() {
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

}  // namespace harkwell::testing
