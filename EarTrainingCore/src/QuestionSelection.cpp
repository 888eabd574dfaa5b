// SPDX-License-Identifier: MIT
// Identities of questions and the round builder.
#include "EarTrainingCore/QuestionSelection.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ear {
namespace {

// Shapes are only ever compared with each other; eq gets a text of its own.
constexpr const char* shapeSimultaneous = "simultaneous";
constexpr const char* shapeSequence = "sequence";
constexpr const char* shapeSine = "sine";
constexpr const char* shapeTexture = "texture";

std::vector<std::int64_t> sortedCopy(const std::optional<std::vector<std::int64_t>>& notes) {
    std::vector<std::int64_t> copy = notes.value_or(std::vector<std::int64_t>{});
    std::sort(copy.begin(), copy.end());
    return copy;
}

// Shortest text that reads back as the same double, with ".0" kept on whole numbers.
std::string realText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text = ec == std::errc{} ? std::string(buffer, end) : std::string("0");
    const bool hasPointOrExponent = text.find_first_of(".e") != std::string::npos;
    const bool notFinite = text.find("inf") != std::string::npos || text.find("nan") != std::string::npos;
    if (!hasPointOrExponent && !notFinite) text += ".0";
    return text;
}

std::string chordsText(const std::optional<std::vector<std::vector<std::int64_t>>>& chords) {
    std::string text = "[";
    if (chords) {
        for (std::size_t c = 0; c < chords->size(); ++c) {
            if (c > 0) text += ", ";
            text += "[";
            const auto& chord = (*chords)[c];
            for (std::size_t n = 0; n < chord.size(); ++n) {
                if (n > 0) text += ", ";
                text += std::to_string(chord[n]);
            }
            text += "]";
        }
    }
    text += "]";
    return text;
}

std::string definitionOf(const Question& question, const std::string& task) {
    if (question.category == TrainingCategory::single) {
        return question.scaleMode.value_or("major") + ":" + std::to_string(question.degree.value_or(-1));
    }
    if (task == "inversion") return "inversion:" + std::to_string(question.inversion.value_or(-1));
    if (question.type) return *question.type;
    if (question.category == TrainingCategory::progression) return chordsText(question.chords);
    return realText(question.frequency.value_or(0.0));
}

// Mixes one more value into a running hash (64-bit variant of the usual combine).
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

std::size_t hashReal(double value) {
    // -0.0 == 0.0, so both must hash alike.
    if (value == 0.0) value = 0.0;
    return std::hash<double>{}(value);
}

template <typename T, typename HashValue>
void combineOptional(std::size_t& seed, const std::optional<T>& value, HashValue hashValue) {
    combine(seed, value.has_value() ? 1U : 0U);
    if (value) combine(seed, hashValue(*value));
}

void combineNotes(std::size_t& seed, const std::vector<std::int64_t>& notes) {
    combine(seed, notes.size());
    for (const auto note : notes) combine(seed, std::hash<std::int64_t>{}(note));
}

using SoundCounts = std::unordered_map<AudibleIdentity, std::size_t>;

// Whether `remaining` questions with these sound counts can follow `previous` with no two
// neighbours alike. Prepending `previous` makes a row of remaining + 1 that must start
// with it: any other sound then fits in at most every second place after the first, and
// `previous` itself in at most every second place of the rest, the first one excluded.
bool canFollow(const SoundCounts& counts, std::size_t remaining,
               const std::optional<AudibleIdentity>& previous) {
    for (const auto& [sound, count] : counts) {
        const bool isPrevious = previous && sound == *previous;
        if (count > (isPrevious ? remaining / 2 : (remaining + 1) / 2)) return false;
    }
    return true;
}

}  // namespace

AudibleIdentity::AudibleIdentity(const Question& question) {
    switch (question.category) {
    case TrainingCategory::frequency:
        shape = shapeSine;
        targetHz = question.frequency;
        referenceHz = question.referenceFrequency;
        return;
    case TrainingCategory::eq:
        shape = shapeTexture;
        sourceSeed = question.seed;
        targetHz = question.frequency;
        gain = question.gain;
        spacing = question.spacing;
        if (question.bands) bands = *question.bands;
        return;
    case TrainingCategory::progression: shape = shapeSequence; break;
    case TrainingCategory::single:
    case TrainingCategory::triad:
    case TrainingCategory::seventh:
    case TrainingCategory::extended: shape = shapeSimultaneous; break;
    }
    reference = sortedCopy(question.reference);
    if (question.chords) {
        voices.reserve(question.chords->size());
        for (const auto& chord : *question.chords) voices.push_back(sortedCopy(chord));
    } else {
        voices.push_back(sortedCopy(question.notes));
    }
}

MusicalIdentity::MusicalIdentity(const Question& question)
    : sound(question),
      task(question.task ? *question.task : std::string(rawValue(question.category))),
      definition(definitionOf(question, task)) {}

namespace QuestionSelection {

std::uint64_t uniformIndex(RandomSource& source, std::uint64_t bound) {
    if (bound == 0) return 0;
    // Lemire's multiply-and-shift keeps the high bits of the word (the strong ones of
    // an LCG); rejecting the few low products below 2^64 mod bound removes the bias.
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(source.next()) * bound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < bound) {
        const std::uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<Wide>(source.next()) * bound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

std::size_t distinctCount(const std::vector<Question>& pool) {
    std::unordered_set<MusicalIdentity> identities;
    identities.reserve(pool.size());
    for (const auto& question : pool) identities.insert(MusicalIdentity(question));
    return identities.size();
}

std::vector<Question> makeRound(const std::vector<Question>& pool, std::int64_t count,
                                const std::optional<AudibleIdentity>& avoiding, RandomSource& generator) {
    if (count <= 0 || pool.empty()) return {};

    // Groups in order of first appearance, so a seeded generator gives the same round
    // whatever the hash table's iteration order.
    std::unordered_map<MusicalIdentity, std::size_t> groupOf;
    std::vector<std::vector<const Question*>> groups;
    for (const auto& question : pool) {
        const auto [it, inserted] = groupOf.try_emplace(MusicalIdentity(question), groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(&question);
    }

    std::vector<const Question*> candidates;
    candidates.reserve(groups.size());
    for (const auto& group : groups) {
        candidates.push_back(group[static_cast<std::size_t>(uniformIndex(generator, group.size()))]);
    }
    shuffle(candidates, generator);

    std::vector<Question> round;
    std::optional<AudibleIdentity> previous = avoiding;
    while (!candidates.empty() && static_cast<std::int64_t>(round.size()) < count) {
        auto taken = candidates.end();
        std::optional<AudibleIdentity> takenSound;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            AudibleIdentity sound(**it);
            if (!previous || sound != *previous) {
                taken = it;
                takenSound = std::move(sound);
                break;
            }
        }
        if (taken == candidates.end()) {
            // Every remaining candidate sounds like the last one: end the round early,
            // unless that would leave it empty.
            if (!round.empty()) break;
            taken = candidates.begin();
            takenSound = AudibleIdentity(**taken);
        }
        round.push_back(**taken);
        previous = std::move(takenSound);
        candidates.erase(taken);
    }
    return round;
}

std::vector<Question> makeReviewRound(const std::vector<Question>& missed,
                                      const std::optional<AudibleIdentity>& avoiding,
                                      RandomSource& generator) {
    struct Candidate {
        const Question* question;
        AudibleIdentity sound;
    };
    // Of interchangeable questions the first missed one stands for the item.
    std::unordered_set<MusicalIdentity> items;
    std::vector<Candidate> candidates;
    SoundCounts counts;
    for (const auto& question : missed) {
        MusicalIdentity item(question);
        if (!items.insert(item).second) continue;
        ++counts[item.sound];
        candidates.push_back({&question, std::move(item.sound)});
    }
    shuffle(candidates, generator);

    // Walk the shuffled candidates like makeRound, but take the first one after which the
    // rest can still be placed without neighbours alike. A pool that cannot avoid every
    // clash has one sound too many: then put that sound down whenever the previous one
    // differs, which spends the other sounds on separating it.
    std::vector<Question> round;
    round.reserve(candidates.size());
    std::optional<AudibleIdentity> previous = avoiding;
    while (!candidates.empty()) {
        const std::size_t rest = candidates.size() - 1;
        auto taken = candidates.end();
        for (auto it = candidates.begin(); it != candidates.end() && taken == candidates.end(); ++it) {
            if (previous && it->sound == *previous) continue;
            auto& count = counts[it->sound];
            --count;
            if (canFollow(counts, rest, it->sound)) taken = it;
            ++count;
        }
        if (taken == candidates.end()) {
            taken = candidates.begin();
            std::size_t mostCommon = 0;
            for (auto it = candidates.begin(); it != candidates.end(); ++it) {
                if (previous && it->sound == *previous) continue;
                if (counts[it->sound] > mostCommon) {
                    mostCommon = counts[it->sound];
                    taken = it;
                }
            }
        }
        --counts[taken->sound];
        round.push_back(*taken->question);
        previous = std::move(taken->sound);
        candidates.erase(taken);
    }
    return round;
}

}  // namespace QuestionSelection
}  // namespace ear

std::size_t std::hash<ear::AudibleIdentity>::operator()(const ear::AudibleIdentity& identity) const noexcept {
    std::size_t seed = std::hash<std::string>{}(identity.shape);
    ear::combineNotes(seed, identity.reference);
    ear::combine(seed, identity.voices.size());
    for (const auto& voice : identity.voices) ear::combineNotes(seed, voice);
    ear::combineOptional(seed, identity.sourceSeed, std::hash<std::uint32_t>{});
    ear::combineOptional(seed, identity.targetHz, ear::hashReal);
    ear::combineOptional(seed, identity.referenceHz, ear::hashReal);
    ear::combineOptional(seed, identity.gain, ear::hashReal);
    return seed;
}

std::size_t std::hash<ear::MusicalIdentity>::operator()(const ear::MusicalIdentity& identity) const noexcept {
    std::size_t seed = std::hash<ear::AudibleIdentity>{}(identity.sound);
    ear::combine(seed, std::hash<std::string>{}(identity.task));
    ear::combine(seed, std::hash<std::string>{}(identity.definition));
    return seed;
}
