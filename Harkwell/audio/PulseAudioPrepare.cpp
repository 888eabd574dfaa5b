// SPDX-License-Identifier: MIT
// Connecting the context ahead of the first playback: the user is still choosing an exercise,
// so the first start() finds a server that already knows us and only opens the stream.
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
    // A context that is there (ready, connecting or failed) is start()'s to use or replace.
    if (!context_) {
        context_ = newContext();
        if (context_) {
            // No waiting: the connection completes on the loop's thread.
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) disconnect();
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

}  // namespace harkwell
