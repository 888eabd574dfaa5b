// SPDX-License-Identifier: MIT
// The band grid of the equalisation exercises and its peaking filters, measured.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "EarTrainingCore/EQGrid.hpp"

namespace {

using namespace ear;
using namespace ear::EQGrid;
namespace dsp = ear::MusicDSP;
constexpr int rate = dsp::outputSampleRate;

// Amplitude of the sinusoid at `frequency` that best fits samples [begin, end): a least-squares
// fit of a cosine and a sine, exact for a pure tone whatever the number of cycles.
double fittedAmplitude(const SampleBuffer& samples, std::size_t begin, double frequency) {
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (std::size_t n = begin; n < samples.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
        const double c = std::cos(phase), s = std::sin(phase);
        cc += c * c, ss += s * s, cs += c * s, xc += samples[n] * c, xs += samples[n] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return std::hypot(a, b);
}

double responseDB(const BiquadCoefficients& k, double frequency) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return 20.0 *
           std::log10(std::abs((k.b[0] + k.b[1] * z1 + k.b[2] * z2) / (1.0 + k.a[0] * z1 + k.a[1] * z2)));
}

// The frequency between `low` and `high` where the response crosses `level` dB; the response
// is monotonic on each side of the centre.
double crossing(const BiquadCoefficients& k, double low, double high, double level) {
    const bool risingAtLow = responseDB(k, low) < level;
    for (int i = 0; i < 80; ++i) {
        const double middle = std::sqrt(low * high);
        ((responseDB(k, middle) < level) == risingAtLow ? low : high) = middle;
    }
    return std::sqrt(low * high);
}

TEST(EQGrid, BandsAreTheIsoCentresOfBothSpacings) {
    const auto octaves = bands(BandSpacing::octave);
    ASSERT_EQ(octaves.size(), 10u);
    EXPECT_EQ(nominalCentre(octaves.front()), 31.5);
    EXPECT_EQ(nominalCentre(octaves[5]), 1000.0);
    EXPECT_EQ(nominalCentre(octaves.back()), 16000.0);
    const auto thirds = bands(BandSpacing::thirdOctave);
    ASSERT_EQ(thirds.size(), 27u);
    EXPECT_EQ(nominalCentre(thirds.front()), 40.0);
    EXPECT_EQ(nominalCentre(thirds[1]), 50.0);
    EXPECT_EQ(nominalCentre(thirds[10]), 400.0);
    EXPECT_EQ(nominalCentre(thirds[20]), 4000.0);
    EXPECT_EQ(nominalCentre(thirds.back()), 16000.0);
    for (std::size_t i = 0; i < thirds.size(); ++i) {
        EXPECT_NEAR(nominalCentre(thirds[i]) / exactCentre(thirds[i]), 1.0, 0.01) << thirds[i].step;
        if (i > 0) {
            EXPECT_GT(nominalCentre(thirds[i]), nominalCentre(thirds[i - 1]));
        }
    }
    for (Band band : octaves)
        EXPECT_TRUE(isOnGrid(band, BandSpacing::thirdOctave) || band.step == lowestStep);
    EXPECT_FALSE(isOnGrid(Band{1}, BandSpacing::octave));
    EXPECT_FALSE(isOnGrid(Band{-2}, BandSpacing::octave));
    EXPECT_FALSE(isOnGrid(Band{13}, BandSpacing::thirdOctave));
    EXPECT_EQ(gains(), (std::vector<int>{12, 9, 6, 4, 3, 2, 1, -12, -9, -6, -4, -3, -2, -1}));
    EXPECT_NEAR(bandQ(BandSpacing::octave), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(bandQ(BandSpacing::thirdOctave), 4.318473046963146, 1e-12);
}

TEST(EQGrid, ChangesAreOneOrTwoGridCellsAnOctaveApart) {
    const struct {
        Change change;
        bool valid;
    } cases[] = {
        {{BandSpacing::octave, {{Band{0}, 12}}}, true},
        {{BandSpacing::octave, {{Band{-15}, -1}}}, true},
        {{BandSpacing::octave, {{Band{1}, 12}}}, false},  // a third-octave band
        {{BandSpacing::thirdOctave, {{Band{1}, 6}}}, true},
        {{BandSpacing::thirdOctave, {{Band{-15}, 6}}}, false},  // 31.5 Hz has no third-octave band
        {{BandSpacing::octave, {{Band{0}, 5}}}, false},
        {{BandSpacing::octave, {{Band{0}, 0}}}, false},
        {{BandSpacing::octave, {}}, false},
        {{BandSpacing::thirdOctave, {{Band{0}, 3}, {Band{3}, -3}}}, true},
        {{BandSpacing::thirdOctave, {{Band{0}, 3}, {Band{-2}, -3}}}, false},
        {{BandSpacing::thirdOctave, {{Band{4}, 3}, {Band{4}, 3}}}, false},
        {{BandSpacing::octave, {{Band{0}, 3}, {Band{3}, 3}, {Band{6}, 3}}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValid(c.change), c.valid) << c.change.cells.size();
}

// Every band of both spacings at every grid gain, with the grid's two Qs and the built-in
// exercise's 1.2: the gain measured on a tone at the centre is the nominal one, and the points
// at half that gain in dB lie where Q puts them.
TEST(EQGrid, EveryBandGainAndQMeetsItsCentreAndEdges) {
    const double qs[] = {bandQ(BandSpacing::octave), bandQ(BandSpacing::thirdOctave), 1.2};
    const std::size_t settle = rate, length = rate + rate / 2;
    for (int step = lowestStep; step <= highestStep; ++step) {
        const double f0 = nominalCentre(Band{step});
        SampleBuffer tone(length);
        for (std::size_t n = 0; n < length; ++n)
            tone[n] = static_cast<float>(
                0.2 * std::sin(2.0 * std::numbers::pi * f0 * static_cast<double>(n) / rate));
        const double input = fittedAmplitude(tone, settle, f0);
        for (double q : qs) {
            for (int gain : gains()) {
                SCOPED_TRACE(::testing::Message() << f0 << " Hz, " << gain << " dB, Q " << q);
                const SampleBuffer out = dsp::applyPeakingEQ(tone, rate, f0, gain, q);
                EXPECT_NEAR(20.0 * std::log10(fittedAmplitude(out, settle, f0) / input), gain, 0.25);

                const auto k = dsp::peakingCoefficients(rate, f0, gain, q);
                const double f1 = crossing(k, 1.0, f0, gain / 2.0);
                const double f2 = crossing(k, f0, rate / 2.0 - 1e-6, gain / 2.0);
                const auto warped = [](double f) { return std::tan(std::numbers::pi * f / rate); };
                EXPECT_NEAR(warped(f1) * warped(f2) / (warped(f0) * warped(f0)), 1.0, 1e-6);
                EXPECT_NEAR(warped(f0) / (warped(f2) - warped(f1)), q, 1e-6 * q);
                // Well below the top the warping is slight, and the band has its width in Hz.
                if (f0 <= 2000.0) {
                    EXPECT_NEAR(f1 * f2 / (f0 * f0), 1.0, 0.03);
                    EXPECT_NEAR(f0 / (f2 - f1) / q, 1.0, 0.03);
                }
            }
        }
    }
}

TEST(EQGrid, AChangeFiltersEachCellAtItsNominalCentreWithTheSpacingsQ) {
    SampleBuffer noise(rate);
    dsp::TextureNoise generator(7);
    for (float& x : noise) x = static_cast<float>(0.1 * generator.next());
    const Change change{BandSpacing::thirdOctave, {{Band{-7}, -9}, {Band{5}, 4}}};
    const SampleBuffer expected =
        dsp::applyPeakingEQ(dsp::applyPeakingEQ(noise, rate, 200.0, -9.0, bandQ(BandSpacing::thirdOctave)),
                            rate, 3150.0, 4.0, bandQ(BandSpacing::thirdOctave));
    EXPECT_EQ(dsp::applyEQChange(noise, rate, change), expected);
    // The built-in exercise's filter is the Q = 1.2 case, sample for sample.
    EXPECT_EQ(dsp::applyPeakingEQ(noise, rate, 1000.0, 6.0),
              dsp::applyPeakingEQ(noise, rate, 1000.0, 6.0, 1.2));
}

}  // namespace
