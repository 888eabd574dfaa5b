// SPDX-License-Identifier: MIT
#include "SampleShaping.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace piano {
namespace {

// Rises from 0 at index 0 to 1 at index span; with span 32, index 16 gives 0.5.
double raisedCosine(std::size_t index, std::size_t span) {
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(index) / static_cast<double>(span));
}

}  // namespace

double peakMagnitude(const std::vector<double>& samples) {
    double peak = 0.0;
    for (const double s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

std::size_t findOnset(const std::vector<double>& samples, double relativeThreshold, std::size_t lookBack) {
    const double threshold = relativeThreshold * peakMagnitude(samples);
    std::size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) < threshold) ++first;
    // When every sample is zero the threshold is 0, so the loop stops at index 0; the second test
    // catches that case.
    if (first == samples.size() || threshold == 0.0) throw std::runtime_error("recording is silent");

    const std::size_t limit = first > lookBack ? first - lookBack : 0;
    // Walks back from first, stopping at an exact zero or at a sign change from the previous
    // sample. Since i stays above limit ≥ 0, samples[i-1] is always in range. If no crossing lies
    // within lookBack samples, the onset stays at first.
    for (std::size_t i = first; i > limit; --i) {
        if (samples[i] == 0.0 || (samples[i - 1] < 0.0) != (samples[i] < 0.0)) return i;
    }
    return first;
}

std::vector<double> cutAndFade(const std::vector<double>& samples, std::size_t begin, std::size_t length,
                               std::size_t fadeIn, std::size_t fadeOut) {
    // Checked as a subtraction, so begin+length cannot overflow.
    if (begin > samples.size() || samples.size() - begin < length)
        throw std::runtime_error("recording too short for the requested length");
    if (fadeIn + fadeOut > length) throw std::invalid_argument("fades longer than the cut");

    std::vector<double> cut(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                            samples.begin() + static_cast<std::ptrdiff_t>(begin + length));
    for (std::size_t i = 0; i < fadeIn; ++i) cut[i] *= raisedCosine(i, fadeIn);
    // Mirrors the fade-in from the end: the last sample is multiplied by raisedCosine(0) = 0. The
    // earlier check keeps the fade-in and fade-out from overlapping.
    for (std::size_t i = 0; i < fadeOut; ++i) cut[length - 1 - i] *= raisedCosine(i, fadeOut);
    return cut;
}

std::vector<std::int16_t> quantise(const std::vector<double>& samples, double gain) {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // With gain 1, an input of +1.0 rounds to 32768 and is rejected, while -1.0 is rejected
        // too even though -32768 would fit. A NaN also fails the check, because the comparison is
        // false.
        const double value = std::round(samples[i] * gain * 32768.0);  // halves away from zero
        if (!(std::abs(value) <= 32767.0))
            throw std::runtime_error("sample out of 16-bit range: lower the gain");
        out[i] = static_cast<std::int16_t>(value);
    }
    return out;
}

}  // namespace piano
