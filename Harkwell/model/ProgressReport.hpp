// SPDX-License-Identifier: MIT
// Everything the progress screen shows, read from the history file in one go: the four windows
// of each exercise, its 30-day trend, its confusions and its weakest items. Plain data, read on
// a worker thread; the view model turns it into texts on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryStore.hpp"

namespace harkwell {

struct ExerciseReport {
    history::ExerciseProgress progress;
    std::vector<history::DayTally> trend;        // the last trendDays days, oldest first
    std::vector<history::Confusion> confusions;  // wrong answers and time-outs, most frequent first
    std::vector<history::WeakItem> weakest;      // most needy first
};

struct ProgressReport {
    static constexpr int trendDays = 30;
    static constexpr std::size_t weakestCount = 6;

    enum class Status {
        empty,       // no file, or a file without answers
        ready,       // at least one answer
        unreadable,  // the file exists but could not be read
    };
    Status status = Status::empty;
    std::vector<ExerciseReport> exercises;  // in the order the history first met them
    std::string problem;                    // why the file could not be read (for the log)
};

// Reads `file` without creating it: a missing file is an empty history. Never throws.
ProgressReport readProgress(const std::filesystem::path& file, const history::ProgressWindows& windows,
                            std::int64_t nowMs);

// What a weak-spot round is drawn from: the history's summary of one exercise of `bank`, or of
// all of them. A missing file is an empty history. Throws history::SqliteError for a file that
// cannot be read.
ear::HistorySummary readSummary(const std::filesystem::path& file, const std::string& bank,
                                const std::optional<std::string>& exercise, std::int64_t nowMs);

}  // namespace harkwell
