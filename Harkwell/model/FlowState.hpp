// The running round as the views see it: a QObject over the round's TrainingState that
// announces every change with one signal.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell {

class FlowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The round belongs to AppModel.flow")

    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    Q_PROPERTY(QVariantList questions READ questions NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString purpose READ purpose NOTIFY changed)
    Q_PROPERTY(qulonglong generation READ generation NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString resultSelected READ resultSelected NOTIFY changed)
    Q_PROPERTY(bool resultCorrect READ resultCorrect NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool playingReference READ playingReference NOTIFY changed)
    Q_PROPERTY(bool hasDeadline READ hasDeadline NOTIFY changed)
    Q_PROPERTY(double deadline READ deadline NOTIFY changed)
    Q_PROPERTY(bool hasRevealDeadline READ hasRevealDeadline NOTIFY changed)
    Q_PROPERTY(double revealDeadline READ revealDeadline NOTIFY changed)
    Q_PROPERTY(QVariant currentQuestion READ currentQuestion NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool canAnswer READ canAnswer NOTIFY changed)
    Q_PROPERTY(bool isRevealed READ isRevealed NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString displayText READ displayText NOTIFY changed)
    Q_PROPERTY(double answerSeconds READ answerSeconds WRITE setAnswerSeconds NOTIFY changed)
    Q_PROPERTY(double revealSeconds READ revealSeconds WRITE setRevealSeconds NOTIFY changed)

public:
    explicit FlowState(QObject* parent = nullptr);

    const ear::TrainingState& state() const { return state_; }

    QString phase() const;
    int index() const;
    int questionCount() const;
    QVariantList questions() const;
    QString mode() const;
    QString purpose() const;
    qulonglong generation() const;
    bool hasResult() const;
    QString resultSelected() const;
    bool resultCorrect() const;
    QString errorMessage() const;
    bool playingReference() const;
    bool hasDeadline() const;
    double deadline() const;
    bool hasRevealDeadline() const;
    double revealDeadline() const;
    QVariant currentQuestion() const;
    bool isPlaying() const;
    bool canAnswer() const;
    bool isRevealed() const;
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
    void changed();

private:
    // Runs one operation and signals once if it changed anything.
    template <typename Operation>
    auto apply(Operation&& operation);

    ear::TrainingState state_;
};

}  // namespace harkwell
