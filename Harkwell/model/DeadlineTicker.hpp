// The timed round's deadline watch: every 100 ms it updates the model's clock reading and
// lets the round notice a missed answer deadline or the end of the reveal pause.
#pragma once

#include <QPointer>

#include "audio/Cancellation.hpp"

namespace harkwell {

class AppModel;

class DeadlineTicker {
public:
    // Starts the loop; cancel `task` to end it at its next check.
    static void start(AppModel* model, CancellationToken task);

private:
    static void sleepThenTick(QPointer<AppModel> model, CancellationToken task);
    static void tick(QPointer<AppModel> model, CancellationToken task);
};

}  // namespace harkwell
