// SPDX-License-Identifier: MIT
// Does practising weak spots teach faster than plain rounds? Simulated learners play rounds of
// the shipped exercises until every item is at least 90 % likely to be answered right; the table
// compares the questions that takes with makeRound's rounds and with weak-spot rounds.
//
// This checks the scheduler against its own model of learning, nothing more: a learner here
// learns each item on its own, a little more with every answer seen, and forgets it with time,
// more slowly the more often it was practised. Real ears generalise across items and tire.
//
//   build/bench/WeakSpotSimulation [--seeds N] [--all]
//     --seeds N   learners per exercise (default 200)
//     --all       also the pool of all exercises together (slow: several hundred items)
//     --only C    only the exercise of category C ("triad", "eq", ...)
// Exits 1 when the adaptive rounds need more than three quarters of the questions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "EarTrainingCore/WeakSpots.hpp"

namespace {

using namespace ear;

constexpr double goal = 0.9;
constexpr int questionsPerDay = 30;
constexpr std::int64_t questionCap = 40000;
constexpr std::int64_t epoch = 1'750'000'000;

// One simulated learner's hold on one item.
struct Memory {
    double learnRate = 0.2;  // share of what is left to learn that one answer seen teaches
    double guess = 0.25;     // chance of a right answer by guessing among the options
    double strength = 0;     // recall right after the last practice, 0..1
    int practised = 0;
    double lastDay = 0;

    // Recall fades with the days since the last practice, the more slowly the more practice.
    double recall(double day) const {
        if (practised == 0) return 0;
        const double keptDays = 4.0 * std::pow(1.0 + practised, 1.3);
        return strength * std::exp(-(day - lastDay) / keptDays);
    }
    double chanceRight(double day) const { return guess + (1 - guess) * recall(day); }
    void practise(double day) {
        const double r = recall(day);
        strength = r + learnRate * (1 - r);
        ++practised;
        lastDay = day;
    }
};

struct Learner {
    std::vector<Memory> items;
    SeededGenerator luck;
    double day = 0;
    std::int64_t questions = 0;

    bool reachedGoal() const {
        return std::all_of(items.begin(), items.end(),
                           [&](const Memory& m) { return m.chanceRight(day) >= goal; });
    }
    double uniform() { return (static_cast<double>(luck.next() >> 11) + 0.5) * 0x1.0p-53; }
};

struct Exercise {
    std::string name;
    std::vector<Question> pool;
    std::unordered_map<std::string, std::size_t> itemOf;  // itemKey to index
    std::vector<std::string> keys;
    std::vector<double> guess;
};

Exercise exerciseOf(std::string name, std::vector<Question> pool) {
    Exercise e{std::move(name), std::move(pool), {}, {}, {}};
    for (const auto& q : e.pool) {
        auto key = itemKey(q);
        if (e.itemOf.try_emplace(key, e.keys.size()).second) {
            e.keys.push_back(std::move(key));
            e.guess.push_back(1.0 / static_cast<double>(std::max<std::size_t>(1, q.options.size())));
        }
    }
    return e;
}

Learner learnerFor(const Exercise& exercise, std::uint64_t seed) {
    SeededGenerator make(seed * 7919 + 17);
    Learner learner{{}, SeededGenerator(seed * 104729 + 3), 0, 0};
    for (const double guess : exercise.guess) {
        Memory m;
        // Some items come easily, some take many hearings.
        m.learnRate = 0.06 + 0.3 * (static_cast<double>(make.next() >> 11) * 0x1.0p-53);
        m.guess = guess;
        learner.items.push_back(m);
    }
    return learner;
}

// Plays one question; returns whether it was answered right.
bool ask(Learner& learner, std::size_t item) {
    auto& memory = learner.items[item];
    const bool right = learner.uniform() < memory.chanceRight(learner.day);
    memory.practise(learner.day);
    ++learner.questions;
    // A fixed time of practice a day, however the rounds fall.
    learner.day = static_cast<double>(learner.questions) / questionsPerDay;
    return right;
}

std::int64_t todaysRounds(const Exercise& exercise, std::uint64_t seed) {
    Learner learner = learnerFor(exercise, seed);
    SeededGenerator rounds(seed);
    std::optional<AudibleIdentity> lastHeard;
    while (learner.questions < questionCap) {
        for (const auto& q : QuestionSelection::makeRound(exercise.pool, 10, lastHeard, rounds)) {
            ask(learner, exercise.itemOf.at(itemKey(q)));
            lastHeard = AudibleIdentity(q);
            if (learner.reachedGoal()) return learner.questions;
        }
    }
    return learner.questions;
}

std::int64_t weakSpotRounds(const Exercise& exercise, std::uint64_t seed) {
    Learner learner = learnerFor(exercise, seed);
    SeededGenerator rounds(seed);
    std::optional<AudibleIdentity> lastHeard;
    HistorySummary summary;
    std::unordered_map<std::string, std::deque<bool>> recent;
    while (learner.questions < questionCap) {
        summary.now = epoch + static_cast<std::int64_t>(learner.day * 86400);
        auto round = QuestionSelection::makeWeakSpotRound(exercise.pool, summary, 10, lastHeard, rounds);
        for (std::size_t i = 0; i < round.size(); ++i) {
            const auto key = itemKey(round[i]);
            const bool right = ask(learner, exercise.itemOf.at(key));
            lastHeard = AudibleIdentity(round[i]);
            auto& history = summary.items[key];
            auto& last = recent[key];
            last.push_back(!right);
            if (last.size() > HistorySummary::recentWindow) last.pop_front();
            ++history.asked;
            history.missed += right ? 0 : 1;
            history.lastAsked = epoch + static_cast<std::int64_t>(learner.day * 86400);
            history.recentMisses = std::count(last.begin(), last.end(), true);
            if (learner.reachedGoal()) return learner.questions;
            if (!right) round = QuestionSelection::bringBackMissed(round, i, rounds);
        }
    }
    return learner.questions;
}

double median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? static_cast<double>(values[n / 2])
                 : (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 200;
    bool all = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) seeds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--all") == 0) all = true;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    }
    const Catalog catalog = Catalog::load();
    std::vector<Exercise> exercises;
    for (const auto category : allCategories) {
        if (!only.empty() && only != rawValue(category)) continue;
        exercises.push_back(
            exerciseOf(std::string(rawValue(category)), catalog.questions(category, "mixed")));
    }
    if (all) exercises.push_back(exerciseOf("all", catalog.allQuestions()));

    std::printf("Questions until every item is at least %.0f %% likely to be answered right\n", goal * 100);
    std::printf("(median of %d simulated learners; %d questions a day; capped at %lld questions)\n\n", seeds,
                questionsPerDay, static_cast<long long>(questionCap));
    std::printf("%-12s %6s %14s %14s %8s\n", "exercise", "items", "makeRound", "weak spots", "ratio");
    std::vector<std::int64_t> todayAll;
    std::vector<std::int64_t> adaptiveAll;
    bool met = true;
    for (const auto& exercise : exercises) {
        std::vector<std::int64_t> today;
        std::vector<std::int64_t> adaptive;
        for (int s = 1; s <= seeds; ++s) {
            today.push_back(todaysRounds(exercise, static_cast<std::uint64_t>(s)));
            adaptive.push_back(weakSpotRounds(exercise, static_cast<std::uint64_t>(s)));
        }
        const double ratio = median(adaptive) / median(today);
        // The pool of everything is shown for interest: at this daily dose its several hundred
        // items fade faster than any order of rounds brings them back, so both runs hit the cap.
        if (exercise.name != "all") met = met && ratio <= 0.75;
        std::printf("%-12s %6zu %14.1f %14.1f %8.2f\n", exercise.name.c_str(), exercise.keys.size(),
                    median(today), median(adaptive), ratio);
        todayAll.insert(todayAll.end(), today.begin(), today.end());
        adaptiveAll.insert(adaptiveAll.end(), adaptive.begin(), adaptive.end());
    }
    std::printf("%-12s %6s %14.1f %14.1f %8.2f\n", "together", "", median(todayAll), median(adaptiveAll),
                median(adaptiveAll) / median(todayAll));
    std::printf("\ngoal: weak spots need at most 0.75 of makeRound's questions in every exercise: %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
