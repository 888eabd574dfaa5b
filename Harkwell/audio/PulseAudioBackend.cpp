// SPDX-License-Identifier: MIT
#include "PulseAudioBackend.hpp"

#include <pulse/rtclock.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace harkwell {

namespace {

// Mono 32-bit float samples at 44100 Hz; the stream is created with this spec, and every
// conversion between time and bytes below uses it, so changing it changes the buffer sizes as
// well.
constexpr pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, 44100, 1};

pa_usec_t toUsec(std::chrono::microseconds duration) { return static_cast<pa_usec_t>(duration.count()); }

// Holds the threaded main loop's lock for one scope. Every public entry that touches the context
// or stream takes it, because libpulse runs the callbacks below on the loop's own thread with this
// lock already held.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Cancels an operation so that its callback no longer fires, drops our reference and nulls the
// member. This lets dropPlayback call it whether or not an operation is pending.
void forget(pa_operation*& operation) {
    if (!operation) return;
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    operation = nullptr;
}

// For operations whose result is not awaited: the operation still runs, and only our reference is
// dropped. A null returned by a refused call is ignored.
void release(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

// How the desktop's volume controls name and sort us: the application by its desktop entry,
// the stream as music.
class Proplist {
public:
    // Only the playback stream gets the media role; the context is created with the application
    // properties alone.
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

// The write, drain, timing-update and context-timer calls on the playback path go through calls_
// rather than straight to libpulse.
PulseAudioBackend::PulseAudioBackend(PulseCalls calls) : calls_(calls) {}

// Without a loop nothing was ever created. Under the lock, pending operations and timers are
// cancelled, the connection is closed and the handler is cleared, so no callback reaches the
// owner. The loop thread is stopped only after the lock is released, because
// pa_threaded_mainloop_stop must not be called while holding it.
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

// Before the loop exists, no other thread reads the handler. Afterwards, callbacks on the loop
// thread do, so it is swapped under the lock.
void PulseAudioBackend::setConfigurationChangeHandler(std::function<void()> handler) {
    if (!loop_) {
        configurationChanged_ = std::move(handler);
        return;
    }
    LoopLock lock(loop_);
    configurationChanged_ = std::move(handler);
}

// Creates the loop on the first call and reuses a ready context and stream on later calls, so only
// a missing or failed connection pays for connect().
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
    // The stream is opened corked, and stopPlayer() and pause() cork it again; uncorking here lets
    // it play.
    release(pa_stream_cork(stream_, 0, nullptr, nullptr));
    return std::nullopt;
}

// Uses PA_CONTEXT_NOAUTOSPAWN, so no server is launched when none runs. The error text is taken
// before disconnect() because disconnect() nulls context_, after which errorText() could no longer
// read the context's error code.
std::optional<std::string> PulseAudioBackend::openContext() {
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Harkwell", Proplist(false).get());
    if (!context_) return "PulseAudio: cannot create a context";
    pa_context_set_state_callback(context_, &onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        auto error = errorText();
        disconnect();
        return error;
    }
    return std::nullopt;
}

// Runs from onContextState each time the context becomes ready. It watches sink, server and card
// events, asks for the default sink, and opens the stream unless connect() already has.
void PulseAudioBackend::onContextReady() {
    pa_context_set_subscribe_callback(context_, &onEvent, this);
    release(pa_context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER |
                                            PA_SUBSCRIPTION_MASK_CARD),
        nullptr, nullptr));
    queryDefaultSink();
    if (!stream_) openStream();
}

namespace {

// pa_usec_to_bytes rounds down to whole frames. For example, 10 ms is 441 frames at 44100 Hz,
// which is 1764 bytes of mono float.
std::uint32_t bytesOf(std::chrono::microseconds span) {
    return static_cast<std::uint32_t>(pa_usec_to_bytes(toUsec(span), &sampleSpec));
}

// Early requests: the sink holds about minreq, and the server asks for more whenever minreq of
// its tlength queue is free, so a buffer of any length is fed as it is played instead of
// overflowing the queue in one write. The queue is dropped at once by stop(), so it costs no
// delay; it lets the feeding thread be late.
pa_buffer_attr bufferAttributes(std::chrono::milliseconds latency) {
    pa_buffer_attr attributes;
    // -1 lets the server choose its default.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesOf(std::max(PulseAudioBackend::queueAhead, 4 * latency));
    // The server does not start playing until this much is queued, which is two sink latencies.
    attributes.prebuf = bytesOf(2 * PulseAudioBackend::sinkLatency);
    attributes.minreq = bytesOf(latency);
    // Only used for recording, so it is left to the server.
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    return attributes;
}

}  // namespace

// Opened corked, so nothing sounds until start() or schedule() uncorks it. When
// pa_stream_connect_playback refuses, the stream is closed again, so stream_ is null and connect()
// settles.
void PulseAudioBackend::openStream() {
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    stream_ = pa_stream_new_with_proplist(context_, "Harkwell", &sampleSpec, &map, Proplist(true).get());
    if (!stream_) return;  // connect() finds no stream and reports the context's error
    pa_stream_set_state_callback(stream_, &onStreamState, this);
    pa_stream_set_moved_callback(stream_, &onStreamMoved, this);
    pa_stream_set_write_callback(stream_, &onWritable, this);
    const auto attributes = bufferAttributes(latency_);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) closeStream();
}

// The callbacks are cleared before the unref, so that no late callback reaches this object through
// a stream it no longer holds.
void PulseAudioBackend::closeStream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

// Called from onSinkInfo whenever the sink in use is inspected. An unchanged latency does nothing.
// A ready stream gets the new buffer attributes at once; otherwise the value is only stored for
// openStream.
void PulseAudioBackend::useSinkLatency(std::chrono::milliseconds latency) {
    if (latency == latency_) return;
    latency_ = latency;
    if (!streamReady()) return;  // the next stream is opened with it
    const auto attributes = bufferAttributes(latency_);
    release(pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr));
}

// Runs with the loop lock held, from start().
std::optional<std::string> PulseAudioBackend::connect() {
    dropPlayback();
    // A context that prepare() connected, or is still connecting, is kept, and so is its stream;
    // the leftovers of a connection that failed are replaced as a whole.
    if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        disconnect();
        if (auto error = openContext()) return error;
    } else if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        closeStream();
    }
    if (pa_context_get_state(context_) == PA_CONTEXT_READY && !stream_) openStream();

    // Arms the deadline. onConnectTimeout extends it while state changes keep arriving, up to
    // connectLimit after connectStartedAt_.
    connectTimedOut_ = false;
    connectStartedAt_ = std::chrono::steady_clock::now();
    stateChangesAtDeadline_ = stateChanges_;
    connectDeadline_ =
        pa_context_rttime_new(context_, pa_rtclock_now() + toUsec(connectTimeout), &onConnectTimeout, this);
    // Every exit path goes through here, so the deadline timer is always freed. On error, the
    // half-made connection is torn down, and the next start() begins afresh.
    auto finish = [&](std::optional<std::string> error) {
        if (connectDeadline_) pa_threaded_mainloop_get_api(loop_)->time_free(connectDeadline_);
        connectDeadline_ = nullptr;
        if (error) disconnect();
        return error;
    };

    // Settles when the context fails, when it is ready but has no stream, or when the stream is
    // ready or has failed.
    const bool settled = waitUntil([this] {
        const auto state = pa_context_get_state(context_);
        if (!PA_CONTEXT_IS_GOOD(state)) return true;
        if (state != PA_CONTEXT_READY) return false;
        if (!stream_) return true;  // it could not be opened
        const auto streamState = pa_stream_get_state(stream_);
        return streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState);
    });
    if (!settled) {
        // Tells apart a server that answered but did not open the stream in time from one that
        // never answered at all.
        const bool answered = pa_context_get_state(context_) == PA_CONTEXT_READY;
        return finish(answered ? "PulseAudio: the sound server did not open the output in time (" +
                                     serverName() + ")"
                               : "PulseAudio: no sound server answered at " + serverName());
    }
    // Settled, yet the stream is not ready: the context or the stream failed, and errorText
    // reports why.
    if (!streamReady()) return finish(errorText());
    return finish(std::nullopt);
}

// Waits (releasing the lock) until `done` holds or the connect deadline has passed.
bool PulseAudioBackend::waitUntil(const std::function<bool()>& done) {
    // done is tested before each wait, so a state that is already reached returns at once.
    // pa_threaded_mainloop_wait releases the lock until onContextState, onStreamState or
    // onConnectTimeout signals. When the awaited state and the timeout coincide, the state wins.
    while (!done()) {
        if (connectTimedOut_) return false;
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
}

// The stream goes before the context it belongs to. Resetting defaultSink_ makes the first server
// info after a reconnect a baseline rather than a change. Clearing live_ stops change reports
// until a stream is ready again.
void PulseAudioBackend::disconnect() {
    closeStream();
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

// The order is: the PULSE_SERVER variable, then the server a ready context reports, then
// PULSE_RUNTIME_PATH, then XDG_RUNTIME_DIR followed by /pulse, with /native appended to either
// runtime directory.
std::string PulseAudioBackend::serverName() const {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return server;
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        if (const char* server = pa_context_get_server(context_)) return server;
    }
    // Where libpulse looks for the user's own server when nothing names another one.
    std::string runtime;
    if (const char* path = std::getenv("PULSE_RUNTIME_PATH"); path && *path) {
        runtime = path;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        runtime = std::string(xdg) + "/pulse";
    } else {
        return "the default sound server";
    }
    return "unix:" + runtime + "/native";
}

std::string PulseAudioBackend::errorText() const {
    // A refused operation does not always leave an error code behind.
    const int error = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    std::string text = std::string("PulseAudio: ") + pa_strerror(error == PA_OK ? PA_ERR_UNKNOWN : error);
    if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) text += " (" + serverName() + ")";
    return text;
}

bool PulseAudioBackend::streamReady() const {
    return context_ && stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

// Reports progress only while a playback still awaits its report, and nothing otherwise. The lock
// is needed because progressAt_ is written on the loop thread.
std::optional<std::chrono::steady_clock::time_point> PulseAudioBackend::lastProgress() {
    if (!loop_) return std::nullopt;
    LoopLock lock(loop_);
    return onFinished_ ? progressAt_ : std::nullopt;
}

// Before start() there is no loop, so the report is made at once on the caller's thread. Otherwise
// any earlier playback is dropped, and its report is discarded without being called. A failure
// here calls the new report while the lock is still held.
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
        failPlayback(errorText());
        return;
    }
    // Flushing empties the stream queue of anything left over before the new buffer is written.
    release(pa_stream_flush(stream_, nullptr, nullptr));
    samples_ = std::move(samples);
    fedBytes_ = 0;
    feeding_ = true;
    progressAt_ = std::chrono::steady_clock::now();
    release(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // The rest follows from onWritable as the server asks.
    feed(pa_stream_writable_size(stream_));
}

// Writes at most what the server asked for. For example, one second of sound is 176400 bytes; a
// request of 1764 bytes writes 1764 and waits for the next onWritable. Once every byte is written,
// the samples are released and a drain is started.
void PulseAudioBackend::feed(std::size_t requested) {
    if (!feeding_) return;
    const std::size_t total = samples_.size() * sizeof(float);
    const std::size_t count = std::min(requested, total - fedBytes_);
    if (count > 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples_.data()) + fedBytes_;
        // A null free callback makes libpulse copy the bytes, so samples_ may be released once all
        // of it is written.
        if (calls_.streamWrite(stream_, bytes, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            failPlayback(errorText());
            return;
        }
        fedBytes_ += count;
    }
    if (fedBytes_ < total) return;
    feeding_ = false;
    samples_ = {};
    drain_ = calls_.streamDrain(stream_, &onDrained, this);
    if (!drain_) failPlayback(errorText());
}

// Called on the loop thread whenever the server has room.
void PulseAudioBackend::onWritable(pa_stream*, std::size_t requested, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    // The server asks for more only as it plays what it has.
    if (backend->feeding_) backend->progressAt_ = std::chrono::steady_clock::now();
    backend->feed(requested);
}

// Drops the playback without reporting it, discards what is queued, and corks the stream, so it
// stays silent until the next start() or schedule().
void PulseAudioBackend::stopPlayer() {
    if (!loop_) return;
    LoopLock lock(loop_);
    dropPlayback();
    if (!streamReady()) return;
    release(pa_stream_flush(stream_, nullptr, nullptr));
    release(pa_stream_cork(stream_, 1, nullptr, nullptr));
}

// Unlike stopPlayer(), this keeps the playback and the queue; it only corks the stream.
void PulseAudioBackend::pause() {
    if (!loop_) return;
    LoopLock lock(loop_);
    if (!streamReady()) return;
    release(pa_stream_cork(stream_, 1, nullptr, nullptr));
}

// Clears the report without calling it, cancels the drain and timing operations so their callbacks
// never fire, and frees the heard timer. Every caller holds the loop lock. The stream and context
// are left as they are.
void PulseAudioBackend::dropPlayback() {
    onFinished_ = {};
    progressAt_.reset();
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
    // The report is taken out first, because dropPlayback would otherwise clear it.
    auto report = std::exchange(onFinished_, {});
    dropPlayback();
    if (report) report(error);
}

// Called when the context or stream leaves the good states.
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

// stateChanges_ is what onConnectTimeout compares to decide whether the server is still answering.
// The signal wakes waitUntil.
void PulseAudioBackend::onContextState(pa_context* context, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    ++backend->stateChanges_;
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) backend->onContextReady();
    if (!PA_CONTEXT_IS_GOOD(state)) backend->reportFailure(backend->errorText());
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

// On ready, the stream's sink is recorded and any former sink is forgotten. live_ is set here, so
// configuration changes are reported only once a stream has been ready.
void PulseAudioBackend::onStreamState(pa_stream* stream, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    ++backend->stateChanges_;
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        backend->sinkInUse_ = pa_stream_get_device_index(stream);
        backend->formerSink_ = PA_INVALID_INDEX;
        backend->followSinkInUse();
        backend->live_ = true;
    }
    if (!PA_STREAM_IS_GOOD(state)) backend->reportFailure(backend->errorText());
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

// The sink that was just left is kept, so its removal is still recognised as ours.
void PulseAudioBackend::onStreamMoved(pa_stream* stream, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    backend->formerSink_ = std::exchange(backend->sinkInUse_, pa_stream_get_device_index(stream));
    backend->followSinkInUse();
}

// Hands the new sink index to portWatch_ and asks for the sink's details.
void PulseAudioBackend::followSinkInUse() {
    portWatch_.follow(sinkInUse_);
    querySinkInUse();
}

void PulseAudioBackend::querySinkInUse() {
    if (sinkInUse_ == PA_INVALID_INDEX) return;
    release(pa_context_get_sink_info_by_index(context_, sinkInUse_, &onSinkInfo, this));
}

// Only the sink in use sets the latency; a sink with the network flag gets networkSinkLatency. A
// sink without an active port is compared with an empty port name.
void PulseAudioBackend::onSinkInfo(pa_context*, const pa_sink_info* info, int endOfList, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (endOfList != 0 || !info) return;
    if (info->index == backend->sinkInUse_) {
        const bool network = (info->flags & PA_SINK_NETWORK) != 0;
        backend->useSinkLatency(network ? networkSinkLatency : sinkLatency);
    }
    const std::string port = info->active_port && info->active_port->name ? info->active_port->name : "";
    if (backend->portWatch_.changed({info->index, port}) && backend->live_)
        backend->reportConfigurationChange();
}

// Splits the event into its facility and kind.
void PulseAudioBackend::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // Removing the sink in use, or the one just left, drops the playback without reporting it
        // to its waiter; the owner learns of it from the change handler instead. Removals before
        // the stream is live are ignored.
        if (backend->live_ && (index == backend->sinkInUse_ || index == backend->formerSink_)) {
            backend->dropPlayback();
            backend->reportConfigurationChange();
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // A port switch is announced as a change of the sink; so are volume and state changes.
        if (index == backend->sinkInUse_) backend->querySinkInUse();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_CARD) {
        // A server or card event can change the default sink, so it is asked for again.
        backend->queryDefaultSink();
    }
}

// The first answer after connecting only records the sink. After that, a different name, for
// example from one sink to another, is reported; a missing name is stored as empty.
void PulseAudioBackend::onServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    if (!info) return;
    std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const bool changed = backend->defaultSink_ && *backend->defaultSink_ != sink;
    backend->defaultSink_ = std::move(sink);
    if (changed) backend->reportConfigurationChange();
}

// The drain completes once the server has read the whole queue. If the playback was dropped in the
// meantime, onFinished_ is empty and nothing more happens.
void PulseAudioBackend::onDrained(pa_stream* stream, int success, void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    release(std::exchange(backend->drain_, nullptr));
    if (!backend->onFinished_) return;
    if (!success) {
        backend->failPlayback(backend->errorText());
        return;
    }
    backend->progressAt_ = std::chrono::steady_clock::now();
    // The queue is empty, but the sink still holds the end of the sound: wait out its latency.
    backend->timingUpdate_ = backend->calls_.updateTimingInfo(stream, &onTimingUpdated, self);
    if (!backend->timingUpdate_) backend->failPlayback(backend->errorText());
}

// Waits out what the sink still holds, plus any of our bytes not yet read. For example, 20000 µs
// in the sink and 1764 unread bytes (10000 µs) arm the timer 30 ms ahead. Without timing info,
// remaining stays 0 and the timer is due at once.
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

// libpulse hands the event to this callback, which frees it. heardTimer_ is then nulled, so
// dropPlayback will not free it a second time.
void PulseAudioBackend::onHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                                void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    api->time_free(event);
    backend->heardTimer_ = nullptr;
    auto done = std::exchange(backend->onFinished_, {});
    if (done) done(std::nullopt);
}

// While state changes keep arriving and connectLimit has not passed, the deadline is pushed back
// by another connectTimeout. Otherwise the flag is set and waitUntil is woken; finish() later
// frees the timer.
void PulseAudioBackend::onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                         void* self) {
    auto* backend = static_cast<PulseAudioBackend*>(self);
    const bool answered = backend->stateChanges_ != backend->stateChangesAtDeadline_;
    const bool withinLimit = std::chrono::steady_clock::now() - backend->connectStartedAt_ < connectLimit;
    if (answered && withinLimit && backend->context_) {
        backend->stateChangesAtDeadline_ = backend->stateChanges_;
        pa_context_rttime_restart(backend->context_, backend->connectDeadline_,
                                  pa_rtclock_now() + toUsec(connectTimeout));
        return;
    }
    backend->connectTimedOut_ = true;
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

}  // namespace harkwell
