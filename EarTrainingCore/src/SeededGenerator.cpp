// SPDX-License-Identifier: MIT
// Reproducible random words for tests and tools.
#include "EarTrainingCore/QuestionSelection.hpp"

namespace ear {

std::uint64_t SeededGenerator::next() {
    // Knuth's MMIX multiplier and increment; unsigned arithmetic wraps modulo 2^64.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
}

}  // namespace ear
