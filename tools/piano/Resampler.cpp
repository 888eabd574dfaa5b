// SPDX-License-Identifier: MIT
#include "Resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace piano {
namespace {

constexpr int halfWidth = 32;       // taps either side
constexpr int tableDensity = 4096;  // kernel points per input sample
constexpr double kaiserBeta = 9.0;  // about 90 dB stopband
constexpr double passband = 0.94;   // cutoff as a fraction of the (lower) Nyquist frequency

class SincKernel {
public:
    // Covers offsets -32 to +32 at 1/4096 spacing, which needs 2·32·4096+1 points. One more point
    // lets operator() read table_[q+1] at u = +32.
    explicit SincKernel(double cutoff) : table_(2 * halfWidth * tableDensity + 2) {
        const double norm = std::cyl_bessel_i(0.0, kaiserBeta);
        for (std::size_t q = 0; q < table_.size(); ++q) {
            const double u = static_cast<double>(q) / tableDensity - halfWidth;
            // Clamping v to 1 keeps the square-root argument from going negative at the table
            // ends. The window is 1 at the centre and 1/I0(beta) at the edges.
            const double v = std::min(1.0, std::abs(u) / halfWidth);
            const double window = std::cyl_bessel_i(0.0, kaiserBeta * std::sqrt(1.0 - v * v)) / norm;
            const double x = std::numbers::pi * cutoff * u;
            const double sinc = (x == 0.0) ? 1.0 : std::sin(x) / x;
            // Scaling by cutoff keeps the gain at DC near 1 when the cutoff is lowered, because
            // the samples of sinc(pi·c·u) at integer u sum to about 1/c.
            table_[q] = cutoff * sinc * window;
        }
    }

    // Kernel value at offset u (input samples), |u| <= halfWidth.
    double operator()(double u) const {
        // Linear interpolation between neighbouring table points; u = 0 lands exactly on point 131
        // 072.
        const double position = (u + halfWidth) * tableDensity;
        const auto q = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(q);
        return table_[q] + (table_[q + 1] - table_[q]) * fraction;
    }

private:
    std::vector<double> table_;
};

}  // namespace

std::vector<double> resample(const std::vector<double>& input, double step) {
    if (input.empty() || !(step > 0.5 && step < 2.0))
        throw std::invalid_argument("resampling step out of range");

    // For step 1.5 the cutoff is 0.94/1.5 ≈ 0.627 of the input's Nyquist frequency, which lies
    // below the output's Nyquist frequency.
    const SincKernel kernel(passband * std::min(1.0, 1.0 / step));
    const auto size = static_cast<long>(input.size());
    // The last output lies at or before the last input sample. For example, 1000 inputs at step
    // 1.25 give floor(999/1.25)+1 = 800 outputs, the last at t = 998.75.
    const auto outputSize = static_cast<std::size_t>(std::floor(static_cast<double>(size - 1) / step)) + 1;

    std::vector<double> output(outputSize);
    for (std::size_t k = 0; k < outputSize; ++k) {
        const double t = static_cast<double>(k) * step;
        const auto centre = static_cast<long>(std::floor(t));
        // Taps run from centre-31 to centre+32, so |t-j| stays within 32. Near the ends they are
        // clipped to the input, and samples outside it count as zero.
        const long first = std::max(centre - halfWidth + 1, 0L);
        const long last = std::min(centre + halfWidth, size - 1);
        double sum = 0.0;
        for (long j = first; j <= last; ++j)
            sum += input[static_cast<std::size_t>(j)] * kernel(t - static_cast<double>(j));
        output[k] = sum;
    }
    return output;
}

}  // namespace piano
