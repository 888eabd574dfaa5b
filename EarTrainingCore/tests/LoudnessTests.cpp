// SPDX-License-Identifier: MIT
// EQ texture, peaking filter, second-order sections and gated loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "EarTrainingCore/MusicDSP.hpp"
#include "SyntheticPianoBank.hpp"

namespace {

using namespace ear;
using namespace ear::testing;
namespace dsp = ear::MusicDSP;

// Tests K-weighting coefficients, the biquad section, gated loudness, RMS and loudness
// normalisation, the seeded texture and its noise generator, the peaking filter, and the EQ
// reference and target segments. kWeighted runs a buffer through the K-weighting shelf and then
// the high-pass, each biquad starting from zero state. The loudness tests build their expected
// values on that chain. correlation gives the normalised correlation of two buffers of equal
// length. The gated loudness expectations are rebuilt by hand from 0.4 s blocks stepped by 0.1 s,
// which are 17 640 and 4 410 samples at 44 100 Hz, so each test ties gatedLoudness to an explicit
// formula.
std::vector<double> kWeighted(const SampleBuffer& buffer, int rate) {
    const auto shelf = dsp::kWeightingShelf(rate);
    const auto highPass = dsp::kWeightingHighPass(rate);
    return dsp::biquad(dsp::biquad(std::vector<double>(buffer.begin(), buffer.end()), shelf.b, shelf.a),
                       highPass.b, highPass.a);
}

double correlation(const SampleBuffer& a, const SampleBuffer& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// --- K-weighting ---------------------------------------------------------------------------------

TEST(KWeighting, CoefficientsAt48000MatchThePublishedValues) {
    // b holds the three feed-forward coefficients and a the two feedback ones, the leading
    // feedback coefficient being one; the high-pass numerator is exactly 1, -2, 1.
    const auto shelf = dsp::kWeightingShelf(48000);
    EXPECT_NEAR(shelf.b[0], 1.53512485958697, 1e-11);
    EXPECT_NEAR(shelf.b[1], -2.69169618940638, 1e-11);
    EXPECT_NEAR(shelf.b[2], 1.19839281085285, 1e-11);
    EXPECT_NEAR(shelf.a[0], -1.69065929318241, 1e-11);
    EXPECT_NEAR(shelf.a[1], 0.73248077421585, 1e-11);
    const auto highPass = dsp::kWeightingHighPass(48000);
    EXPECT_EQ(highPass.b, (std::array<double, 3>{1.0, -2.0, 1.0}));
    EXPECT_NEAR(highPass.a[0], -1.99004745483398, 1e-11);
    EXPECT_NEAR(highPass.a[1], 0.99007225036621, 1e-11);
}

// Each case follows y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], with all
// earlier values zero. With b = 2, 1 and a1 = -1, an impulse gives 2, then 1 + 2 = 3, then 0 + 3 =
// 3.
TEST(Biquad, DirectFormOneFromAZeroState) {
    struct Case {
        const char* name;
        std::array<double, 3> b;
        std::array<double, 2> a;
        std::vector<double> input, output;
    };
    const std::vector<Case> cases{
        {"identity", {1, 0, 0}, {0, 0}, {1, -2, 3, 0.5}, {1, -2, 3, 0.5}},
        {"two-sample delay", {0, 0, 1}, {0, 0}, {1, -2, 3, 0.5}, {0, 0, 1, -2}},
        {"moving sum", {1, 1, 1}, {0, 0}, {1, 2, 4, 8, 16}, {1, 3, 7, 14, 28}},
        {"one pole, a1 = -0.5", {1, 0, 0}, {-0.5, 0}, {1, 0, 0, 0}, {1, 0.5, 0.25, 0.125}},
        {"second pole term", {1, 0, 0}, {0, -0.25}, {1, 0, 0, 0, 0}, {1, 0, 0.25, 0, 0.0625}},
        {"feed-forward and back", {2, 1, 0}, {-1, 0}, {1, 0, 0}, {2, 3, 3}},
        {"empty", {1, 2, 3}, {0.1, 0.2}, {}, {}},
    };
    // Every expected value is exact in double, so plain equality is used.
    for (const auto& c : cases) EXPECT_EQ(dsp::biquad(c.input, c.b, c.a), c.output) << c.name;
}

// --- Gated loudness --------------------------------------------------------------------------

TEST(GatedLoudness, TwoSecondsAreMeasuredInSeventeenBlocks) {
    // Sound only in the last 0.1 s: just the 17th block (samples 70 560 ... 88 199) sees it.
    SampleBuffer buffer(88200, 0.0f);
    for (std::size_t i = 88200 - 4410; i < buffer.size(); ++i)
        buffer[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 997.0 * double(i) / 44100.0));
    double energy = 0.0;
    for (double y : kWeighted(buffer, 44100)) energy += y * y;
    // There are (88 200 - 17 640) / 4 410 + 1 = 17 blocks. Silent blocks fall under the absolute
    // gate, leaving only the last block, whose power is the whole filtered energy over 17 640
    // samples; the loudness is its square root.
    EXPECT_NEAR(dsp::gatedLoudness(buffer, 44100), std::sqrt(energy / 17640.0), 1e-12);

    // One sample shorter, the last block starts at 66 150 and ends before the sound.
    buffer.pop_back();
    // Only 16 blocks fit now, since 16 × 4 410 + 17 640 exceeds 88 199 samples, and each of them
    // is silent, so nothing passes the gate.
    EXPECT_EQ(dsp::gatedLoudness(buffer, 44100), 0.0);
}

TEST(GatedLoudness, RelativeGateDropsQuietBlocks) {
    // A loud first half and a 30 dB quieter second half: blocks wholly in the quiet half fall
    // below a tenth of the mean power and are not counted.
    SampleBuffer buffer(88200);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // -30 dB is a factor of 10^-1.5 ≈ 0.032 in amplitude, or 0.001 in power.
        const double level = i < 44100 ? 0.5 : 0.5 * std::pow(10.0, -30.0 / 20.0);
        buffer[i] =
            static_cast<float>(level * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 44100.0));
    }
    const std::vector<double> y = kWeighted(buffer, 44100);
    std::vector<double> powers;
    // Rebuilds the gate by hand. Each 0.4 s block every 0.1 s gives its mean square; blocks above
    // a tenth of the mean of all 17 are kept, and the square root of their mean is the loudness.
    for (std::size_t p = 0; p + 17640 <= y.size(); p += 4410) {
        double sum = 0.0;
        for (std::size_t i = p; i < p + 17640; ++i) sum += y[i] * y[i];
        powers.push_back(sum / 17640.0);
    }
    ASSERT_EQ(powers.size(), 17u);
    double mean = 0.0;
    for (double z : powers) mean += z;
    mean /= 17.0;
    double kept = 0.0;
    int count = 0;
    for (double z : powers)
        if (z > 0.1 * mean) kept += z, ++count;
    // At least one block must be gated out, or the test could not tell the gate from a plain mean.
    ASSERT_LT(count, 17);
    EXPECT_NEAR(dsp::gatedLoudness(buffer, 44100), std::sqrt(kept / count), 1e-12);
}

TEST(GatedLoudness, ShortAndSilentBuffers) {
    EXPECT_EQ(dsp::gatedLoudness({}, 44100), 0.0);
    // 17 639 samples is one short of a single 0.4 s block.
    SampleBuffer shortBuffer(17639);
    for (std::size_t i = 0; i < shortBuffer.size(); ++i)
        shortBuffer[i] = static_cast<float>(1e-4 * std::sin(0.05 * double(i)));
    // The expected value is the RMS of the whole K-weighted buffer, dividing its energy by all 17
    // 639 samples.
    double energy = 0.0;
    for (double y : kWeighted(shortBuffer, 44100)) energy += y * y;
    // Below 0.4 s there is no gate, however quiet.
    EXPECT_NEAR(dsp::gatedLoudness(shortBuffer, 44100), std::sqrt(energy / 17639.0), 1e-15);
    EXPECT_EQ(dsp::gatedLoudness(SampleBuffer(88200, 0.0f), 44100), 0.0);
    // Everything under the absolute gate measures 0 and is left as it is.
    SampleBuffer whisper(88200);
    // An amplitude of 1e-5 keeps every block under the absolute gate.
    for (std::size_t i = 0; i < whisper.size(); ++i)
        whisper[i] = static_cast<float>(1e-5 * std::sin(0.1 * double(i)));
    EXPECT_EQ(dsp::gatedLoudness(whisper, 44100), 0.0);
    EXPECT_EQ(dsp::normalizeLoudness(whisper, 44100), whisper);
}

// Zero and empty buffers return unchanged from both normalisers, and the RMS of nothing is 0.
TEST(Normalization, SilentAndEmptyBuffersComeBackUnchanged) {
    const SampleBuffer zeros(88200, 0.0f);
    EXPECT_EQ(dsp::normalizeRMS(zeros, 0.075), zeros);
    EXPECT_EQ(dsp::normalizeLoudness(zeros, 44100), zeros);
    EXPECT_TRUE(dsp::normalizeRMS({}, 0.075).empty());
    EXPECT_TRUE(dsp::normalizeLoudness({}, 44100).empty());
    EXPECT_EQ(dsp::rms({}), 0.0);
}

TEST(Normalization, ScalesToTheTarget) {
    const SampleBuffer buffer{0.5f, -0.25f, 0.125f, 0.0f};
    // The squares 0.25, 0.0625, 0.015625 and 0 sum to 0.328125; over four samples r ≈ 0.2864.
    const double r = std::sqrt((0.25 + 0.0625 + 0.015625) / 4.0);
    EXPECT_DOUBLE_EQ(dsp::rms(buffer), r);
    const SampleBuffer scaled = dsp::normalizeRMS(buffer, 0.075);
    // Each sample is scaled in double by 0.075 / r and then rounded to float, so the comparison
    // can be exact.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ(scaled[i], static_cast<float>(double(buffer[i]) * (0.075 / r)));
}

// --- Texture ------------------------------------------------------------------------------------

TEST(Texture, IsDeterministicPerSeedAndKeyedBySeedModTwelve) {
    // Two seconds at 44 100 Hz is 88 200 samples; the texture is scaled to RMS 0.075, and the same
    // seed gives the same buffer.
    const SampleBuffer one = dsp::renderTexture(1, 44100, 2.0);
    ASSERT_EQ(one.size(), 88200u);
    EXPECT_EQ(one, dsp::renderTexture(1, 44100, 2.0));
    EXPECT_NEAR(dsp::rms(one), 0.075, 1e-7);
    EXPECT_EQ(one[0], 0.0f);  // the fade-in starts at zero

    // Seeds 1 and 13 share key 1: the same notes, different noise.
    const SampleBuffer thirteen = dsp::renderTexture(13, 44100, 2.0);
    EXPECT_NE(one, thirteen);
    // A correlation above 0.9 expects the shared notes to outweigh the differing noise.
    EXPECT_GT(correlation(one, thirteen), 0.9);
    // Seed 2 is a semitone higher and shares little with seed 1.
    EXPECT_LT(std::fabs(correlation(one, dsp::renderTexture(2, 44100, 2.0))), 0.3);
    // A zero duration gives an empty buffer.
    EXPECT_TRUE(dsp::renderTexture(1, 44100, 0.0).empty());
}

TEST(Texture, NoiseGeneratorAdvancesBeforeUse) {
    dsp::TextureNoise one(1);
    // The state steps as state × 1 664 525 + 1 013 904 223 modulo 2^32, then is scaled by 2^-31
    // and shifted down by one into [-1, 1). Seed 1 gives 1 664 525 + 1 013 904 223 = 1 015 568 748
    // as its first value, so the seed itself is not returned.
    EXPECT_EQ(one.next(), 1015568748.0 * std::pow(2.0, -31.0) - 1.0);
    const double second = (1015568748.0 * 1664525.0 + 1013904223.0);
    EXPECT_EQ(one.next(), std::fmod(second, 4294967296.0) * std::pow(2.0, -31.0) - 1.0);
    dsp::TextureNoise thirteen(13);
    EXPECT_EQ(thirteen.next(), (13.0 * 1664525.0 + 1013904223.0) * std::pow(2.0, -31.0) - 1.0);
    // The largest seed wraps modulo 2^32 on its first step.
    dsp::TextureNoise wrap(4294967295u);
    EXPECT_EQ(wrap.next(),
              std::fmod(4294967295.0 * 1664525.0 + 1013904223.0, 4294967296.0) * std::pow(2.0, -31.0) - 1.0);
}

// --- Peaking filter and the EQ segments ------------------------------------------------------------

TEST(PeakingEQ, ZeroGainOrZeroFrequencyPassesThrough) {
    // A 0 dB gain or a 0 Hz centre leaves the texture as it was, within float rounding.
    const SampleBuffer texture = dsp::renderTexture(9, 44100, 0.5);
    for (auto [frequency, gain] : std::vector<std::pair<double, double>>{{1000.0, 0.0}, {0.0, 9.0}}) {
        const SampleBuffer out = dsp::applyPeakingEQ(texture, 44100, frequency, gain);
        ASSERT_EQ(out.size(), texture.size());
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], texture[i], 1e-6) << i;
    }
}

TEST(PeakingEQ, ChangesTheLevelAtItsCentreByItsGain) {
    for (double gain : {-12.0, -3.0, 6.0, 12.0}) {
        SampleBuffer sine(44100);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] =
                static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 2000.0 * double(i) / 44100.0));
        const SampleBuffer out = dsp::applyPeakingEQ(sine, 44100, 2000.0, gain);
        // The first half second is dropped to keep the filter's start-up out of the measurement.
        // The level ratio of what remains, in dB, must match the gain within 0.01 dB.
        const SampleBuffer tail(out.begin() + 22050, out.end());
        const SampleBuffer inTail(sine.begin() + 22050, sine.end());
        EXPECT_NEAR(20.0 * std::log10(dsp::rms(tail) / dsp::rms(inTail)), gain, 0.01) << gain;
    }
}

TEST(EQSegments, BothMeasureTheLoudnessTargetWhateverTheGain) {
    for (auto [seed, frequency, gain] :
         std::vector<std::tuple<std::uint32_t, double, double>>{{1, 1000.0, 6.0},
                                                                {13, 125.0, -12.0},
                                                                {4000000000u, 8000.0, 12.0},
                                                                {7, 4000.0, 0.0},
                                                                {99, 250.0, -6.0}}) {
        // Seed 4 000 000 000 tries a seed above the signed 32-bit range. Both segments must
        // measure 0.09 to within a millionth of it, with the reference being the seed's two-second
        // texture normalised to that level. So a boost or cut changes the spectrum but not the
        // measured loudness.
        const Question q = eqQuestion(seed, frequency, gain);
        const SampleBuffer reference = dsp::render(q, true, 44100, {});
        const SampleBuffer target = dsp::render(q, false, 44100, {});
        EXPECT_NEAR(dsp::gatedLoudness(reference, 44100), 0.09, 0.09 * 1e-6) << seed;
        EXPECT_NEAR(dsp::gatedLoudness(target, 44100), 0.09, 0.09 * 1e-6) << seed;
        EXPECT_EQ(reference, dsp::normalizeLoudness(dsp::renderTexture(seed, 44100, 2.0), 44100));
        // With 0 dB the target may equal the reference, so the two are only required to differ
        // when there is a gain.
        if (gain != 0.0) {
            EXPECT_NE(reference, target);
        }
    }
    // Absent fields: seed 1, 0 Hz, 0 dB; the target is then the reference up to rounding.
    Question bare;
    bare.category = TrainingCategory::eq;
    const SampleBuffer reference = dsp::render(bare, true, 44100, {});
    EXPECT_EQ(reference, dsp::normalizeLoudness(dsp::renderTexture(1, 44100, 2.0), 44100));
    const SampleBuffer target = dsp::render(bare, false, 44100, {});
    // Compared within 1e-6 rather than exactly, as with the 0 dB pass-through above.
    for (std::size_t i = 0; i < target.size(); ++i) ASSERT_NEAR(target[i], reference[i], 1e-6) << i;
}

}  // namespace
