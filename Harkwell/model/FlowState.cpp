#include "FlowState.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

namespace harkwell {
namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString purposeName(ear::PlaybackPurpose purpose) {
    switch (purpose) {
    case ear::PlaybackPurpose::question: return QStringLiteral("question");
    case ear::PlaybackPurpose::review: return QStringLiteral("review");
    case ear::PlaybackPurpose::practice: return QStringLiteral("practice");
    }
    return {};
}

}  // namespace

FlowState::FlowState(QObject* parent) : QObject(parent) {}

template <typename Operation>
auto FlowState::apply(Operation&& operation) {
    const ear::TrainingState before = state_;
    if constexpr (std::is_void_v<decltype(operation(state_))>) {
        operation(state_);
        if (!(state_ == before)) emit changed();
    } else {
        auto result = operation(state_);
        if (!(state_ == before)) emit changed();
        return result;
    }
}

QVariantMap FlowState::questionMap(const ear::Question& question) {
    QVariantList options;
    for (const auto& option : question.options) {
        options.append(QVariantMap{{QStringLiteral("id"), qs(option.id)}, {QStringLiteral("label"), qs(option.label)}});
    }
    return QVariantMap{
        {QStringLiteral("id"), qs(question.id)},
        {QStringLiteral("category"), qs(ear::rawValue(question.category))},
        {QStringLiteral("hint"), qs(question.hint)},
        {QStringLiteral("label"), qs(question.label)},
        {QStringLiteral("answer"), qs(question.answer)},
        {QStringLiteral("options"), options},
        {QStringLiteral("referenceDisplay"), qs(question.referenceDisplay)},
        {QStringLiteral("answerDisplay"), qs(question.answerDisplay)},
    };
}

QString FlowState::phase() const { return qs(ear::rawValue(state_.phase())); }
int FlowState::index() const { return static_cast<int>(state_.index()); }
int FlowState::questionCount() const { return static_cast<int>(state_.questions().size()); }

QVariantList FlowState::questions() const {
    QVariantList list;
    for (const auto& question : state_.questions()) list.append(questionMap(question));
    return list;
}

QString FlowState::mode() const { return qs(ear::rawValue(state_.mode())); }
QString FlowState::purpose() const { return purposeName(state_.purpose()); }
qulonglong FlowState::generation() const { return state_.generation(); }
bool FlowState::hasResult() const { return state_.result().has_value(); }

QString FlowState::resultSelected() const {
    const auto& result = state_.result();
    return result && result->selected ? qs(*result->selected) : QString();
}

bool FlowState::resultCorrect() const { return state_.result() && state_.result()->correct; }

QString FlowState::errorMessage() const {
    return state_.errorMessage() ? qs(*state_.errorMessage()) : QString();
}

bool FlowState::playingReference() const { return state_.playingReference(); }
bool FlowState::hasDeadline() const { return state_.deadline().has_value(); }
double FlowState::deadline() const { return state_.deadline().value_or(0.0); }
bool FlowState::hasRevealDeadline() const { return state_.revealDeadline().has_value(); }
double FlowState::revealDeadline() const { return state_.revealDeadline().value_or(0.0); }

QVariant FlowState::currentQuestion() const {
    const ear::Question* question = state_.currentQuestion();
    return question ? QVariant(questionMap(*question)) : QVariant();
}

bool FlowState::isPlaying() const { return state_.isPlaying(); }
bool FlowState::canAnswer() const { return state_.canAnswer(); }
bool FlowState::isRevealed() const { return state_.isRevealed(); }
QString FlowState::statusTitle() const { return qs(state_.statusTitle()); }
QString FlowState::displayText() const { return qs(state_.displayText()); }
double FlowState::answerSeconds() const { return state_.answerSeconds; }
double FlowState::revealSeconds() const { return state_.revealSeconds; }

void FlowState::setAnswerSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.answerSeconds = seconds; });
}

void FlowState::setRevealSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.revealSeconds = seconds; });
}

int FlowState::secondsLeft(double now) const { return static_cast<int>(state_.secondsLeft(now)); }

void FlowState::start(std::vector<ear::Question> questions, ear::TrainingMode mode) {
    apply([&](ear::TrainingState& state) { state.start(std::move(questions), mode); });
}

void FlowState::reset() {
    apply([](ear::TrainingState& state) { state.reset(); });
}

std::optional<std::uint64_t> FlowState::beginPlayback(ear::PlaybackPurpose purpose) {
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
