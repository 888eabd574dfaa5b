// SPDX-License-Identifier: MIT
#include "RoundState.hpp"

#include "EQWords.hpp"

#include "EarTrainingCore/SoundBounds.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "Utf8.hpp"

namespace harkwell {

RoundState::RoundState(QObject* parent) : QObject(parent) {}

template <typename Operation>
auto RoundState::apply(Operation&& operation) {
    // A full copy of the record, questions included, is made on every call.
    const ear::TrainingState before = state_;
    if constexpr (std::is_void_v<decltype(operation(state_))>) {
        operation(state_);
        announceChanges(before);
    } else {
        auto result = operation(state_);
        announceChanges(before);
        return result;
    }
}

namespace {

// What the user may do in a round, read from the record's own guards.
struct Actions {
    bool answer = false;
    bool listenAgain = false;
    bool replay = false;
    bool goNext = false;
    bool resume = false;
    // Defaulted equality lets announceChanges emit actionsChanged once for any change among the
    // five flags.
    bool operator==(const Actions&) const = default;
};

// Each flag comes from the record's own guard, so the buttons follow exactly the rules the record
// enforces when the action is tried.
Actions actionsOf(const ear::TrainingState& state) {
    return {
        .answer = state.canAnswer(),
        .listenAgain = state.canBeginPlayback(ear::PlaybackPurpose::practice),
        // Refused while anything sounds, so the button is off during a replay.
        .replay = state.canBeginPlayback(ear::PlaybackPurpose::review),
        .goNext = state.isRevealed(),
        // A failed or interrupted playback; playCurrent() picks the question or the review.
        .resume = state.phase() == ear::SessionPhase::failed,
    };
}

}  // namespace

bool RoundState::canAnswer() const { return actionsOf(state_).answer; }
bool RoundState::canListenAgain() const { return actionsOf(state_).listenAgain; }
bool RoundState::canReplay() const { return actionsOf(state_).replay; }
bool RoundState::canGoNext() const { return actionsOf(state_).goNext; }
bool RoundState::canResume() const { return actionsOf(state_).resume; }

void RoundState::announceChanges(const ear::TrainingState& before) {
    // An unchanged record emits nothing. Otherwise each signal fires only for its own fields, so
    // one operation can emit several signals.
    if (state_ == before) return;
    if (state_.phase() != before.phase()) emit phaseChanged();
    if (state_.mode() != before.mode()) emit modeChanged();
    // The questions are compared as well as the index, so replacing questions while the index
    // stays the same still emits questionChanged.
    if (state_.index() != before.index() || !(state_.questions() == before.questions()))
        emit questionChanged();
    if (!(state_.result() == before.result())) emit resultChanged();
    if (state_.errorMessage() != before.errorMessage()) emit errorMessageChanged();
    if (state_.isPlaying() != before.isPlaying()) emit isPlayingChanged();
    if (state_.statusTitle() != before.statusTitle() || state_.displayText() != before.displayText()) {
        emit soundTextChanged();
    }
    if (state_.answerSeconds != before.answerSeconds || state_.revealSeconds != before.revealSeconds) {
        emit timingChanged();
    }
    // Actions are derived for both records and compared, because a change of phase or playback can
    // switch a button without any field of its own changing.
    if (!(actionsOf(state_) == actionsOf(before))) emit actionsChanged();
}

QVariantMap RoundState::questionMap(const ear::Question& question) {
    QVariantList options;
    for (const auto& option : question.options) {
        // "spoken": what a screen reader says for an option that names bands, "" for others.
        options.append(QVariantMap{{QStringLiteral("id"), qs(option.id)},
                                   {QStringLiteral("label"), qs(option.label)},
                                   {QStringLiteral("spoken"), EQWords::spokenAnswer(option.id)}});
    }
    return QVariantMap{
        {QStringLiteral("id"), qs(question.id)},
        {QStringLiteral("category"), qs(ear::rawValue(question.category))},
        {QStringLiteral("isEQ"), question.category == ear::TrainingCategory::eq},
        {QStringLiteral("hasReference"), ear::MusicDSP::playsReference(question)},
        {QStringLiteral("hint"), qs(question.hint)},
        {QStringLiteral("label"), qs(question.label)},
        {QStringLiteral("answer"), qs(question.answer)},
        {QStringLiteral("options"), options},
        {QStringLiteral("referenceDisplay"), qs(question.referenceDisplay)},
        {QStringLiteral("answerDisplay"), qs(question.answerDisplay)},
    };
}

// An id that no option has is shown as it stands; with duplicate ids, the first matching option's
// label wins.
QString RoundState::optionLabel(const ear::Question& question, const std::string& optionID) {
    const auto found = std::find_if(question.options.begin(), question.options.end(),
                                    [&](const ear::AnswerOption& option) { return option.id == optionID; });
    return qs(found != question.options.end() ? found->label : optionID);
}

Training::SessionPhase RoundState::phase() const { return Training::mirror(state_.phase()); }
Training::TrainingMode RoundState::mode() const { return Training::mirror(state_.mode()); }
int RoundState::index() const { return static_cast<int>(state_.index()); }
int RoundState::questionCount() const { return static_cast<int>(state_.questions().size()); }
bool RoundState::hasResult() const { return state_.result().has_value(); }

QString RoundState::selectedOption() const {
    const auto& result = state_.result();
    // Both a missing result and a time-out, which has no selected option, read as an empty string.
    return result && result->selected ? qs(*result->selected) : QString();
}

QString RoundState::errorMessage() const {
    return state_.errorMessage() ? qs(*state_.errorMessage()) : QString();
}

QVariant RoundState::currentQuestion() const {
    const ear::Question* question = state_.currentQuestion();
    // With no current question this is an invalid QVariant, which QML sees as undefined.
    return question ? QVariant(questionMap(*question)) : QVariant();
}

bool RoundState::isPlaying() const { return state_.isPlaying(); }
QString RoundState::statusTitle() const { return qs(state_.statusTitle()); }
QString RoundState::displayText() const { return qs(state_.displayText()); }
double RoundState::answerSeconds() const { return state_.answerSeconds; }
double RoundState::revealSeconds() const { return state_.revealSeconds; }

void RoundState::setAnswerSeconds(double seconds) {
    // NaN, infinities and negative values are ignored: the old value stays and nothing is emitted.
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.answerSeconds = seconds; });
}

void RoundState::setRevealSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    apply([seconds](ear::TrainingState& state) { state.revealSeconds = seconds; });
}

int RoundState::secondsLeft(double now) const { return static_cast<int>(state_.secondsLeft(now)); }

void RoundState::start(std::vector<ear::Question> questions, ear::TrainingMode mode) {
    // The lambda captures by reference because apply runs it at once; the questions are moved into
    // the record.
    apply([&](ear::TrainingState& state) { state.start(std::move(questions), mode); });
}

void RoundState::reset() {
    apply([](ear::TrainingState& state) { state.reset(); });
}

// Returns the record's ticket for the new playback, or nothing when the record refuses it. Any
// signals fire before the caller receives the ticket.
std::optional<std::uint64_t> RoundState::beginPlayback(ear::PlaybackPurpose purpose) {
    return apply([purpose](ear::TrainingState& state) { return state.beginPlayback(purpose); });
}

// The ticket is passed through unchanged; the record itself decides whether it is still current.
void RoundState::referenceStarted(std::uint64_t ticket) {
    apply([ticket](ear::TrainingState& state) { state.referenceStarted(ticket); });
}

void RoundState::targetStarted(std::uint64_t ticket) {
    apply([ticket](ear::TrainingState& state) { state.targetStarted(ticket); });
}

void RoundState::playbackFinished(std::uint64_t ticket, double now) {
    apply([ticket, now](ear::TrainingState& state) { state.playbackFinished(ticket, now); });
}

// Returns whether the record accepted the answer; a rejected submit that leaves the record as it
// was emits nothing.
bool RoundState::submit(const std::optional<std::string>& selected, double now) {
    return apply([&selected, now](ear::TrainingState& state) { return state.submit(selected, now); });
}

bool RoundState::tick(double now) {
    return apply([now](ear::TrainingState& state) { return state.tick(now); });
}

bool RoundState::advance() {
    return apply([](ear::TrainingState& state) { return state.advance(); });
}

void RoundState::fail(const std::string& message) {
    apply([&message](ear::TrainingState& state) { state.fail(message); });
}

// Returns whatever the record reports for the replacement; the questions are moved in only while
// the operation runs.
bool RoundState::replaceUpcoming(std::vector<ear::Question> questions) {
    return apply([&](ear::TrainingState& state) { return state.replaceUpcoming(std::move(questions)); });
}

}  // namespace harkwell
