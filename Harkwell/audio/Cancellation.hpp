// SPDX-License-Identifier: MIT
// Cooperative cancellation for tasks bound to the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace harkwell {

// A task's cancellation flag, shared between the task's owner (who cancels) and the task
// (which checks after every await). Handlers registered with onCancel run once, on the
// thread that cancels; a handler registered after cancellation runs at once.
class CancellationToken {
public:
    CancellationToken() : state_(std::make_shared<State>()) {}

    bool isCancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

    void cancel() const {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
            handlers.swap(state_->handlers);
        }
        for (auto& handler : handlers) handler();
    }

    void onCancel(std::function<void()> handler) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->cancelled.load(std::memory_order_acquire)) {
                state_->handlers.push_back(std::move(handler));
                return;
            }
        }
        handler();
    }

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::vector<std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace harkwell
