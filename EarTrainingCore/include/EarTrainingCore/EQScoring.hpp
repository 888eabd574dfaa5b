// SPDX-License-Identifier: MIT
// Partial credit for an answer to an equalisation question, and how far off each answered band
// was, as data that the views put into words.
#pragma once

#include <optional>
#include <vector>

#include "EarTrainingCore/EQGrid.hpp"

namespace ear::EQScoring {

enum class Direction { boost, cut };

Direction directionOf(const EQGrid::Cell& cell);

// The user's answer for one band: which band, and boosted or cut.
struct Answer {
    EQGrid::Band band;
    Direction direction = Direction::boost;
    bool operator==(const Answer&) const = default;
};

// Ten points a question. Each band loses a third of a point per third-octave of error (so one per
// octave) and two for the wrong direction, down to nothing; a two-band question scores the mean
// of its two bands. Points are kept in thirds so that they add up exactly.
inline constexpr int pointsPerQuestion = 10;
inline constexpr int thirdsPerQuestion = 3 * pointsPerQuestion;
inline constexpr int wrongDirectionThirds = 6;

// One changed band and the answer matched with it.
struct BandVerdict {
    EQGrid::Cell truth;
    std::optional<Answer> answer;  // none when fewer answers than bands were given
    // Answered minus true band in third-octaves: 1 is one third-octave high, -3 an octave low.
    int thirdOctavesOff = 0;
    bool wrongDirection = false;
    int thirds = 0;  // 0 ... 30

    bool exact() const { return answer && thirdOctavesOff == 0 && !wrongDirection; }
    // The error split as "two octaves and one third-octave": whole octaves, then the rest.
    int wholeOctavesOff() const { return (thirdOctavesOff < 0 ? -thirdOctavesOff : thirdOctavesOff) / 3; }
    int remainingThirdOctavesOff() const {
        return (thirdOctavesOff < 0 ? -thirdOctavesOff : thirdOctavesOff) % 3;
    }
    bool high() const { return thirdOctavesOff > 0; }
    double points() const { return thirds / 3.0; }
};

struct Verdict {
    std::vector<BandVerdict> bands;  // in the order of the change's cells
    std::vector<Answer> unmatched;   // answers left over when more were given than bands changed
    int sixths = 0;                  // the question's points in sixths: 0 ... 60

    bool correct() const;
    double points() const { return sixths / 6.0; }
};

// Pairs answers with the changed bands the way that scores best (on a tie, in the order given)
// and scores each pair.
Verdict score(const EQGrid::Change& change, const std::vector<Answer>& answers);

}  // namespace ear::EQScoring
