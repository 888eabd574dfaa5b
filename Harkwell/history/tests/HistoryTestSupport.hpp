// SPDX-License-Identifier: MIT
// A temporary folder for one test's history file, and answers to record in it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "history/AnswerRecord.hpp"

namespace history::testing {

// A unique folder under the system temp directory, removed with everything in it when the object
// goes out of scope; it cannot be copied, so only one object removes it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harkwell-history-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place; a constructor cannot return a failure, so the test
        // aborts.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // Owner permissions are restored on the top folder first so that remove_all can get into
        // it; errors are ignored so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The "harkwell" subfolder is not created here; tests that open the file with a plain Database
    // create it themselves first.
    std::filesystem::path file() const { return path_ / "harkwell" / "history.sqlite"; }

private:
    std::filesystem::path path_;
};

inline RoundInfo round(const std::string& key, const std::string& exercise = "triad",
                       const std::string& bank = "builtin") {
    // The last two fields are the filter, "mixed", and the mode, "normal", in the order the
    // export's columns show.
    return {key, bank, exercise, "mixed", "normal"};
}

// An answer of a made-up question: `item` names both the item and the right option.
inline AnswerRecord answer(const RoundInfo& info, std::int64_t position, const std::string& item,
                           std::optional<std::string> chosen, std::int64_t atMs) {
    AnswerRecord record;
    record.round = info;
    record.position = position;
    record.answeredAtMs = atMs;
    record.questionID = info.exercise + "-" + item;
    record.itemKey = info.exercise + " " + item;
    record.soundKey = "sound of " + item;
    record.options = {"major", "minor", "augmented", "diminished"};
    record.answer = item;
    record.chosen = std::move(chosen);
    // An unanswered question, an empty optional, is never correct.
    record.correct = record.chosen == item;
    // Adding the position makes each answer's time distinct, so rows can be told apart in the
    // export.
    record.answerMs = 1500 + position;
    record.replays = position % 2;
    return record;
}

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace history::testing
