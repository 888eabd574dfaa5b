// SPDX-License-Identifier: MIT
// The record of one round: questions, phase, answers, deadlines and playback tickets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace ear {

enum class TrainingMode { normal, training };
std::string_view rawValue(TrainingMode mode);
std::optional<TrainingMode> trainingModeFromRawValue(std::string_view raw);

enum class SessionPhase {
    home,
    ready,
    preparing,
    reference,
    playing,
    answering,
    revealed,
    replaying,
    practiceReplay,
    failed,
    ended
};
std::string_view rawValue(SessionPhase phase);

enum class PlaybackPurpose { question, review, practice };

struct QuestionResult {
    std::optional<std::string> selected;
    bool correct = false;
    bool operator==(const QuestionResult&) const = default;
};

class TrainingState {
public:
    // Fields: readable by everybody; only answerSeconds and revealSeconds may be assigned.
    const std::vector<Question>& questions() const { return questions_; }
    std::int64_t index() const { return index_; }
    SessionPhase phase() const { return phase_; }
    TrainingMode mode() const { return mode_; }
    std::uint64_t generation() const { return generation_; }
    const std::optional<QuestionResult>& result() const { return result_; }
    bool playingReference() const { return playingReference_; }
    std::optional<double> deadline() const { return deadline_; }
    std::optional<double> revealDeadline() const { return revealDeadline_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    PlaybackPurpose purpose() const { return purpose_; }
    // The round's answers: one entry per question, in round order, empty until that
    // question is answered (a time-out is an answer with no option).
    const std::vector<std::optional<QuestionResult>>& answers() const { return answers_; }
    double answerSeconds = 10;
    double revealSeconds = 8;

    // Derived queries.
    const Question* currentQuestion() const;
    bool isPlaying() const;
    bool canAnswer() const;
    // Whether beginPlayback(purpose) would be granted now.
    bool canBeginPlayback(PlaybackPurpose purpose) const;
    bool isRevealed() const;
    std::int64_t secondsLeft(double now) const;
    std::string statusTitle() const;
    std::string displayText() const;
    // Questions answered right so far.
    std::size_t correctCount() const;
    // Questions answered wrong or timed out, in round order, each once.
    std::vector<Question> missedQuestions() const;

    // Operations. Refused ones change nothing.
    void start(std::vector<Question> questions, TrainingMode mode);
    void reset();
    std::optional<std::uint64_t> beginPlayback(PlaybackPurpose purpose);
    void referenceStarted(std::uint64_t generation);
    void targetStarted(std::uint64_t generation);
    void playbackFinished(std::uint64_t generation, double now);
    bool submit(const std::optional<std::string>& selected, double now);
    bool tick(double now);
    bool advance();
    void fail(const std::string& message);
    // The questions after the revealed one replaced, as when a missed question is brought
    // back later in the round. Refused unless a question is revealed and `questions` keeps
    // the round up to it unchanged.
    bool replaceUpcoming(std::vector<Question> questions);

    bool operator==(const TrainingState&) const = default;

private:
    void invalidate();

    std::vector<Question> questions_;
    std::int64_t index_ = 0;
    SessionPhase phase_ = SessionPhase::home;
    TrainingMode mode_ = TrainingMode::normal;
    std::uint64_t generation_ = 0;
    std::optional<QuestionResult> result_;
    bool playingReference_ = false;
    std::optional<double> deadline_;
    std::optional<double> revealDeadline_;
    std::optional<std::string> errorMessage_;
    PlaybackPurpose purpose_ = PlaybackPurpose::question;
    std::vector<std::optional<QuestionResult>> answers_;
};

}  // namespace ear
