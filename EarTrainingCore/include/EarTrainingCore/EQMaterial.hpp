// SPDX-License-Identifier: MIT
// What the equalisation exercises play: seeded pink noise, and any mono material turned into a
// plain and a changed version of equal loudness.
#pragma once

#include <cstdint>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/EQGrid.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::MusicDSP {

// Pink noise (power falling 3 dB an octave from 10 Hz up), the same for the same seed, scaled to
// the texture's RMS. Empty for a duration under half a sample or over the segment limit.
SampleBuffer renderPinkNoise(std::uint64_t seed, int sampleRate, double duration);

// A peak above this after loudness matching (-1 dBFS) brings both versions down together.
inline constexpr double pairPeakCeiling = 0.8912509381337456;

struct EQPair {
    SampleBuffer plain;
    SampleBuffer changed;
};

// As the built-in exercise makes its two segments: the plain version is the material matched to
// the loudness target, the changed one the plain one through the change's filters, matched
// again. Loud material with a large boost could then pass full scale, so when either version
// peaks above the ceiling both are scaled by the same factor: they stay equally loud, only
// quieter. Silent material comes back unscaled.
EQPair renderEQPair(const SampleBuffer& material, int sampleRate, const EQGrid::Change& change);
// The same from material already matched (normalizeLoudness), sample for sample: material that
// serves many questions is matched once, ahead of them.
EQPair renderEQPairFromMatched(SampleBuffer matched, int sampleRate, const EQGrid::Change& change);

// One part of an eq question that names its bands (EQQuestion::change), played on `material`:
// the plain version for the reference, the changed one for the target. Throws
// AudioRenderException (invalidParameters) for a question without such bands.
SampleBuffer renderEQChangePart(const SampleBuffer& material, int sampleRate, const Question& question,
                                bool reference);
// The same on the built-in texture of the question's seed, as the built-in exercise plays it.
SampleBuffer renderEQChangePart(int sampleRate, const Question& question, bool reference);

}  // namespace ear::MusicDSP
