// SPDX-License-Identifier: MIT
#include "ProgressModel.hpp"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "BackgroundTask.hpp"
#include "PlaybackMessages.hpp"
#include "PlaybackSequence.hpp"
#include "Utf8.hpp"
#include "history/AnswerRecord.hpp"

namespace harkwell {
namespace {

// Shown instead of the figures when the file is there but cannot be read.
constexpr auto unreadableText = "练习历史无法读取，进度暂时无法显示。";
// A weak item whose question the exercise no longer offers.
constexpr auto goneText = "这道题已不在题库中，无法播放。";

// Turns a tally into the map the views read, with the counts as 64-bit values. An accuracy() of
// 0.778 becomes the percent 78, and a tally with nothing asked gives -1, so an empty window is
// never shown as 0%.
QVariantMap tallyMap(const history::Tally& tally) {
    return {
        {QStringLiteral("asked"), QVariant::fromValue(static_cast<qlonglong>(tally.asked))},
        {QStringLiteral("right"), QVariant::fromValue(static_cast<qlonglong>(tally.right))},
        {QStringLiteral("percent"),
         tally.asked > 0 ? static_cast<int>(std::lround(tally.accuracy() * 100)) : -1},
    };
}

}  // namespace

// Bank and exercise joined by a slash. This is the string held in exercise_ and compared in
// chosen().
QString exerciseKeyText(const history::ExerciseKey& key) { return qs(key.bank + "/" + key.exercise); }

ProgressModel::ProgressModel(std::filesystem::path file, ExerciseDirectory directory, NativeAudio* audio,
                             Renderer renderer, QObject* parent)
    : QObject(parent),
      file_(std::move(file)),
      directory_(std::move(directory)),
      audio_(audio),
      renderer_(std::move(renderer)),
      sessionStartMs_(history::utcNowMs()) {}

// Cancelling bumps the ticket, so a hearing still running finds isCurrent false and its hooks
// never reach a destroyed model.
ProgressModel::~ProgressModel() { cancelTask(); }

// The windows are in local time. Today starts at local midnight, and the week starts at midnight
// six days earlier, so it covers seven calendar days including today. The session start is passed
// through unchanged.
history::ProgressWindows ProgressModel::windowsAt(std::int64_t nowMs, std::int64_t sessionStartMs) {
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    return {
        .sessionStartMs = sessionStartMs,
        .todayStartMs = today.startOfDay().toMSecsSinceEpoch(),
        .weekStartMs = today.addDays(-6).startOfDay().toMSecsSinceEpoch(),
    };
}

void ProgressModel::reload() {
    // Each reading is numbered, so a slower earlier reading that finishes after a later one is
    // dropped in the callback.
    const std::uint64_t reading = ++latestReading_;
    // loadingChanged is emitted only when loading begins, so overlapping reloads do not signal
    // again.
    if (!loading_) {
        loading_ = true;
        emit loadingChanged();
    }
    const std::int64_t now = history::utcNowMs();
    runInBackground<ProgressReport>(
        this,
        [file = file_, windows = windowsAt(now, sessionStartMs_), now] {
            // The worker gets copies of the file and the windows, so the read touches nothing held
            // by this object.
            return readProgress(file, windows, now);
        },
        [this, reading](ProgressReport report) {
            // Only the latest reading is taken in.
            if (reading == latestReading_) take(std::move(report));
        });
}

void ProgressModel::take(ProgressReport report) {
    // An unreadable history is logged here; the screen shows errorMessage() instead of the
    // figures.
    if (report.status == ProgressReport::Status::unreadable)
        std::fprintf(stderr, "harkwell: practice history: %s\n", report.problem.c_str());
    report_ = std::move(report);
    // The sort is stable, so exercises of equal rank keep the order the report gave them.
    if (directory_.rank) {
        std::stable_sort(report_.exercises.begin(), report_.exercises.end(),
                         [this](const ExerciseReport& a, const ExerciseReport& b) {
                             return directory_.rank(a.progress.exercise) <
                                    directory_.rank(b.progress.exercise);
                         });
    }
    // The chosen exercise stays chosen while the history still has it.
    if (!chosen())
        exercise_ = report_.exercises.empty() ? QString()
                                              : exerciseKeyText(report_.exercises.front().progress.exercise);
    // Every report taken emits all four signals, even when the chosen exercise is unchanged, so
    // views re-read their lists.
    loading_ = false;
    emit loadingChanged();
    emit changed();
    emit exerciseChanged();
    emit loaded();
}

// Only the unreadable status produces a message; every other status gives an empty string.
QString ProgressModel::errorMessage() const {
    return report_.status == ProgressReport::Status::unreadable ? QString::fromUtf8(unreadableText)
                                                                : QString();
}

QVariantList ProgressModel::exercises() const {
    QVariantList list;
    for (const ExerciseReport& entry : report_.exercises) {
        const auto& progress = entry.progress;
        list.append(QVariantMap{
            {QStringLiteral("key"), exerciseKeyText(progress.exercise)},
            {QStringLiteral("title"),
             directory_.title ? directory_.title(progress.exercise) : exerciseKeyText(progress.exercise)},
            {QStringLiteral("session"), tallyMap(progress.session)},
            {QStringLiteral("today"), tallyMap(progress.today)},
            {QStringLiteral("week"), tallyMap(progress.week)},
            {QStringLiteral("allTime"), tallyMap(progress.allTime)},
        });
    }
    return list;
}

// Returns a pointer into report_, which stays valid only until the next take() replaces the
// report. It is null when exercise_ is empty or no longer in the history.
const ExerciseReport* ProgressModel::chosen() const {
    for (const ExerciseReport& entry : report_.exercises) {
        if (exerciseKeyText(entry.progress.exercise) == exercise_) return &entry;
    }
    return nullptr;
}

void ProgressModel::setExercise(const QString& key) {
    if (key == exercise_) return;
    // playingItem_ indexes the current exercise's weak items, so any hearing is stopped before
    // switching to another exercise.
    stop();
    exercise_ = key;
    emit exerciseChanged();
}

QString ProgressModel::exerciseTitle() const {
    const ExerciseReport* entry = chosen();
    if (!entry) return {};
    return directory_.title ? directory_.title(entry->progress.exercise) : exercise_;
}

QVariantList ProgressModel::trend() const {
    QVariantList list;
    const ExerciseReport* entry = chosen();
    if (!entry) return list;
    for (const history::DayTally& day : entry->trend) {
        // The label is month/day without padding, such as "3/7". A day with nothing asked has an
        // accuracy of -1.0.
        const QDate date = QDateTime::fromMSecsSinceEpoch(day.dayStartMs).date();
        list.append(QVariantMap{
            {QStringLiteral("day"), QStringLiteral("%1/%2").arg(date.month()).arg(date.day())},
            {QStringLiteral("asked"), QVariant::fromValue(static_cast<qlonglong>(day.tally.asked))},
            {QStringLiteral("right"), QVariant::fromValue(static_cast<qlonglong>(day.tally.right))},
            {QStringLiteral("accuracy"), day.tally.asked > 0 ? day.tally.accuracy() : -1.0},
        });
    }
    return list;
}

QVariantList ProgressModel::confusions() const {
    QVariantList list;
    const ExerciseReport* entry = chosen();
    if (!entry) return list;
    const auto label = [&](const std::string& option) {
        return directory_.optionLabel ? directory_.optionLabel(entry->progress.exercise, option) : qs(option);
    };
    // A confusion without a chosen option is a timeout: its chosenLabel is empty and timedOut is
    // true.
    for (const history::Confusion& confusion : entry->confusions) {
        list.append(QVariantMap{
            {QStringLiteral("answerLabel"), label(confusion.answer)},
            {QStringLiteral("chosenLabel"), confusion.chosen ? label(*confusion.chosen) : QString()},
            {QStringLiteral("timedOut"), !confusion.chosen.has_value()},
            {QStringLiteral("times"), QVariant::fromValue(static_cast<qlonglong>(confusion.times))},
        });
    }
    return list;
}

QVariantList ProgressModel::weakItems() const {
    QVariantList list;
    const ExerciseReport* entry = chosen();
    if (!entry) return list;
    for (const history::WeakItem& item : entry->weakest) {
        // Each weak item is looked up in the exercise as it is now. If it is not found, the raw
        // question ID is used as the label and the item is marked unplayable, matching the refusal
        // in play().
        const auto question = directory_.question
                                  ? directory_.question(entry->progress.exercise, item.questionID)
                                  : std::nullopt;
        list.append(QVariantMap{
            {QStringLiteral("label"), question ? qs(question->answerDisplay) : qs(item.questionID)},
            {QStringLiteral("asked"), QVariant::fromValue(static_cast<qlonglong>(item.asked))},
            {QStringLiteral("missed"), QVariant::fromValue(static_cast<qlonglong>(item.missed))},
            {QStringLiteral("playable"), question.has_value()},
        });
    }
    return list;
}

void ProgressModel::setPlayback(int item, const QString& error) {
    // Emits nothing when neither the item nor the error changes.
    if (playingItem_ == item && playbackError_ == error) return;
    playingItem_ = item;
    playbackError_ = error;
    emit playbackChanged();
}

void ProgressModel::cancelTask() {
    // Bumping the ticket first makes any running hearing's isCurrent false at once, whether or not
    // it checks its token soon.
    ++latestTicket_;
    if (task_) task_->cancel();
    task_.reset();
}

void ProgressModel::play(int index) {
    const ExerciseReport* entry = chosen();
    if (!entry || !audio_ || index < 0 || static_cast<std::size_t>(index) >= entry->weakest.size()) return;
    // Tapping the item already playing does nothing; playing it again requires stopping it first.
    if (index == playingItem_) return;
    const auto question =
        directory_.question ? directory_.question(entry->progress.exercise,
                                                  entry->weakest[static_cast<std::size_t>(index)].questionID)
                            : std::nullopt;
    if (!question) {
        setPlayback(-1, QString::fromUtf8(goneText));
        return;
    }
    // Other players are silenced, the old hearing is cancelled and the output is stopped, all
    // before a fresh token is made for the new hearing.
    if (directory_.silenceOthers) directory_.silenceOthers();
    cancelTask();
    audio_->stop();
    task_ = CancellationToken();
    setPlayback(index, QString());

    // The same hearing as a question of a round; the hooks act only while it is the latest.
    QPointer<ProgressModel> self(this);
    // The ticket is read after cancelTask has bumped it, so only this hearing's hooks match it.
    const std::uint64_t ticket = latestTicket_;
    PlaybackHooks hooks{
        .isCurrent = [self, ticket] { return self && self->latestTicket_ == ticket; },
        .referenceStarted = {},
        .targetStarted = {},
        .finished =
            [self] {
                // Dereferencing `self` relies on the hooks running only after isCurrent, which has
                // already checked that the model still exists.
                self->task_.reset();
                self->setPlayback(-1, QString());
            },
        .failed =
            [self] {
                self->task_.reset();
                self->setPlayback(-1, QString::fromUtf8(playbackFailedText));
            },
    };
    PlaybackSequence::start(audio_, renderer_, *question, *task_, std::move(hooks));
}

void ProgressModel::stop() {
    const bool playing = playingItem_ >= 0;
    cancelTask();
    // The output is stopped only when a weak item was playing, so an idle model leaves other
    // playback alone.
    if (playing && audio_) audio_->stop();
    setPlayback(-1, QString());
}

}  // namespace harkwell
