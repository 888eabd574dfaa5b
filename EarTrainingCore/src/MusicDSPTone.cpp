// SPDX-License-Identifier: MIT
// The decaying sine test tone of frequency questions.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "MusicDSPInternal.hpp"
#include "SampleVectors.hpp"

namespace ear::MusicDSP {

namespace {

using detail::Doubles4;

// Four unit phasors for four consecutive samples, each turned by four samples' worth of phase
// per step: four independent recurrences instead of one long dependency chain.
struct Phasor4 {
    Doubles4 c{}, s{};          // cos and sin of the current phases
    double dc = 1.0, ds = 0.0;  // rotation per four samples

    Phasor4(double cyclesPerSecond, double rate) {
        dc = std::cos(detail::twoPi * cyclesPerSecond * 4.0 / rate);
        ds = std::sin(detail::twoPi * cyclesPerSecond * 4.0 / rate);
    }
    void anchor(double cyclesPerSecond, const Doubles4& t) {
        for (int lane = 0; lane < 4; ++lane) {
            const double phase = detail::twoPi * cyclesPerSecond * t[lane];
            c[lane] = std::cos(phase);
            s[lane] = std::sin(phase);
        }
    }
    void advance() {
        const Doubles4 nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
    }
};

// Oscillator state drifts by rounding; re-deriving it from the formula this often keeps the
// drift many orders below the float resolution of the output.
constexpr std::int64_t anchorInterval = 1024;

}  // namespace

SampleBuffer renderTone(int sampleRate, std::int64_t color, double frequency, double duration) {
    detail::checkToneParameters(sampleRate, frequency, duration);
    const std::int64_t length = detail::roundedCount(duration * sampleRate);
    const double c = static_cast<double>(color);
    const double decayRate = 0.13 * c + 0.2;
    const double modulationRate = 2.0 + 0.3 * c;
    const double depth = c / 18.0;
    const double rate = sampleRate;

    Phasor4 carrier(frequency, rate), modulator(modulationRate, rate);
    const double decayStep = std::exp(-decayRate * 4.0 / rate);
    const Doubles4 lanes{0.0, 1.0, 2.0, 3.0};
    const double perSample = 1.0 / rate;

    // Padded to whole groups of four; the padding is cut off at the end.
    SampleBuffer out(static_cast<std::size_t>((length + 3) / 4 * 4));
    // Colour 0 has no wobble, and away from the fades the envelope is 1: both factors are then
    // exactly 1 and are left out, which changes no sample.
    auto fill = [&](std::int64_t begin, std::int64_t end, const Doubles4& startDecay, auto modulated,
                    auto ramped) {
        Doubles4 decay = startDecay;
        for (std::int64_t i = begin; i < end; i += 4) {
            Doubles4 sample = decay;
            if constexpr (ramped) {
                // Products with reciprocals rather than quotients: the values move by ~1e-16.
                const Doubles4 t = (static_cast<double>(i) + lanes) * perSample;
                const Doubles4 fadeIn = t * (1.0 / 0.02), fadeOut = (duration - t) * (1.0 / 0.07);
                Doubles4 envelope = fadeIn < 1.0 ? fadeIn : 1.0;
                envelope = fadeOut < envelope ? fadeOut : envelope;
                sample *= envelope;
            }
            sample *= carrier.s;
            if constexpr (modulated) {
                sample *= 1.0 - (1.0 - modulator.c) * depth;
                modulator.advance();
            }
            detail::store4(out.data() + i, __builtin_convertvector(sample * 0.14, detail::Floats4));
            carrier.advance();
            decay *= decayStep;
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    const bool modulated = depth != 0.0;
    for (std::int64_t begin = 0; begin < length; begin += anchorInterval) {
        const std::int64_t end = std::min(length, begin + anchorInterval);
        const Doubles4 t0 = (static_cast<double>(begin) + lanes) / rate;
        carrier.anchor(frequency, t0);
        if (modulated) modulator.anchor(modulationRate, t0);
        Doubles4 decay;
        for (int lane = 0; lane < 4; ++lane) decay[lane] = std::exp(-decayRate * t0[lane]);
        const double firstT = static_cast<double>(begin) * perSample;
        const double lastT = static_cast<double>(end + 3) * perSample;
        const bool ramped = !(firstT * (1.0 / 0.02) >= 1.0 && (duration - lastT) * (1.0 / 0.07) >= 1.0);
        if (modulated) {
            if (ramped) fill(begin, end, decay, Yes{}, Yes{});
            else fill(begin, end, decay, Yes{}, No{});
        } else {
            if (ramped) fill(begin, end, decay, No{}, Yes{});
            else fill(begin, end, decay, No{}, No{});
        }
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace ear::MusicDSP
