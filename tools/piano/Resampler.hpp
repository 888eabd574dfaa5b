// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

namespace piano {

// Band-limited resampling: output sample k is the input evaluated at k × step,
// interpolated with a Kaiser-windowed sinc (64 taps). A step above 1 raises the
// pitch; the cutoff follows the step so that nothing folds back.
std::vector<double> resample(const std::vector<double>& input, double step);

}  // namespace piano
