// SPDX-License-Identifier: MIT
#include "NativeAudio.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <limits>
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

NativeAudio::NativeAudio(std::unique_ptr<AudioBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    QPointer<NativeAudio> self(this);
    backend_->setConfigurationChangeHandler(
        [self] { postToMain(self, [](NativeAudio& audio) { emit audio.configurationChanged(); }); });
}

NativeAudio::~NativeAudio() {
    // Nobody is left waiting forever, even if the owner forgot to stop first.
    if (auto pending = std::exchange(pending_, std::nullopt)) {
        settle(std::move(pending->waiter), {PlaybackOutcome::Kind::cancelled, {}});
    }
    backend_->setConfigurationChangeHandler({});
}

StartOutcome NativeAudio::start() {
    connected_ = true;
    return {backend_->start()};
}

void NativeAudio::prepare() { backend_->prepare(); }

void NativeAudio::stop() {
    ++serial_;  // unsigned: wraps at 2^64
    auto pending = std::exchange(pending_, std::nullopt);
    if (connected_) backend_->stopPlayer();
    if (pending) settle(std::move(pending->waiter), {PlaybackOutcome::Kind::cancelled, {}});
}

void NativeAudio::suspend() {
    stop();
    if (connected_) backend_->pause();
}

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
    // The back end counts frames in 32 bits, like every platform engine.
    if (samples.empty() || samples.size() > std::numeric_limits<std::uint32_t>::max()) {
        settle(std::move(done), {PlaybackOutcome::Kind::invalidBuffer, {}});
        return;
    }

    const std::uint64_t id = serial_;
    pending_ = Pending{id, std::move(done)};
    QPointer<NativeAudio> self(this);
    // A server that stops answering (a suspended sink, a stopped daemon) would otherwise leave
    // the waiter there for good.
    const auto heardBy = std::chrono::milliseconds(static_cast<std::int64_t>(samples.size()) * 1000 /
                                                   ear::MusicDSP::outputSampleRate) +
                         stallGrace;
    QTimer::singleShot(heardBy, Qt::PreciseTimer, this, [this, id] { interruptStalled(id); });
    backend_->schedule(std::move(samples), [self, id](std::optional<std::string> error) {
        postToMain(self, [id, error = std::move(error)](NativeAudio& audio) {
            if (!audio.pending_ || audio.pending_->id != id) return;  // stopped or superseded
            auto waiter = std::move(audio.pending_->waiter);
            audio.pending_.reset();
            // Already on the event loop.
            if (error) {
                waiter({PlaybackOutcome::Kind::engineError, *error});
            } else {
                waiter({PlaybackOutcome::Kind::playedBack, {}});
            }
        });
    });
    task.onCancel([self, id] {
        postToMain(self, [id](NativeAudio& audio) {
            if (audio.pending_ && audio.pending_->id == id) audio.stop();
        });
    });
}

void NativeAudio::interruptStalled(std::uint64_t id) {
    if (!pending_ || pending_->id != id) return;  // heard, stopped or superseded in time
    // Reported like any interruption of the output, so the round pauses and resumes from its
    // reference; stopping moves the serial on, so a completion that comes after all is dropped.
    emit configurationChanged();
    stop();
}

}  // namespace harkwell
