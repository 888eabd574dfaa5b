// SPDX-License-Identifier: MIT
// The application's only path to the loudspeakers: one buffer at a time, awaited until heard.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AudioBackend.hpp"
#include "Cancellation.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell {

// How start() went: ok, or not with the engine's or the sound server's error text.
struct StartOutcome {
    std::optional<std::string> error;
    bool ok() const { return !error; }
};

// How an awaited play() ended.
struct PlaybackOutcome {
    enum class Kind { playedBack, cancelled, invalidBuffer, engineError };
    Kind kind = Kind::playedBack;
    std::string message;  // the engine's or the sound server's error text for engineError
    bool ok() const { return kind == Kind::playedBack; }
};

// Lives on the main thread; every completion is delivered there (needs a QCoreApplication).
class NativeAudio : public QObject {
    Q_OBJECT
public:
    // A playback not heard by its duration plus this is taken as interrupted.
    static constexpr std::chrono::milliseconds stallGrace{2000};

    explicit NativeAudio(std::unique_ptr<AudioBackend> backend = makePulseAudioBackend(),
                         QObject* parent = nullptr);
    ~NativeAudio() override;

    // Prepares the output (after a bounded wait for the sound server).
    StartOutcome start();
    // Connects to the sound server in the background ahead of the first start(), which then
    // need not wait for it; opens no output and plays nothing.
    void prepare();

    // Plays the buffer and calls `done` exactly once on the main thread: playedBack when the
    // sound has been heard, cancelled when stopped, superseded or when `task` is cancelled,
    // invalidBuffer for an empty buffer (or one of 2^32 samples or more), engineError when the
    // output cannot start or the sound server fails to play the buffer.
    // A `task` that is already cancelled gets `cancelled` and nothing else happens.
    // `done` is always called later from the event loop, never from inside play() or stop().
    void play(ear::SampleBuffer samples, CancellationToken task, std::function<void(PlaybackOutcome)> done);

    void stop();
    void suspend();

    std::uint64_t serial() const { return serial_; }
    bool hasPending() const { return pending_.has_value(); }

signals:
    // The audio configuration changed (default sink changed, sink removed, server lost), or a
    // playback stalled: it was not heard within its duration plus stallGrace. In the latter case
    // the waiter is released with `cancelled` right after the signal.
    void configurationChanged();

protected:
    // Lets a test start the serial near its wrap.
    void setSerial(std::uint64_t serial) { serial_ = serial; }

private:
    void interruptStalled(std::uint64_t id);

    struct Pending {
        std::uint64_t id;
        std::function<void(PlaybackOutcome)> waiter;
    };
    std::unique_ptr<AudioBackend> backend_;
    bool connected_ = false;
    std::uint64_t serial_ = 0;
    std::optional<Pending> pending_;
};

}  // namespace harkwell
