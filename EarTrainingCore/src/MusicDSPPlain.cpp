// SPDX-License-Identifier: MIT
// Every synthesis formula evaluated literally, one sample at a time: the yardstick for the fast
// versions (agreement tests and benchmarks), never used by the application.
#include <algorithm>
#include <cmath>

#include "MusicDSPInternal.hpp"

namespace ear::MusicDSP::plain {

namespace {

// A second, literal implementation of the note, tone, texture, peaking-EQ and loudness routines,
// each evaluating its formula directly, one sample or one block at a time. Buffers are converted
// to double vectors wherever a filter runs. plainKernels wires these routines into the same
// renderWith recipe table, so plain::render differs from the other render only in its kernels. The
// EQ segment here copies between steps instead of working in place, and gatedLoudness sums each
// block's squares afresh.
std::vector<double> toDouble(const SampleBuffer& buffer) { return {buffer.begin(), buffer.end()}; }

// Rounds each double back to float.
SampleBuffer toFloat(const std::vector<double>& samples) {
    SampleBuffer out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>(samples[i]);
    return out;
}

// The texture is matched, then for the target a peaking filter is applied and the result matched
// again; each step returns a new buffer.
SampleBuffer eqSegment(std::uint32_t seed, int sampleRate, bool reference, double frequency, double gain) {
    SampleBuffer texture = normalizeLoudness(renderTexture(seed, sampleRate, textureSeconds), sampleRate);
    if (reference) return texture;
    return normalizeLoudness(applyPeakingEQ(texture, sampleRate, frequency, gain), sampleRate);
}

// Used only by plain::render; renderWith checks and dispatches for it exactly as for any other
// table.
constexpr detail::Kernels plainKernels{&renderNotes, &renderTone, &eqSegment};

}  // namespace

SampleBuffer render(const Question& question, bool reference, int sampleRate, const PianoBank& bank) {
    return detail::renderWith(question, reference, sampleRate, bank, plainKernels);
}

SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank) {
    // Besides the shape checks, a duration over maximumSegmentSeconds or more than
    // maximumNotesPerSound notes gives an empty buffer.
    if (notes.empty() || sampleRate <= 0 || !std::isfinite(duration) || duration <= 0.0 ||
        duration > maximumSegmentSeconds || notes.size() > maximumNotesPerSound)
        return {};
    for (std::int64_t n : notes)
        if (n < 0 || n > 127) return {};

    const std::int64_t L = std::llround(duration * sampleRate);
    SampleBuffer out(static_cast<std::size_t>(L), 0.0f);
    const std::int64_t A = std::max(1, sampleRate / 333);
    const std::int64_t R = std::max(1, sampleRate / 18);

    for (std::int64_t n : notes) {
        const int s = nearestSampleNote(n);
        const auto found = bank.find(s);
        if (found == bank.end()) return {};
        const SampleBuffer& x = found->second;
        const auto M = static_cast<std::int64_t>(x.size());
        // The read step per output sample, written with a 44100 Hz recording rate.
        const double r = std::pow(2.0, static_cast<double>(n - s) / 12.0) * 44100.0 / sampleRate;
        // P is how many output samples fit before index i + 1 would pass M - 1.
        const auto P = static_cast<std::int64_t>(static_cast<double>(M - 1) / r);
        const std::int64_t N = std::min(L, P);
        for (std::int64_t k = 0; k < N; ++k) {
            const double p = static_cast<double>(k) * r;
            const auto i = static_cast<std::int64_t>(p);
            const auto f = static_cast<float>(p - static_cast<double>(i));
            const float v = x[static_cast<std::size_t>(i)] +
                            (x[static_cast<std::size_t>(i + 1)] - x[static_cast<std::size_t>(i)]) * f;
            const double a = static_cast<double>(k) / static_cast<double>(A);
            const double e = static_cast<double>(N - k) / static_cast<double>(R);
            // At k = 0 the gain is 0, so every note starts from silence.
            const double gain = a < 1.0 ? std::min(a, e) : (e < 1.0 ? e : 1.0);
            float& o = out[static_cast<std::size_t>(k)];
            o = static_cast<float>(static_cast<double>(o) + gain * static_cast<double>(v));
        }
    }

    float peak = 0.0f;
    for (float sample : out) peak = std::max(peak, std::fabs(sample));
    // The chord gain inline: 0.72 over the peak, capped at 0.64 / sqrt(note count).
    double g = peak > 0.0f ? 0.72 / static_cast<double>(peak) : 1.0;
    g = std::min(g, 0.64 / std::sqrt(static_cast<double>(notes.size())));
    for (float& sample : out) sample = static_cast<float>(static_cast<double>(sample) * g);
    return out;
}

// Colour 0 gives a decay of 0.2 per second, a modulation rate of 2 Hz and a depth of 0, so the
// tone is a plain decaying sine. Colour 3 gives a decay of 0.59, a rate of 2.9 Hz and a depth of
// 1/6, so the amplitude dips to 2/3 at each modulation trough.
SampleBuffer renderTone(int sampleRate, std::int64_t color, double frequency, double duration) {
    detail::checkToneParameters(sampleRate, frequency, duration);
    const std::int64_t L = std::llround(duration * sampleRate);
    const double c = static_cast<double>(color);
    const double k = 0.13 * c + 0.2;
    const double m = 2.0 + 0.3 * c;
    const double d = c / 18.0;
    SampleBuffer out(static_cast<std::size_t>(L));
    for (std::int64_t i = 0; i < L; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Envelope: a 20 ms linear fade-in, a 70 ms linear fade-out ending at the duration, and 1
        // in between.
        const double w = std::min({1.0, t / 0.02, (duration - t) / 0.07});
        const double sample = std::exp(-k * t) * w * std::sin(detail::twoPi * frequency * t) *
                              (1.0 - (1.0 - std::cos(detail::twoPi * m * t)) * d) * 0.14;
        out[static_cast<std::size_t>(i)] = static_cast<float>(sample);
    }
    return out;
}

SampleBuffer renderTexture(std::uint32_t seed, int sampleRate, double duration) {
    // Written so that NaN also fails: fewer than half a sample, or a NaN product, gives an empty
    // buffer.
    if (!(duration * sampleRate >= 0.5)) return {};
    const std::int64_t L = std::llround(duration * sampleRate);
    // Seed 7 gives key offset 7, a bass at midiFrequency(43) ≈ 98 Hz and a noise decay of q = 32.
    const std::uint32_t k = seed % 12;
    const double fb = midiFrequency(36.0 + k);
    const double q = static_cast<double>(seed % 5) + 30.0;
    std::uint32_t g = seed;
    SampleBuffer out(static_cast<std::size_t>(L));
    for (std::int64_t i = 0; i < L; ++i) {
        // A linear congruential step modulo 2^32; n then maps g onto [-1, 1).
        g = static_cast<std::uint32_t>((static_cast<std::uint64_t>(g) * 1664525u + 1013904223u) %
                                       4294967296u);
        const double n = static_cast<double>(g) * std::pow(2.0, -31.0) - 1.0;
        const double t = static_cast<double>(i) / sampleRate;
        // Each quarter-second step s takes a pitch from texturePattern, cycling every 8 steps and
        // transposed by the key; tau restarts at each step, so every note and noise burst starts
        // again.
        const auto s = static_cast<std::int64_t>(std::floor(4.0 * t));
        const double tau = std::fmod(t, 0.25);
        const int m = texturePattern[static_cast<std::size_t>(s % 8)] + static_cast<int>(k) + 48;
        const double f = midiFrequency(m);
        double tone = 0.0;
        for (int h = 1; h <= 12; ++h) {
            // Harmonics at or above 0.45 of the rate are skipped, which keeps them below half the
            // rate.
            if (!(f * h < 0.45 * sampleRate)) continue;
            tone += std::sin(detail::twoPi * f * h * tau) * std::exp(-(0.7 * h + 4.0) * tau) /
                    std::pow(static_cast<double>(h), 1.35);
        }
        const double bass = std::sin(detail::twoPi * fb * t) * (0.6 * std::exp(-6.0 * tau) + 0.4) * 0.2;
        const double burst = n * std::exp(-q * tau) * 0.18;
        const double w = std::min({1.0, t / 0.015, (duration - t) / 0.08});
        // The tone fades in over the first 6 ms of each step; the whole texture has a 15 ms
        // fade-in and an 80 ms fade-out.
        const double sample = (bass + tone * 0.48 * std::min(tau / 0.006, 1.0) + burst) * w;
        out[static_cast<std::size_t>(i)] = static_cast<float>(sample);
    }
    // The final level is set by RMS, not by loudness.
    return normalizeRMS(out, textureRMS);
}

SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain) {
    const BiquadCoefficients c = peakingCoefficients(sampleRate, frequency, gain);
    // The filter runs in double on a converted copy, and the result is rounded back to float.
    return toFloat(biquad(toDouble(buffer), c.b, c.a));
}

double gatedLoudness(const SampleBuffer& buffer, int sampleRate) {
    const BiquadCoefficients shelf = kWeightingShelf(sampleRate);
    const BiquadCoefficients highPass = kWeightingHighPass(sampleRate);
    const std::vector<double> y = biquad(biquad(toDouble(buffer), shelf.b, shelf.a), highPass.b, highPass.a);
    const auto B = std::llround(0.4 * sampleRate);
    const auto H = std::llround(0.1 * sampleRate);
    const auto n = static_cast<std::int64_t>(y.size());
    // Below one block, or with a hop under one sample, the ungated RMS of the filtered signal is
    // returned, and 0 for an empty buffer.
    if (n < B || H < 1) {
        if (n == 0) return 0.0;
        double sum = 0.0;
        for (double v : y) sum += v * v;
        return std::sqrt(sum / static_cast<double>(n));
    }
    std::vector<double> z;
    // Block starts go 0, H, 2H and so on while a whole block fits; at 48000 Hz with n = 48000 that
    // is 7 blocks of 19200 samples.
    for (std::int64_t p = 0; p <= n - B; p += H) {
        double sum = 0.0;
        for (std::int64_t i = p; i < p + B; ++i)
            sum += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
        z.push_back(sum / static_cast<double>(B));
    }
    std::vector<double> absolute;
    for (double v : z)
        if (v > absoluteGate) absolute.push_back(v);
    // Nothing above the absolute gate measures as silence.
    if (absolute.empty()) return 0.0;
    double mean = 0.0;
    for (double v : absolute) mean += v;
    mean /= static_cast<double>(absolute.size());
    // The relative gate is a tenth of the mean power of the blocks that passed the absolute gate,
    // and only those blocks are tested against it.
    const double gamma = 0.1 * mean;
    double sum = 0.0;
    std::size_t count = 0;
    for (double v : absolute) {
        if (v > gamma) {
            sum += v;
            ++count;
        }
    }
    return std::sqrt(sum / static_cast<double>(count));
}

SampleBuffer normalizeLoudness(const SampleBuffer& buffer, int sampleRate) {
    const double l = gatedLoudness(buffer, sampleRate);
    // The negated test also catches a NaN loudness, and the buffer is then returned unchanged.
    if (!(l > 0.0)) return buffer;
    SampleBuffer out(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        out[i] = static_cast<float>(static_cast<double>(buffer[i]) * (0.09 / l));
    return out;
}

}  // namespace ear::MusicDSP::plain
