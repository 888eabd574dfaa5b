// SPDX-License-Identifier: MIT
// The sound server side of NativeAudio, behind a small interface so that the playback
// logic (serial, pending, order of steps) can be tested with a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harkwell {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Connects when not connected and makes sure the output runs (uncorked).
    // Returns an error text when no server answers within a bounded wait.
    virtual std::optional<std::string> start() = 0;

    // Starts connecting to the sound server and opening the output (paused) in the background,
    // so that a later start() need not wait for either. Returns at once; a failure here is left
    // for start() to meet and report. Back ends with nothing to connect ignore it.
    virtual void prepare() {}

    // True when schedule() and stopPlayer() may be called from any thread (each call is then
    // ordered by the back end's own lock), so a render thread can hand a buffer over directly.
    virtual bool schedulesFromAnyThread() const { return false; }

    // When the server last showed that the buffer being played advances (it took or played
    // more of it); nothing when the back end cannot tell or nothing is playing.
    virtual std::optional<std::chrono::steady_clock::time_point> lastProgress() { return std::nullopt; }

    // How a scheduled buffer ended: no error once its sound has been heard to its end, else
    // what kept it from being heard.
    using PlaybackReport = std::function<void(std::optional<std::string> error)>;

    // Drops what is queued and plays these mono 44 100 Hz float samples. Calls onFinished
    // once, from any thread: when the sound has been heard to its end, or with an error as soon
    // as it can no longer be (a failed write or drain, a stream or connection that failed);
    // never for a buffer that was dropped by stopPlayer() or by a later schedule().
    virtual void schedule(std::vector<float> samples, PlaybackReport onFinished) = 0;

    // Drops whatever is queued or playing (flush and cork).
    virtual void stopPlayer() = 0;

    // Pauses the output until the next start().
    virtual void pause() = 0;

    // Called from any thread when the default sink changes, the sink in use goes away or
    // switches to another active port, or the connection fails.
    virtual void setConfigurationChangeHandler(std::function<void()> handler) = 0;
};

// The libpulse back end (PulseAudio or PipeWire's pulse server).
std::unique_ptr<AudioBackend> makePulseAudioBackend();

}  // namespace harkwell
