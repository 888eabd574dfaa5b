// SPDX-License-Identifier: MIT
// The running round as the views see it: a QObject over the round's TrainingState that
// announces each group of changes with a signal of its own.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "TrainingEnums.hpp"
#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell {

class FlowState : public QObject {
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

public:
    explicit FlowState(QObject* parent = nullptr);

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

    Q_INVOKABLE int secondsLeft(double now) const;

    // The round's operations; each announces a change when the record changed.
    void start(std::vector<ear::Question> questions, ear::TrainingMode mode);
    void reset();
    std::optional<std::uint64_t> beginPlayback(ear::PlaybackPurpose purpose);
    void referenceStarted(std::uint64_t generation);
    void targetStarted(std::uint64_t generation);
    void playbackFinished(std::uint64_t generation, double now);
    bool submit(const std::optional<std::string>& selected, double now);
    bool tick(double now);
    bool advance();
    void fail(const std::string& message);

    // A question as the views read it.
    static QVariantMap questionMap(const ear::Question& question);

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

private:
    // Runs one operation and announces what it changed.
    template <typename Operation>
    auto apply(Operation&& operation);
    void announceChanges(const ear::TrainingState& before);

    ear::TrainingState state_;
};

}  // namespace harkwell
