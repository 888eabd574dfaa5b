// SPDX-License-Identifier: MIT
// The peaking equaliser of EQ questions and the plain second-order section.
#include <cmath>

#include "Biquad.hpp"
#include "EarTrainingCore/EQGrid.hpp"
#include "MusicDSPInternal.hpp"

namespace ear::MusicDSP {

// Uses Q = 1.2, so it returns exactly what the four-argument form returns for q = 1.2.
BiquadCoefficients peakingCoefficients(int sampleRate, double frequency, double gain) {
    return peakingCoefficients(sampleRate, frequency, gain, 1.2);
}

BiquadCoefficients peakingCoefficients(int sampleRate, double frequency, double gain, double q) {
    // The centre frequency in radians per sample; for example, 1000 Hz at 48000 Hz gives 2π/48,
    // about 0.1309.
    const double w0 = detail::twoPi * frequency / sampleRate;
    // 2 × 1.2 is exactly the double nearest 2.4, so Q = 1.2 divides by 2.4 as it always has.
    const double alpha = std::sin(w0) / (2.0 * q);
    // A is 10^(gain/40), the square root of the linear gain; for example, 6 dB gives about 1.413,
    // and 0 dB gives 1.
    const double A = std::pow(10.0, gain / 40.0);
    // Every coefficient is divided by a0, so the leading denominator term is 1 and only a1 and a2
    // are returned. At 0 dB, A = 1, so b comes out as {1, a1, a2} and the filter passes its input
    // unchanged.
    const double a0 = 1.0 + alpha / A;
    return {{(1.0 + alpha * A) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * A) / a0},
            {-2.0 * std::cos(w0) / a0, (1.0 - alpha / A) / a0}};
}

std::vector<double> biquad(const std::vector<double>& samples, const std::array<double, 3>& b,
                           const std::array<double, 2>& a) {
    std::vector<double> y(samples.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double x = samples[n];
        y[n] = b[0] * x + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
        // x2 must take the old x1 before x1 is overwritten, and the same holds for y2 and y1.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

void detail::filterPeakingEQ(SampleBuffer& buffer, int sampleRate, double frequency, double gain) {
    // Uses the default Q of 1.2.
    filterInPlace(buffer, peakingCoefficients(sampleRate, frequency, gain));
}

void detail::filterInPlace(SampleBuffer& buffer, const BiquadCoefficients& coefficients) {
    FilterSection section(coefficients);
    std::size_t n = 0;
    // Samples go through processPair two at a time, and one odd sample is left for process. Both
    // share the section's state, so the filter runs on unbroken. Each float is widened to double
    // and rounded back to float after filtering.
    for (; n + 2 <= buffer.size(); n += 2) {
        double ya, yb;
        section.processPair(buffer[n], buffer[n + 1], ya, yb);
        buffer[n] = static_cast<float>(ya);
        buffer[n + 1] = static_cast<float>(yb);
    }
    // For 5 samples, the pairs are 0–1 and 2–3, and sample 4 is filtered here.
    if (n < buffer.size()) buffer[n] = static_cast<float>(section.process(static_cast<double>(buffer[n])));
}

SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain) {
    // Filters a copy, so the caller's buffer is left as it was.
    SampleBuffer out = buffer;
    detail::filterPeakingEQ(out, sampleRate, frequency, gain);
    return out;
}

SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain,
                            double q) {
    SampleBuffer out = buffer;
    detail::filterInPlace(out, peakingCoefficients(sampleRate, frequency, gain, q));
    return out;
}

SampleBuffer applyEQChange(const SampleBuffer& buffer, int sampleRate, const EQGrid::Change& change) {
    SampleBuffer out = buffer;
    const double q = EQGrid::bandQ(change.spacing);
    // Each cell's filter runs on the output of the ones before it, all with the one Q from the
    // spacing. With no cells, an unchanged copy is returned.
    for (const EQGrid::Cell& cell : change.cells)
        detail::filterInPlace(out, peakingCoefficients(sampleRate, EQGrid::nominalCentre(cell.band),
                                                       static_cast<double>(cell.gainDB), q));
    return out;
}

}  // namespace ear::MusicDSP
