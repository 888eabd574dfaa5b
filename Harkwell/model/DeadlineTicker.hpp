// SPDX-License-Identifier: MIT
// The timed round's deadline watch: every 100 ms of the round's clock it runs one check,
// until the check reports that nothing is left to watch or the task is cancelled.
#pragma once

#include <QPointer>

#include <functional>

#include "Clock.hpp"
#include "audio/Cancellation.hpp"

namespace harkwell {

class DeadlineTicker {
public:
    // Starts the loop; `check` runs on `context`'s thread and returns false to end it. The
    // wake-ups belong to `context`, which must outlive `clock`'s use: if it goes away, the
    // loop ends with it.
    static void start(Clock& clock, QObject* context, CancellationToken task, std::function<bool()> check);

private:
    static void sleepThenTick(Clock& clock, QPointer<QObject> context, CancellationToken task,
                              std::function<bool()> check);
};

}  // namespace harkwell
