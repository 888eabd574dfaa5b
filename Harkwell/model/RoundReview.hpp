// SPDX-License-Identifier: MIT
// The round just played, as its summary shows it: one row per question with the right answer,
// the user's answer and whether it was right, the score, and a replay of any row (reference,
// then target) once the round has ended. It reads the answers from the round itself, so
// starting a round or leaving it clears them; nothing of it is stored.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "RoundState.hpp"
#include "RenderPool.hpp"
#include "audio/Cancellation.hpp"
#include "audio/NativeAudio.hpp"

namespace harkwell {

class RoundReview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review belongs to AppModel.review")

    // One map per question, in round order: number (from 1), correctLabel, answerLabel (empty
    // for a time-out or an unanswered question), answered, timedOut, correct.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    Q_PROPERTY(int correctCount READ correctCount NOTIFY changed)
    Q_PROPERTY(int missedCount READ missedCount NOTIFY changed)
    // Partial credit, for rounds of equalisation questions that name bands: each such row's
    // "points" (out of ten; "" for other questions) and "off" (how far off a wrong answer was,
    // in the interface language), and the round's total out of pointsPossible.
    Q_PROPERTY(bool hasPoints READ hasPoints NOTIFY changed)
    Q_PROPERTY(QString pointsTotal READ pointsTotal NOTIFY changed)
    Q_PROPERTY(int pointsPossible READ pointsPossible NOTIFY changed)
    // The row whose sound is being rendered or played, -1 when none.
    Q_PROPERTY(int playingRow READ playingRow NOTIFY playbackChanged)
    // Why the last replay stopped short ("" when it did not), and the row it was playing.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY playbackChanged)
    Q_PROPERTY(int failedRow READ failedRow NOTIFY playbackChanged)

public:
    // Called when a target begins to sound, with the question it belongs to.
    using TargetStarted = std::function<void(const ear::Question&)>;

    RoundReview(RoundState* flow, NativeAudio* audio, Renderer renderer, TargetStarted targetStarted,
                QObject* parent = nullptr);
    ~RoundReview() override;

    QVariantList rows() const;
    int questionCount() const;
    int correctCount() const;
    int missedCount() const;
    bool hasPoints() const;
    QString pointsTotal() const;
    int pointsPossible() const;
    int playingRow() const { return playingRow_; }
    QString errorMessage() const { return errorMessage_; }
    int failedRow() const { return failedRow_; }

    // Plays question `row` (from 0) again, reference then target, stopping any other row.
    // Only once the round has ended; a row that is already sounding goes on undisturbed.
    Q_INVOKABLE void replay(int row);

    // Ends a replay without a word (a new round, leaving the round) and forgets its failure.
    void stop();
    // The window left the foreground or the output changed: a sounding replay stops with the
    // pause message; otherwise nothing changes.
    void pauseForInterruption();

signals:
    void changed();
    void playbackChanged();

private:
    const ear::TrainingState* round() const;
    static bool isScored(const ear::Question& question);
    // Points from sixths: "7", "6.7".
    static QString pointsText(int sixths);
    void setPlayback(int playingRow, int failedRow, const QString& message);
    // Cancels the running replay and makes every ticket handed out so far stale.
    void cancelTask();
    void replayFinished();
    void replayFailed();

    QPointer<RoundState> flow_;
    QPointer<NativeAudio> audio_;
    Renderer renderer_;
    TargetStarted targetStarted_;
    // The ticket of the latest replay; a replay reports only while it holds it.
    std::uint64_t latestTicket_ = 0;
    std::optional<CancellationToken> task_;
    int playingRow_ = -1;
    int failedRow_ = -1;
    QString errorMessage_;
};

}  // namespace harkwell
