// SPDX-License-Identifier: MIT
// Gated K-weighted loudness (one channel, linear scale) and matching a buffer to it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Biquad.hpp"
#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/EQQuestion.hpp"
#include "MusicDSPInternal.hpp"
#include "SampleVectors.hpp"

namespace ear::MusicDSP {

// Measures a mono buffer's loudness and scales buffers to a fixed target by it. The buffer goes
// through a K-weighting shelf and then a high-pass, and is cut into 400 ms blocks every 100 ms.
// Blocks at or below absoluteGate are dropped, then those at or below a tenth of the mean of the
// blocks left, and the root of the mean of the rest is the result. matchLoudness is the in-place
// step the EQ renders build on. The plain material is matched, the changed version is derived from
// it and matched too, and both are brought under pairPeakCeiling with one shared gain;
// renderEQChangePart renders the whole pair and returns one side.
BiquadCoefficients kWeightingShelf(int sampleRate) {
    const double K = std::tan(5284.078578647624 / sampleRate);
    const double Q = 0.7071752369554193;
    const double Vh = 1.5848647011302448;
    const double Vb = 1.258720930232585;
    const double a0 = 1.0 + K / Q + K * K;
    return {{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0},
            {2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0}};
}

BiquadCoefficients kWeightingHighPass(int sampleRate) {
    const double K = std::tan(119.80611514566837 / sampleRate);
    const double Q = 0.5003270373253953;
    const double a0 = 1.0 + K / Q + K * K;
    // The numerator is fixed at 1, -2, 1 and not divided by a0; only the feedback terms depend on
    // the rate.
    return {{1.0, -2.0, 1.0}, {2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0}};
}

double gatedLoudness(const SampleBuffer& buffer, int sampleRate) {
    const auto n = static_cast<std::int64_t>(buffer.size());
    if (n == 0) return 0.0;
    // At 48000 Hz a block is 19200 samples and the hop 4800, so consecutive blocks overlap by
    // three quarters.
    const std::int64_t blockLength = detail::roundedCount(0.4 * sampleRate);
    const std::int64_t hop = detail::roundedCount(0.1 * sampleRate);

    // Cut the buffer at every block start and end; each block's power is then a sum of a few
    // segment sums, and every filtered sample is squared once instead of once per block.
    std::vector<std::int64_t> cuts{0, n};
    // Below 5 Hz the hop rounds to nothing; such a rate gets the ungated measure.
    const std::int64_t blockCount = n < blockLength || hop < 1 ? 0 : (n - blockLength) / hop + 1;
    // Block j spans [j * hop, j * hop + blockLength), and blockCount is chosen so the last block
    // ends at or before n.
    for (std::int64_t j = 0; j < blockCount; ++j) {
        cuts.push_back(j * hop);
        cuts.push_back(j * hop + blockLength);
    }
    // Sorting and removing duplicates leaves the segment boundaries: at 48000 Hz with n = 48000
    // there are 7 blocks, the cuts fall on every multiple of 4800 from 0 to 48000, and each block
    // is the sum of 4 of the 10 segments.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // Both filters are built once and the segments are walked in ascending order, so filter state
    // carries across the cuts exactly as in one pass over the buffer; another order would change
    // every sum.
    detail::FilterSection shelf(kWeightingShelf(sampleRate));
    detail::FilterSection highPass(kWeightingHighPass(sampleRate));
    std::vector<double> segmentSums(cuts.size() - 1);
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
        double sum = 0.0, sumB = 0.0;
        std::int64_t i = cuts[s];
        // Samples go through the filters two at a time, with even and odd squares kept in separate
        // sums; an odd-length segment leaves one sample for the single-step path below.
        for (; i + 2 <= cuts[s + 1]; i += 2) {
            double sa, sb, ya, yb;
            shelf.processPair(buffer[static_cast<std::size_t>(i)], buffer[static_cast<std::size_t>(i + 1)],
                              sa, sb);
            highPass.processPair(sa, sb, ya, yb);
            sum += ya * ya;
            sumB += yb * yb;
        }
        if (i < cuts[s + 1]) {
            const double y =
                highPass.process(shelf.process(static_cast<double>(buffer[static_cast<std::size_t>(i)])));
            sum += y * y;
        }
        segmentSums[s] = sum + sumB;
    }

    // Too short for one block, or a zero hop: the result is the plain RMS of the whole filtered
    // buffer.
    if (blockCount == 0) {
        double sum = 0.0;
        for (double segment : segmentSums) sum += segment;
        return std::sqrt(sum / static_cast<double>(n));
    }

    std::vector<double> powers(static_cast<std::size_t>(blockCount));
    for (std::int64_t j = 0; j < blockCount; ++j) {
        // Both ends of a block are cuts, so segments first to last - 1 cover it exactly, with no
        // partial segment.
        const auto first = std::lower_bound(cuts.begin(), cuts.end(), j * hop) - cuts.begin();
        const auto last = std::lower_bound(cuts.begin(), cuts.end(), j * hop + blockLength) - cuts.begin();
        double sum = 0.0;
        for (auto s = first; s < last; ++s) sum += segmentSums[static_cast<std::size_t>(s)];
        powers[static_cast<std::size_t>(j)] = sum / static_cast<double>(blockLength);
    }

    double keptSum = 0.0;
    std::int64_t kept = 0;
    for (double z : powers) {
        if (z > absoluteGate) {
            keptSum += z;
            ++kept;
        }
    }
    // With no block above the absolute gate, the buffer counts as silent and measures 0.
    if (kept == 0) return 0.0;
    const double relativeGate = 0.1 * (keptSum / static_cast<double>(kept));
    double gatedSum = 0.0;
    std::int64_t gated = 0;
    for (double z : powers) {
        // Each block must pass the absolute gate again, because relativeGate can lie below
        // absoluteGate.
        if (z > absoluteGate && z > relativeGate) {
            gatedSum += z;
            ++gated;
        }
    }
    return std::sqrt(gatedSum / static_cast<double>(gated));
}

void detail::matchLoudness(SampleBuffer& buffer, int sampleRate) {
    const double loudness = gatedLoudness(buffer, sampleRate);
    // Zero loudness, from silence or from every block being gated, leaves the buffer as is instead
    // of dividing by zero.
    if (loudness > 0.0) scaleInPlace(buffer.data(), buffer.size(), loudnessTarget / loudness);
}

SampleBuffer normalizeLoudness(const SampleBuffer& buffer, int sampleRate) {
    // Works on a copy; the input is left as it was.
    SampleBuffer out = buffer;
    detail::matchLoudness(out, sampleRate);
    return out;
}

EQPair renderEQPair(const SampleBuffer& material, int sampleRate, const EQGrid::Change& change) {
    SampleBuffer plain = material;
    detail::matchLoudness(plain, sampleRate);
    return renderEQPairFromMatched(std::move(plain), sampleRate, change);
}

EQPair renderEQPairFromMatched(SampleBuffer matched, int sampleRate, const EQGrid::Change& change) {
    // The matched input becomes the plain version unchanged, and the changed version is made from
    // it by applyEQChange and then matched to the same target.
    EQPair pair{std::move(matched), {}};
    pair.changed = applyEQChange(pair.plain, sampleRate, change);
    detail::matchLoudness(pair.changed, sampleRate);

    float peak = 0.0f;
    // The peak is taken over both versions together, so if either exceeds pairPeakCeiling both get
    // the same gain; a pair peaking at twice the ceiling is halved on both sides, which keeps
    // their loudness equal.
    for (const SampleBuffer* version : {&pair.plain, &pair.changed})
        for (float x : *version) peak = std::max(peak, std::abs(x));
    if (peak > pairPeakCeiling) {
        const double gain = pairPeakCeiling / static_cast<double>(peak);
        detail::scaleInPlace(pair.plain.data(), pair.plain.size(), gain);
        detail::scaleInPlace(pair.changed.data(), pair.changed.size(), gain);
    }
    return pair;
}

SampleBuffer renderEQChangePart(const SampleBuffer& material, int sampleRate, const Question& question,
                                bool reference) {
    const auto change = EQQuestion::change(question);
    // A question from which EQQuestion::change gets no change cannot be rendered.
    if (!change) throw AudioRenderException(AudioRenderError::invalidParameters);
    // The reference depends on the change too: a pair brought under the ceiling is scaled as one.
    EQPair pair = renderEQPair(material, sampleRate, *change);
    return reference ? std::move(pair.plain) : std::move(pair.changed);
}

SampleBuffer renderEQChangePart(int sampleRate, const Question& question, bool reference) {
    // The material is the question's seeded texture, seed 1 when none is given, textureSeconds
    // long.
    return renderEQChangePart(renderTexture(question.seed.value_or(1u), sampleRate, textureSeconds),
                              sampleRate, question, reference);
}

}  // namespace ear::MusicDSP
