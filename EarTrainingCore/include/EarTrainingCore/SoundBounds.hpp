// SPDX-License-Identifier: MIT
// What the renderer would refuse, decided from a question's fields without rendering, so that
// a loader can name the fault before anyone presses play.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace ear::MusicDSP {

// The widest band an eq question may change by, in dB either way. The renderer matches the
// loudness of the changed texture to the plain one, so within this band no seed makes it clip
// (SoundBoundsTests renders the extremes).
inline constexpr double maximumEQGainDecibels = 24.0;

// A note or chord question without reference notes has no reference segment: its target
// carries its own point of reference (an interval's first or lower note). Frequency and eq
// questions always have one.
bool playsReference(const Question& question);

// Why rendering a part of the question would fail: where (keys and indices under the
// question, e.g. {"notes", "2"}) and a sentence.
struct SoundFault {
    std::vector<std::string> location;
    std::string sentence;
};

// The first field that makes render(question, reference, 44 100) fail with a full piano bank,
// for the target and, when `withReference`, the reference; nothing when both render.
std::optional<SoundFault> refusedSound(const Question& question, bool withReference);

}  // namespace ear::MusicDSP
