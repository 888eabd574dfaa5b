// SPDX-License-Identifier: MIT
#include "RoundReview.hpp"

#include <utility>

#include "EQWords.hpp"
#include "Localization.hpp"
#include "PlaybackMessages.hpp"
#include "PlaybackSequence.hpp"
#include "Utf8.hpp"
#include "EarTrainingCore/EQQuestion.hpp"

namespace harkwell {

// With no round on screen (before the first, after leaving one) there is nothing to look back
// on, although the record keeps the last round's questions.
const ear::TrainingState* RoundReview::round() const {
    // Null also when the RoundState has been destroyed, since flow_ is a QPointer. Every getter
    // below starts from this, so it then reads as empty, zero or false.
    if (!flow_ || flow_->state().phase() == ear::SessionPhase::home) return nullptr;
    return &flow_->state();
}

RoundReview::RoundReview(RoundState* flow, NativeAudio* audio, Renderer renderer, TargetStarted targetStarted,
                         QObject* parent)
    : QObject(parent),
      flow_(flow),
      audio_(audio),
      renderer_(std::move(renderer)),
      targetStarted_(std::move(targetStarted)) {
    // Answers arrive with results; starting and leaving a round change the questions or phase.
    connect(flow, &RoundState::phaseChanged, this, &RoundReview::changed);
    connect(flow, &RoundState::questionChanged, this, &RoundReview::changed);
    connect(flow, &RoundState::resultChanged, this, &RoundReview::changed);
    // How far off an answer was is worded in the interface language.
    connect(Localization::instance(), &Localization::languageChanged, this, &RoundReview::changed);
}

// Cancels any replay still rendering or playing and makes its ticket stale, so none of its hooks
// report to this object afterwards.
RoundReview::~RoundReview() { cancelTask(); }

QVariantList RoundReview::rows() const {
    QVariantList list;
    const ear::TrainingState* round = this->round();
    if (!round) return list;
    const auto& state = *round;
    const auto& questions = state.questions();
    const auto& answers = state.answers();
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const ear::Question& question = questions[i];
        // While a round runs, answers can be shorter than questions. The missing tail and empty
        // entries both read as unanswered.
        const auto& answer = i < answers.size() ? answers[i] : std::nullopt;
        const bool answered = answer.has_value();
        // An answer with no selected option is a time-out.
        const bool timedOut = answered && !answer->selected;
        // Partial credit for questions that name bands: points out of ten (unanswered: none).
        QString points, off;
        if (isScored(question)) {
            const auto verdict = answered ? EQWords::verdictOn(question, answer->selected) : std::nullopt;
            // A scored question that is unanswered, or that verdictOn cannot judge, shows "0" and
            // no "off" text.
            points = pointsText(verdict ? verdict->sixths : 0);
            if (verdict) off = EQWords::howFarOff(*verdict);
        }
        list.append(QVariantMap{
            {QStringLiteral("points"), points},
            {QStringLiteral("off"), off},
            {QStringLiteral("number"), static_cast<int>(i) + 1},
            {QStringLiteral("correctLabel"), RoundState::optionLabel(question, question.answer)},
            {QStringLiteral("answerLabel"),
             answered && answer->selected ? RoundState::optionLabel(question, *answer->selected) : QString()},
            {QStringLiteral("answered"), answered},
            {QStringLiteral("timedOut"), timedOut},
            {QStringLiteral("correct"), answered && answer->correct},
        });
    }
    return list;
}

bool RoundReview::isScored(const ear::Question& question) {
    return ear::EQQuestion::change(question).has_value();
}

QString RoundReview::pointsText(int sixths) {
    // Sixths divided by six, with one decimal unless the result is whole: 9 sixths gives "1.5", 12
    // gives "2".
    return QString::number(sixths / 6.0, 'f', sixths % 6 == 0 ? 0 : 1);
}

bool RoundReview::hasPoints() const {
    const ear::TrainingState* round = this->round();
    if (!round) return false;
    for (const ear::Question& question : round->questions())
        if (isScored(question)) return true;
    return false;
}

QString RoundReview::pointsTotal() const {
    const ear::TrainingState* round = this->round();
    if (!round) return {};
    const auto& questions = round->questions();
    const auto& answers = round->answers();
    int sixths = 0;
    // Runs only as far as the shorter of questions and answers. Unanswered and unscored questions
    // add nothing, and the sum is formatted only once, at the end.
    for (std::size_t i = 0; i < questions.size() && i < answers.size(); ++i) {
        if (!answers[i] || !isScored(questions[i])) continue;
        if (const auto verdict = EQWords::verdictOn(questions[i], answers[i]->selected))
            sixths += verdict->sixths;
    }
    return pointsText(sixths);
}

int RoundReview::pointsPossible() const {
    const ear::TrainingState* round = this->round();
    if (!round) return 0;
    int possible = 0;
    for (const ear::Question& question : round->questions())
        if (isScored(question)) possible += ear::EQScoring::pointsPerQuestion;
    return possible;
}

int RoundReview::questionCount() const { return round() ? static_cast<int>(round()->questions().size()) : 0; }

int RoundReview::correctCount() const { return round() ? static_cast<int>(round()->correctCount()) : 0; }

int RoundReview::missedCount() const {
    return round() ? static_cast<int>(round()->missedQuestions().size()) : 0;
}

void RoundReview::setPlayback(int playingRow, int failedRow, const QString& message) {
    // Emits only on a real change, so repeated stop() calls stay quiet.
    if (playingRow_ == playingRow && failedRow_ == failedRow && errorMessage_ == message) return;
    playingRow_ = playingRow;
    failedRow_ = failedRow;
    errorMessage_ = message;
    emit playbackChanged();
}

void RoundReview::cancelTask() {
    // The ticket is raised before cancelling, so any hook of the old replay finds a stale ticket
    // and reports nothing.
    ++latestTicket_;
    if (task_) task_->cancel();
    task_.reset();
}

void RoundReview::replay(int row) {
    if (!flow_ || !audio_) return;
    const auto& state = flow_->state();
    // Replays are refused before the round has ended, for rows out of range, and for the row
    // already sounding, which goes on untouched.
    if (state.phase() != ear::SessionPhase::ended) return;
    if (row < 0 || static_cast<std::size_t>(row) >= state.questions().size()) return;
    if (row == playingRow_) return;
    // The question is copied by value, since the targetStarted hook captures it and runs after
    // this call returns.
    const ear::Question question = state.questions()[static_cast<std::size_t>(row)];
    cancelTask();
    // The old row's sound is stopped before the new one is started, so the two never overlap.
    audio_->stop();
    task_ = CancellationToken();
    setPlayback(row, -1, QString());

    // Run like a hearing during the round; the hooks run only while this replay is the latest.
    QPointer<RoundReview> self(this);
    // The ticket is read after cancelTask has raised it, so only this replay's hooks match it.
    const std::uint64_t ticket = latestTicket_;
    PlaybackHooks hooks{
        .isCurrent = [self, ticket] { return self && self->latestTicket_ == ticket; },
        .referenceStarted = {},
        .targetStarted =
            [self, question] {
                if (self->targetStarted_) self->targetStarted_(question);
            },
        .finished = [self] { self->replayFinished(); },
        .failed = [self] { self->replayFailed(); },
    };
    PlaybackSequence::start(audio_, renderer_, question, *task_, std::move(hooks));
}

void RoundReview::replayFinished() {
    task_.reset();
    setPlayback(-1, -1, QString());
}

void RoundReview::replayFailed() {
    task_.reset();
    // The row that was playing becomes failedRow, while playingRow goes back to -1.
    setPlayback(-1, playingRow_, QString::fromUtf8(playbackFailedText));
}

void RoundReview::stop() {
    cancelTask();
    // The audio is stopped only when a row was sounding, so stop() without a replay leaves other
    // sound alone.
    if (playingRow_ >= 0 && audio_) audio_->stop();
    setPlayback(-1, -1, QString());
}

void RoundReview::pauseForInterruption() {
    if (playingRow_ < 0) return;
    const int row = playingRow_;
    cancelTask();
    if (audio_) {
        audio_->stop();
        // The output is suspended after stopping. The interrupted row is kept as failedRow with
        // the pause text, so the view can tell which replay was cut short.
        audio_->suspend();
    }
    setPlayback(-1, row, QString::fromUtf8(playbackPausedText));
}

}  // namespace harkwell
