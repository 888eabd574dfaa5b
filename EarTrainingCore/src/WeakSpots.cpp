// SPDX-License-Identifier: MIT
// Item and sound keys, the weakness of an item, the weak-spot round and the missed question's return.
#include "EarTrainingCore/WeakSpots.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace ear {
namespace {

// Shortest text that reads back as the same double.
void appendReal(std::string& text, double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, ec == std::errc{} ? end : buffer);
}

void appendNotes(std::string& text, const std::vector<std::int64_t>& notes) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(notes[i]);
    }
}

template <typename T, typename Append>
void appendOptional(std::string& text, const char* name, const std::optional<T>& value, Append append) {
    if (!value) return;
    text += ' ';
    text += name;
    text += '=';
    append(text, *value);
}

// Items above this weakness are worth a place in the round; below it they are known.
constexpr double knownBelow = 0.3;
// Known items fill a round up to this many questions when too few others are left.
constexpr std::size_t smallestRound = 5;
constexpr double secondsPerDay = 86400.0;

// A uniform real in (0, 1) from the top 53 bits of one word.
double unitInterval(RandomSource& generator) {
    return (static_cast<double>(generator.next() >> 11) + 0.5) * 0x1.0p-53;
}

struct Candidate {
    const Question* question;
    AudibleIdentity sound;
    TrainingCategory exercise;
};

// Whether the candidates left after taking `taken` can follow its sound with no two neighbours
// alike: no sound may fill more than every second place (makeReviewRound's count).
bool restCanFollow(const std::vector<Candidate>& candidates, std::size_t taken) {
    std::unordered_map<AudibleIdentity, std::size_t> counts;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i != taken) ++counts[candidates[i].sound];
    }
    const std::size_t rest = candidates.size() - 1;
    for (const auto& [sound, count] : counts) {
        const bool likeTaken = sound == candidates[taken].sound;
        if (count > (likeTaken ? rest / 2 : (rest + 1) / 2)) return false;
    }
    return true;
}

}  // namespace

std::string soundKey(const AudibleIdentity& sound) {
    std::string text = sound.shape;
    if (!sound.reference.empty()) {
        text += " r=";
        appendNotes(text, sound.reference);
    }
    if (!sound.voices.empty()) {
        text += " v=";
        for (std::size_t i = 0; i < sound.voices.size(); ++i) {
            if (i > 0) text += '/';
            appendNotes(text, sound.voices[i]);
        }
    }
    appendOptional(text, "seed", sound.sourceSeed,
                   [](std::string& t, std::uint32_t v) { t += std::to_string(v); });
    appendOptional(text, "hz", sound.targetHz, appendReal);
    appendOptional(text, "ref", sound.referenceHz, appendReal);
    appendOptional(text, "gain", sound.gain, appendReal);
    return text;
}

std::string itemKey(const MusicalIdentity& item) {
    return item.task + " " + item.definition + " @ " + soundKey(item.sound);
}

const ItemHistory* HistorySummary::find(const std::string& key) const {
    const auto it = items.find(key);
    return it == items.end() ? nullptr : &it->second;
}

namespace QuestionSelection {

double weakness(const ItemHistory* history, std::int64_t now) {
    if (history == nullptr || history->asked <= 0) return 1.0;
    const auto asked = static_cast<double>(history->asked);
    const double missRate = (static_cast<double>(history->missed) + 0.5) / (asked + 1.0);
    const double recentRate = static_cast<double>(history->recentMisses) /
                              std::min(asked, static_cast<double>(HistorySummary::recentWindow));
    // What is answered right more often is kept longer, so it fades more slowly.
    double faded = 1.0;
    if (history->lastAsked) {
        const double days = std::max(0.0, static_cast<double>(now - *history->lastAsked) / secondsPerDay);
        const double keptDays =
            1.0 + static_cast<double>(std::max<std::int64_t>(0, history->asked - history->missed));
        faded = 1.0 - std::exp(-days / keptDays);
    }
    return 0.05 + 0.8 * std::clamp(recentRate, 0.0, 1.0) + 0.6 * std::clamp(missRate, 0.0, 1.0) + 0.6 * faded;
}

std::vector<Question> makeWeakSpotRound(const std::vector<Question>& pool, const HistorySummary& history,
                                        std::int64_t count, const std::optional<AudibleIdentity>& avoiding,
                                        RandomSource& generator) {
    if (count <= 0 || pool.empty()) return {};

    // Items in order of first appearance, as makeRound groups them.
    std::unordered_map<MusicalIdentity, std::size_t> groupOf;
    std::vector<MusicalIdentity> items;
    std::vector<std::vector<const Question*>> groups;
    for (const auto& question : pool) {
        MusicalIdentity item(question);
        const auto [it, inserted] = groupOf.try_emplace(item, groups.size());
        if (inserted) {
            groups.emplace_back();
            items.push_back(std::move(item));
        }
        groups[it->second].push_back(&question);
    }

    // A weighted draw without replacement (Efraimidis and Spirakis): every item gets the key
    // u^(1/w), compared here as log(u)/w, and the largest keys win.
    struct Drawn {
        std::size_t group;
        const Question* question;
        double key;
        bool known;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Question* question =
            groups[g][static_cast<std::size_t>(uniformIndex(generator, groups[g].size()))];
        const ItemHistory* record = history.find(itemKey(items[g]));
        const double weight = weakness(record, history.now);
        // A right answer or two may be guesses: an item counts as known only after a few.
        const bool known = weight < knownBelow && record->asked >= HistorySummary::recentWindow;
        drawn.push_back({g, question, std::log(unitInterval(generator)) / weight, known});
    }
    // Unknown items first, each kind by key; ties keep pool order.
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        if (a.known != b.known) return !a.known;
        return a.key > b.key;
    });
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(drawn.size())));
    const auto unknown = static_cast<std::size_t>(
        std::count_if(drawn.begin(), drawn.end(), [](const Drawn& d) { return !d.known; }));
    const std::size_t taken = std::min(wanted, std::max(unknown, std::min(smallestRound, drawn.size())));

    std::vector<Candidate> candidates;
    candidates.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const Question* question = drawn[i].question;
        candidates.push_back({question, items[drawn[i].group].sound, question->category});
    }
    shuffle(candidates, generator);

    // Walk the candidates like makeRound, preferring, in turn: a sound the rest can still
    // follow, from the exercise with most questions left other than the last one's (which
    // spaces the exercises out as evenly as the draw allows); the same from any other
    // exercise; a sound the rest can follow; any other sound.
    std::vector<Question> round;
    round.reserve(candidates.size());
    std::optional<AudibleIdentity> previous = avoiding;
    std::optional<TrainingCategory> previousExercise;
    while (!candidates.empty()) {
        std::map<TrainingCategory, std::size_t> left;
        for (const auto& candidate : candidates) ++left[candidate.exercise];
        std::size_t mostLeft = 0;
        for (const auto& [exercise, n] : left) {
            if (exercise != previousExercise) mostLeft = std::max(mostLeft, n);
        }
        std::size_t best = candidates.size();
        int bestTier = 0;
        for (std::size_t i = 0; i < candidates.size() && bestTier < 4; ++i) {
            const auto& candidate = candidates[i];
            if (previous && candidate.sound == *previous) continue;
            int tier = 1;
            if (restCanFollow(candidates, i)) {
                tier = 2;
                if (candidate.exercise != previousExercise)
                    tier = left[candidate.exercise] == mostLeft ? 4 : 3;
            }
            if (tier > bestTier) {
                bestTier = tier;
                best = i;
            }
        }
        if (best == candidates.size()) {
            // Every candidate sounds like the question before: end here, unless the round
            // would be empty.
            if (!round.empty()) break;
            best = 0;
        }
        round.push_back(*candidates[best].question);
        previous = std::move(candidates[best].sound);
        previousExercise = candidates[best].exercise;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return round;
}

std::vector<Question> bringBackMissed(const std::vector<Question>& round, std::size_t missedIndex,
                                      RandomSource& generator) {
    if (missedIndex >= round.size()) return round;
    const MusicalIdentity item(round[missedIndex]);
    const auto copies = std::count_if(round.begin(), round.end(),
                                      [&](const Question& q) { return MusicalIdentity(q) == item; });
    if (copies > 1) return round;

    // Inserting before position p leaves p - missedIndex - 1 questions in between.
    constexpr std::size_t fewestBetween = 2;
    constexpr std::size_t mostBetween = 5;
    const std::size_t left = round.size() - missedIndex - 1;
    std::size_t first = missedIndex + 1 + fewestBetween;
    std::size_t last = std::min(missedIndex + 1 + mostBetween, round.size());
    if (left < fewestBetween) first = last = round.size();

    std::vector<std::size_t> places;
    for (std::size_t p = first; p <= last; ++p) {
        if (AudibleIdentity(round[p - 1]) == item.sound) continue;
        if (p < round.size() && AudibleIdentity(round[p]) == item.sound) continue;
        places.push_back(p);
    }
    if (places.empty()) return round;
    const std::size_t place = places[static_cast<std::size_t>(uniformIndex(generator, places.size()))];
    std::vector<Question> result;
    result.reserve(round.size() + 1);
    result.insert(result.end(), round.begin(), round.begin() + static_cast<std::ptrdiff_t>(place));
    result.push_back(round[missedIndex]);
    result.insert(result.end(), round.begin() + static_cast<std::ptrdiff_t>(place), round.end());
    return result;
}

}  // namespace QuestionSelection
}  // namespace ear
