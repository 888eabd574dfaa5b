// SPDX-License-Identifier: MIT
#include "RenderPool.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>
#include <utility>

namespace harkwell {
namespace {

class RenderMailbox;
RenderMailbox& mailbox();

// A pool of its own, so long renders never hold up Qt's global one. Created by the first
// use on the main thread and kept for the process's life; waitForBackgroundWork() empties it
// before the program's statics (the piano bank among them) are destroyed.
QThreadPool& renderPool() {
    static QThreadPool* const shared = new QThreadPool;
    return *shared;
}

struct RenderJob {
    Renderer renderer;
    ear::Question question;
    bool reference = false;
    std::function<void(RenderOutcome)> done;
    RenderedHook rendered;
};

struct FinishedRender {
    std::function<void(RenderOutcome)> done;
    RenderOutcome outcome;
};

// Jobs travel to the pool and outcomes back through std::mutex-guarded queues, never
// inside Qt's own task or event objects: the distribution's Qt is not built for the thread
// sanitizer, so only a std::mutex makes the hand-over visible to it. For the same reason
// the pool task and the wake-up call are created while the lock is held: whoever takes the
// lock next is ordered after them. The wake-up is a queued call by name, so that nothing
// of ours crosses threads inside it.
class RenderMailbox : public QObject {
    Q_OBJECT
public:
    // Main thread.
    void start(RenderJob job) {
        ++inFlight;
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(job));
        // The task carries nothing (not even `this`); it takes the oldest waiting job.
        renderPool().start([] { mailbox().runNext(); });
    }

    int inFlight = 0;  // main thread only

private:
    // A pool thread.
    void runNext() {
        RenderJob job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        RenderOutcome outcome;
        try {
            outcome = job.renderer(job.question, job.reference, ear::MusicDSP::outputSampleRate);
        } catch (...) {
            outcome.reset();
        }
        if (outcome && job.rendered) job.rendered(*outcome);
        // `done` holds main-thread objects: it goes back through the mailbox unopened.
        std::lock_guard lock(mutex_);
        // One wake-up collects everything that is in the mailbox by then.
        if (finished_.empty()) QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
        finished_.push_back({std::move(job.done), std::move(outcome)});
    }

    // Main thread.
    Q_INVOKABLE void deliver() {
        std::deque<FinishedRender> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(finished_);
        }
        for (auto& [done, outcome] : ready) {
            --inFlight;
            done(std::move(outcome));
        }
    }

    std::mutex mutex_;
    std::deque<RenderJob> waiting_;
    std::deque<FinishedRender> finished_;
};

// Created on the main thread by the first render and kept for the process's life, so a
// render can always post to it.
RenderMailbox& mailbox() {
    static RenderMailbox* const shared = new RenderMailbox;
    return *shared;
}

}  // namespace

void renderInBackground(Renderer renderer, ear::Question question, bool reference,
                        std::function<void(RenderOutcome)> done, RenderedHook rendered) {
    mailbox().start(
        {std::move(renderer), std::move(question), reference, std::move(done), std::move(rendered)});
}

int rendersInFlight() { return mailbox().inFlight; }

namespace {

// Who waits for the piano bank, and whether it is there: guarded by one lock, since the load
// ends on a pool thread.
struct PianoLoad {
    std::mutex mutex;
    bool finished = false;
    std::vector<std::string> faults;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const std::vector<std::string>&)>>> waiting;
};

PianoLoad& pianoLoad() {
    static PianoLoad* const shared = new PianoLoad;
    return *shared;
}

// Queued to the receiver's thread; Qt drops the call if the receiver is destroyed first.
void deliverPianoLoad(QObject* receiver, std::function<void(const std::vector<std::string>&)> loaded,
                      std::vector<std::string> faults) {
    QMetaObject::invokeMethod(
        receiver, [loaded = std::move(loaded), faults = std::move(faults)] { loaded(faults); },
        Qt::QueuedConnection);
}

}  // namespace

void loadPianoSamplesInBackground() {
    // Nothing crosses threads but the bank itself, whose first use is already guarded. The
    // bank leaves out any recording it cannot use (MusicDSP::pianoSampleFaults()); whatever
    // else escapes must not end the program from a pool thread.
    renderPool().start([] {
        std::vector<std::string> faults;
        try {
            ear::MusicDSP::pianoSamples();
            faults = ear::MusicDSP::pianoSampleFaults();
        } catch (const std::exception& error) {
            faults = {error.what()};
        } catch (...) {
            faults = {"the piano recordings could not be decoded"};
        }
        PianoLoad& load = pianoLoad();
        std::lock_guard lock(load.mutex);
        load.finished = true;
        load.faults = faults;
        for (auto& [receiver, loaded] : load.waiting) {
            if (receiver) deliverPianoLoad(receiver, std::move(loaded), faults);
        }
        load.waiting.clear();
    });
}

void whenPianoSamplesLoaded(QObject* receiver,
                            std::function<void(const std::vector<std::string>& faults)> loaded) {
    PianoLoad& load = pianoLoad();
    std::lock_guard lock(load.mutex);
    if (load.finished) {
        deliverPianoLoad(receiver, std::move(loaded), load.faults);
    } else {
        load.waiting.emplace_back(receiver, std::move(loaded));
    }
}

void waitForBackgroundWork() {
    // Also ends the pool's threads, so none is left to outlive main().
    renderPool().waitForDone();
}

}  // namespace harkwell

#include "RenderPool.moc"
