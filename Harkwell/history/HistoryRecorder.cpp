// SPDX-License-Identifier: MIT
#include "history/HistoryRecorder.hpp"

#include <ctime>

namespace history {
namespace {

// Appends the current UTC time, to the second. If that name already exists, it adds "-2", "-3" and
// so on until the name is free, so two moves within one second do not collide.
std::filesystem::path damagedName(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::filesystem::path target = file;
    target += std::string(".damaged-") + stamp;
    for (int n = 2; std::filesystem::exists(target); ++n) {
        target = file;
        target += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    return target;
}

// Moves the file and its log aside; the shared-memory index is only a cache of the log.
std::filesystem::path moveAside(const std::filesystem::path& file) {
    // A failed rename of the main file throws here, and replaceDamaged then turns recording off.
    // Moving the log beside it keeps the copy's committed pages with it.
    const auto target = damagedName(file);
    std::filesystem::rename(file, target);
    std::error_code ignored;
    auto log = file;
    log += "-wal";
    if (std::filesystem::exists(log, ignored)) {
        auto targetLog = target;
        targetLog += "-wal";
        std::filesystem::rename(log, targetLog, ignored);
    }
    auto index = file;
    index += "-shm";
    std::filesystem::remove(index, ignored);
    return target;
}

}  // namespace

// A file that opens returns at once. A SqliteError that is not damage turns recording off and
// leaves the file in place. Only damage goes on to replaceDamaged.
OpenedHistory openHistory(const std::filesystem::path& file) {
    OpenedHistory opened;
    try {
        opened.store = std::make_unique<HistoryStore>(file);
        return opened;
    } catch (const SqliteError& error) {
        if (!error.isDamage()) {
            opened.fault = HistoryFault::recordingOff;
            return opened;
        }
    }
    return replaceDamaged(file);
}

// Any failure while moving or reopening leaves no store and reports recordingOff. movedTo stays
// set if the move succeeded before the open failed.
OpenedHistory replaceDamaged(const std::filesystem::path& file) {
    OpenedHistory opened;
    try {
        opened.movedTo = moveAside(file);
        opened.store = std::make_unique<HistoryStore>(file);
        opened.fault = HistoryFault::damagedFileMovedAside;
    } catch (const std::exception&) {
        opened.store.reset();
        opened.fault = HistoryFault::recordingOff;
    }
    return opened;
}

// writer_ is the last member declared, so the thread starts only after the mutex, the queue and
// the flags exist. The file is opened on that thread, so the constructor never waits for the disk.
HistoryRecorder::HistoryRecorder(std::filesystem::path file, FaultHandler onFault)
    : file_(std::move(file)), onFault_(std::move(onFault)), writer_([this] { run(); }) {}

// run() returns only once stopping_ is set and the queue is empty, so join() waits for every
// queued job to be written or dropped.
HistoryRecorder::~HistoryRecorder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void HistoryRecorder::record(AnswerRecord answer) {
    {
        std::lock_guard lock(mutex_);
        if (!recording_) return;
        // Answers and commands share one ticket counter, so a later flush's ticket covers every
        // answer queued before it.
        queue_.push_back({std::move(answer), {}, ++queued_, false});
    }
    wake_.notify_one();
}

// The writer takes jobs in order, and finished_ only grows, so once finished_ reaches this ticket,
// every earlier job is done too.
void HistoryRecorder::runAndWait(std::function<void(HistoryStore&)> command, bool deletesAll) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++queued_;
    queue_.push_back({std::nullopt, std::move(command), ticket, deletesAll});
    wake_.notify_one();
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

// An empty command does nothing in write(), so its only effect is to wait for everything queued
// before it.
void HistoryRecorder::flush() { runAndWait({}, false); }

void HistoryRecorder::deleteAll() {
    // The lambda runs on the writer thread. When there is no store, write() sees deletesAll and
    // removes the files instead.
    runAndWait(
        [this](HistoryStore& store) {
            store.deleteAll();
            removeDamagedCopies();
        },
        true);
}

// Copies are matched by the "<name>.damaged-" prefix that damagedName produces. A parent folder
// that cannot be read simply yields no entries.
void HistoryRecorder::removeDamagedCopies() {
    // Files once moved aside as damaged still hold the user's answers.
    const std::string prefix = file_.filename().string() + ".damaged-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void HistoryRecorder::removeFiles() {
    // Without a working connection the data can still go: remove the file and its log.
    std::error_code ignored;
    // "" is the history file itself; "-wal" and "-shm" are its log and index.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = file_;
        path += suffix;
        std::filesystem::remove(path, ignored);
    }
    removeDamagedCopies();
}

bool HistoryRecorder::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

// Faults come out oldest first, each one once.
std::optional<HistoryFault> HistoryRecorder::takeFault() {
    std::lock_guard lock(mutex_);
    if (faults_.empty()) return std::nullopt;
    const auto fault = faults_.front();
    faults_.pop_front();
    return fault;
}

// A damaged-file fault leaves recording on. The handler runs outside the lock, so it may call
// recording() or takeFault() itself.
void HistoryRecorder::report(HistoryFault fault) {
    {
        std::lock_guard lock(mutex_);
        // Answers still queued find no store and are dropped.
        if (fault == HistoryFault::recordingOff) recording_ = false;
        faults_.push_back(fault);
    }
    if (onFault_) onFault_(fault);
}

void HistoryRecorder::write(Job& job) {
    // Without a store, answers are dropped. Only a delete-all job still acts, by removing the
    // files.
    if (!store_) {
        if (job.deletesAll) removeFiles();
        return;
    }
    // One retry after the file turned out to be damaged: the answer goes to the fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (job.answer) {
                store_->record(*job.answer);
            } else if (job.command) {
                job.command(*store_);
            }
            return;
        } catch (const SqliteError& error) {
            // On the first attempt, damage is repaired and the same job is retried on the fresh
            // file. If the damage shows up a second time, or any other error occurs, recording
            // turns off.
            if (error.isDamage() && attempt == 0) {
                // The damage may lie behind a sound header, where opening does not look.
                store_.reset();
                auto opened = replaceDamaged(file_);
                store_ = std::move(opened.store);
                if (opened.fault) report(*opened.fault);
                // replaceDamaged has already reported recordingOff when it fails, so the job is
                // simply dropped.
                if (!store_) return;
                continue;
            }
            store_.reset();
            report(HistoryFault::recordingOff);
            return;
        } catch (const std::exception&) {
            store_.reset();
            report(HistoryFault::recordingOff);
            return;
        }
    }
}

// The store is opened here rather than in the constructor, so the writer thread owns the
// connection from the start.
void HistoryRecorder::run() {
    auto opened = openHistory(file_);
    store_ = std::move(opened.store);
    if (opened.fault) report(*opened.fault);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and everything is written
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        write(job);
        {
            std::lock_guard lock(mutex_);
            // finished_ advances even when the write failed or was dropped, so runAndWait never
            // waits forever.
            finished_ = std::max(finished_, job.ticket);
        }
        done_.notify_all();
    }
}

}  // namespace history
