#include "BackgroundRender.hpp"

#include <QObject>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace harkwell {
namespace {

// Finished renders wait here until the main thread collects them. The hand-over goes
// through a std::mutex, the worker is a std::thread and the wake-up is a write to an
// eventfd that a socket notifier watches on the main thread: the worker touches no Qt
// object, and the thread sanitizer sees every synchronisation (the distribution's Qt is
// not instrumented).
class RenderMailbox : public QObject {
public:
    RenderMailbox() : wakeUp_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wakeUp_ < 0) qFatal("Cannot create the render wake-up descriptor");
        auto* notifier = new QSocketNotifier(wakeUp_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &RenderMailbox::deliver);
    }

    // Any thread.
    void post(std::function<void(RenderOutcome)> done, RenderOutcome outcome) {
        {
            std::lock_guard lock(mutex_);
            finished_.emplace_back(std::move(done), std::move(outcome));
        }
        // A counter: it cannot fill up, and one read clears any number of posts.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeUp_, &one, sizeof one);
    }

    int inFlight = 0;  // main thread only

private:
    void deliver() {
        std::uint64_t posts = 0;
        [[maybe_unused]] const auto read = ::read(wakeUp_, &posts, sizeof posts);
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

    const int wakeUp_;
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
