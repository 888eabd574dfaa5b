// SPDX-License-Identifier: MIT
// The practice history as the user controls it: off until turned on, and while on, one record
// per answered or timed-out question, written by the recorder's own thread. Nothing is opened,
// read or written while it is off, but for export and deletion, which the user asks for.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <memory>

#include "SessionDriver.hpp"
#include "history/AnswerRecord.hpp"

namespace history {
class HistoryRecorder;
enum class HistoryFault;
}  // namespace history

namespace harkwell {

// The preference keys; both false when absent.
inline constexpr auto keepHistorySettingsKey = "keepPracticeHistory";
inline constexpr auto historyOfferAnsweredSettingsKey = "practiceHistoryOfferAnswered";

// The messages of the history's faults and operations (translated on the way to the screen).
inline constexpr auto historyOffText = "练习历史无法写入（磁盘只读或已满），本次运行不再记录练习。";
inline constexpr auto historyDamagedText =
    "练习历史文件已损坏：旧文件已加上日期另存在原处，新的练习历史已经开始。";
inline constexpr auto historyExportedText = "练习历史已导出。";
inline constexpr auto historyExportFailedText = "练习历史未能导出：无法写入所选的文件。";
inline constexpr auto historyDeletedText = "练习历史已全部删除。";
inline constexpr auto historyDeleteFailedText = "练习历史未能全部删除。";

class PracticeHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The practice history belongs to AppModel.history")

    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool offerAnswered READ offerAnswered NOTIFY offerAnsweredChanged)
    // The fault that stopped or restarted recording in this session ("" for none), in Chinese.
    Q_PROPERTY(QString fault READ fault NOTIFY faultChanged)
    // How the last export or deletion went ("" before any), in Chinese.
    Q_PROPERTY(QString outcome READ outcome NOTIFY outcomeChanged)
    // While an export or a deletion runs.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Where the export is offered to go at first: the user's documents folder, or home.
    Q_PROPERTY(QUrl exportFolder READ exportFolder CONSTANT)

public:
    // The file is $XDG_DATA_HOME/harkwell/history.sqlite, looked up each time it is opened.
    explicit PracticeHistory(QObject* parent = nullptr);
    ~PracticeHistory() override;

    bool enabled() const { return enabled_; }
    // Stores the choice and opens (or closes) the file; turning it on also answers the offer.
    void setEnabled(bool enabled);
    bool offerAnswered() const { return offerAnswered_; }
    QString fault() const { return fault_; }
    QString outcome() const { return outcome_; }
    bool busy() const { return busy_; }
    QUrl exportFolder() const;

    // The end-of-round offer: yes turns the history on, no leaves it off; either way the
    // offer is not made again.
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void declineOffer();

    // Writes every recorded answer as CSV to `target` (a file URL or path), on a worker
    // thread; `outcome` says how it went.
    Q_INVOKABLE void exportTo(const QUrl& target);
    // Removes every recorded answer from the file itself, on a worker thread.
    Q_INVOKABLE void deleteAll();

    // Every round's answers share its record; called as each round begins.
    void beginRound(history::RoundInfo round);
    // Queues the answer for the recorder's thread; nothing happens while the history is off.
    void record(const AnsweredQuestion& answered);
    // Waits until what was recorded, exported or deleted so far is done (tests, shutdown).
    void waitUntilWritten();

    std::filesystem::path file() const;

signals:
    void enabledChanged();
    void offerAnsweredChanged();
    void faultChanged();
    void outcomeChanged();
    void busyChanged();

private:
    void open();
    void close();
    void setOfferAnswered();
    void takeFault(history::HistoryFault fault);
    void finishJob(const char* outcome);
    void setBusy(bool busy);

    bool enabled_ = false;
    bool offerAnswered_ = false;
    bool recordingOff_ = false;  // a fault turned recording off until the program quits
    QString fault_;
    QString outcome_;
    bool busy_ = false;
    int jobs_ = 0;
    history::RoundInfo round_;
    // Shared with the export and deletion jobs, which may outlive a switch to off.
    std::shared_ptr<history::HistoryRecorder> recorder_;
};

}  // namespace harkwell
