// SPDX-License-Identifier: MIT
// Four-part piano voicing of a triad progression: the root in the bass, the three
// triad tones in close position above, each chord reached by the smallest motion.
#pragma once

#include <array>
#include <vector>

namespace catalog {

struct Triad {
    int rootPitchClass;
    std::array<int, 3> pitchClasses;  // root, third, fifth
};

// One chord per triad, each ascending: bass, then the three upper voices.
std::vector<std::vector<int>> voiceProgression(const std::vector<Triad>& triads);

}  // namespace catalog
