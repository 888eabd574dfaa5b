// SPDX-License-Identifier: MIT
#include "SessionDriver.hpp"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "DeadlineTicker.hpp"
#include "PlaybackSequence.hpp"
#include "audio/AudioBackend.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell {

// Each render request goes straight to MusicDSP::render with the question, whether the reference
// part is wanted, and the sample rate.
Renderer synthesisRenderer() {
    return [](const ear::Question& question, bool reference, int sampleRate) {
        return ear::MusicDSP::render(question, reference, sampleRate);
    };
}

// flow_ and audio_ are parented to the driver, so Qt deletes them with it; review_ is built in the
// body, after renderer_ is set, and shares the round, the audio and the renderer.
SessionDriver::SessionDriver(std::unique_ptr<AudioBackend> backend, Renderer renderer,
                             std::unique_ptr<Clock> clock, QObject* parent)
    : QObject(parent),
      flow_(new RoundState(this)),
      audio_(new NativeAudio(std::move(backend), this)),
      renderer_(std::move(renderer)),
      clock_(std::move(clock)) {
    // Replays from the summary count as heard like any other, so the next round avoids them too.
    review_ = new RoundReview(
        flow_, audio_, renderer_,
        [this](const ear::Question& heard) { lastHeard_ = ear::AudibleIdentity(heard); }, this);
    // The driver re-emits the audio's configuration change as its own signal.
    connect(audio_, &NativeAudio::configurationChanged, this, &SessionDriver::audioConfigurationChanged);
}

SessionDriver::~SessionDriver() {
    // Running tasks hold the round weakly; cancelling lets them end at their next check.
    cancelPlaybackTask();
    cancelTicker();
}

// std::exchange returns the old reading, so nowChanged fires only when the value really moves.
void SessionDriver::setNow(double now) {
    if (std::exchange(now_, now) != now) emit nowChanged();
}

void SessionDriver::readClock() { setNow(clock_->now()); }

// Cancelling tells the running task to stop; resetting drops the driver's handle, so the next play
// starts with a fresh token.
void SessionDriver::cancelPlaybackTask() {
    if (playbackTask_) playbackTask_->cancel();
    playbackTask_.reset();
}

void SessionDriver::cancelTicker() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
}

void SessionDriver::stopPlayback() {
    cancelPlaybackTask();
    cancelTicker();
    audio_->stop();
}

// hearings_ is cleared because hearingsOfCurrent resets only when the index differs; without this,
// question 0 of the new round would inherit the old round's count for question 0.
void SessionDriver::startRound(std::vector<ear::Question> questions, ear::TrainingMode mode) {
    review_->stop();
    stopPlayback();
    hearings_ = {};
    flow_->start(std::move(questions), mode);
}

// Unlike startRound, leaving the round also suspends the audio output.
void SessionDriver::reset() {
    review_->stop();
    stopPlayback();
    audio_->suspend();
    flow_->reset();
}

// The question is copied before beginPlayback changes the record, so the hooks and the sequence do
// not read through a pointer into the state.
void SessionDriver::play(ear::PlaybackPurpose purpose) {
    const ear::Question* question = flow_->state().currentQuestion();
    if (!question) return;
    const ear::Question copy = *question;
    const auto granted = flow_->beginPlayback(purpose);
    // Refused: whatever runs (a playback, the ticker) goes on.
    if (!granted) return;
    const std::uint64_t ticket = *granted;
    // Only question and practice playbacks count as hearings; a first hearing gives count 1, one
    // listen-again gives 2.
    if (purpose != ear::PlaybackPurpose::review) ++hearingsOfCurrent().count;
    // The running playback and ticker stop only after the request is granted, so a refused play
    // leaves them untouched.
    stopPlayback();
    playbackTask_ = CancellationToken();
    // The hooks run only while the ticket is the round's latest, so `self` is alive in each.
    QPointer<SessionDriver> self(this);
    PlaybackHooks hooks{
        .isCurrent = [self, ticket] { return self && self->flow_->isCurrent(ticket); },
        .referenceStarted = [self, ticket] { self->flow_->referenceStarted(ticket); },
        .targetStarted =
            [self, ticket, heard = ear::AudibleIdentity(copy)] {
                self->flow_->targetStarted(ticket);
                // Set when the target begins to sound, so the next round can avoid opening with it.
                self->lastHeard_ = heard;
            },
        .finished = [self, ticket] { self->playbackFinished(ticket); },
        .failed = [self] { self->flow_->fail(playbackFailedText); },
    };
    PlaybackSequence::start(audio_, renderer_, copy, *playbackTask_, std::move(hooks));
}

// firstHeardAt is set once, when a playback ends with the round answering, so time to answer runs
// from the end of the first hearing.
void SessionDriver::playbackFinished(std::uint64_t ticket) {
    readClock();
    flow_->playbackFinished(ticket, now_);
    if (flow_->state().phase() == ear::SessionPhase::answering) {
        auto& hearings = hearingsOfCurrent();
        if (!hearings.firstHeardAt) hearings.firstHeardAt = now_;
    }
    startTicker();
}

// The record starts afresh lazily, on the first use after the index moves.
SessionDriver::Hearings& SessionDriver::hearingsOfCurrent() {
    const std::int64_t index = flow_->state().index();
    if (hearings_.index != index) hearings_ = {index, 0, std::nullopt};
    return hearings_;
}

// A negative index or one past the answers counts as unanswered.
bool SessionDriver::isAnswered(std::int64_t index) const {
    const auto& answers = flow_->state().answers();
    return index >= 0 && static_cast<std::size_t>(index) < answers.size() &&
           answers[static_cast<std::size_t>(index)].has_value();
}

// Callers capture answeredBefore before the step, so only the change from unanswered to answered
// emits, once per question.
void SessionDriver::announceIfAnswered(std::int64_t index, bool answeredBefore) {
    if (answeredBefore || !isAnswered(index)) return;
    const auto& state = flow_->state();
    const auto& result = *state.answers()[static_cast<std::size_t>(index)];
    // Hearings of another index mean nothing was recorded here: one hearing is assumed. Example:
    // count 3, firstHeardAt 10.0, now 14.5 gives 4.5 seconds and 2 replays.
    const Hearings heard = hearings_.index == index ? hearings_ : Hearings{index, 1, std::nullopt};
    AnsweredQuestion answered{
        .question = state.questions()[static_cast<std::size_t>(index)],
        .position = index,
        .chosen = result.selected,
        .correct = result.correct,
        .secondsToAnswer = heard.firstHeardAt ? std::max(0.0, now_ - *heard.firstHeardAt) : 0.0,
        .replays = std::max<std::int64_t>(0, heard.count - 1),
    };
    emit questionAnswered(answered);
}

// With a result the question is replayed for review; before one it is heard as a question.
void SessionDriver::playCurrent() {
    play(flow_->state().result() ? ear::PlaybackPurpose::review : ear::PlaybackPurpose::question);
}

void SessionDriver::startTicker() {
    cancelTicker();
    // Training mode has no deadlines, so no ticker runs.
    if (flow_->state().mode() == ear::TrainingMode::training) return;
    ticker_ = CancellationToken();
    DeadlineTicker::start(*clock_, this, *ticker_, [this] { return tick(); });
}

bool SessionDriver::tick() {
    readClock();
    // A deadline that passes while the user is answering times the question out.
    const std::int64_t index = flow_->state().index();
    const bool answeredBefore = isAnswered(index);
    const bool advanced = flow_->tick(now_);
    announceIfAnswered(index, answeredBefore);
    if (advanced) {
        // The reveal pause is over and the next question is ready; play() cancels the ticker.
        play(ear::PlaybackPurpose::question);
        return false;
    }
    // The ticker keeps running until the round has ended.
    return flow_->state().phase() != ear::SessionPhase::ended;
}

void SessionDriver::answer(const std::string& optionID) {
    readClock();
    const std::int64_t index = flow_->state().index();
    const bool answeredBefore = isAnswered(index);
    // A refused submit changes nothing: no announcement, no stop, no ticker.
    if (!flow_->submit(optionID, now_)) return;
    announceIfAnswered(index, answeredBefore);
    audio_->stop();
    // The ticker then watches the reveal pause that follows the answer.
    startTicker();
}

void SessionDriver::nextQuestion() {
    // The ticker is cancelled first so a pending reveal deadline cannot advance a second time.
    cancelTicker();
    if (flow_->advance()) play(ear::PlaybackPurpose::question);
}

// After the end only the summary's replays are paused; otherwise the failed phase keeps the
// question for canResume.
void SessionDriver::pauseForInterruption() {
    if (flow_->state().phase() == ear::SessionPhase::ended) {
        review_->pauseForInterruption();
        return;
    }
    stopPlayback();
    audio_->suspend();
    flow_->fail(playbackPausedText);
}

}  // namespace harkwell
