// SPDX-License-Identifier: MIT
#include "PracticeHistory.hpp"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtDebug>

#include <cmath>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "EarTrainingCore/Catalog.hpp"
#include "history/HistoryRecorder.hpp"
#include "history/HistoryStore.hpp"

namespace harkwell {
namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

void store(const char* name, bool value) {
    QSettings settings;
    settings.setValue(key(name), value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("harkwell: could not save a practice history setting to %s",
                 qPrintable(settings.fileName()));
}

// One pool thread for the history's jobs, so an export and a deletion never overlap and each
// sees what the one before it left.
QThreadPool& jobThread() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

std::filesystem::path localPath(const QUrl& target) {
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    return std::filesystem::path(path.toStdString());
}

// The whole history as CSV into `target`, through a file beside it that replaces it only when
// complete. A history never kept exports as the header alone, without creating the file.
bool writeCsv(const std::filesystem::path& history, const std::filesystem::path& target) {
    auto partial = target;
    partial += ".partial";
    try {
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            if (!out) return false;
            std::error_code ignored;
            history::HistoryStore store(
                std::filesystem::exists(history, ignored) ? history : std::filesystem::path(":memory:"));
            store.exportCsv(out);
            out.flush();
            if (!out) throw std::runtime_error("write failed");
        }
        std::filesystem::rename(partial, target);
        return true;
    } catch (const std::exception& error) {
        qWarning("harkwell: the practice history could not be exported: %s", error.what());
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
}

bool removeHistoryFiles(const std::filesystem::path& file) {
    bool removed = true;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = file;
        path += suffix;
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) removed = false;
    }
    return removed;
}

}  // namespace

PracticeHistory::PracticeHistory(QObject* parent) : QObject(parent) {
    // Read only: with the history off, the settings file is not written.
    const QSettings settings;
    enabled_ = settings.value(key(keepHistorySettingsKey), false).toBool();
    offerAnswered_ = settings.value(key(historyOfferAnsweredSettingsKey), false).toBool();
    if (enabled_) open();
}

PracticeHistory::~PracticeHistory() {
    // The jobs hold the recorder, whose fault handler points back here.
    jobThread().waitForDone();
    recorder_.reset();
}

std::filesystem::path PracticeHistory::file() const {
    return recorder_ ? recorder_->file() : history::defaultHistoryFile();
}

void PracticeHistory::open() {
    if (recorder_ || recordingOff_) return;
    // The handler runs on the writer thread; the fault reaches this object on its own.
    recorder_ = std::make_shared<history::HistoryRecorder>(
        history::defaultHistoryFile(), [this](history::HistoryFault fault) {
            QMetaObject::invokeMethod(
                this, [this, fault] { takeFault(fault); }, Qt::QueuedConnection);
        });
}

void PracticeHistory::close() { recorder_.reset(); }

void PracticeHistory::takeFault(history::HistoryFault fault) {
    const bool off = fault == history::HistoryFault::recordingOff;
    if (off) {
        // Reported once: later answers are dropped without a word until the program quits.
        if (recordingOff_) return;
        recordingOff_ = true;
    }
    const QString message = QString::fromUtf8(off ? historyOffText : historyDamagedText);
    qWarning("harkwell: practice history at %s: %s", file().c_str(),
             off ? "cannot be written; recording is off until Harkwell restarts"
                 : "was damaged; it was moved aside and a fresh one begun");
    if (fault_ != message) {
        fault_ = message;
        emit faultChanged();
    }
}

QUrl PracticeHistory::exportFolder() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder);
}

void PracticeHistory::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    store(keepHistorySettingsKey, enabled);
    if (enabled) {
        open();
        setOfferAnswered();
    } else {
        close();
    }
    emit enabledChanged();
}

void PracticeHistory::setOfferAnswered() {
    if (offerAnswered_) return;
    offerAnswered_ = true;
    store(historyOfferAnsweredSettingsKey, true);
    emit offerAnsweredChanged();
}

void PracticeHistory::acceptOffer() {
    setOfferAnswered();
    setEnabled(true);
}

void PracticeHistory::declineOffer() { setOfferAnswered(); }

void PracticeHistory::beginRound(history::RoundInfo round) { round_ = std::move(round); }

void PracticeHistory::record(const AnsweredQuestion& answered) {
    if (!enabled_ || !recorder_ || recordingOff_) return;
    const auto answerMs = static_cast<std::int64_t>(std::llround(answered.secondsToAnswer * 1000.0));
    // A round without an exercise of its own was drawn from every shipped exercise.
    history::RoundInfo round = round_;
    if (round.exercise.empty()) round.exercise = std::string(ear::rawValue(answered.question.category));
    recorder_->record(history::answerRecord(round, answered.position, answered.question, answered.chosen,
                                            answered.correct, answerMs, answered.replays,
                                            history::utcNowMs()));
}

void PracticeHistory::setBusy(bool busy) {
    if (std::exchange(busy_, busy) != busy) emit busyChanged();
}

void PracticeHistory::finishJob(const char* outcome) {
    --jobs_;
    setBusy(jobs_ > 0);
    const QString text = QString::fromUtf8(outcome);
    outcome_ = text;
    emit outcomeChanged();
}

void PracticeHistory::exportTo(const QUrl& target) {
    const auto path = localPath(target);
    if (path.empty()) return;
    ++jobs_;
    setBusy(true);
    jobThread().start([this, recorder = recorder_, history = file(), path] {
        // What was answered before the export was asked for is in it.
        if (recorder) recorder->flush();
        const bool written = writeCsv(history, path);
        QMetaObject::invokeMethod(
            this, [this, written] { finishJob(written ? historyExportedText : historyExportFailedText); },
            Qt::QueuedConnection);
    });
}

void PracticeHistory::deleteAll() {
    ++jobs_;
    setBusy(true);
    jobThread().start([this, recorder = recorder_, history = file()] {
        bool deleted = true;
        if (recorder) {
            // The writer empties the file it keeps open, so other windows see it empty too. A
            // failure turns its recording off; a writer already off removes the files instead.
            recorder->deleteAll();
            std::error_code ignored;
            deleted = recorder->recording() || !std::filesystem::exists(history, ignored);
        } else {
            std::error_code ignored;
            if (std::filesystem::exists(history, ignored)) {
                history::HistoryRecorder(history).deleteAll();
            }
            // With the history off nothing of it stays behind.
            deleted = removeHistoryFiles(history);
        }
        QMetaObject::invokeMethod(
            this, [this, deleted] { finishJob(deleted ? historyDeletedText : historyDeleteFailedText); },
            Qt::QueuedConnection);
    });
}

void PracticeHistory::waitUntilWritten() {
    jobThread().waitForDone();
    if (recorder_) recorder_->flush();
}

}  // namespace harkwell
