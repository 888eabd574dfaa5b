// SPDX-License-Identifier: MIT
#include "DeadlineTicker.hpp"

#include <QTimer>

#include <chrono>
#include <utility>

namespace harkwell {
namespace {

constexpr std::chrono::milliseconds tickerPeriod{100};

}  // namespace

void DeadlineTicker::start(QObject* context, CancellationToken task, std::function<bool()> check) {
    sleepThenTick(QPointer<QObject>(context), std::move(task), std::move(check));
}

void DeadlineTicker::sleepThenTick(QPointer<QObject> context, CancellationToken task,
                                   std::function<bool()> check) {
    if (task.isCancelled() || !context) return;
    QTimer::singleShot(tickerPeriod, Qt::PreciseTimer, context.data(),
                       [context, task, check = std::move(check)] {
                           if (task.isCancelled() || !context) return;
                           if (!check()) return;
                           sleepThenTick(context, task, check);
                       });
}

}  // namespace harkwell
