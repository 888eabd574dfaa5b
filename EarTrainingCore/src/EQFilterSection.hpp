// One second-order section with its state, for filtering sample by sample without buffers.
#pragma once

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::MusicDSP::detail {

struct FilterSection {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    explicit FilterSection(const BiquadCoefficients& c)
        : b0(c.b[0]), b1(c.b[1]), b2(c.b[2]), a1(c.a[0]), a2(c.a[1]) {}

    double process(double x) {
        // Everything but the a1 term is ready a sample early, which shortens the
        // dependency chain from one output to the next.
        const double early = b0 * x + b1 * x1 + b2 * x2 - a2 * y2;
        const double y = early - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace ear::MusicDSP::detail
