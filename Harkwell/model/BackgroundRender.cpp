#include "BackgroundRender.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace harkwell {
namespace {

// Finished renders wait here until the main thread collects them. The hand-over goes
// through a std::mutex and the worker is a std::thread, so that the thread sanitizer sees
// every synchronisation (the distribution's Qt is not instrumented); the queued call that
// wakes the main thread carries no data.
class RenderMailbox : public QObject {
    Q_OBJECT
public:
    void post(std::function<void(RenderOutcome)> done, RenderOutcome outcome) {
        {
            std::lock_guard lock(mutex_);
            finished_.emplace_back(std::move(done), std::move(outcome));
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }

    int inFlight = 0;  // main thread only

    Q_INVOKABLE void deliver() {
        std::deque<std::pair<std::function<void(RenderOutcome)>, RenderOutcome>> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(finished_);
        }
        for (auto& [done, outcome] : ready) {
            --inFlight;
            done(std::move(outcome));
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<std::function<void(RenderOutcome)>, RenderOutcome>> finished_;
};

// Created on the main thread by the first render and kept for the process's life, so a
// worker can always post to it.
RenderMailbox& mailbox() {
    static RenderMailbox* const shared = new RenderMailbox;
    return *shared;
}

}  // namespace

void renderInBackground(Renderer renderer, ear::Question question, bool reference,
                        std::function<void(RenderOutcome)> done) {
    RenderMailbox& box = mailbox();
    ++box.inFlight;
    std::thread([&box, renderer = std::move(renderer), question = std::move(question), reference,
                 done = std::move(done)]() mutable {
        RenderOutcome outcome;
        try {
            outcome = renderer(question, reference, ear::MusicDSP::outputSampleRate);
        } catch (...) {
            outcome.reset();
        }
        // `done` holds main-thread objects: it goes back through the mailbox unopened.
        box.post(std::move(done), std::move(outcome));
    }).detach();
}

int rendersInFlight() {
    return mailbox().inFlight;
}

}  // namespace harkwell

#include "BackgroundRender.moc"
