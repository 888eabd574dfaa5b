// SPDX-License-Identifier: MIT
// The practice history in one SQLite file: the schema and its migrations, recording an answer,
// and the queries of the progress screen, the weak-spot rounds and the export. One connection,
// used from one thread at a time; several connections (threads, processes) may share the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "EarTrainingCore/WeakSpots.hpp"
#include "history/AnswerRecord.hpp"
#include "history/Sqlite.hpp"

namespace history {

// $XDG_DATA_HOME/harkwell/history.sqlite, with XDG_DATA_HOME defaulting to ~/.local/share.
std::filesystem::path defaultHistoryFile();

struct Tally {
    std::int64_t asked = 0;
    std::int64_t right = 0;
    double accuracy() const {
        return asked > 0 ? static_cast<double>(right) / static_cast<double>(asked) : 0.0;
    }
    bool operator==(const Tally&) const = default;
};

struct ExerciseKey {
    std::string bank;
    std::string exercise;
    bool operator==(const ExerciseKey&) const = default;
};

// Where "this session", "today" and "the last 7 days" begin, in milliseconds since the epoch
// (UTC); the caller knows the local midnight.
struct ProgressWindows {
    std::int64_t sessionStartMs = 0;
    std::int64_t todayStartMs = 0;
    std::int64_t weekStartMs = 0;
};

struct ExerciseProgress {
    ExerciseKey exercise;
    Tally session;
    Tally today;
    Tally week;
    Tally allTime;
};

struct DayTally {
    std::int64_t dayStartMs = 0;
    Tally tally;
};

// How often `answer` was called `chosen` (absent: the time ran out).
struct Confusion {
    std::string answer;
    std::optional<std::string> chosen;
    std::int64_t times = 0;
    bool operator==(const Confusion&) const = default;
};

struct WeakItem {
    std::string itemKey;
    std::string soundKey;
    std::string questionID;  // the question last asked for the item, to play its sound
    std::int64_t asked = 0;
    std::int64_t missed = 0;
    double weakness = 0;
};

class HistoryStore {
public:
    // The schema version this program writes; files are migrated up to it on opening.
    static constexpr int schemaVersion = 1;

    // Opens or creates the file (and its folder) and migrates it. Throws SqliteError: a
    // damaged file (isDamage()), an unwritable place (isUnwritable()), or a file written by a
    // newer version (code SQLITE_CANTOPEN).
    explicit HistoryStore(const std::filesystem::path& file);
    ~HistoryStore();

    const std::filesystem::path& file() const { return file_; }

    // One answer, in a transaction of its own, so a killed program keeps every answer before it.
    void record(const AnswerRecord& answer);
    // Many answers in one transaction: all or none (tools that fill a history).
    void recordAll(const std::vector<AnswerRecord>& answers);

    std::vector<ExerciseProgress> progress(const ProgressWindows& windows);
    // One entry for each of `days` days ending with the one that starts at todayStartMs.
    // Without an exercise: every exercise of every bank.
    std::vector<DayTally> trend(const std::optional<ExerciseKey>& exercise, std::int64_t todayStartMs,
                                int days = 30);
    // Most frequent first.
    std::vector<Confusion> confusions(const ExerciseKey& exercise);
    // The items with the greatest weakness, most needy first. Without an exercise: all of a bank.
    std::vector<WeakItem> weakestItems(const std::string& bank, const std::optional<std::string>& exercise,
                                       std::int64_t nowMs, std::size_t limit);
    // What makeWeakSpotRound takes, for one exercise of a bank or all of them.
    ear::HistorySummary summary(const std::string& bank, const std::optional<std::string>& exercise,
                                std::int64_t nowMs);
    // Every answer, oldest first, as CSV (RFC 4180: a header, CRLF line ends, quoted fields).
    void exportCsv(std::ostream& out);
    // Removes every answer from the file itself, not only from view.
    void deleteAll();

    std::int64_t answerCount();

private:
    struct Prepared;
    void migrate();
    void insert(const AnswerRecord& answer);
    std::int64_t exerciseID(const RoundInfo& round);

    std::filesystem::path file_;
    Database db_;
    std::unique_ptr<Prepared> prepared_;
};

}  // namespace history
