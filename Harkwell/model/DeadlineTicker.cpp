#include "DeadlineTicker.hpp"

#include <QTimer>

#include <chrono>

#include "AppModel.hpp"

namespace harkwell {
namespace {

constexpr std::chrono::milliseconds tickerPeriod{100};

}  // namespace

void DeadlineTicker::start(AppModel* model, CancellationToken task) {
    sleepThenTick(QPointer<AppModel>(model), std::move(task));
}

void DeadlineTicker::sleepThenTick(QPointer<AppModel> model, CancellationToken task) {
    if (task.isCancelled() || !model) return;
    // The timer belongs to the model: if the model goes away, the wake-up goes with it.
    QTimer::singleShot(tickerPeriod, Qt::PreciseTimer, model.data(),
                       [model, task] { tick(model, task); });
}

void DeadlineTicker::tick(QPointer<AppModel> model, CancellationToken task) {
    if (task.isCancelled() || !model) return;
    model->setNow(model->elapsedSeconds());
    if (model->flow_->tick(model->now_)) {
        // The reveal pause is over and the next question is ready; play() cancels this loop.
        model->play(ear::PlaybackPurpose::question);
        return;
    }
    if (model->flow_->state().phase() == ear::SessionPhase::ended) return;
    sleepThenTick(std::move(model), std::move(task));
}

}  // namespace harkwell
