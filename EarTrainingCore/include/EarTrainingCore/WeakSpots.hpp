// SPDX-License-Identifier: MIT
// Rounds built from what the user keeps missing: the history's summary per item, the stable
// texts that name an item and a sound, and the round builder that favours weak and faded items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"

namespace ear {

// Texts that name a sound and an item (a musical identity) for as long as the history is
// kept: they depend on what is heard and asked, never on a question's id or its place in
// the bank, so a history survives a reordered or regenerated bank.
std::string soundKey(const AudibleIdentity& sound);
std::string itemKey(const MusicalIdentity& item);
inline std::string itemKey(const Question& question) { return itemKey(MusicalIdentity(question)); }

// What the history says about one item.
struct ItemHistory {
    std::int64_t asked = 0;
    std::int64_t missed = 0;                // wrong answers and time-outs
    std::optional<std::int64_t> lastAsked;  // seconds since the Unix epoch, UTC
    std::int64_t recentMisses = 0;          // misses among the item's last recentWindow answers

    bool operator==(const ItemHistory&) const = default;
};

struct HistorySummary {
    static constexpr int recentWindow = 3;
    std::int64_t now = 0;  // seconds since the Unix epoch, UTC: what "long ago" is measured from
    std::unordered_map<std::string, ItemHistory> items;  // keyed by itemKey

    const ItemHistory* find(const std::string& key) const;
};

namespace QuestionSelection {

// How much an item needs practice, from its history (nullptr: never asked). Positive; items
// never asked, missed lately or left alone for long weigh most.
double weakness(const ItemHistory* history, std::int64_t now);

// A round of up to `count` questions drawn from the pool's items with chances that follow
// their weakness, leaving out items that are plainly known while enough others remain. It
// keeps makeRound's rules: each item at most once, no two neighbours that sound alike, the
// first not like `avoiding` wherever the pool allows. Questions of different exercises
// (categories) alternate wherever the chosen items allow. Deterministic for a seeded source.
std::vector<Question> makeWeakSpotRound(const std::vector<Question>& pool, const HistorySummary& history,
                                        std::int64_t count, const std::optional<AudibleIdentity>& avoiding,
                                        RandomSource& generator);

// The round after round[missedIndex] was missed: the same question once more, after two to
// five others, at a place where neither neighbour sounds like it. With fewer than two
// questions left it goes at the end. An item that already comes back (it appears twice in
// the round, or again later) is not added again, and a round with no place for it is
// returned unchanged.
std::vector<Question> bringBackMissed(const std::vector<Question>& round, std::size_t missedIndex,
                                      RandomSource& generator);

}  // namespace QuestionSelection
}  // namespace ear
