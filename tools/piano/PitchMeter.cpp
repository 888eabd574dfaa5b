// SPDX-License-Identifier: MIT
#include "PitchMeter.hpp"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace piano {
namespace {

// The search spans ±100 cents, one semitone either side of the nominal pitch.
constexpr double searchCents = 100.0;

class WindowedStretch {
public:
    // Copies the stretch multiplied by a four-term Blackman–Harris window, which keeps leakage
    // from nearby partials out of the single-frequency magnitudes; the length must be at least 2,
    // since the step divides by length − 1.
    WindowedStretch(const std::vector<double>& samples, std::size_t begin, std::size_t length)
        : values_(length) {
        const double step = 2.0 * std::numbers::pi / static_cast<double>(length - 1);
        for (std::size_t n = 0; n < length; ++n) {
            const double a = step * static_cast<double>(n);
            const double w =
                0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
            values_[n] = w * samples[begin + n];
        }
    }

    // |DFT| at an arbitrary frequency; the phasor is renewed every block to keep
    // the recurrence's rounding error negligible.
    double magnitudeAt(double cyclesPerSample) const {
        const double omega = -2.0 * std::numbers::pi * cyclesPerSample;
        const std::complex<double> rotation = std::polar(1.0, omega);
        std::complex<double> sum{0.0, 0.0};
        std::complex<double> phasor{1.0, 0.0};
        for (std::size_t n = 0; n < values_.size(); ++n) {
            if (n % 1024 == 0) phasor = std::polar(1.0, omega * static_cast<double>(n));
            sum += values_[n] * phasor;
            phasor *= rotation;
        }
        return std::abs(sum);
    }

private:
    std::vector<double> values_;
};

}  // namespace

// For example, 880 Hz against 440 Hz gives 1200.
double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

double measureFundamental(const std::vector<double>& samples, std::size_t begin, std::size_t length,
                          double nominalHz, double sampleRate) {
    // The bounds check subtracts instead of adding begin + length, so a huge length cannot wrap
    // around and pass.
    if (length < 16 || begin > samples.size() || samples.size() - begin < length)
        throw std::runtime_error("measurement stretch does not fit the recording");

    const WindowedStretch stretch(samples, begin, length);
    // Converts a cents offset from nominalHz into cycles per sample for magnitudeAt.
    const auto level = [&](double cents) {
        return stretch.magnitudeAt(nominalHz * std::exp2(cents / 1200.0) / sampleRate);
    };

    double bestCents = -searchCents;
    double bestLevel = -1.0;
    // Evaluates 201 points, from −100 to +100 cents, on a 1-cent grid; the strict > keeps the
    // first of any equal maxima.
    for (double cents = -searchCents; cents <= searchCents; cents += 1.0) {
        const double value = level(cents);
        if (value > bestLevel) {
            bestLevel = value;
            bestCents = cents;
        }
    }
    // A peak on the grid's edge may belong to a stronger maximum beyond the search range, so it is
    // rejected rather than refined.
    if (std::abs(bestCents) >= searchCents)
        throw std::runtime_error("no spectral peak within a semitone of the note");

    // Golden-section search for the maximum inside the bracketing grid cells.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // The true maximum lies within one grid cell of the best grid point, so the search starts in
    // the bracket [best − 1, best + 1] cents.
    double low = bestCents - 1.0;
    double high = bestCents + 1.0;
    double x1 = high - ratio * (high - low);
    double x2 = low + ratio * (high - low);
    double f1 = level(x1);
    double f2 = level(x2);
    // Each step keeps 0.618 of the bracket and reuses one earlier evaluation, so it costs one new
    // DFT; the loop stops once the bracket is narrower than 0.001 cents.
    while (high - low > 1e-3) {
        if (f1 > f2) {
            high = x2;
            x2 = x1;
            f2 = f1;
            x1 = high - ratio * (high - low);
            f1 = level(x1);
        } else {
            low = x1;
            x1 = x2;
            f1 = f2;
            x2 = low + ratio * (high - low);
            f2 = level(x2);
        }
    }
    // For example, a final midpoint of +3.5 cents at 440 Hz returns 440·2^(3.5/1200), about 440.89
    // Hz.
    return nominalHz * std::exp2(0.5 * (low + high) / 1200.0);
}

}  // namespace piano
