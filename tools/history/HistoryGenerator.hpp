// SPDX-License-Identifier: MIT
// Years of made-up daily practice on the shipped exercises, for benchmarks and screenshots:
// rounds drawn as the program draws them, each item with a chance of being missed of its own,
// wrong answers spread over the other options, a few time-outs.
#pragma once

#include <cstdint>

#include "EarTrainingCore/Catalog.hpp"
#include "history/HistoryStore.hpp"

namespace history {

struct GeneratedHistory {
    std::int64_t answers = 1'000'000;
    std::int64_t days = 3650;  // the practice ends on the day before endMs
    std::int64_t endMs = 0;    // milliseconds since the epoch, UTC
    std::uint64_t seed = 1;
};

// Appends the answers to `store`; returns how many were written.
std::int64_t generateHistory(HistoryStore& store, const ear::Catalog& catalog, const GeneratedHistory& plan);

}  // namespace history
