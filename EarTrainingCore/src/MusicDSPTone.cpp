// The decaying sine test tone of frequency questions.
#include <algorithm>
#include <cmath>

#include "MusicDSPInternal.hpp"

namespace ear::MusicDSP {

namespace {

// A unit phasor advanced by complex multiplication instead of calling sin and cos per sample.
struct Phasor {
    double c = 1.0, s = 0.0;    // cos and sin of the current phase
    double dc = 1.0, ds = 0.0;  // rotation per sample

    void anchor(double phase) {
        c = std::cos(phase);
        s = std::sin(phase);
    }
    void advance() {
        const double nc = c * dc - s * ds;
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

    Phasor carrier, modulator;
    carrier.dc = std::cos(detail::twoPi * frequency / rate);
    carrier.ds = std::sin(detail::twoPi * frequency / rate);
    modulator.dc = std::cos(detail::twoPi * modulationRate / rate);
    modulator.ds = std::sin(detail::twoPi * modulationRate / rate);
    const double decayStep = std::exp(-decayRate / rate);

    SampleBuffer out(static_cast<std::size_t>(length));
    for (std::int64_t begin = 0; begin < length; begin += anchorInterval) {
        const std::int64_t end = std::min(length, begin + anchorInterval);
        const double t0 = static_cast<double>(begin) / rate;
        carrier.anchor(detail::twoPi * frequency * t0);
        modulator.anchor(detail::twoPi * modulationRate * t0);
        double decay = std::exp(-decayRate * t0);
        for (std::int64_t i = begin; i < end; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::min({1.0, t / 0.02, (duration - t) / 0.07});
            const double wobble = 1.0 - (1.0 - modulator.c) * depth;
            out[static_cast<std::size_t>(i)] =
                static_cast<float>(decay * envelope * carrier.s * wobble * 0.14);
            carrier.advance();
            modulator.advance();
            decay *= decayStep;
        }
    }
    return out;
}

}  // namespace ear::MusicDSP
