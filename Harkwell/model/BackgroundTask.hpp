// SPDX-License-Identifier: MIT
// Work for Qt's shared thread pool whose outcome comes back to an object on its own thread.
//
// The outcome travels by one queued call to a small inbox owned by the receiver, never through
// a QFuture: a QFutureWatcher's "finished" taking its result crashed now and then (a result
// store found empty) in launches under load. The inbox is a child of the receiver, so it is
// destroyed with it; its destructor closes the gate under the same lock the pool thread holds
// while posting, so the call is either posted to a living inbox (and dropped by Qt if the inbox
// goes before it runs) or not posted at all.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace harkwell {

namespace detail {

// Whether the inbox still stands: read and closed under one lock.
struct BackgroundGate {
    std::mutex mutex;
    QObject* inbox = nullptr;
};

class BackgroundInbox : public QObject {
public:
    BackgroundInbox(QObject* receiver, std::shared_ptr<BackgroundGate> gate)
        : QObject(receiver), gate_(std::move(gate)) {
        gate_->inbox = this;
    }
    ~BackgroundInbox() override {
        std::lock_guard lock(gate_->mutex);
        gate_->inbox = nullptr;
    }

private:
    std::shared_ptr<BackgroundGate> gate_;
};

}  // namespace detail

// Runs `work` on the shared pool and then `done` with its outcome on the receiver's thread,
// unless the receiver is gone by then. `work` must not touch the receiver; `done` may.
template <typename Result>
void runInBackground(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done) {
    auto gate = std::make_shared<detail::BackgroundGate>();
    new detail::BackgroundInbox(receiver, gate);
    QThreadPool::globalInstance()->start([gate, work = std::move(work), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<Result>(work());
        std::lock_guard lock(gate->mutex);
        if (!gate->inbox) return;
        QObject* inbox = gate->inbox;
        QMetaObject::invokeMethod(
            inbox,
            [inbox, done = std::move(done), outcome] {
                inbox->deleteLater();
                done(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace harkwell
