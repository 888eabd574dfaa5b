#include "PlaybackSequence.hpp"

#include <utility>

#include "AppModel.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"

namespace harkwell {

PlaybackSequence::PlaybackSequence(AppModel* model, ear::Question question, std::uint64_t ticket,
                                   CancellationToken task)
    : model_(model), question_(std::move(question)), ticket_(ticket), task_(std::move(task)) {}

void PlaybackSequence::start(AppModel* model, ear::Question question, std::uint64_t ticket,
                             CancellationToken task) {
    std::shared_ptr<PlaybackSequence> sequence(
        new PlaybackSequence(model, std::move(question), ticket, std::move(task)));
    sequence->begin();
}

void PlaybackSequence::begin() {
    AppModel* model = model_.data();
    if (!model) return;
    if (model->audio_->start()) {
        endWithFailure();
        return;
    }
    referencePart_ = true;
    targetDone_ = false;
    renderPart();
}

void PlaybackSequence::renderPart() {
    AppModel* model = model_.data();
    if (!model) return;
    renderInBackground(model->renderer_, question_, referencePart_,
                       [self = shared_from_this()](RenderOutcome outcome) { self->rendered(std::move(outcome)); });
}

AppModel* PlaybackSequence::current() const {
    AppModel* model = model_.data();
    if (!model || task_.isCancelled() || model->flow_->state().generation() != ticket_) return nullptr;
    return model;
}

void PlaybackSequence::rendered(RenderOutcome outcome) {
    if (!outcome || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    AppModel* model = current();
    if (!model) return;
    if (referencePart_) {
        model->flow_->referenceStarted(ticket_);
    } else {
        model->flow_->targetStarted(ticket_);
        // Set when the target begins to sound, so the next round can avoid opening with it.
        model->lastHeard_ = ear::AudibleIdentity(question_);
    }
    model->audio_->play(std::move(*outcome), task_,
                        [self = shared_from_this()](PlaybackOutcome result) { self->played(result); });
}

void PlaybackSequence::played(const PlaybackOutcome& outcome) {
    if (!outcome.ok() || task_.isCancelled()) {
        endWithFailure();
        return;
    }
    AppModel* model = current();
    if (!model) return;
    if (!targetDone_) {
        // The target is rendered only now: the pause between the parts is its render time.
        targetDone_ = true;
        referencePart_ = false;
        renderPart();
        return;
    }
    model->setNow(model->elapsedSeconds());
    model->flow_->playbackFinished(ticket_, model->now_);
    model->startTicker();
}

void PlaybackSequence::endWithFailure() {
    // Reported only while this playback is still the latest thing that happened.
    if (AppModel* model = current()) model->flow_->fail(playbackFailedText);
}

}  // namespace harkwell
