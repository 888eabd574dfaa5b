// SPDX-License-Identifier: MIT
#include "PlaybackSequence.hpp"

#include <utility>

#include "EarTrainingCore/SoundBounds.hpp"

namespace harkwell {

PlaybackSequence::PlaybackSequence(NativeAudio* audio, Renderer renderer, ear::Question question,
                                   CancellationToken task, PlaybackHooks hooks)
    : audio_(audio),
      renderer_(std::move(renderer)),
      question_(std::move(question)),
      task_(std::move(task)),
      hooks_(std::move(hooks)) {}

void PlaybackSequence::start(NativeAudio* audio, Renderer renderer, ear::Question question,
                             CancellationToken task, PlaybackHooks hooks) {
    // The constructor is private and later steps hand shared_from_this() to their continuations,
    // so the sequence must be owned by a shared_ptr from the start. Once start returns, only the
    // continuation it is waiting on keeps it alive.
    std::shared_ptr<PlaybackSequence> sequence(new PlaybackSequence(
        audio, std::move(renderer), std::move(question), std::move(task), std::move(hooks)));
    sequence->begin();
}

void PlaybackSequence::begin() {
    // A hearing overtaken or cancelled before it begins ends without reporting anything, not even
    // a failure.
    if (!current()) return;
    if (!audio_->start().ok()) {
        endWithFailure();
        return;
    }
    // A question without reference notes (an interval, say) sounds its target alone.
    referencePart_ = ear::MusicDSP::playsReference(question_);
    renderPart();
}

void PlaybackSequence::renderPart() {
    // The render thread starts the sound itself; the steps below only report and await it.
    const PlaybackCue cue = audio_->cue(task_);
    // The completion callback holds `self`, which keeps the sequence alive until the render ends.
    // The second callback passes rendered samples to the cue as they arrive.
    renderInBackground(
        renderer_, question_, referencePart_,
        [self = shared_from_this(), cue](RenderOutcome outcome) { self->rendered(std::move(outcome), cue); },
        [cue](const ear::SampleBuffer& samples) { cue.offer(samples); });
}

bool PlaybackSequence::current() const {
    // A sequence whose hooks leave isCurrent empty is never current, so it ends at begin without
    // reporting anything.
    return audio_ && !task_.isCancelled() && hooks_.isCurrent && hooks_.isCurrent();
}

void PlaybackSequence::report(const std::function<void()>& hook) const {
    if (hook) hook();
}

void PlaybackSequence::rendered(RenderOutcome outcome, const PlaybackCue& cue) {
    // Failures are passed to endWithFailure, which checks current() again, so a cancelled or
    // overtaken hearing stays silent even when its render failed.
    if (!outcome || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    // An overtaken hearing withdraws the cue it took from the output instead of playing it.
    if (!current()) {
        if (audio_) audio_->withdraw(cue);
        return;
    }
    report(referencePart_ ? hooks_.referenceStarted : hooks_.targetStarted);
    // The started hook may itself cancel the task or start a newer hearing, so the check is
    // repeated before playing.
    if (!current()) {
        if (audio_) audio_->withdraw(cue);
        return;
    }
    audio_->play(
        std::move(*outcome), task_,
        [self = shared_from_this()](PlaybackOutcome result) { self->played(result); }, cue);
}

void PlaybackSequence::played(const PlaybackOutcome& outcome) {
    if (!outcome.ok() || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    if (!current()) return;
    // Example: a question with a reference renders and plays the reference, clears the flag, then
    // renders and plays the target, and only that second played() reaches finished. A question
    // without one is heard once.
    if (referencePart_) {
        referencePart_ = false;
        renderPart();
        return;
    }
    report(hooks_.finished);
}

void PlaybackSequence::endWithFailure() {
    // Reported only while this hearing is still the latest thing that happened.
    if (current()) report(hooks_.failed);
}

}  // namespace harkwell
