// SPDX-License-Identifier: MIT
// The round's state machine. Every operation applies completely or not at all.
#include "EarTrainingCore/TrainingState.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ear {

// Gives the text that trainingModeFromRawValue reads back. A value outside the two enumerators
// falls through to "normal".
std::string_view rawValue(TrainingMode mode) {
    switch (mode) {
    case TrainingMode::normal: return "normal";
    case TrainingMode::training: return "training";
    }
    return "normal";
}

// Inverse of rawValue for modes. Any other text, including a different letter case, gives nullopt,
// so the caller must choose a fallback.
std::optional<TrainingMode> trainingModeFromRawValue(std::string_view raw) {
    if (raw == "normal") return TrainingMode::normal;
    if (raw == "training") return TrainingMode::training;
    return std::nullopt;
}

// Gives the name of each phase. A value outside the listed enumerators falls back to "home".
std::string_view rawValue(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::home: return "home";
    case SessionPhase::ready: return "ready";
    case SessionPhase::preparing: return "preparing";
    case SessionPhase::reference: return "reference";
    case SessionPhase::playing: return "playing";
    case SessionPhase::answering: return "answering";
    case SessionPhase::revealed: return "revealed";
    case SessionPhase::replaying: return "replaying";
    case SessionPhase::practiceReplay: return "practiceReplay";
    case SessionPhase::failed: return "failed";
    case SessionPhase::ended: return "ended";
    }
    return "home";
}

// index_ is signed and passes the end once advance leaves the last question. Any index outside [0,
// size) yields null instead of reading out of range.
const Question* TrainingState::currentQuestion() const {
    if (index_ < 0 || index_ >= static_cast<std::int64_t>(questions_.size())) return nullptr;
    return &questions_[static_cast<std::size_t>(index_)];
}

// True from beginPlayback until playbackFinished, including the preparing phase before any sound
// starts.
bool TrainingState::isPlaying() const {
    switch (phase_) {
    case SessionPhase::preparing:
    case SessionPhase::reference:
    case SessionPhase::playing:
    case SessionPhase::replaying:
    case SessionPhase::practiceReplay: return true;
    default: return false;
    }
}

bool TrainingState::canAnswer() const { return phase_ == SessionPhase::answering; }

bool TrainingState::isRevealed() const { return phase_ == SessionPhase::revealed; }

// Rounds up, so a fraction of a second still shows as a whole one: with a deadline of 10.0 and now
// at 7.2, ceil(2.8) gives 3. Without a deadline, as in training mode, it gives 0.
std::int64_t TrainingState::secondsLeft(double now) const {
    if (!deadline_) return 0;
    const double left = std::ceil(*deadline_ - now);
    // Written so that NaN also counts as no time left; huge values stay representable.
    if (!(left > 0)) return 0;
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    if (left >= static_cast<double>(largest)) return largest;
    return static_cast<std::int64_t>(left);
}

// The reference check comes first, so replaying a revealed question's reference shows the
// reference title rather than the answer title.
std::string TrainingState::statusTitle() const {
    if (playingReference_) return "正在播放参照";
    if (result_) return "正确答案";
    if (phase_ == SessionPhase::playing || phase_ == SessionPhase::practiceReplay) return "正在播放题目";
    return "聆听后选择答案";
}

// The answer stays hidden as "？" until result_ is set by submit.
std::string TrainingState::displayText() const {
    const Question* question = currentQuestion();
    if (!question) return "？";
    if (playingReference_) return question->referenceDisplay;
    if (result_) return question->answerDisplay;
    return "？";
}

// Unanswered slots hold nullopt and are not counted.
std::size_t TrainingState::correctCount() const {
    return static_cast<std::size_t>(std::count_if(
        answers_.begin(), answers_.end(), [](const auto& answer) { return answer && answer->correct; }));
}

// Walks answers and questions in step and stops at the shorter list. A time-out is stored as
// incorrect, so it counts as missed.
std::vector<Question> TrainingState::missedQuestions() const {
    std::vector<Question> missed;
    for (std::size_t i = 0; i < answers_.size() && i < questions_.size(); ++i) {
        const auto& answer = answers_[i];
        if (!answer || answer->correct) continue;
        // A round may list the same question twice; it is practised once.
        if (std::find(missed.begin(), missed.end(), questions_[i]) == missed.end())
            missed.push_back(questions_[i]);
    }
    return missed;
}

// Bumping generation_ makes every playback callback carrying an older token a no-op, so a late
// event from cancelled audio cannot move the phase. Both deadlines are cleared as well.
void TrainingState::invalidate() {
    ++generation_;
    deadline_.reset();
    revealDeadline_.reset();
    playingReference_ = false;
}

// Invalidates any playback in flight before replacing the questions. An empty list goes straight
// to ended and never reaches ready.
void TrainingState::start(std::vector<Question> questions, TrainingMode mode) {
    invalidate();
    questions_ = std::move(questions);
    mode_ = mode;
    index_ = 0;
    result_.reset();
    errorMessage_.reset();
    answers_.assign(questions_.size(), std::nullopt);
    phase_ = questions_.empty() ? SessionPhase::ended : SessionPhase::ready;
}

// Leaves questions_, mode_, index_ and errorMessage_ as they are.
void TrainingState::reset() {
    invalidate();
    phase_ = SessionPhase::home;
    result_.reset();
    // The questions stay, so the answers keep one (empty) entry per question.
    answers_.assign(questions_.size(), std::nullopt);
}

// A question plays only while no result exists. From failed, result_ decides which kind of
// playback may be retried. Practice is only allowed in training mode while answering.
bool TrainingState::canBeginPlayback(PlaybackPurpose purpose) const {
    switch (purpose) {
    case PlaybackPurpose::question:
        return (phase_ == SessionPhase::ready || phase_ == SessionPhase::failed) && !result_;
    case PlaybackPurpose::review:
        return (phase_ == SessionPhase::revealed || phase_ == SessionPhase::failed) && result_;
    case PlaybackPurpose::practice:
        return mode_ == TrainingMode::training && phase_ == SessionPhase::answering;
    }
    return false;
}

// The returned generation is the token that referenceStarted, targetStarted and playbackFinished
// must pass back. Nullopt means the current phase does not allow this purpose.
std::optional<std::uint64_t> TrainingState::beginPlayback(PlaybackPurpose purpose) {
    if (!canBeginPlayback(purpose)) return std::nullopt;
    invalidate();
    purpose_ = purpose;
    errorMessage_.reset();
    phase_ = SessionPhase::preparing;
    return generation_;
}

// A stale generation is ignored.
void TrainingState::referenceStarted(std::uint64_t generation) {
    if (generation != generation_) return;
    playingReference_ = true;
    switch (purpose_) {
    case PlaybackPurpose::review: phase_ = SessionPhase::replaying; break;
    case PlaybackPurpose::practice: phase_ = SessionPhase::practiceReplay; break;
    case PlaybackPurpose::question: phase_ = SessionPhase::reference; break;
    }
}

void TrainingState::targetStarted(std::uint64_t generation) {
    if (generation != generation_) return;
    playingReference_ = false;
    switch (purpose_) {
    case PlaybackPurpose::review: phase_ = SessionPhase::replaying; break;
    case PlaybackPurpose::practice: phase_ = SessionPhase::practiceReplay; break;
    case PlaybackPurpose::question: phase_ = SessionPhase::playing; break;
    }
}

// Only normal mode sets deadlines. A practice replay returns to answering and gets a fresh answer
// deadline, just like the first hearing.
void TrainingState::playbackFinished(std::uint64_t generation, double now) {
    if (generation != generation_) return;
    playingReference_ = false;
    const bool timed = mode_ == TrainingMode::normal;
    if (purpose_ == PlaybackPurpose::review) {
        phase_ = SessionPhase::revealed;
        revealDeadline_ = timed ? std::optional<double>(now + revealSeconds) : std::nullopt;
    } else {
        phase_ = SessionPhase::answering;
        // The answer time starts once the question has been heard to its end.
        deadline_ = timed ? std::optional<double>(now + answerSeconds) : std::nullopt;
    }
}

// Returns false with nothing changed when not answering, when there is no current question, when
// training mode gets no selection, or when the id matches no option. A missing selection in normal
// mode is a time-out.
bool TrainingState::submit(const std::optional<std::string>& selected, double now) {
    const Question* question = currentQuestion();
    if (phase_ != SessionPhase::answering || !question) return false;
    const bool timed = mode_ == TrainingMode::normal;
    if (!timed && !selected) return false;
    if (selected) {
        const auto& options = question->options;
        const bool known = std::any_of(options.begin(), options.end(),
                                       [&](const AnswerOption& option) { return option.id == *selected; });
        if (!known) return false;
    }

    // With no deadline, infinity makes the answer never late.
    const double answerDeadline = deadline_.value_or(std::numeric_limits<double>::infinity());
    if (timed && now >= answerDeadline) {
        // Too late: scored like a time-out whatever was chosen.
        result_ = QuestionResult{std::nullopt, false};
    } else {
        result_ = QuestionResult{selected, selected.has_value() && *selected == question->answer};
    }
    // index_ is in range here because currentQuestion was non-null.
    answers_[static_cast<std::size_t>(index_)] = result_;
    // Cancels pending playback callbacks directly, since invalidate would also clear the reveal
    // deadline set just below.
    ++generation_;
    deadline_.reset();
    playingReference_ = false;
    phase_ = SessionPhase::revealed;
    revealDeadline_ = timed ? std::optional<double>(now + revealSeconds) : std::nullopt;
    return true;
}

// A time-out submitted in this call sets revealDeadline_ to now + revealSeconds, so the reveal
// check below passes in the same tick only if revealSeconds is not positive. Returns true only
// when the round moved on to another question.
bool TrainingState::tick(double now) {
    if (phase_ == SessionPhase::answering && deadline_ && now >= *deadline_) {
        submit(std::nullopt, now);
    }
    if (phase_ == SessionPhase::revealed && mode_ == TrainingMode::normal && revealDeadline_ &&
        now >= *revealDeadline_) {
        return advance();
    }
    return false;
}

// Returns false both when not revealed and after the last question, when the phase becomes ended.
bool TrainingState::advance() {
    if (phase_ != SessionPhase::revealed) return false;
    invalidate();
    result_.reset();
    index_ += 1;
    const bool more = index_ < static_cast<std::int64_t>(questions_.size());
    phase_ = more ? SessionPhase::ready : SessionPhase::ended;
    return more;
}

// Only questions after the current one may change. The new list must begin with the same index_+1
// questions: with index_ 2, it needs at least three entries, and its first three must equal the
// current first three.
bool TrainingState::replaceUpcoming(std::vector<Question> questions) {
    if (phase_ != SessionPhase::revealed) return false;
    const auto kept = static_cast<std::size_t>(index_) + 1;
    if (questions.size() < kept ||
        !std::equal(questions_.begin(), questions_.begin() + index_ + 1, questions.begin()))
        return false;
    questions_ = std::move(questions);
    // Only the questions still to come changed, and none of them has an answer yet.
    answers_.resize(questions_.size());
    return true;
}

// result_ is kept, so canBeginPlayback can tell whether a retry should be a question playback or a
// review.
void TrainingState::fail(const std::string& message) {
    invalidate();
    errorMessage_ = message;
    phase_ = SessionPhase::failed;
}

}  // namespace ear
