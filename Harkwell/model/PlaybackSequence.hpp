// SPDX-License-Identifier: MIT
// One hearing of a question: render and play the reference, then the target, telling whoever
// asked for it at each step. The round's playbacks (question, review, practice) and the
// summary's replays all run it.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "RenderPool.hpp"
#include "audio/Cancellation.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/Catalog.hpp"

namespace harkwell {

// What a hearing reports to its owner, on the main thread. Apart from isCurrent, each hook
// runs only while isCurrent() holds and the task is not cancelled, so an overtaken hearing
// never reports anything; a hook left empty is skipped.
struct PlaybackHooks {
    // Whether the hearing is still its owner's latest; once it is not, the sequence ends
    // without a word.
    std::function<bool()> isCurrent;
    // The reference begins to sound.
    std::function<void()> referenceStarted;
    // The target begins to sound.
    std::function<void()> targetStarted;
    // Both parts have been heard to their end.
    std::function<void()> finished;
    // The output could not start, a render failed or a part was not heard to its end.
    std::function<void()> failed;
};

// A task bound to the main thread: each step runs there, and the sequence waits for a render
// or a playback by handing a continuation to it. It holds the output weakly and keeps itself
// alive through the continuation it is waiting on.
class PlaybackSequence : public std::enable_shared_from_this<PlaybackSequence> {
public:
    // Starts the sequence at once; cancel `task` to end it at its next check.
    static void start(NativeAudio* audio, Renderer renderer, ear::Question question, CancellationToken task,
                      PlaybackHooks hooks);

private:
    PlaybackSequence(NativeAudio* audio, Renderer renderer, ear::Question question, CancellationToken task,
                     PlaybackHooks hooks);

    void begin();
    void renderPart();
    void rendered(RenderOutcome outcome, const PlaybackCue& cue);
    void played(const PlaybackOutcome& outcome);
    // True while the output exists, the task runs and the owner still wants this hearing.
    bool current() const;
    void report(const std::function<void()>& hook) const;
    void endWithFailure();

    const QPointer<NativeAudio> audio_;
    const Renderer renderer_;
    const ear::Question question_;
    const CancellationToken task_;
    const PlaybackHooks hooks_;
    // The part being rendered and played; the target is requested only once the reference
    // has been heard, so the pause between the two is the target's render time.
    bool referencePart_ = true;
};

}  // namespace harkwell
