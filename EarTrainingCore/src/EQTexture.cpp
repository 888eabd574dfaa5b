// The seeded instrument texture of EQ questions: an arpeggio of decaying harmonics over a bass
// note and noise bursts, restarted every quarter second.
#include <algorithm>
#include <array>
#include <cmath>

#include "MusicDSPInternal.hpp"

namespace ear::MusicDSP {

namespace {

using Pair = double __attribute__((vector_size(16)));  // two harmonics side by side
constexpr int maxHarmonics = 12;
constexpr int harmonicPairs = maxHarmonics / 2;
constexpr std::int64_t anchorInterval = 2048;

double harmonicValue(double f, int h, double tau) {
    return std::sin(detail::twoPi * f * h * tau) * std::exp(-(0.7 * h + 4.0) * tau) /
           std::pow(static_cast<double>(h), 1.35);
}

// The arpeggio note's harmonics as damped sinusoids, each advanced by the two-term recurrence
// y[j+1] = 2 rho cos(w) y[j] - rho^2 y[j-1]: two multiplies per harmonic and sample.
struct Arpeggio {
    double f = 0.0;
    int harmonics = 0;
    std::array<Pair, harmonicPairs> c1{}, c2{}, current{}, previous{};

    Arpeggio(double frequency, int sampleRate) : f(frequency) {
        const double step = 1.0 / sampleRate;
        for (int h = 1; h <= maxHarmonics && f * h < 0.45 * sampleRate; ++h) {
            const double rho = std::exp(-(0.7 * h + 4.0) * step);
            c1[(h - 1) / 2][(h - 1) % 2] = 2.0 * rho * std::cos(detail::twoPi * f * h * step);
            c2[(h - 1) / 2][(h - 1) % 2] = rho * rho;
            harmonics = h;
        }
    }

    void anchor(double tau, double previousTau) {
        for (int h = 1; h <= harmonics; ++h) {
            current[(h - 1) / 2][(h - 1) % 2] = harmonicValue(f, h, tau);
            previous[(h - 1) / 2][(h - 1) % 2] = harmonicValue(f, h, previousTau);
        }
    }

    // Writes the arpeggio tone of the next `count` samples. The state is held in locals for the
    // loop so that it stays in registers rather than round-tripping through memory per sample.
    void fill(double* tone, std::int64_t count) {
        Pair y0 = current[0], y1 = current[1], y2 = current[2], y3 = current[3], y4 = current[4],
             y5 = current[5];
        Pair p0 = previous[0], p1 = previous[1], p2 = previous[2], p3 = previous[3], p4 = previous[4],
             p5 = previous[5];
        for (std::int64_t j = 0; j < count; ++j) {
            const Pair sum = (y0 + y1) + (y2 + y3) + (y4 + y5);
            tone[j] = sum[0] + sum[1];
            Pair n0 = c1[0] * y0 - c2[0] * p0, n1 = c1[1] * y1 - c2[1] * p1, n2 = c1[2] * y2 - c2[2] * p2;
            Pair n3 = c1[3] * y3 - c2[3] * p3, n4 = c1[4] * y4 - c2[4] * p4, n5 = c1[5] * y5 - c2[5] * p5;
            p0 = y0, p1 = y1, p2 = y2, p3 = y3, p4 = y4, p5 = y5;
            y0 = n0, y1 = n1, y2 = n2, y3 = n3, y4 = n4, y5 = n5;
        }
        current = {y0, y1, y2, y3, y4, y5};
        previous = {p0, p1, p2, p3, p4, p5};
    }
};

// First output sample of each quarter-second step, found with the same arithmetic that assigns
// a sample to a step, so that step edges fall exactly where the formula puts them.
std::int64_t firstSampleOfStep(std::int64_t step, int sampleRate) {
    auto i = static_cast<std::int64_t>(std::ceil(static_cast<double>(step) * sampleRate / 4.0));
    while (i > 0 && detail::textureStep(i - 1, sampleRate) >= step) --i;
    while (detail::textureStep(i, sampleRate) < step) ++i;
    return i;
}

}  // namespace

SampleBuffer renderTexture(std::uint32_t seed, int sampleRate, double duration) {
    const double samples = duration * sampleRate;
    if (!(samples >= 0.5)) return {};  // also refuses NaN instead of rounding it
    const std::int64_t length = detail::roundedCount(samples);

    const std::uint32_t key = seed % 12;
    const double bassFrequency = midiFrequency(36.0 + key);
    const double noiseDecayRate = static_cast<double>(seed % 5) + 30.0;
    const double rate = sampleRate;
    const double dt = 1.0 / rate;
    const double bassDecayStep = std::exp(-6.0 * dt);
    const double noiseDecayStep = std::exp(-noiseDecayRate * dt);
    const double bassRotationC = std::cos(detail::twoPi * bassFrequency * dt);
    const double bassRotationS = std::sin(detail::twoPi * bassFrequency * dt);
    TextureNoise generator(seed);
    // Reciprocals, so the ramps cost multiplications rather than divisions.
    const double perFadeIn = 1.0 / 0.015, perFadeOut = 1.0 / 0.08, perAttack = 1.0 / 0.006;

    SampleBuffer out(static_cast<std::size_t>(length));
    std::array<double, anchorInterval> tones;
    for (std::int64_t step = 0;; ++step) {
        const std::int64_t stepBegin = firstSampleOfStep(step, sampleRate);
        if (stepBegin >= length) break;
        const std::int64_t stepEnd = std::min(length, firstSampleOfStep(step + 1, sampleRate));
        const int note = texturePattern[static_cast<std::size_t>(step % 8)] + static_cast<int>(key) + 48;
        Arpeggio arpeggio(midiFrequency(note), sampleRate);

        for (std::int64_t begin = stepBegin; begin < stepEnd; begin += anchorInterval) {
            const std::int64_t end = std::min(stepEnd, begin + anchorInterval);
            const double t0 = static_cast<double>(begin) / rate;
            const double tau0 = std::fmod(t0, 0.25);
            arpeggio.anchor(tau0, tau0 - dt);
            arpeggio.fill(tones.data(), end - begin);
            double bassC = std::cos(detail::twoPi * bassFrequency * t0);
            double bassS = std::sin(detail::twoPi * bassFrequency * t0);
            double bassDecay = std::exp(-6.0 * tau0);
            double noiseDecay = std::exp(-noiseDecayRate * tau0);

            for (std::int64_t i = begin; i < end; ++i) {
                const double noise = generator.next();
                // A product instead of the quotient i / rate: the envelope moves by ~1e-16.
                const double t = static_cast<double>(i) * dt;
                const double tau = tau0 + static_cast<double>(i - begin) * dt;

                const double tone = tones[static_cast<std::size_t>(i - begin)];
                const double bass = bassS * (0.6 * bassDecay + 0.4) * 0.2;
                const double burst = noise * noiseDecay * 0.18;
                const double envelope = std::min({1.0, t * perFadeIn, (duration - t) * perFadeOut});
                const double attack = std::min(tau * perAttack, 1.0);
                out[static_cast<std::size_t>(i)] =
                    static_cast<float>((bass + tone * 0.48 * attack + burst) * envelope);

                const double nextC = bassC * bassRotationC - bassS * bassRotationS;
                bassS = bassS * bassRotationC + bassC * bassRotationS;
                bassC = nextC;
                bassDecay *= bassDecayStep;
                noiseDecay *= noiseDecayStep;
            }
        }
    }
    detail::scaleToRMS(out, textureRMS);
    return out;
}

}  // namespace ear::MusicDSP
