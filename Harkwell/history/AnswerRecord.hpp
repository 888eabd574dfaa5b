// SPDX-License-Identifier: MIT
// What the history keeps of one answered or timed-out question, and the round it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace history {

// What every answer of one round shares.
struct RoundInfo {
    std::string roundKey;  // unique to the round, also across processes
    std::string bank;      // the question bank the round came from ("builtin" for the shipped one)
    std::string exercise;  // the category's raw value
    std::string filter;    // the content filter's id
    std::string mode;      // "normal" or "training"

    // A new round with a fresh random key.
    static RoundInfo start(std::string bank, ear::TrainingCategory category, std::string filter,
                           std::string mode);
};

struct AnswerRecord {
    RoundInfo round;
    std::int64_t position = 0;      // place of the question in the round, from 0
    std::int64_t answeredAtMs = 0;  // milliseconds since the Unix epoch, UTC
    std::string questionID;
    std::string itemKey;                // ear::itemKey of the question
    std::string soundKey;               // ear::soundKey of its sound
    std::vector<std::string> options;   // ids of the options offered, in order
    std::string answer;                 // id of the right option
    std::optional<std::string> chosen;  // absent when the time ran out
    bool correct = false;
    std::int64_t answerMs = 0;  // from the end of the question's sound to the answer
    std::int64_t replays = 0;

    bool operator==(const AnswerRecord&) const = default;
};

// The record of `question` answered with `chosen` (absent: timed out).
AnswerRecord answerRecord(const RoundInfo& round, std::int64_t position, const ear::Question& question,
                          const std::optional<std::string>& chosen, bool correct, std::int64_t answerMs,
                          std::int64_t replays, std::int64_t answeredAtMs);

// Milliseconds since the Unix epoch now, UTC.
std::int64_t utcNowMs();

}  // namespace history
