// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace piano {

// Frequency in Hz of the first partial of a tone near nominalHz: the strongest
// spectral peak within a semitone of it, found on a Blackman-Harris windowed
// stretch of `length` samples from `begin` by a zoomed DFT refined to ~0.001 cent.
// Throws when the stretch does not fit or no peak lies inside the search range.
double measureFundamental(const std::vector<double>& samples, std::size_t begin, std::size_t length,
                          double nominalHz, double sampleRate);

double centsBetween(double hz, double referenceHz);

}  // namespace piano
