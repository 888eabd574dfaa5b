// SPDX-License-Identifier: MIT
// Connecting and opening the output ahead of the first playback: the user is still choosing an
// exercise, so the first start() finds the stream ready and only lets it run.
#include "PulseAudioBackend.hpp"

namespace harkwell {

void PulseAudioBackend::prepare() {
    if (!loop_) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return;
        pa_threaded_mainloop_set_name(loop_, "harkwell-audio");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return;
        }
    }
    pa_threaded_mainloop_lock(loop_);
    // Nothing waits here: the connection and the stream complete on the loop's thread, and
    // whatever fails is start()'s to meet. A failed connection is replaced as a whole.
    if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        disconnect();
        openContext();
    } else if (pa_context_get_state(context_) == PA_CONTEXT_READY &&
               (!stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))) {
        closeStream();
        openStream();
    }
    pa_threaded_mainloop_unlock(loop_);
}

}  // namespace harkwell
