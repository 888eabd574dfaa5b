// SPDX-License-Identifier: MIT
#include "Voicing.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace catalog {

namespace {

// The left hand stays between C2 and G3, the right hand between G3 and G5; the first
// chord starts near F4, where a piano chord sounds full without getting thick.
constexpr int lowestBass = 36;
constexpr int highestBass = 55;
constexpr int bassCentre = 45;
constexpr int largeLeapPenalty = 12;
constexpr int lowestUpper = 55;
constexpr int highestUpper = 79;
constexpr int comfortableCentre = 65;
// Parallel fifths and octaves cost as much as this many semitones of extra motion.
constexpr int parallelPenalty = 6;

using Voices = std::array<int, 4>;  // bass, tenor, alto, soprano

// Voicings of the three upper voices within an octave, at least a minor third above the bass.
std::vector<std::array<int, 3>> closePositions(const Triad& triad, int bass) {
    std::vector<std::array<int, 3>> result;
    for (int low = std::max(lowestUpper, bass + 3); low <= highestUpper; ++low) {
        for (int middle = low + 1; middle <= highestUpper && middle - low < 12; ++middle) {
            for (int high = middle + 1; high <= highestUpper && high - low < 12; ++high) {
                std::array<int, 3> classes{low % 12, middle % 12, high % 12};
                std::array<int, 3> wanted = triad.pitchClasses;
                std::sort(classes.begin(), classes.end());
                std::sort(wanted.begin(), wanted.end());
                if (classes == wanted) result.push_back({low, middle, high});
            }
        }
    }
    return result;
}

// The bass line: each chord's root in the left-hand range, chosen over the whole
// progression so that the line moves as little as possible and leaps beyond a fifth
// are rare; among equal lines the one nearest the middle of the range wins.
std::vector<int> bassLine(const std::vector<Triad>& triads) {
    std::vector<std::vector<int>> choices;
    for (const Triad& triad : triads) {
        std::vector<int> notes;
        for (int note = lowestBass; note <= highestBass; ++note) {
            if (note % 12 == triad.rootPitchClass) notes.push_back(note);
        }
        choices.push_back(notes);
    }
    std::vector<int> best;
    std::pair<int, int> bestCost{std::numeric_limits<int>::max(), 0};
    std::vector<std::size_t> pick(triads.size(), 0);
    for (;;) {
        std::vector<int> line;
        for (std::size_t i = 0; i < triads.size(); ++i) line.push_back(choices[i][pick[i]]);
        std::pair<int, int> cost{0, 0};
        for (std::size_t i = 0; i < line.size(); ++i) {
            cost.second += std::abs(line[i] - bassCentre);
            if (i == 0) continue;
            const int leap = std::abs(line[i] - line[i - 1]);
            cost.first += leap + (leap > 7 ? largeLeapPenalty : 0);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = line;
        }
        // Next combination, in ascending order so that ties keep the lower line.
        std::size_t digit = triads.size();
        while (digit > 0 && ++pick[digit - 1] == choices[digit - 1].size()) pick[--digit] = 0;
        if (digit == 0) break;
    }
    return best;
}

int parallels(const Voices& from, const Voices& to) {
    int count = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j) {
            const int before = (from[j] - from[i]) % 12;
            const int after = (to[j] - to[i]) % 12;
            const bool perfect = before == after && (before == 0 || before == 7);
            const int moveI = to[i] - from[i];
            const int moveJ = to[j] - from[j];
            const bool sameDirection = (moveI > 0 && moveJ > 0) || (moveI < 0 && moveJ < 0);
            if (perfect && sameDirection) ++count;
        }
    }
    return count;
}

int distanceFromCentre(const std::array<int, 3>& upper) {
    return std::abs(upper[0] + upper[1] + upper[2] - 3 * comfortableCentre);
}

}  // namespace

std::vector<std::vector<int>> voiceProgression(const std::vector<Triad>& triads) {
    std::vector<std::vector<int>> chords;
    const std::vector<int> basses = bassLine(triads);
    Voices previous{};
    for (std::size_t index = 0; index < triads.size(); ++index) {
        const Triad& triad = triads[index];
        const int bass = basses[index];
        long bestCost = std::numeric_limits<long>::max();
        Voices best{};
        // Candidates come in ascending order, so ties keep the lower voicing.
        for (const std::array<int, 3>& upper : closePositions(triad, bass)) {
            const Voices voices{bass, upper[0], upper[1], upper[2]};
            long cost = 0;
            if (index == 0) {
                cost = distanceFromCentre(upper);
            } else {
                for (std::size_t voice = 1; voice < 4; ++voice) {
                    cost += std::abs(voices[voice] - previous[voice]);
                }
                cost += parallelPenalty * parallels(previous, voices);
                // Between equally smooth choices prefer the one nearer the middle.
                cost = cost * 1000 + distanceFromCentre(upper);
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = voices;
            }
        }
        if (bestCost == std::numeric_limits<long>::max()) {
            throw std::logic_error("no voicing for a progression chord");
        }
        chords.push_back(std::vector<int>(best.begin(), best.end()));
        previous = best;
    }
    return chords;
}

}  // namespace catalog
