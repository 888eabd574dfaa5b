// SPDX-License-Identifier: MIT
// What a question sounds like, what it asks, and how a round is drawn from a pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace ear {

struct AudibleIdentity {
    std::string shape;
    std::vector<std::int64_t> reference;
    std::vector<std::vector<std::int64_t>> voices;
    std::optional<std::uint32_t> sourceSeed;
    std::optional<double> targetHz;
    std::optional<double> referenceHz;
    std::optional<double> gain;
    // An eq question that names its bands: the grid and the bands.
    std::optional<std::string> spacing;
    std::vector<BandChange> bands;

    AudibleIdentity() = default;
    explicit AudibleIdentity(const Question& question);
    // Reals compare numerically, so a NaN equals nothing.
    bool operator==(const AudibleIdentity&) const = default;
};

struct MusicalIdentity {
    AudibleIdentity sound;
    std::string task;
    std::string definition;

    MusicalIdentity() = default;
    explicit MusicalIdentity(const Question& question);
    bool operator==(const MusicalIdentity&) const = default;
};

// A source of uniformly distributed 64-bit words.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint64_t next() = 0;
};

// 64-bit LCG with Knuth's MMIX constants; the returned word is the new state.
class SeededGenerator final : public RandomSource {
public:
    explicit SeededGenerator(std::uint64_t seed) : state(seed == 0 ? 1 : seed) {}
    std::uint64_t next() override;
    std::uint64_t state;
};

// Seeded from the operating system; used by the application for real rounds.
class SystemRandomSource final : public RandomSource {
public:
    SystemRandomSource();
    std::uint64_t next() override;

private:
    std::uint64_t state_[4];
};

namespace QuestionSelection {

// Unbiased index in [0, bound); bound must be > 0 (a bound of 0 yields 0).
std::uint64_t uniformIndex(RandomSource& source, std::uint64_t bound);

// Uniformly random permutation in place (Fisher-Yates).
template <typename T>
void shuffle(std::vector<T>& items, RandomSource& source) {
    for (std::size_t i = items.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>(uniformIndex(source, i));
        using std::swap;
        swap(items[i - 1], items[j]);
    }
}

std::size_t distinctCount(const std::vector<Question>& pool);

std::vector<Question> makeRound(const std::vector<Question>& pool, std::int64_t count,
                                const std::optional<AudibleIdentity>& avoiding, RandomSource& generator);

// The round that practises the questions missed in the last one. Unlike makeRound it
// keeps every item of `missed`: interchangeable questions (equal musical identities)
// still count once, but a question is never dropped for sounding like its neighbour.
// The items come in a fresh random order in which no two neighbours sound alike and the
// first does not sound like `avoiding`, wherever the sounds allow that; where they don't,
// the order has as few such clashes as possible.
std::vector<Question> makeReviewRound(const std::vector<Question>& missed,
                                      const std::optional<AudibleIdentity>& avoiding,
                                      RandomSource& generator);

}  // namespace QuestionSelection
}  // namespace ear

template <>
struct std::hash<ear::AudibleIdentity> {
    std::size_t operator()(const ear::AudibleIdentity& identity) const noexcept;
};
template <>
struct std::hash<ear::MusicalIdentity> {
    std::size_t operator()(const ear::MusicalIdentity& identity) const noexcept;
};
