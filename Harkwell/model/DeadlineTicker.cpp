// SPDX-License-Identifier: MIT
#include "DeadlineTicker.hpp"

#include <chrono>
#include <utility>

namespace harkwell {
namespace {

// The wait between checks, on the round's clock, so a test's hand-moved clock fires the checks
// too.
constexpr std::chrono::milliseconds tickerPeriod{100};

}  // namespace

void DeadlineTicker::start(Clock& clock, QObject* context, CancellationToken task,
                           std::function<bool()> check) {
    sleepThenTick(clock, QPointer<QObject>(context), std::move(task), std::move(check));
}

// The next wake-up is booked only after `check` has returned true, so two checks never overlap.
void DeadlineTicker::sleepThenTick(Clock& clock, QPointer<QObject> context, CancellationToken task,
                                   std::function<bool()> check) {
    if (task.isCancelled() || !context) return;
    clock.wakeAfter(tickerPeriod, context.data(), [&clock, context, task, check = std::move(check)] {
        // Checked again on waking, because cancellation or the loss of `context` can happen during
        // the 100 ms sleep; either one ends the loop before `check` runs.
        if (task.isCancelled() || !context) return;
        if (!check()) return;
        sleepThenTick(clock, context, task, check);
    });
}

}  // namespace harkwell
