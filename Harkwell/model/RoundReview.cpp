// SPDX-License-Identifier: MIT
#include "RoundReview.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "SessionDriver.hpp"

namespace harkwell {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The label of the option with this id, or the id itself when no option has it.
std::string labelOf(const ear::Question& question, const std::string& optionID) {
    const auto found = std::find_if(question.options.begin(), question.options.end(),
                                    [&](const ear::AnswerOption& option) { return option.id == optionID; });
    return found != question.options.end() ? found->label : optionID;
}

}  // namespace

// With no round on screen (before the first, after leaving one) there is nothing to look back
// on, although the record keeps the last round's questions.
const ear::TrainingState* RoundReview::round() const {
    if (!flow_ || flow_->state().phase() == ear::SessionPhase::home) return nullptr;
    return &flow_->state();
}

// One replay of a row, run like a hearing during the round: render the reference off the main
// thread, play it until heard, then render and play the target. Every step runs on the main
// thread and acts only while its ticket is the review's latest and its task is not cancelled.
class RoundReview::Replay : public std::enable_shared_from_this<Replay> {
public:
    static void start(RoundReview* review, ear::Question question, std::uint64_t ticket,
                      CancellationToken task) {
        std::shared_ptr<Replay> replay(new Replay(review, std::move(question), ticket, std::move(task)));
        replay->begin();
    }

private:
    Replay(RoundReview* review, ear::Question question, std::uint64_t ticket, CancellationToken task)
        : review_(review),
          audio_(review->audio_),
          renderer_(review->renderer_),
          question_(std::move(question)),
          ticket_(ticket),
          task_(std::move(task)) {}

    bool current() const { return review_ && audio_ && !task_.isCancelled() && review_->current(ticket_); }

    void begin() {
        if (!current()) return;
        if (audio_->start()) {
            fail();
            return;
        }
        renderPart();
    }

    void renderPart() {
        renderInBackground(
            renderer_, question_, referencePart_,
            [self = shared_from_this()](RenderOutcome outcome) { self->rendered(std::move(outcome)); });
    }

    void rendered(RenderOutcome outcome) {
        if (!outcome || task_.isCancelled()) {
            fail();
            return;
        }
        if (!current()) return;
        if (!referencePart_ && review_->targetStarted_) review_->targetStarted_(question_);
        audio_->play(std::move(*outcome), task_,
                     [self = shared_from_this()](PlaybackOutcome result) { self->played(result); });
    }

    void played(const PlaybackOutcome& outcome) {
        if (!outcome.ok() || task_.isCancelled()) {
            fail();
            return;
        }
        if (!current()) return;
        if (referencePart_) {
            // As during the round, the target is rendered only once the reference was heard.
            referencePart_ = false;
            renderPart();
            return;
        }
        review_->replayFinished(ticket_);
    }

    void fail() {
        // Reported only while this replay is still the latest thing that happened.
        if (current()) review_->replayFailed(ticket_);
    }

    const QPointer<RoundReview> review_;
    const QPointer<NativeAudio> audio_;
    const Renderer renderer_;
    const ear::Question question_;
    const std::uint64_t ticket_;
    const CancellationToken task_;
    bool referencePart_ = true;
};

RoundReview::RoundReview(FlowState* flow, NativeAudio* audio, Renderer renderer, TargetStarted targetStarted,
                         QObject* parent)
    : QObject(parent),
      flow_(flow),
      audio_(audio),
      renderer_(std::move(renderer)),
      targetStarted_(std::move(targetStarted)) {
    // Answers arrive with results; starting and leaving a round change the questions or phase.
    connect(flow, &FlowState::phaseChanged, this, &RoundReview::changed);
    connect(flow, &FlowState::questionChanged, this, &RoundReview::changed);
    connect(flow, &FlowState::resultChanged, this, &RoundReview::changed);
}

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
        const auto& answer = i < answers.size() ? answers[i] : std::nullopt;
        const bool answered = answer.has_value();
        const bool timedOut = answered && !answer->selected;
        list.append(QVariantMap{
            {QStringLiteral("number"), static_cast<int>(i) + 1},
            {QStringLiteral("correctLabel"), qs(labelOf(question, question.answer))},
            {QStringLiteral("answerLabel"),
             answered && answer->selected ? qs(labelOf(question, *answer->selected)) : QString()},
            {QStringLiteral("answered"), answered},
            {QStringLiteral("timedOut"), timedOut},
            {QStringLiteral("correct"), answered && answer->correct},
        });
    }
    return list;
}

int RoundReview::questionCount() const { return round() ? static_cast<int>(round()->questions().size()) : 0; }

int RoundReview::correctCount() const { return round() ? static_cast<int>(round()->correctCount()) : 0; }

int RoundReview::missedCount() const {
    return round() ? static_cast<int>(round()->missedQuestions().size()) : 0;
}

void RoundReview::setPlayback(int playingRow, int failedRow, const QString& message) {
    if (playingRow_ == playingRow && failedRow_ == failedRow && errorMessage_ == message) return;
    playingRow_ = playingRow;
    failedRow_ = failedRow;
    errorMessage_ = message;
    emit playbackChanged();
}

void RoundReview::cancelTask() {
    if (task_) task_->cancel();
    task_.reset();
}

void RoundReview::replay(int row) {
    if (!flow_ || !audio_) return;
    const auto& state = flow_->state();
    if (state.phase() != ear::SessionPhase::ended) return;
    if (row < 0 || static_cast<std::size_t>(row) >= state.questions().size()) return;
    if (row == playingRow_) return;
    const ear::Question question = state.questions()[static_cast<std::size_t>(row)];
    ++generation_;
    cancelTask();
    audio_->stop();
    task_ = CancellationToken();
    setPlayback(row, -1, QString());
    Replay::start(this, question, generation_, *task_);
}

void RoundReview::replayFinished(std::uint64_t ticket) {
    if (!current(ticket)) return;
    task_.reset();
    setPlayback(-1, -1, QString());
}

void RoundReview::replayFailed(std::uint64_t ticket) {
    if (!current(ticket)) return;
    task_.reset();
    setPlayback(-1, playingRow_, QString::fromUtf8(playbackFailedText));
}

void RoundReview::stop() {
    ++generation_;
    cancelTask();
    if (playingRow_ >= 0 && audio_) audio_->stop();
    setPlayback(-1, -1, QString());
}

void RoundReview::pauseForInterruption() {
    if (playingRow_ < 0) return;
    const int row = playingRow_;
    ++generation_;
    cancelTask();
    if (audio_) {
        audio_->stop();
        audio_->suspend();
    }
    setPlayback(-1, row, QString::fromUtf8(playbackPausedText));
}

}  // namespace harkwell
