// One hearing of the current question: render and play the reference, then the target,
// reporting each step to the round under the playback's ticket.
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>

#include "BackgroundRender.hpp"
#include "audio/Cancellation.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/Catalog.hpp"

namespace harkwell {

class AppModel;

// A task bound to the main thread: each step runs there, and the sequence waits for a render
// or a playback by handing a continuation to it. It holds the model weakly and keeps itself
// alive through the continuation it is waiting on.
class PlaybackSequence : public std::enable_shared_from_this<PlaybackSequence> {
public:
    // Starts the sequence at once; cancel `task` to end it at its next check.
    static void start(AppModel* model, ear::Question question, std::uint64_t ticket, CancellationToken task);

private:
    PlaybackSequence(AppModel* model, ear::Question question, std::uint64_t ticket, CancellationToken task);

    void begin();
    void renderPart();
    void rendered(RenderOutcome outcome);
    void played(const PlaybackOutcome& outcome);
    // The model, while it exists, the task runs and the round still belongs to this ticket.
    AppModel* current() const;
    void endWithFailure();

    QPointer<AppModel> model_;
    const ear::Question question_;
    const std::uint64_t ticket_;
    const CancellationToken task_;
    bool referencePart_ = true;
    bool targetDone_ = false;
};

}  // namespace harkwell
