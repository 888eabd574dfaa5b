// SPDX-License-Identifier: MIT
// The seeded instrument texture of EQ questions: an arpeggio of decaying harmonics over a bass
// note and noise bursts, restarted every quarter second.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "MusicDSPInternal.hpp"
#include "SampleVectors.hpp"

namespace ear::MusicDSP {

namespace {

using detail::Doubles4;
using Quad = detail::Doubles4;  // four harmonics side by side
constexpr int maxHarmonics = 12;
constexpr int harmonicQuads = maxHarmonics / 4;
// Samples handled per pass through the scratch arrays, and how often the oscillators are
// re-derived from the formula (besides every step start) to shed accumulated rounding.
constexpr std::int64_t blockLength = 2048;
constexpr std::int64_t anchorInterval = 4 * blockLength;

// h^1.35 for h = 1 ... 12.
const std::array<double, maxHarmonics + 1>& harmonicDivisors() {
    static const auto divisors = [] {
        std::array<double, maxHarmonics + 1> d{};
        for (int h = 1; h <= maxHarmonics; ++h)
            d[static_cast<std::size_t>(h)] = std::pow(static_cast<double>(h), 1.35);
        return d;
    }();
    return divisors;
}

double harmonicValue(double f, int h, double tau) {
    return std::sin(detail::twoPi * f * h * tau) * std::exp(-(0.7 * h + 4.0) * tau) /
           harmonicDivisors()[static_cast<std::size_t>(h)];
}

// Twelve harmonics' worth of recurrence state: three groups of four, side by side.
struct HarmonicState {
    std::array<Quad, harmonicQuads> c1{}, c2{}, current{}, previous{};
};

// Writes the arpeggio tone of the next `count` samples, and the noise values for them: the
// generator's integer chain runs alongside the floating-point work. The state is held in locals
// so that it stays in registers, and two samples are taken per pass so that each new value
// simply replaces the oldest one instead of being shuffled along.
__attribute__((always_inline)) inline void fillHarmonicsBody(HarmonicState& state, double* tone,
                                                             double* noise, TextureNoise& generator,
                                                             std::int64_t count) {
    const Quad c10 = state.c1[0], c11 = state.c1[1], c12 = state.c1[2];
    const Quad c20 = state.c2[0], c21 = state.c2[1], c22 = state.c2[2];
    Quad a0 = state.current[0], a1 = state.current[1], a2 = state.current[2];
    Quad b0 = state.previous[0], b1 = state.previous[1], b2 = state.previous[2];
    std::int64_t j = 0;
    for (; j + 2 <= count; j += 2) {
        // a holds sample j, b sample j - 1.
        Quad sum = (a0 + a1) + a2;
        tone[j] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        noise[j] = generator.next();
        b0 = c10 * a0 - c20 * b0, b1 = c11 * a1 - c21 * b1, b2 = c12 * a2 - c22 * b2;
        // Now b holds sample j + 1.
        sum = (b0 + b1) + b2;
        tone[j + 1] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        noise[j + 1] = generator.next();
        a0 = c10 * b0 - c20 * a0, a1 = c11 * b1 - c21 * a1, a2 = c12 * b2 - c22 * a2;
    }
    if (j < count) {
        const Quad sum = (a0 + a1) + a2;
        tone[j] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        noise[j] = generator.next();
        b0 = c10 * a0 - c20 * b0, b1 = c11 * a1 - c21 * b1, b2 = c12 * a2 - c22 * b2;
        std::swap(a0, b0), std::swap(a1, b1), std::swap(a2, b2);
    }
    state.current = {a0, a1, a2};
    state.previous = {b0, b1, b2};
}

// The same loop built for AVX2, where four harmonics fit one register, and for plain SSE2; both
// do the same arithmetic lane for lane. Chosen by a run-time check rather than an ifunc, which
// sanitizer runtimes cannot cope with.
__attribute__((target("avx2"))) void fillHarmonicsAVX2(HarmonicState& state, double* tone, double* noise,
                                                       TextureNoise& generator, std::int64_t count) {
    fillHarmonicsBody(state, tone, noise, generator, count);
}

void fillHarmonicsSSE2(HarmonicState& state, double* tone, double* noise, TextureNoise& generator,
                       std::int64_t count) {
    fillHarmonicsBody(state, tone, noise, generator, count);
}

void fillHarmonics(HarmonicState& state, double* tone, double* noise, TextureNoise& generator,
                   std::int64_t count) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) fillHarmonicsAVX2(state, tone, noise, generator, count);
    else fillHarmonicsSSE2(state, tone, noise, generator, count);
}

// The arpeggio note's harmonics as damped sinusoids, each advanced by the two-term recurrence
// y[j+1] = 2 rho cos(w) y[j] - rho^2 y[j-1]: two multiplies per harmonic and sample.
struct Arpeggio {
    double f = 0.0;
    int harmonics = 0;
    HarmonicState state;

    Arpeggio(double frequency, int sampleRate) : f(frequency) {
        const double step = 1.0 / sampleRate;
        for (int h = 1; h <= maxHarmonics && f * h < 0.45 * sampleRate; ++h) {
            const double rho = std::exp(-(0.7 * h + 4.0) * step);
            state.c1[(h - 1) / 4][(h - 1) % 4] = 2.0 * rho * std::cos(detail::twoPi * f * h * step);
            state.c2[(h - 1) / 4][(h - 1) % 4] = rho * rho;
            harmonics = h;
        }
    }

    void anchor(double tau, double previousTau) {
        for (int h = 1; h <= harmonics; ++h) {
            state.current[(h - 1) / 4][(h - 1) % 4] = harmonicValue(f, h, tau);
            state.previous[(h - 1) / 4][(h - 1) % 4] = harmonicValue(f, h, previousTau);
        }
    }

    void fill(double* tone, double* noise, TextureNoise& generator, std::int64_t count) {
        fillHarmonics(state, tone, noise, generator, count);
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
    TextureNoise generator(seed);
    // The rest runs four consecutive samples side by side, each lane advancing four samples a
    // step, so no recurrence waits on the one before it.
    const Doubles4 lanes{0.0, 1.0, 2.0, 3.0};
    const double bassDecayStep = std::exp(-6.0 * 4.0 * dt);
    const double noiseDecayStep = std::exp(-noiseDecayRate * 4.0 * dt);
    const double bassRotationC = std::cos(detail::twoPi * bassFrequency * 4.0 * dt);
    const double bassRotationS = std::sin(detail::twoPi * bassFrequency * 4.0 * dt);
    // Reciprocals, so the ramps cost multiplications rather than divisions (~1e-16 apart).
    const double perFadeIn = 1.0 / 0.015, perFadeOut = 1.0 / 0.08, perAttack = 1.0 / 0.006;

    // A group of four may run up to three samples past its block; what it writes there is
    // overwritten by the next block, or cut off at the end.
    SampleBuffer out(static_cast<std::size_t>(length + 3));
    std::array<double, blockLength + 4> tones{}, noises{};
    Doubles4 bassC{}, bassS{}, bassDecay{}, noiseDecay{};
    for (std::int64_t step = 0;; ++step) {
        const std::int64_t stepBegin = firstSampleOfStep(step, sampleRate);
        if (stepBegin >= length) break;
        const std::int64_t stepEnd = std::min(length, firstSampleOfStep(step + 1, sampleRate));
        const int note = texturePattern[static_cast<std::size_t>(step % 8)] + static_cast<int>(key) + 48;
        Arpeggio arpeggio(midiFrequency(note), sampleRate);

        for (std::int64_t begin = stepBegin; begin < stepEnd; begin += blockLength) {
            const std::int64_t end = std::min(stepEnd, begin + blockLength);
            const double t0 = static_cast<double>(begin) / rate;
            const double tau0 = std::fmod(t0, 0.25);
            // Blocks are whole groups of four except a step's last, so the lanes carry on
            // from block to block until the next anchor.
            if ((begin - stepBegin) % anchorInterval == 0) {
                arpeggio.anchor(tau0, tau0 - dt);
                for (int lane = 0; lane < 4; ++lane) {
                    const double t = static_cast<double>(begin + lane) / rate;
                    const double tau = tau0 + lane * dt;
                    bassC[lane] = std::cos(detail::twoPi * bassFrequency * t);
                    bassS[lane] = std::sin(detail::twoPi * bassFrequency * t);
                    bassDecay[lane] = std::exp(-6.0 * tau);
                    noiseDecay[lane] = std::exp(-noiseDecayRate * tau);
                }
            }
            arpeggio.fill(tones.data(), noises.data(), generator, end - begin);
            for (std::int64_t i = begin; i < end; i += 4) {
                const auto j = static_cast<std::size_t>(i - begin);
                const Doubles4 offset = static_cast<double>(i - begin) + lanes;
                const Doubles4 t = (static_cast<double>(i) + lanes) * dt;
                const Doubles4 tau = tau0 + offset * dt;
                const Doubles4 tone{tones[j], tones[j + 1], tones[j + 2], tones[j + 3]};
                const Doubles4 noise{noises[j], noises[j + 1], noises[j + 2], noises[j + 3]};

                const Doubles4 bass = bassS * (0.6 * bassDecay + 0.4) * 0.2;
                const Doubles4 burst = noise * noiseDecay * 0.18;
                const Doubles4 fadeIn = t * perFadeIn, fadeOut = (duration - t) * perFadeOut;
                Doubles4 envelope = fadeIn < 1.0 ? fadeIn : 1.0;
                envelope = fadeOut < envelope ? fadeOut : envelope;
                Doubles4 attack = tau * perAttack;
                attack = attack < 1.0 ? attack : 1.0;
                const Doubles4 sample = (bass + tone * 0.48 * attack + burst) * envelope;
                detail::store4(out.data() + i, __builtin_convertvector(sample, detail::Floats4));

                const Doubles4 nextC = bassC * bassRotationC - bassS * bassRotationS;
                bassS = bassS * bassRotationC + bassC * bassRotationS;
                bassC = nextC;
                bassDecay *= bassDecayStep;
                noiseDecay *= noiseDecayStep;
            }
        }
    }
    out.resize(static_cast<std::size_t>(length));
    detail::scaleToRMS(out, textureRMS);
    return out;
}

}  // namespace ear::MusicDSP
