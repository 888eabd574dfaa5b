// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace piano {

double peakMagnitude(const std::vector<double>& samples);

// Index where the note begins: the first sample reaching `relativeThreshold` of the
// peak, moved back (at most `lookBack` samples) to the zero crossing just before it,
// so that cutting there starts on silence rather than mid-swing.
std::size_t findOnset(const std::vector<double>& samples, double relativeThreshold, std::size_t lookBack);

// `length` samples from `begin`, with a raised-cosine fade-in of `fadeIn` samples
// (the first sample becomes exactly 0) and a raised-cosine fade-out of `fadeOut`
// samples reaching 0 at the last one.
std::vector<double> cutAndFade(const std::vector<double>& samples, std::size_t begin, std::size_t length,
                               std::size_t fadeIn, std::size_t fadeOut);

// Scales to 16-bit full scale (32 768) by `gain`, rounding halves away from zero,
// without dither. Throws if any sample would not fit.
std::vector<std::int16_t> quantise(const std::vector<double>& samples, double gain);

}  // namespace piano
