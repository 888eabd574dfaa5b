// SPDX-License-Identifier: MIT
// Runs a round in time: plays each question (reference, then target), records answers, watches
// the deadlines and stops the sound when the round is left or interrupted. It owns the round,
// the audio output and the tasks that drive them.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clock.hpp"
#include "PlaybackMessages.hpp"
#include "RenderPool.hpp"
#include "RoundReview.hpp"
#include "RoundState.hpp"
#include "audio/Cancellation.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell {

class AudioBackend;
class NativeAudio;

// The music synthesiser.
Renderer synthesisRenderer();

// One question of the round answered or timed out, as the practice history keeps it.
struct AnsweredQuestion {
    ear::Question question;
    std::int64_t position = 0;          // its place in the round, from 0
    std::optional<std::string> chosen;  // absent when the time ran out
    bool correct = false;
    double secondsToAnswer = 0;  // from the end of its first hearing to the answer
    std::int64_t replays = 0;    // hearings before the answer beyond the first
};

class SessionDriver : public QObject {
    Q_OBJECT
public:
    SessionDriver(std::unique_ptr<AudioBackend> backend, Renderer renderer, std::unique_ptr<Clock> clock,
                  QObject* parent = nullptr);
    ~SessionDriver() override;

    RoundState* flow() const { return flow_; }
    // The summary of the round once it has ended, with its replays.
    RoundReview* review() const { return review_; }
    NativeAudio& audio() const { return *audio_; }
    const Renderer& renderer() const { return renderer_; }
    // The clock reading of the last step that looked at it (answers, ends of playback, ticks).
    double now() const { return now_; }
    const std::optional<ear::AudibleIdentity>& lastHeard() const { return lastHeard_; }

    // Replaces whatever ran with a new round; nothing plays yet.
    void startRound(std::vector<ear::Question> questions, ear::TrainingMode mode);
    // Stops everything and leaves no round.
    void reset();

    void play(ear::PlaybackPurpose purpose);
    void playCurrent();
    void answer(const std::string& optionID);
    void nextQuestion();
    // Stops a round that has not ended, keeping its question for a later playCurrent().
    void pauseForInterruption();

signals:
    void nowChanged();
    // The output device or the sound server changed.
    void audioConfigurationChanged();
    // A question was answered or its time ran out; emitted once per question, on this thread.
    void questionAnswered(const harkwell::AnsweredQuestion& answered);

private:
    void setNow(double now);
    void readClock();
    void stopPlayback();
    void cancelPlaybackTask();
    void cancelTicker();
    void startTicker();
    // One deadline check of the ticker; false once the ticker has nothing left to watch.
    bool tick();
    void playbackFinished(std::uint64_t ticket);
    // What is known of the current question's hearings, started afresh for each question.
    struct Hearings {
        std::int64_t index = -1;
        std::int64_t count = 0;
        std::optional<double> firstHeardAt;
    };
    Hearings& hearingsOfCurrent();
    // Announces the answer of question `index` when the last step gave it one.
    void announceIfAnswered(std::int64_t index, bool answeredBefore);
    bool isAnswered(std::int64_t index) const;

    RoundState* flow_ = nullptr;
    NativeAudio* audio_ = nullptr;
    RoundReview* review_ = nullptr;
    Renderer renderer_;
    std::unique_ptr<Clock> clock_;
    double now_ = 0;
    std::optional<CancellationToken> playbackTask_;
    std::optional<CancellationToken> ticker_;
    std::optional<ear::AudibleIdentity> lastHeard_;
    Hearings hearings_;
};

}  // namespace harkwell
