// SPDX-License-Identifier: MIT
// The progress screen's model: the practice history read on a worker thread, per exercise the
// accuracy of this session, today, the last 7 days and all time, a 30-day trend, the answers
// given in place of the right ones and the weakest items, each of which can be heard again.
// Texts are handed over in Chinese, as every text of the model; the views translate them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "ProgressReport.hpp"
#include "RenderPool.hpp"
#include "audio/Cancellation.hpp"
#include "audio/NativeAudio.hpp"

namespace harkwell {

// What only the application knows about the exercises named in the history.
struct ExerciseDirectory {
    // The exercise's title (Chinese), as its card shows it.
    std::function<QString(const history::ExerciseKey&)> title;
    // The label of an option of the exercise (its id when none is known).
    std::function<QString(const history::ExerciseKey&, const std::string& optionID)> optionLabel;
    // The question of that id, while the exercise still offers it.
    std::function<std::optional<ear::Question>(const history::ExerciseKey&, const std::string& questionID)>
        question;
    // Where the exercise comes in the list (smaller first).
    std::function<int(const history::ExerciseKey&)> rank;
    // Called before an item plays, to silence whatever else may sound.
    std::function<void()> silenceOthers;
};

// The key of an exercise in the views: "bank/exercise".
QString exerciseKeyText(const history::ExerciseKey& key);

class ProgressModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The progress belongs to AppModel.progress")

    // True while the history is being read.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // At least one answer was read.
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
    // Why the history could not be read ("" when it could).
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // One map per exercise: key, title, and session, today, week, allTime, each a map of
    // asked, right and percent (-1 with nothing asked).
    Q_PROPERTY(QVariantList exercises READ exercises NOTIFY changed)
    // The exercise the trend, confusions and weakest items are about.
    Q_PROPERTY(QString exercise READ exercise WRITE setExercise NOTIFY exerciseChanged)
    Q_PROPERTY(QString exerciseTitle READ exerciseTitle NOTIFY exerciseChanged)
    // One map per day, oldest first: day ("M/d"), asked, right, accuracy (0…1, -1 with nothing asked).
    Q_PROPERTY(QVariantList trend READ trend NOTIFY exerciseChanged)
    // One map per wrong answer: answerLabel, chosenLabel ("" for a time-out), timedOut, times.
    Q_PROPERTY(QVariantList confusions READ confusions NOTIFY exerciseChanged)
    // One map per item, weakest first: label, asked, missed, playable.
    Q_PROPERTY(QVariantList weakItems READ weakItems NOTIFY exerciseChanged)
    // The item whose sound is being rendered or played, -1 when none; why the last one stopped.
    Q_PROPERTY(int playingItem READ playingItem NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackError READ playbackError NOTIFY playbackChanged)

public:
    ProgressModel(std::filesystem::path file, ExerciseDirectory directory, NativeAudio* audio,
                  Renderer renderer, QObject* parent = nullptr);
    ~ProgressModel() override;

    bool loading() const { return loading_; }
    bool hasHistory() const { return report_.status == ProgressReport::Status::ready; }
    QString errorMessage() const;
    QVariantList exercises() const;
    QString exercise() const { return exercise_; }
    void setExercise(const QString& key);
    QString exerciseTitle() const;
    QVariantList trend() const;
    QVariantList confusions() const;
    QVariantList weakItems() const;
    int playingItem() const { return playingItem_; }
    QString playbackError() const { return playbackError_; }

    const ProgressReport& report() const { return report_; }
    const std::filesystem::path& file() const { return file_; }
    // Where this session began, in milliseconds since the epoch (UTC).
    std::int64_t sessionStartMs() const { return sessionStartMs_; }

    // Reads the history again on a worker thread; the window's thread never waits for the file.
    Q_INVOKABLE void reload();
    // Plays weak item `index` of the chosen exercise (reference, then target), stopping any other.
    Q_INVOKABLE void play(int index);
    // Ends a playing item without a word.
    Q_INVOKABLE void stop();

    // The windows as seen at `nowMs`: the local midnight starts "today" and, six days earlier,
    // "the last 7 days".
    static history::ProgressWindows windowsAt(std::int64_t nowMs, std::int64_t sessionStartMs);

signals:
    void loadingChanged();
    void changed();
    void exerciseChanged();
    void playbackChanged();
    // A reading has been taken in (after reload()).
    void loaded();

private:
    void take(ProgressReport report);
    const ExerciseReport* chosen() const;
    void setPlayback(int item, const QString& error);
    void cancelTask();

    const std::filesystem::path file_;
    const ExerciseDirectory directory_;
    QPointer<NativeAudio> audio_;
    const Renderer renderer_;
    const std::int64_t sessionStartMs_;
    ProgressReport report_;
    QString exercise_;
    bool loading_ = false;
    // Only the latest reading is taken in.
    std::uint64_t latestReading_ = 0;
    std::uint64_t latestTicket_ = 0;
    std::optional<CancellationToken> task_;
    int playingItem_ = -1;
    QString playbackError_;
};

}  // namespace harkwell
