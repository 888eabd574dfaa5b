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
#include <utility>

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

class NativeAudio;
struct PlaybackGate;

// A playback whose buffer a render thread hands straight to the sound server the moment it is
// ready, so that its sound never waits for the main thread (busy drawing a new screen, say).
// Made on the main thread by NativeAudio::cue(); the main thread then awaits it with play().
class PlaybackCue {
public:
    // What a cue carries between the threads; defined beside NativeAudio, opaque elsewhere.
    struct State;

    PlaybackCue() = default;  // offers nothing
    explicit PlaybackCue(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Any thread. Starts the buffer at once when the output allows it, the task still runs and
    // nothing has played or stopped since the cue was made; otherwise leaves it to play().
    void offer(const ear::SampleBuffer& samples) const;
    // The cue was made for playback `serial` and its buffer has been handed to the server.
    bool started(std::uint64_t serial) const;

private:
    std::shared_ptr<State> state_;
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

    // Stops whatever plays and makes the next playback ready to be started by a render thread.
    PlaybackCue cue(CancellationToken task);
    // play() for the buffer handed to `cue`: when the cue started it, only awaits it (nothing is
    // stopped or scheduled again); otherwise plays as play() does.
    void play(ear::SampleBuffer samples, CancellationToken task, std::function<void(PlaybackOutcome)> done,
              const PlaybackCue& cue);
    // The cue's buffer is no longer wanted: stops it if it sounds and nothing newer has played.
    void withdraw(const PlaybackCue& cue);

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
    void setSerial(std::uint64_t serial);

private:
    void interruptStalled(std::uint64_t id);
    // Arms the stall watchdog for playback `id` of this many samples.
    void watch(std::uint64_t id, std::size_t samples);
    // The report of the back end for playback `id` (on the main thread).
    void finished(std::uint64_t id, std::optional<std::string> error);
    // Writes the sound server's own words on stderr, so that a failure can be explained.
    static void logEngineError(const std::string& error);

    // A cued playback that the back end finished before the main thread awaited it.
    std::optional<std::pair<std::uint64_t, std::optional<std::string>>> earlyReport_;

    struct Pending {
        std::uint64_t id;
        std::function<void(PlaybackOutcome)> waiter;
    };
    std::unique_ptr<AudioBackend> backend_;
    bool connected_ = false;
    std::uint64_t serial_ = 0;
    std::optional<Pending> pending_;
    // What a render thread may look at (NativeAudio.cpp), shared with the cues it made.
    std::shared_ptr<PlaybackGate> gate_;
};

}  // namespace harkwell
