// SPDX-License-Identifier: MIT
// Records answers off the window's thread: record() only queues the answer, and one writer
// thread owns the store's connection and writes the queue in order. Faults never stop
// practice: a damaged file is moved aside and a fresh one started; a file that cannot be
// written turns recording off for the rest of the session. Each fault is reported once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/AnswerRecord.hpp"
#include "history/HistoryStore.hpp"

namespace history {

enum class HistoryFault {
    damagedFileMovedAside,  // the old file was kept under a dated name; a fresh history began
    recordingOff,           // the file cannot be opened or written (read-only place, full disk): nothing
                            // more is recorded in this session
};

// Opens the store at `file`. A damaged file is renamed "<name>.damaged-<UTC time>" (with its
// log) and a fresh one created; `movedTo` then names it. Other failures leave `store` empty.
struct OpenedHistory {
    std::unique_ptr<HistoryStore> store;
    std::optional<HistoryFault> fault;
    std::filesystem::path movedTo;
};
OpenedHistory openHistory(const std::filesystem::path& file);
// Moves a file known to be damaged aside and starts a fresh one.
OpenedHistory replaceDamaged(const std::filesystem::path& file);

class HistoryRecorder {
public:
    // Called on the writer thread, once for each fault; the application posts it on to its
    // window. May be empty.
    using FaultHandler = std::function<void(HistoryFault)>;

    // Starts the writer thread, which opens the file; returns at once.
    explicit HistoryRecorder(std::filesystem::path file, FaultHandler onFault = {});
    // Writes what is queued, then stops the thread.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Queues one answer; never blocks on the disk. Dropped while recording is off.
    void record(AnswerRecord answer);
    // Waits until everything queued before the call is written (or dropped).
    void flush();
    // Waits for the queue, then removes every answer from the file (or the file itself when
    // it cannot be opened), and the damaged files once moved aside.
    void deleteAll();
    // False once a fault has turned recording off.
    bool recording() const;
    // The first fault not yet taken, if any (for callers that poll instead of a handler).
    std::optional<HistoryFault> takeFault();
    const std::filesystem::path& file() const { return file_; }

private:
    struct Job {
        std::optional<AnswerRecord> answer;  // absent: a command
        std::function<void(HistoryStore&)> command;
        std::uint64_t ticket = 0;
        bool deletesAll = false;
    };
    void run();
    void write(Job& job);
    void report(HistoryFault fault);
    // Queues a job and waits until the writer has done it.
    void runAndWait(std::function<void(HistoryStore&)> command, bool deletesAll);
    void removeFiles();
    void removeDamagedCopies();

    const std::filesystem::path file_;
    const FaultHandler onFault_;
    std::unique_ptr<HistoryStore> store_;  // the writer thread's alone

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
    bool recording_ = true;
    std::deque<HistoryFault> faults_;
    std::thread writer_;
};

}  // namespace history
