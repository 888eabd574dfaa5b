// SPDX-License-Identifier: MIT
// The round's time: the clock every deadline is read on, and the wake-ups of the deadline
// watch, which follow the same clock so that both can be moved together (by hand, in tests).
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace harkwell {

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since a fixed origin; never goes back.
    virtual double now() const = 0;
    // Calls `wake` once, on `context`'s thread, when `delay` has passed on this clock; never
    // once `context` is gone.
    virtual void wakeAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> wake) = 0;
};

// The steady clock with its origin at the call; wake-ups come from precise Qt timers.
std::unique_ptr<Clock> monotonicClock();

}  // namespace harkwell
