// SPDX-License-Identifier: MIT
#include "PulseAudioBackend.hpp"

#include <pulse/rtclock.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace harkwell {

namespace {

constexpr pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, 44100, 1};

pa_usec_t toUsec(std::chrono::microseconds duration) { return static_cast<pa_usec_t>(duration.count()); }

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void forget(pa_operation*& operation) {
    if (!operation) return;
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    operation = nullptr;
}

void release(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

std::string errorText(pa_context* context) {
    // A refused operation does not always leave an error code behind.
    const int error = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return std::string("PulseAudio: ") + pa_strerror(error == PA_OK ? PA_ERR_UNKNOWN : error);
}

// How the desktop's volume controls name and sort us: the application by its desktop entry,
// the stream as music.
class Proplist {
public:
    explicit Proplist(bool stream) : list_(pa_proplist_new()) {
        pa_proplist_sets(list_, PA_PROP_APPLICATION_NAME, "Harkwell");
        pa_proplist_sets(list_, PA_PROP_APPLICATION_ID, PulseAudioBackend::desktopID);
        pa_proplist_sets(list_, PA_PROP_APPLICATION_ICON_NAME, PulseAudioBackend::desktopID);
        if (stream) pa_proplist_sets(list_, PA_PROP_MEDIA_ROLE, "music");
    }
    ~Proplist() { pa_proplist_free(list_); }
    Proplist(const Proplist&) = delete;
    Proplist& operator=(const Proplist&) = delete;
    pa_proplist* get() const { return list_; }

private:
    pa_proplist* list_;
};

}  // namespace

std::unique_ptr<AudioBackend> makePulseAudioBackend() { return std::make_unique<PulseAudioBackend>(); }

PulseAudioBackend::PulseAudioBackend(PulseCalls calls) : calls_(calls) {}

PulseAudioBackend::~PulseAudioBackend() {
    if (!loop_) return;
    {
        LoopLock lock(loop_);
        dropPlayback();
        disconnect();
        configurationChanged_ = {};
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseAudioBackend::setConfigurationChangeHandler(std::function<void()> handler) {
    if (!loop_) {
        configurationChanged_ = std::move(handler);
        return;
    }
    LoopLock lock(loop_);
    configurationChanged_ = std::move(handler);
}

std::optional<std::string> PulseAudioBackend::start() {
    if (!loop_) {
        // The loop's thread is started on first use: creating the output costs nothing.
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return "PulseAudio: cannot create the audio thread";
        pa_threaded_mainloop_set_name(loop_, "harkwell-audio");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return "PulseAudio: cannot start the audio thread";
        }
    }
    LoopLock lock(loop_);
    if (!streamReady()) {
        if (auto error = connect()) return error;
    }
    release(pa_stream_cork(stream_, 0, nullptr, nullptr));
    return std::nullopt;
}

pa_context* PulseAudioBackend::newContext() {
    pa_context* context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Harkwell", Proplist(false).get());
    if (context) pa_context_set_state_callback(context, &onContextState, this);
    return context;
}

std::optional<std::string> PulseAudioBackend::connect() {
    dropPlayback();
    // A context that prepare() connected, or is still connecting, is kept; the leftovers of a
    // connection that failed are replaced as a whole.
    const bool prepared = context_ && !stream_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    if (!prepared) {
        disconnect();
        context_ = newContext();
        if (!context_) return "PulseAudio: cannot create a context";
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            auto error = errorText(context_);
            disconnect();
            return error;
        }
    }

    connectTimedOut_ = false;
    pa_time_event* deadline =
        pa_context_rttime_new(context_, pa_rtclock_now() + toUsec(connectTimeout), &onConnectTimeout, this);
    auto finish = [&](std::optional<std::string> error) {
        pa_threaded_mainloop_get_api(loop_)->time_free(deadline);
        if (error) disconnect();
        return error;
    };

    const bool contextSettled = waitUntil([this] {
        auto state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!contextSettled) return finish("PulseAudio: no sound server answered");
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) return finish(errorText(context_));

    pa_context_set_subscribe_callback(context_, &onEvent, this);
    release(pa_context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER |
                                            PA_SUBSCRIPTION_MASK_CARD),
        nullptr, nullptr));
    queryDefaultSink();

    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    stream_ = pa_stream_new_with_proplist(context_, "Harkwell", &sampleSpec, &map, Proplist(true).get());
    if (!stream_) return finish(errorText(context_));
    pa_stream_set_state_callback(stream_, &onStreamState, this);
    pa_stream_set_moved_callback(stream_, &onStreamMoved, this);
    pa_stream_set_write_callback(stream_, &onWritable, this);

    // Early requests: the sink holds about minreq, and the server asks for more whenever minreq
    // of its tlength queue is free, so a buffer of any length is fed as it is played instead of
    // overflowing the queue in one write.
    const auto bytes = [](std::chrono::microseconds span) {
        return static_cast<std::uint32_t>(pa_usec_to_bytes(toUsec(span), &sampleSpec));
    };
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytes(queueAhead);
    attributes.prebuf = bytes(2 * sinkLatency);
    attributes.minreq = bytes(sinkLatency);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        return finish(errorText(context_));
    }
    const bool streamSettled = waitUntil([this] {
        auto state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!streamSettled) return finish("PulseAudio: the sound server did not open the output in time");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return finish(errorText(context_));

    sinkInUse_ = pa_stream_get_device_index(stream_);
    formerSink_ = PA_INVALID_INDEX;
    followSinkInUse();
    live_ = true;
    return finish(std::nullopt);
}

// Waits (releasing the lock) until `done` holds or the connect deadline has passed.
bool PulseAudioBackend::waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (connectTimedOut_) return false;
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
}

void PulseAudioBackend::disconnect() {
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    defaultSink_.reset();
    live_ = false;
}

bool PulseAudioBackend::streamReady() const {
    return context_ && stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseAudioBackend::schedule(std::vector<float> samples, PlaybackReport onFinished) {
    if (!loop_) {
        onFinished("PulseAudio: not connected");
        return;
    }
    LoopLock lock(loop_);
    dropPlayback();
    onFinished_ = std::move(onFinished);
    // The connection may have failed since start(); nothing can be heard then.
    if (!streamReady()) {
        failPlayback(errorText(context_));
        return;
    }
    release(pa_stream_flush(stream_, nullptr, nullptr));
    samples_ = std::move(samples);
    fedBytes_ = 0;
    feeding_ = true;
    release(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // The rest follows from onWritable as the server asks.
    feed(pa_stream_writable_size(stream_));
}

void PulseAudioBackend::feed(std::size_t requested) {
    if (!feeding_) return;
    const std::size_t total = samples_.size() * sizeof(float);
    const std::size_t count = std::min(requested, total - fedBytes_);
    if (count > 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples_.data()) + fedBytes_;
        if (calls_.streamWrite(stream_, bytes, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            failPlayback(errorText(context_));
            return;
        }
        fedBytes_ += count;
    }
    if (fedBytes_ < total) return;
    feeding_ = false;
    samples_ = {};
    drain_ = calls_.streamDrain(stream_, &onDrained, this);
    if (!drain_) failPlayback(errorText(context_));
}

void PulseAudioBackend::onWritable(pa_stream*, std::size_t requested, void* self) {
    static_cast<PulseAudioBackend*>(self)->feed(requested);
}

void PulseAudioBackend::stopPlayer() {
    if (!loop_) return;
    LoopLock lock(loop_);
    dropPlayback();
    if (!streamReady()) return;
    release(pa_stream_flush(stream_, nullptr, nullptr));
    release(pa_stream_cork(stream_, 1, nullptr, nullptr));
}

void PulseAudioBackend::pause() {
    if (!loop_) return;
    LoopLock lock(loop_);
    if (!streamReady()) return;
    release(pa_stream_cork(stream_, 1, nullptr, nullptr));
}

void PulseAudioBackend::dropPlayback() {
    onFinished_ = {};
    feeding_ = false;
    samples_ = {};
    fedBytes_ = 0;
    forget(drain_);
    forget(timingUpdate_);
    if (heardTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(heardTimer_);
        heardTimer_ = nullptr;
    }
}

void PulseAudioBackend::reportConfigurationChange() {
    if (configurationChanged_) configurationChanged_();
}

void PulseAudioBackend::failPlayback(const std::string& error) {
    auto report = std::exchange(onFinished_, {});
    dropPlayback();
    if (report) report(error);
}

void PulseAudioBackend::reportFailure(const std::string& error) {
    // The buffer can no longer be heard; the next start() connects again. The change is reported
    // first, so that an owner that stops at the change never sees the error.
    auto report = std::exchange(onFinished_, {});
    dropPlayback();
    if (std::exchange(live_, false)) reportConfigurationChange();
    if (report) report(error);
}

void PulseAudioBackend::queryDefaultSink() {
    release(pa_context_get_server_info(context_, &onServerInfo, this));
}

void PulseAudioBackend::onContextState(pa_context* context, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) backend->reportFailure(errorText(context));
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

void PulseAudioBackend::onStreamState(pa_stream* stream, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        backend->reportFailure(errorText(pa_stream_get_context(stream)));
    }
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

void PulseAudioBackend::onStreamMoved(pa_stream* stream, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    backend->formerSink_ = std::exchange(backend->sinkInUse_, pa_stream_get_device_index(stream));
    backend->followSinkInUse();
}

void PulseAudioBackend::followSinkInUse() {
    portWatch_.follow(sinkInUse_);
    querySinkInUse();
}

void PulseAudioBackend::querySinkInUse() {
    if (sinkInUse_ == PA_INVALID_INDEX) return;
    release(pa_context_get_sink_info_by_index(context_, sinkInUse_, &onSinkInfo, this));
}

void PulseAudioBackend::onSinkInfo(pa_context*, const pa_sink_info* info, int endOfList, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (endOfList != 0 || !info) return;
    const std::string port = info->active_port && info->active_port->name ? info->active_port->name : "";
    if (backend->portWatch_.changed({info->index, port}) && backend->live_)
        backend->reportConfigurationChange();
}

void PulseAudioBackend::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        if (backend->live_ && (index == backend->sinkInUse_ || index == backend->formerSink_)) {
            backend->dropPlayback();
            backend->reportConfigurationChange();
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // A port switch is announced as a change of the sink; so are volume and state changes.
        if (index == backend->sinkInUse_) backend->querySinkInUse();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_CARD) {
        backend->queryDefaultSink();
    }
}

void PulseAudioBackend::onServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (!info) return;
    std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const bool changed = backend->defaultSink_ && *backend->defaultSink_ != sink;
    backend->defaultSink_ = std::move(sink);
    if (changed) backend->reportConfigurationChange();
}

void PulseAudioBackend::onDrained(pa_stream* stream, int success, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    release(std::exchange(backend->drain_, nullptr));
    if (!backend->onFinished_) return;
    if (!success) {
        backend->failPlayback(errorText(pa_stream_get_context(stream)));
        return;
    }
    // The queue is empty, but the sink still holds the end of the sound: wait out its latency.
    backend->timingUpdate_ = backend->calls_.updateTimingInfo(stream, &onTimingUpdated, self);
    if (!backend->timingUpdate_) backend->failPlayback(errorText(pa_stream_get_context(stream)));
}

void PulseAudioBackend::onTimingUpdated(pa_stream* stream, int success, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    release(std::exchange(backend->timingUpdate_, nullptr));
    if (!backend->onFinished_) return;
    // What the sink still holds, plus anything of ours not yet read. (pa_stream_get_latency is of
    // no use here: after a flush its interpolated clock lags by whole buffers.)
    pa_usec_t remaining = 0;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing) {
        remaining = timing->sink_usec;
        if (timing->write_index > timing->read_index) {
            remaining += pa_bytes_to_usec(
                static_cast<std::uint64_t>(timing->write_index - timing->read_index), &sampleSpec);
        }
    }
    backend->heardTimer_ =
        backend->calls_.contextTimer(backend->context_, pa_rtclock_now() + remaining, &onHeard, self);
    if (!backend->heardTimer_) backend->failPlayback("PulseAudio: cannot wait for the end of the sound");
}

void PulseAudioBackend::onHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                                void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    api->time_free(event);
    backend->heardTimer_ = nullptr;
    auto done = std::exchange(backend->onFinished_, {});
    if (done) done(std::nullopt);
}

void PulseAudioBackend::onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                         void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    backend->connectTimedOut_ = true;
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

}  // namespace harkwell
