// SPDX-License-Identifier: MIT
// One hearing of the current question: render and play the reference, then the target,
// reporting each step to the round under the playback's ticket.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "FlowState.hpp"
#include "RenderPool.hpp"
#include "audio/Cancellation.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/Catalog.hpp"

namespace harkwell {

// A task bound to the main thread: each step runs there, and the sequence waits for a render
// or a playback by handing a continuation to it. It holds the round and the output weakly and
// keeps itself alive through the continuation it is waiting on.
class PlaybackSequence : public std::enable_shared_from_this<PlaybackSequence> {
public:
    // What a sequence works with, lent by its owner.
    struct Parts {
        QPointer<FlowState> flow;
        QPointer<NativeAudio> audio;
        Renderer renderer;
        // The target of this question began to sound.
        std::function<void(const ear::Question&)> targetStarted;
        // Both parts have been heard to their end.
        std::function<void(std::uint64_t ticket)> finished;
    };

    // Starts the sequence at once; cancel `task` to end it at its next check.
    static void start(Parts parts, ear::Question question, std::uint64_t ticket, CancellationToken task);

private:
    PlaybackSequence(Parts parts, ear::Question question, std::uint64_t ticket, CancellationToken task);

    void begin();
    void renderPart();
    void rendered(RenderOutcome outcome, const PlaybackCue& cue);
    void played(const PlaybackOutcome& outcome);
    // True while the round and the output exist, the task runs and the round still belongs to
    // this ticket.
    bool current() const;
    void endWithFailure();

    const Parts parts_;
    const ear::Question question_;
    const std::uint64_t ticket_;
    const CancellationToken task_;
    bool referencePart_ = true;
    bool targetDone_ = false;
};

}  // namespace harkwell
