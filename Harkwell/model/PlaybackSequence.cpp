// SPDX-License-Identifier: MIT
#include "PlaybackSequence.hpp"

#include <utility>

#include "SessionDriver.hpp"

namespace harkwell {

PlaybackSequence::PlaybackSequence(Parts parts, ear::Question question, std::uint64_t ticket,
                                   CancellationToken task)
    : parts_(std::move(parts)), question_(std::move(question)), ticket_(ticket), task_(std::move(task)) {}

void PlaybackSequence::start(Parts parts, ear::Question question, std::uint64_t ticket,
                             CancellationToken task) {
    std::shared_ptr<PlaybackSequence> sequence(
        new PlaybackSequence(std::move(parts), std::move(question), ticket, std::move(task)));
    sequence->begin();
}

void PlaybackSequence::begin() {
    if (!parts_.flow || !parts_.audio) return;
    if (parts_.audio->start()) {
        endWithFailure();
        return;
    }
    referencePart_ = true;
    targetDone_ = false;
    renderPart();
}

void PlaybackSequence::renderPart() {
    // The render thread starts the sound itself; the steps below only report and await it.
    const PlaybackCue cue = parts_.audio->cue(task_);
    renderInBackground(
        parts_.renderer, question_, referencePart_,
        [self = shared_from_this(), cue](RenderOutcome outcome) { self->rendered(std::move(outcome), cue); },
        [cue](const ear::SampleBuffer& samples) { cue.offer(samples); });
}

bool PlaybackSequence::current() const {
    return parts_.flow && parts_.audio && !task_.isCancelled() &&
           parts_.flow->state().generation() == ticket_;
}

void PlaybackSequence::rendered(RenderOutcome outcome, const PlaybackCue& cue) {
    if (!outcome || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    if (!current()) {
        if (parts_.audio) parts_.audio->withdraw(cue);
        return;
    }
    if (referencePart_) {
        parts_.flow->referenceStarted(ticket_);
    } else {
        parts_.flow->targetStarted(ticket_);
        parts_.targetStarted(question_);
    }
    parts_.audio->play(
        std::move(*outcome), task_,
        [self = shared_from_this()](PlaybackOutcome result) { self->played(result); }, cue);
}

void PlaybackSequence::played(const PlaybackOutcome& outcome) {
    if (!outcome.ok() || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    if (!current()) return;
    if (!targetDone_) {
        // The target is rendered only now: the pause between the parts is its render time.
        targetDone_ = true;
        referencePart_ = false;
        renderPart();
        return;
    }
    parts_.finished(ticket_);
}

void PlaybackSequence::endWithFailure() {
    // Reported only while this playback is still the latest thing that happened.
    if (current()) parts_.flow->fail(playbackFailedText);
}

}  // namespace harkwell
