// SPDX-License-Identifier: MIT
// The running round as the views see it: a QObject over the round's TrainingState that
// announces each group of changes with a signal of its own, and says what the user may do
// now, so that every button and key follows the round's own rules.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TrainingEnums.hpp"
#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell {

class RoundState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The round belongs to AppModel.flow")

    Q_PROPERTY(harkwell::Training::SessionPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(harkwell::Training::TrainingMode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(int index READ index NOTIFY questionChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY questionChanged)
    Q_PROPERTY(QVariant currentQuestion READ currentQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(QString selectedOption READ selectedOption NOTIFY resultChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY soundTextChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY soundTextChanged)
    Q_PROPERTY(double answerSeconds READ answerSeconds WRITE setAnswerSeconds NOTIFY timingChanged)
    Q_PROPERTY(double revealSeconds READ revealSeconds WRITE setRevealSeconds NOTIFY timingChanged)
    // What the user may do now; the session screen's buttons and keys offer exactly these,
    // and the operation behind each may still be refused (then nothing changes). canAnswer:
    // choose an answer. canListenAgain: hear the question again before answering, in practice
    // rounds (play(Practice)). canReplay: hear reference and answer again after the answer
    // (play(Review)). canGoNext: the next question, or the end of the round on the last one
    // (nextQuestion()). canResume: play again after a failure or an interruption (playCurrent()).
    Q_PROPERTY(bool canAnswer READ canAnswer NOTIFY actionsChanged FINAL)
    Q_PROPERTY(bool canListenAgain READ canListenAgain NOTIFY actionsChanged FINAL)
    Q_PROPERTY(bool canReplay READ canReplay NOTIFY actionsChanged FINAL)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY actionsChanged FINAL)
    Q_PROPERTY(bool canResume READ canResume NOTIFY actionsChanged FINAL)

public:
    explicit RoundState(QObject* parent = nullptr);

    const ear::TrainingState& state() const { return state_; }

    Training::SessionPhase phase() const;
    Training::TrainingMode mode() const;
    int index() const;
    int questionCount() const;
    QVariant currentQuestion() const;
    bool hasResult() const;
    // The option chosen for the current question: "" before an answer and after a time-out.
    QString selectedOption() const;
    QString errorMessage() const;
    bool isPlaying() const;
    QString statusTitle() const;
    QString displayText() const;
    double answerSeconds() const;
    void setAnswerSeconds(double seconds);
    double revealSeconds() const;
    void setRevealSeconds(double seconds);

    bool canAnswer() const;
    bool canListenAgain() const;
    bool canReplay() const;
    bool canGoNext() const;
    bool canResume() const;

    Q_INVOKABLE int secondsLeft(double now) const;

    // Whether `ticket` (handed out by beginPlayback) is the round's latest: a playback acts
    // only while it is.
    bool isCurrent(std::uint64_t ticket) const { return state_.generation() == ticket; }

    // The round's operations; each announces a change when the record changed.
    void start(std::vector<ear::Question> questions, ear::TrainingMode mode);
    void reset();
    std::optional<std::uint64_t> beginPlayback(ear::PlaybackPurpose purpose);
    void referenceStarted(std::uint64_t ticket);
    void targetStarted(std::uint64_t ticket);
    void playbackFinished(std::uint64_t ticket, double now);
    bool submit(const std::optional<std::string>& selected, double now);
    bool tick(double now);
    bool advance();
    void fail(const std::string& message);
    bool replaceUpcoming(std::vector<ear::Question> questions);

    // A question as the views read it.
    static QVariantMap questionMap(const ear::Question& question);
    // The label of the option with this id, or the id itself when no option has it.
    static QString optionLabel(const ear::Question& question, const std::string& optionID);

signals:
    void phaseChanged();
    void modeChanged();
    // The round's questions or the position in them.
    void questionChanged();
    void resultChanged();
    void errorMessageChanged();
    void isPlayingChanged();
    // The title and text of the sound being described.
    void soundTextChanged();
    void timingChanged();
    void actionsChanged();

private:
    // Runs one operation and announces what it changed.
    template <typename Operation>
    auto apply(Operation&& operation);
    void announceChanges(const ear::TrainingState& before);

    ear::TrainingState state_;
};

}  // namespace harkwell
