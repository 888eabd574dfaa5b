// SPDX-License-Identifier: MIT
#include "NativeAudio.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

namespace harkwell {

namespace {

// Every outcome reaches its waiter from the event loop, never from inside the call that caused
// it, so a waiter may call play() or stop() again without re-entering NativeAudio half-way.
void settle(std::function<void(PlaybackOutcome)> waiter, PlaybackOutcome outcome) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiter = std::move(waiter), outcome = std::move(outcome)] { waiter(outcome); },
        Qt::QueuedConnection);
}

// Posts work to the main thread for a NativeAudio that may be gone by then.
template <typename Work>
void postToMain(QPointer<NativeAudio> audio, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [audio = std::move(audio), work = std::move(work)] {
            if (audio) work(*audio);
        },
        Qt::QueuedConnection);
}

}  // namespace

// What a render thread may look at: the serial of the newest playback and the back end, under a
// lock that stop() also takes, so a buffer is either started before a stop (which then drops it)
// or sees the stop and stays silent.
struct PlaybackGate {
    std::mutex mutex;
    std::uint64_t serial = 0;
    AudioBackend* backend = nullptr;  // gone with the NativeAudio
};

struct PlaybackCue::State {
    std::shared_ptr<PlaybackGate> gate;
    CancellationToken task;
    std::uint64_t id = 0;
    std::atomic<bool> started{false};
    // Hands the server's report of the buffer to the output on the main thread.
    std::function<void(std::optional<std::string> error)> report;
};

NativeAudio::NativeAudio(std::unique_ptr<AudioBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), gate_(std::make_shared<PlaybackGate>()) {
    gate_->backend = backend_.get();
    QPointer<NativeAudio> self(this);
    backend_->setConfigurationChangeHandler(
        [self] { postToMain(self, [](NativeAudio& audio) { emit audio.configurationChanged(); }); });
}

NativeAudio::~NativeAudio() {
    {
        // A render thread offering a buffer now finds no back end.
        std::lock_guard lock(gate_->mutex);
        gate_->backend = nullptr;
    }
    // Nobody is left waiting forever, even if the owner forgot to stop first.
    if (auto pending = std::exchange(pending_, std::nullopt)) {
        settle(std::move(pending->waiter), {PlaybackOutcome::Kind::cancelled, {}});
    }
    backend_->setConfigurationChangeHandler({});
}

void NativeAudio::logEngineError(const std::string& error) {
    std::fprintf(stderr, "harkwell: sound output: %s\n", error.c_str());
}

StartOutcome NativeAudio::start() {
    connected_ = true;
    auto error = backend_->start();
    if (error) logEngineError(*error);
    return {error};
}

void NativeAudio::prepare() { backend_->prepare(); }

void NativeAudio::stop() {
    {
        std::lock_guard lock(gate_->mutex);
        ++serial_;  // unsigned: wraps at 2^64
        gate_->serial = serial_;
    }
    earlyReport_.reset();
    auto pending = std::exchange(pending_, std::nullopt);
    if (connected_) backend_->stopPlayer();
    if (pending) settle(std::move(pending->waiter), {PlaybackOutcome::Kind::cancelled, {}});
}

void NativeAudio::suspend() {
    stop();
    if (connected_) backend_->pause();
}

namespace {

// The back end counts frames in 32 bits, like every platform engine.
bool playable(const ear::SampleBuffer& samples) {
    return !samples.empty() && samples.size() <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

void NativeAudio::play(ear::SampleBuffer samples, CancellationToken task,
                       std::function<void(PlaybackOutcome)> done) {
    if (task.isCancelled()) {
        settle(std::move(done), {PlaybackOutcome::Kind::cancelled, {}});
        return;
    }
    if (auto started = start(); !started.ok()) {
        settle(std::move(done), {PlaybackOutcome::Kind::engineError, std::move(*started.error)});
        return;
    }
    stop();
    if (!playable(samples)) {
        settle(std::move(done), {PlaybackOutcome::Kind::invalidBuffer, {}});
        return;
    }

    const std::uint64_t id = serial_;
    pending_ = Pending{id, std::move(done)};
    watch(id, samples.size());
    QPointer<NativeAudio> self(this);
    backend_->schedule(std::move(samples), [self, id](std::optional<std::string> error) {
        postToMain(self, [id, error = std::move(error)](NativeAudio& audio) { audio.finished(id, error); });
    });
    task.onCancel([self, id] {
        postToMain(self, [id](NativeAudio& audio) {
            if (audio.pending_ && audio.pending_->id == id) audio.stop();
        });
    });
}

void NativeAudio::setSerial(std::uint64_t serial) {
    serial_ = serial;
    std::lock_guard lock(gate_->mutex);
    gate_->serial = serial;
}

PlaybackCue NativeAudio::cue(CancellationToken task) {
    stop();
    // Only a back end that takes buffers from any thread can be handed one by a render thread.
    if (!connected_ || !backend_->schedulesFromAnyThread()) return {};
    auto state = std::make_shared<PlaybackCue::State>();
    state->gate = gate_;
    state->task = std::move(task);
    state->id = serial_;
    state->report = [self = QPointer<NativeAudio>(this), id = serial_](std::optional<std::string> error) {
        postToMain(self, [id, error = std::move(error)](NativeAudio& output) { output.finished(id, error); });
    };
    return PlaybackCue(std::move(state));
}

void PlaybackCue::offer(const ear::SampleBuffer& samples) const {
    if (!state_ || !playable(samples) || state_->task.isCancelled()) return;
    PlaybackGate& gate = *state_->gate;
    std::lock_guard lock(gate.mutex);
    if (!gate.backend || gate.serial != state_->id || state_->task.isCancelled()) return;
    state_->started = true;
    gate.backend->schedule(std::vector<float>(samples.begin(), samples.end()), state_->report);
}

bool PlaybackCue::started(std::uint64_t serial) const {
    return state_ && state_->started && state_->id == serial;
}

void NativeAudio::play(ear::SampleBuffer samples, CancellationToken task,
                       std::function<void(PlaybackOutcome)> done, const PlaybackCue& cue) {
    const bool cued = cue.started(serial_);
    if (!cued) {
        play(std::move(samples), std::move(task), std::move(done));
        return;
    }
    if (task.isCancelled()) {
        stop();
        settle(std::move(done), {PlaybackOutcome::Kind::cancelled, {}});
        return;
    }
    const std::uint64_t id = serial_;
    pending_ = Pending{id, std::move(done)};
    if (earlyReport_ && earlyReport_->first == id) {
        auto report = std::exchange(earlyReport_, std::nullopt);
        // Settled from the event loop, like every outcome.
        QPointer<NativeAudio> self(this);
        postToMain(
            self, [id, error = std::move(report->second)](NativeAudio& audio) { audio.finished(id, error); });
    } else {
        watch(id, samples.size());
    }
    QPointer<NativeAudio> self(this);
    task.onCancel([self, id] {
        postToMain(self, [id](NativeAudio& audio) {
            if (audio.pending_ && audio.pending_->id == id) audio.stop();
        });
    });
}

void NativeAudio::withdraw(const PlaybackCue& cue) {
    if (cue.started(serial_)) stop();
}

void NativeAudio::finished(std::uint64_t id, std::optional<std::string> error) {
    if (!pending_ || pending_->id != id) {
        // A cued buffer may end before the main thread awaits it; anything else is stale.
        if (id == serial_) earlyReport_.emplace(id, std::move(error));
        return;
    }
    auto waiter = std::move(pending_->waiter);
    pending_.reset();
    // Already on the event loop.
    if (error) {
        logEngineError(*error);
        waiter({PlaybackOutcome::Kind::engineError, *error});
    } else {
        waiter({PlaybackOutcome::Kind::playedBack, {}});
    }
}

void NativeAudio::watch(std::uint64_t id, std::size_t samples) {
    // A server that stops answering (a suspended sink, a stopped daemon) would otherwise leave
    // the waiter there for good.
    const auto heardBy = std::chrono::milliseconds(static_cast<std::int64_t>(samples) * 1000 /
                                                   ear::MusicDSP::outputSampleRate) +
                         stallGrace;
    QTimer::singleShot(heardBy, Qt::PreciseTimer, this, [this, id] { interruptStalled(id); });
}

void NativeAudio::interruptStalled(std::uint64_t id) {
    if (!pending_ || pending_->id != id) return;  // heard, stopped or superseded in time
    // A sink that adds its own delay or drops out now and then (a network sink) takes longer
    // than the sound lasts; only a server that has shown no progress for the grace is stalled.
    if (const auto progress = backend_->lastProgress()) {
        const auto quiet = std::chrono::steady_clock::now() - *progress;
        if (quiet < stallGrace) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stallGrace - quiet);
            QTimer::singleShot(left + std::chrono::milliseconds(1), Qt::PreciseTimer, this,
                               [this, id] { interruptStalled(id); });
            return;
        }
    }
    // Reported like any interruption of the output, so the round pauses and resumes from its
    // reference; stopping moves the serial on, so a completion that comes after all is dropped.
    emit configurationChanged();
    stop();
}

}  // namespace harkwell
