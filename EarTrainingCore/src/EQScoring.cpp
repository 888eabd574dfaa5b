// SPDX-License-Identifier: MIT
// Partial credit for equalisation answers.
#include "EarTrainingCore/EQScoring.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace ear::EQScoring {

// Only a negative gain is a cut, so zero counts as a boost.
Direction directionOf(const EQGrid::Cell& cell) {
    return cell.gainDB < 0 ? Direction::cut : Direction::boost;
}

namespace {

// With no answer the verdict keeps its defaults apart from truth. With an answer, the distance in
// steps plus wrongDirectionThirds for a wrong sign is taken from thirdsPerQuestion, floored at
// zero.
BandVerdict judge(const EQGrid::Cell& truth, const std::optional<Answer>& answer) {
    BandVerdict verdict{truth, answer};
    if (!answer) return verdict;
    verdict.thirdOctavesOff = answer->band.step - truth.band.step;
    verdict.wrongDirection = answer->direction != directionOf(truth);
    const int lost = std::abs(verdict.thirdOctavesOff) + (verdict.wrongDirection ? wrongDirectionThirds : 0);
    verdict.thirds = std::max(0, thirdsPerQuestion - lost);
    return verdict;
}

}  // namespace

// Needs at least one band, no unmatched answers, and every band exact.
bool Verdict::correct() const {
    return !bands.empty() && unmatched.empty() &&
           std::all_of(bands.begin(), bands.end(), [](const BandVerdict& band) { return band.exact(); });
}

// Tries every permutation of max(cells, answers) indices. A position past the cells marks its
// answer unmatched, and an index past the answers means that cell got none. With two cells and one
// answer, [0,1] and [1,0] are both scored.
Verdict score(const EQGrid::Change& change, const std::vector<Answer>& answers) {
    // Every way of giving each band a different answer (or none, once the answers run out);
    // with at most two of each that is a handful of orders.
    std::vector<std::size_t> order(std::max(change.cells.size(), answers.size()));
    std::iota(order.begin(), order.end(), std::size_t{0});
    Verdict best;
    bool first = true;
    do {
        Verdict candidate;
        int total = 0;
        for (std::size_t i = 0; i < change.cells.size(); ++i) {
            const std::size_t a = order[i];
            candidate.bands.push_back(judge(
                change.cells[i], a < answers.size() ? std::optional<Answer>(answers[a]) : std::nullopt));
            total += candidate.bands.back().thirds;
        }
        for (std::size_t i = change.cells.size(); i < order.size(); ++i)
            if (order[i] < answers.size()) candidate.unmatched.push_back(answers[order[i]]);
        // Doubles the mean of thirds with integer division: thirds 3 and 2 over two cells give
        // 2·5/2 = 5.
        candidate.sixths = change.cells.empty() ? 0 : 2 * total / static_cast<int>(change.cells.size());
        // The strict comparison keeps the earliest order on ties, and first guarantees best is set
        // even when every candidate scores zero.
        if (first || candidate.sixths > best.sixths) best = std::move(candidate);
        first = false;
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

}  // namespace ear::EQScoring
