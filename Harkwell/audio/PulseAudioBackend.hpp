// SPDX-License-Identifier: MIT
// The AudioBackend on libpulse: one context and one float32 mono 44 100 Hz playback stream,
// driven by a pa_threaded_mainloop. Everything it reports comes from that loop's thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ActivePortWatch.hpp"
#include "AudioBackend.hpp"

namespace harkwell {

// The libpulse calls between schedule() and "played back", replaceable so that a test can make
// one of them fail as a misbehaving server would. The defaults are libpulse's own.
struct PulseCalls {
    decltype(&pa_stream_write) streamWrite = &pa_stream_write;
    decltype(&pa_stream_drain) streamDrain = &pa_stream_drain;
    decltype(&pa_stream_update_timing_info) updateTimingInfo = &pa_stream_update_timing_info;
    decltype(&pa_context_rttime_new) contextTimer = &pa_context_rttime_new;
};

class PulseAudioBackend final : public AudioBackend {
public:
    // How long start() waits for a server that does not answer at all; the window must never
    // freeze. Every step the server does answer with (a loaded machine answers slowly) gives it
    // this long again, up to connectLimit in all.
    static constexpr std::chrono::milliseconds connectTimeout{300};
    static constexpr std::chrono::milliseconds connectLimit{3000};
    // The desktop entry's id, by which the desktop finds our name and icon.
    static constexpr const char* desktopID = "app.harkwell.Harkwell";
    // What the sink itself holds: kept short so that stop() silences it quickly.
    static constexpr std::chrono::milliseconds sinkLatency{10};
    // The same for a sink that forwards the sound to another server (a tunnel, an RTP or AirPlay
    // sink): it passes our request on as the size of its own remote queue, which must ride out
    // the other side's wake-ups and the network, or the remote inserts silence (150 ms still
    // left holes of 30-60 ms on a loaded machine). stop() then takes up to this long to be heard.
    static constexpr std::chrono::milliseconds networkSinkLatency{250};
    // How far ahead of the sink the server's queue for our stream is kept filled; the queue is
    // dropped at once by stop(), so this costs no delay, and it lets the feeding thread be late.
    static constexpr std::chrono::milliseconds queueAhead{500};

    explicit PulseAudioBackend(PulseCalls calls = {});
    ~PulseAudioBackend() override;
    PulseAudioBackend(const PulseAudioBackend&) = delete;
    PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

    std::optional<std::string> start() override;
    void prepare() override;  // PulseAudioPrepare.cpp
    bool schedulesFromAnyThread() const override { return true; }
    std::optional<std::chrono::steady_clock::time_point> lastProgress() override;
    void schedule(std::vector<float> samples, PlaybackReport onFinished) override;
    void stopPlayer() override;
    void pause() override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;

private:
    // All of the following is guarded by the mainloop's lock.
    std::optional<std::string> connect();
    // A new context named as a desktop client, connecting in the background; once it is ready
    // it subscribes to changes and opens the stream (onContextReady). An error text when it
    // cannot even begin.
    std::optional<std::string> openContext();
    void onContextReady();
    // The playback stream, connected paused to the default sink; its state follows by callback.
    void openStream();
    void closeStream();
    // The latency asked of the sink in use, set on the stream when it differs.
    void useSinkLatency(std::chrono::milliseconds latency);
    bool waitUntil(const std::function<bool()>& done);
    void disconnect();
    // What the context tried or uses, for messages: "unix:/run/user/1000/pulse/native".
    std::string serverName() const;
    std::string errorText() const;
    bool streamReady() const;
    void dropPlayback();
    void reportConfigurationChange();
    // Ends the buffer being played with this error.
    void failPlayback(const std::string& error);
    // The stream or the connection failed: a configuration change (only for the first failure
    // of a connection), and the buffer being played ends with the error.
    void reportFailure(const std::string& error);
    void queryDefaultSink();
    void followSinkInUse();
    void querySinkInUse();

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onStreamMoved(pa_stream* stream, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int endOfList, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    // Writes as much of the buffer as the server asks for; drains after the last byte.
    void feed(std::size_t requested);
    static void onWritable(pa_stream* stream, std::size_t requested, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onTimingUpdated(pa_stream* stream, int success, void* self);
    static void onHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                                 void* self);

    const PulseCalls calls_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::function<void()> configurationChanged_;
    std::optional<std::string> defaultSink_;
    bool connectTimedOut_ = false;
    // Raised by every state change of the context or the stream: a server that answers.
    std::uint64_t stateChanges_ = 0;
    std::uint64_t stateChangesAtDeadline_ = 0;
    std::chrono::steady_clock::time_point connectStartedAt_;
    pa_time_event* connectDeadline_ = nullptr;
    std::chrono::milliseconds latency_ = sinkLatency;
    std::optional<std::chrono::steady_clock::time_point> progressAt_;
    // The sink we play on, and the one we were on before the server last moved us: when a sink
    // goes away the server moves its streams first and announces the removal after.
    std::uint32_t sinkInUse_ = PA_INVALID_INDEX;
    std::uint32_t formerSink_ = PA_INVALID_INDEX;
    ActivePortWatch portWatch_;
    bool live_ = false;  // connected; a failure from now on is the application's to hear of

    // The buffer being played; its reports are cancelled when it is dropped.
    PlaybackReport onFinished_;
    std::vector<float> samples_;
    std::size_t fedBytes_ = 0;
    bool feeding_ = false;  // between schedule() and the drain after the last byte
    pa_operation* drain_ = nullptr;
    pa_operation* timingUpdate_ = nullptr;
    pa_time_event* heardTimer_ = nullptr;
};

}  // namespace harkwell
