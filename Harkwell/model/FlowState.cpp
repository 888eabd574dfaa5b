// SPDX-License-Identifier: MIT
#include "FlowState.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

namespace harkwell {
namespace {

// Passes the length explicitly, so the view need not be null-terminated.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

FlowState::FlowState(QObject* parent) : QObject(parent) {}

// Copies the whole state, including its question vector, before each operation. The comparison
// after it decides which signals fire.
template <typename Operation>
auto FlowState::apply(Operation&& operation) {
    const ear::TrainingState before = state_;
    // if constexpr decides whether a result is returned. In both branches the signals are emitted
    // before the caller sees the return value.
    if constexpr (std::is_void_v<decltype(operation(state_))>) {
        operation(state_);
        announceChanges(before);
    } else {
        auto result = operation(state_);
        announceChanges(before);
        return result;
    }
}

void FlowState::announceChanges(const ear::TrainingState& before) {
    // An identical state emits nothing. Otherwise each group below is compared on its own, so one
    // operation can fire several signals.
    if (state_ == before) return;
    if (state_.phase() != before.phase()) emit phaseChanged();
    if (state_.mode() != before.mode()) emit modeChanged();
    // A change in position or in the question list fires questionChanged. That one signal covers
    // index, questionCount and currentQuestion.
    if (state_.index() != before.index() || !(state_.questions() == before.questions()))
        emit questionChanged();
    if (!(state_.result() == before.result())) emit resultChanged();
    if (state_.errorMessage() != before.errorMessage()) emit errorMessageChanged();
    if (state_.isPlaying() != before.isPlaying()) emit isPlayingChanged();
    // Title and text share one signal.
    if (state_.statusTitle() != before.statusTitle() || state_.displayText() != before.displayText()) {
        emit soundTextChanged();
    }
    if (state_.answerSeconds != before.answerSeconds || state_.revealSeconds != before.revealSeconds) {
        emit timingChanged();
    }
}

// Flattens a question into plain maps for QML. Category becomes its raw string, and isEQ is
// precomputed for the views.
QVariantMap FlowState::questionMap(const ear::Question& question) {
    QVariantList options;
    for (const auto& option : question.options) {
        options.append(
            QVariantMap{{QStringLiteral("id"), qs(option.id)}, {QStringLiteral("label"), qs(option.label)}});
    }
    return QVariantMap{
        {QStringLiteral("id"), qs(question.id)},
        {QStringLiteral("category"), qs(ear::rawValue(question.category))},
        {QStringLiteral("isEQ"), question.category == ear::TrainingCategory::eq},
        {QStringLiteral("hint"), qs(question.hint)},
        {QStringLiteral("label"), qs(question.label)},
        {QStringLiteral("answer"), qs(question.answer)},
        {QStringLiteral("options"), options},
        {QStringLiteral("referenceDisplay"), qs(question.referenceDisplay)},
        {QStringLiteral("answerDisplay"), qs(question.answerDisplay)},
    };
}

Training::SessionPhase FlowState::phase() const { return Training::mirror(state_.phase()); }
Training::TrainingMode FlowState::mode() const { return Training::mirror(state_.mode()); }
int FlowState::index() const { return static_cast<int>(state_.index()); }
int FlowState::questionCount() const { return static_cast<int>(state_.questions().size()); }
bool FlowState::hasResult() const { return state_.result().has_value(); }

QString FlowState::selectedOption() const {
    const auto& result = state_.result();
    // Empty when there is no result, or when the result has no selection.
    return result && result->selected ? qs(*result->selected) : QString();
}

QString FlowState::errorMessage() const {
    return state_.errorMessage() ? qs(*state_.errorMessage()) : QString();
}

QVariant FlowState::currentQuestion() const {
    const ear::Question* question = state_.currentQuestion();
    // A null QVariant when there is no current question.
    return question ? QVariant(questionMap(*question)) : QVariant();
}

bool FlowState::isPlaying() const { return state_.isPlaying(); }
QString FlowState::statusTitle() const { return qs(state_.statusTitle()); }
QString FlowState::displayText() const { return qs(state_.displayText()); }
double FlowState::answerSeconds() const { return state_.answerSeconds; }
double FlowState::revealSeconds() const { return state_.revealSeconds; }

void FlowState::setAnswerSeconds(double seconds) {
    // NaN, infinite and negative values are dropped silently, with no signal.
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.answerSeconds = seconds; });
}

void FlowState::setRevealSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.revealSeconds = seconds; });
}

// The cast truncates toward zero, so 2.9 seconds left reads as 2.
int FlowState::secondsLeft(double now) const { return static_cast<int>(state_.secondsLeft(now)); }

void FlowState::start(std::vector<ear::Question> questions, ear::TrainingMode mode) {
    // questions is captured by reference and moved inside, because apply runs the lambda before
    // this call returns.
    apply([&](ear::TrainingState& state) { state.start(std::move(questions), mode); });
}

void FlowState::reset() {
    apply([](ear::TrainingState& state) { state.reset(); });
}

std::optional<std::uint64_t> FlowState::beginPlayback(ear::PlaybackPurpose purpose) {
    // The returned generation is what later referenceStarted, targetStarted and playbackFinished
    // calls pass back. None means the state declined to start playback.
    return apply([purpose](ear::TrainingState& state) { return state.beginPlayback(purpose); });
}

void FlowState::referenceStarted(std::uint64_t generation) {
    apply([generation](ear::TrainingState& state) { state.referenceStarted(generation); });
}

void FlowState::targetStarted(std::uint64_t generation) {
    apply([generation](ear::TrainingState& state) { state.targetStarted(generation); });
}

void FlowState::playbackFinished(std::uint64_t generation, double now) {
    apply([generation, now](ear::TrainingState& state) { state.playbackFinished(generation, now); });
}

bool FlowState::submit(const std::optional<std::string>& selected, double now) {
    return apply([&selected, now](ear::TrainingState& state) { return state.submit(selected, now); });
}

bool FlowState::tick(double now) {
    return apply([now](ear::TrainingState& state) { return state.tick(now); });
}

bool FlowState::advance() {
    return apply([](ear::TrainingState& state) { return state.advance(); });
}

void FlowState::fail(const std::string& message) {
    apply([&message](ear::TrainingState& state) { state.fail(message); });
}

}  // namespace harkwell
