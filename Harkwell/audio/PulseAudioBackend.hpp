// The AudioBackend on libpulse: one context and one float32 mono 44 100 Hz playback stream,
// driven by a pa_threaded_mainloop. Everything it reports comes from that loop's thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "AudioBackend.hpp"

namespace harkwell {

class PulseAudioBackend final : public AudioBackend {
public:
    // How long start() waits for a server before giving up; the window must never freeze.
    static constexpr std::chrono::milliseconds connectTimeout{300};
    // Kept short so that stop() silences the sink quickly.
    static constexpr std::chrono::milliseconds targetLatency{20};

    PulseAudioBackend();
    ~PulseAudioBackend() override;
    PulseAudioBackend(const PulseAudioBackend&) = delete;
    PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

    std::optional<std::string> start() override;
    void prepare() override;  // PulseAudioPrepare.cpp
    void schedule(const float* samples, std::size_t count, std::function<void()> onPlayedBack) override;
    void stopPlayer() override;
    void pause() override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;

private:
    // All of the following is guarded by the mainloop's lock.
    std::optional<std::string> connect();
    bool waitUntil(const std::function<bool()>& done);
    void disconnect();
    bool streamReady() const;
    void dropPlayback();
    void reportConfigurationChange();
    void reportFailure();  // reports only the first failure of a connection
    void queryDefaultSink();

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onStreamMoved(pa_stream* stream, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onTimingUpdated(pa_stream* stream, int success, void* self);
    static void onHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::function<void()> configurationChanged_;
    std::optional<std::string> defaultSink_;
    bool connectTimedOut_ = false;
    // The sink we play on, and the one we were on before the server last moved us: when a sink
    // goes away the server moves its streams first and announces the removal after.
    std::uint32_t sinkInUse_ = PA_INVALID_INDEX;
    std::uint32_t formerSink_ = PA_INVALID_INDEX;
    bool live_ = false;  // connected; a failure from now on is the application's to hear of

    // The buffer being played; its reports are cancelled when it is dropped.
    std::function<void()> onPlayedBack_;
    pa_operation* drain_ = nullptr;
    pa_operation* timingUpdate_ = nullptr;
    pa_time_event* heardTimer_ = nullptr;
};

}  // namespace harkwell
