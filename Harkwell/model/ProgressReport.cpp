// SPDX-License-Identifier: MIT
#include "ProgressReport.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

namespace harkwell {

// Builds one ExerciseReport for each exercise that store.progress returns for these windows,
// adding its trend of trendDays days up to the windows' today start, its confusions and its
// weakest items. Any exception from the store replaces the whole report with an unreadable one
// carrying the exception's text, so a half-filled report is never returned.
ProgressReport readProgress(const std::filesystem::path& file, const history::ProgressWindows& windows,
                            std::int64_t nowMs) {
    ProgressReport report;
    // Opening would create the file: a user who never turned the history on keeps none.
    std::error_code error;
    // exists() with an error code returns false when the check itself fails, so a path that cannot
    // be examined also reads as an empty history.
    if (!std::filesystem::exists(file, error)) return report;
    try {
        history::HistoryStore store(file);
        for (auto& progress : store.progress(windows)) {
            ExerciseReport exercise;
            exercise.trend = store.trend(progress.exercise, windows.todayStartMs, ProgressReport::trendDays);
            for (auto& confusion : store.confusions(progress.exercise)) {
                // A chosen option equal to the answer is a right answer, so it is dropped; a
                // time-out has no chosen option and stays.
                if (confusion.chosen && *confusion.chosen == confusion.answer) continue;
                exercise.confusions.push_back(std::move(confusion));
            }
            exercise.weakest = store.weakestItems(progress.exercise.bank, progress.exercise.exercise, nowMs,
                                                  ProgressReport::weakestCount);
            exercise.progress = std::move(progress);
            report.exercises.push_back(std::move(exercise));
        }
        report.status =
            report.exercises.empty() ? ProgressReport::Status::empty : ProgressReport::Status::ready;
    } catch (const std::exception& failure) {
        report = {};
        report.status = ProgressReport::Status::unreadable;
        report.problem = failure.what();
    }
    return report;
}

ear::HistorySummary readSummary(const std::filesystem::path& file, const std::string& bank,
                                const std::optional<std::string>& exercise, std::int64_t nowMs) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        ear::HistorySummary empty;
        // The summary's now is in whole seconds: nowMs 90500 becomes 90.
        empty.now = nowMs / 1000;
        return empty;
    }
    history::HistoryStore store(file);
    return store.summary(bank, exercise, nowMs);
}

}  // namespace harkwell
