// SPDX-License-Identifier: MIT
// The rules every round keeps, whichever builder made it and from whatever history.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "EarTrainingCore/QuestionSelection.hpp"

namespace ear::roundchecks {

// At most `count` questions, all from the pool, no item twice, no two neighbours alike, and
// the first unlike `avoiding` whenever the pool holds anything else.
inline void expectRoundRules(const std::vector<Question>& round, const std::vector<Question>& pool,
                             std::int64_t count, const std::optional<AudibleIdentity>& avoiding) {
    ASSERT_LE(static_cast<std::int64_t>(round.size()), count);
    std::set<std::string> poolIDs;
    for (const auto& q : pool) poolIDs.insert(q.id);
    std::unordered_set<MusicalIdentity> seen;
    for (std::size_t i = 0; i < round.size(); ++i) {
        EXPECT_TRUE(poolIDs.count(round[i].id)) << round[i].id;
        EXPECT_TRUE(seen.insert(MusicalIdentity(round[i])).second) << "item repeated: " << round[i].id;
        if (i > 0) {
            EXPECT_NE(AudibleIdentity(round[i]), AudibleIdentity(round[i - 1]))
                << "neighbours alike at " << i;
        }
    }
    if (!round.empty() && avoiding) {
        const bool anyOther = std::any_of(pool.begin(), pool.end(),
                                          [&](const Question& q) { return AudibleIdentity(q) != *avoiding; });
        if (anyOther) {
            EXPECT_NE(AudibleIdentity(round.front()), *avoiding);
        }
    }
}

}  // namespace ear::roundchecks
