// SPDX-License-Identifier: MIT
#include "Clock.hpp"

#include <QTimer>

#include <utility>

namespace harkwell {
namespace {

class MonotonicClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    }

    void wakeAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> wake) override {
        // PreciseTimer keeps millisecond accuracy. Qt skips `wake` if `context` is destroyed
        // before the delay ends.
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(wake));
    }

private:
    // Taken when the clock is made, so now() counts seconds since then; steady_clock is not moved
    // by changes to the wall clock.
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<Clock> monotonicClock() { return std::make_unique<MonotonicClock>(); }

}  // namespace harkwell
