// SPDX-License-Identifier: MIT
#include "history/AnswerRecord.hpp"

#include <chrono>
#include <cstdio>
#include <random>

#include "EarTrainingCore/WeakSpots.hpp"

namespace history {

// Four 32-bit draws give 32 hex digits; the array holds them plus the terminating NUL.
RoundInfo RoundInfo::start(std::string bank, ear::TrainingCategory category, std::string filter,
                           std::string mode) {
    // 128 random bits: two windows starting rounds in the same millisecond still differ.
    std::random_device device;
    char key[33];
    std::snprintf(key, sizeof key, "%08x%08x%08x%08x", device(), device(), device(), device());
    // The exercise field takes the category's raw value as text. The bank, filter and mode strings
    // are moved in.
    return {key, std::move(bank), std::string(ear::rawValue(category)), std::move(filter), std::move(mode)};
}

// Copies everything the store needs into one value, so the writer thread never touches the
// question itself.
AnswerRecord answerRecord(const RoundInfo& round, std::int64_t position, const ear::Question& question,
                          const std::optional<std::string>& chosen, bool correct, std::int64_t answerMs,
                          std::int64_t replays, std::int64_t answeredAtMs) {
    AnswerRecord record;
    record.round = round;
    record.position = position;
    record.answeredAtMs = answeredAtMs;
    record.questionID = question.id;
    record.itemKey = ear::itemKey(question);
    record.soundKey = ear::soundKey(ear::AudibleIdentity(question));
    // Only the option ids are kept, in the order they were offered.
    for (const auto& option : question.options) record.options.push_back(option.id);
    record.answer = question.answer;
    record.chosen = chosen;
    record.correct = correct;
    record.answerMs = answerMs;
    record.replays = replays;
    return record;
}

// Wall-clock milliseconds since the epoch, matching answeredAtMs and the store's time windows.
std::int64_t utcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace history
