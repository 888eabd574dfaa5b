// SPDX-License-Identifier: MIT
// Pink noise, and plain and changed versions of any material measured equally loud by an
// independent BS.1770 meter.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"

namespace {

using namespace ear;
using namespace ear::EQGrid;
namespace dsp = ear::MusicDSP;
constexpr int rate = dsp::outputSampleRate;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Integrated loudness in LUFS by libebur128.
double integratedLoudness(const SampleBuffer& buffer) {
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(1, rate, EBUR128_MODE_I), [](ebur128_state* s) { ebur128_destroy(&s); });
    EXPECT_EQ(ebur128_add_frames_float(state.get(), buffer.data(), buffer.size()), EBUR128_SUCCESS);
    double loudness = 0.0;
    EXPECT_EQ(ebur128_loudness_global(state.get(), &loudness), EBUR128_SUCCESS);
    return loudness;
}

// Twelve seconds of a small band: kick, snare and hi-hat, a bass line, a chord pad and a melody
// with vibrato, after two quiet seconds of pad alone so that the gates have work to do.
SampleBuffer syntheticMusic() {
    const std::size_t length = 12 * rate;
    SampleBuffer out(length);
    SeededGenerator noise(99);
    const auto white = [&noise] { return static_cast<double>(noise.next() >> 11) * 0x1p-52 - 1.0; };
    const double roots[] = {110.0, 87.31, 130.81, 98.0};  // A, F, C, G
    double hatState = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double beat = std::fmod(t, 0.5), bar = std::floor(t / 2.0);
        const double root = roots[static_cast<std::size_t>(bar) % 4];
        const double band = t < 2.0 ? 0.0 : 1.0;
        double x = 0.0;
        // Kick: a falling sine every beat.
        x += band * 0.5 * std::sin(twoPi * (50.0 * beat + 70.0 * (1.0 - std::exp(-30.0 * beat)) / 30.0)) *
             std::exp(-8.0 * beat);
        // Snare on the off-beat, hi-hat (first-differenced noise) every quarter beat.
        const double off = std::fmod(t + 0.25, 0.5), quarter = std::fmod(t, 0.125);
        const double w = white();
        x += band * 0.25 * w * std::exp(-20.0 * off) * (off < 0.25 ? 1.0 : 0.0);
        x += band * 0.12 * (w - hatState) * std::exp(-60.0 * quarter);
        hatState = w;
        // Bass: five harmonics of the root, plucked each beat.
        for (int h = 1; h <= 5; ++h)
            x += band * 0.18 / h * std::sin(twoPi * root * h * t) * std::exp(-3.0 * beat);
        // Pad: the root's triad two octaves up, quiet in the intro.
        for (double ratio : {4.0, 5.0, 6.0})
            for (int h = 1; h <= 4; ++h)
                x += (t < 2.0 ? 0.02 : 0.05) / h * std::sin(twoPi * root * ratio * h * t);
        // Melody: a note a beat on the pentatonic scale, with vibrato.
        const int degree = static_cast<int>(t * 2.0) * 7 % 5;
        const double f =
            root * 8.0 * std::exp2(std::array{0, 2, 4, 7, 9}[static_cast<std::size_t>(degree)] / 12.0);
        x += band * 0.1 * std::sin(twoPi * f * t + 0.3 * std::sin(twoPi * 5.5 * t)) * std::exp(-2.0 * beat);
        out[n] = static_cast<float>(0.4 * x);
    }
    return out;
}

std::vector<Change> testChanges() {
    std::vector<Change> changes;
    for (Band band : bands(BandSpacing::octave))
        for (int gain : {12, -12, 3}) changes.push_back({BandSpacing::octave, {{band, gain}}});
    for (int step : {-14, -5, 2, 9, 12})
        for (int gain : {9, -1}) changes.push_back({BandSpacing::thirdOctave, {{Band{step}, gain}}});
    changes.push_back({BandSpacing::thirdOctave, {{Band{-10}, 6}, {Band{7}, -6}}});
    changes.push_back({BandSpacing::octave, {{Band{-3}, 12}, {Band{6}, 12}}});
    changes.push_back({BandSpacing::octave, {{Band{-12}, -12}, {Band{3}, -4}}});
    return changes;
}

TEST(EQMaterial, PlainAndChangedMeasureEquallyLoudOnEveryMaterial) {
    const struct {
        const char* name;
        SampleBuffer material;
    } materials[] = {
        {"texture", dsp::renderTexture(5, rate, dsp::textureSeconds)},
        {"long texture", dsp::renderTexture(8, rate, 10.0)},
        {"pink noise", dsp::renderPinkNoise(3, rate, 10.0)},
        {"music", syntheticMusic()},
    };
    const double target = -0.691 + 20.0 * std::log10(dsp::loudnessTarget);
    for (const auto& m : materials) {
        for (const Change& change : testChanges()) {
            SCOPED_TRACE(::testing::Message()
                         << m.name << ", band " << change.cells[0].band.step << " " << change.cells[0].gainDB
                         << " dB, " << change.cells.size() << " cells");
            ASSERT_TRUE(isValid(change));
            const dsp::EQPair pair = dsp::renderEQPair(m.material, rate, change);
            ASSERT_EQ(pair.plain.size(), m.material.size());
            ASSERT_EQ(pair.changed.size(), m.material.size());
            const double plain = integratedLoudness(pair.plain), changed = integratedLoudness(pair.changed);
            EXPECT_NEAR(changed, plain, 0.1);
            // At the target, unless the ceiling brought both down.
            float peak = 0.0f;
            for (float x : pair.plain) peak = std::max(peak, std::abs(x));
            for (float x : pair.changed) peak = std::max(peak, std::abs(x));
            EXPECT_LE(peak, dsp::pairPeakCeiling + 1e-6);
            if (peak < dsp::pairPeakCeiling - 1e-6) EXPECT_NEAR(plain, target, 0.1);
            else EXPECT_LT(plain, target);
        }
    }
}

TEST(EQMaterial, APairOfTheTextureIsTheBuiltInExercisesSegments) {
    const Change change{BandSpacing::octave, {{Band{0}, 6}}};
    const SampleBuffer texture = dsp::renderTexture(5, rate, dsp::textureSeconds);
    const dsp::EQPair pair = dsp::renderEQPair(texture, rate, change);
    EXPECT_EQ(pair.plain, dsp::normalizeLoudness(texture, rate));
    EXPECT_EQ(pair.changed,
              dsp::normalizeLoudness(
                  dsp::applyPeakingEQ(pair.plain, rate, 1000.0, 6.0, bandQ(BandSpacing::octave)), rate));
    const SampleBuffer silence(rate, 0.0f);
    const dsp::EQPair quiet = dsp::renderEQPair(silence, rate, change);
    EXPECT_EQ(quiet.plain, silence);
    EXPECT_EQ(quiet.changed, silence);
}

// The cookbook's constant-Q band-pass, 0 dB at the centre.
BiquadCoefficients bandPass(double centre, double q) {
    const double w0 = twoPi * centre / rate, alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    return {{alpha / a0, 0.0, -alpha / a0}, {-2.0 * std::cos(w0) / a0, (1.0 - alpha) / a0}};
}

// Measured power through the band-pass, after half a second of settling.
double bandPower(const SampleBuffer& x, double centre, double q) {
    const auto k = bandPass(centre, q);
    const auto y = dsp::biquad(std::vector<double>(x.begin(), x.end()), k.b, k.a);
    double sum = 0.0;
    for (std::size_t n = static_cast<std::size_t>(rate) / 2; n < y.size(); ++n) sum += y[n] * y[n];
    return sum / static_cast<double>(y.size() - static_cast<std::size_t>(rate) / 2);
}

// The power an exact 1/f spectrum would give through the band-pass (up to a constant): near the
// top the band-pass narrows in Hz, so even perfect pink noise reads lower there.
double idealPinkPower(double centre, double q) {
    const auto k = bandPass(centre, q);
    double sum = 0.0;
    const double step = 0.001;  // in natural-log frequency
    for (double lf = 0.0; lf < std::log(rate / 2.0); lf += step) {
        const std::complex<double> z1 = std::polar(1.0, -twoPi * std::exp(lf) / rate), z2 = z1 * z1;
        sum += std::norm((k.b[0] + k.b[1] * z1 + k.b[2] * z2) / (1.0 + k.a[0] * z1 + k.a[1] * z2)) * step;
    }
    return sum;
}

TEST(EQMaterial, PinkNoiseHasEqualPowerInEveryOctaveAndFollowsItsSeed) {
    const SampleBuffer noise = dsp::renderPinkNoise(11, rate, 20.0);
    ASSERT_EQ(noise.size(), 20u * rate);
    EXPECT_NEAR(dsp::rms(noise), dsp::textureRMS, 1e-6);
    // A constant-Q band holds the same power at every centre only if power falls 3 dB an octave.
    const double q = std::sqrt(2.0);
    const double reference = bandPower(noise, 1000.0, q) / idealPinkPower(1000.0, q);
    for (double centre : {31.5, 63.0, 125.0, 250.0, 500.0, 2000.0, 4000.0, 8000.0, 12500.0, 16000.0}) {
        const double measured = bandPower(noise, centre, q) / idealPinkPower(centre, q);
        // Flat to a quarter dB up to 8 kHz; the top octave sags by under a dB.
        EXPECT_NEAR(10.0 * std::log10(measured / reference), 0.0, centre <= 8000.0 ? 0.35 : 1.0) << centre;
    }
    // White noise (+3 dB an octave against pink) would put 16 kHz 12 dB above 1 kHz.

    EXPECT_EQ(dsp::renderPinkNoise(11, rate, 1.0), dsp::renderPinkNoise(11, rate, 1.0));
    EXPECT_NE(dsp::renderPinkNoise(11, rate, 1.0), dsp::renderPinkNoise(12, rate, 1.0));
    EXPECT_TRUE(dsp::renderPinkNoise(1, rate, 0.0).empty());
    EXPECT_TRUE(dsp::renderPinkNoise(1, rate, std::nan("")).empty());
    EXPECT_TRUE(dsp::renderPinkNoise(1, rate, 1e9).empty());
}

}  // namespace
