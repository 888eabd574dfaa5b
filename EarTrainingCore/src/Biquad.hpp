// SPDX-License-Identifier: MIT
// One second-order section with its state, for filtering sample by sample without buffers.
#pragma once

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::MusicDSP::detail {

struct FilterSection {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double a1a2, a1a1MinusA2;

    explicit FilterSection(const BiquadCoefficients& c)
        : b0(c.b[0]),
          b1(c.b[1]),
          b2(c.b[2]),
          a1(c.a[0]),
          a2(c.a[1]),
          a1a2(a1 * a2),
          a1a1MinusA2(a1 * a1 - a2) {}

    // Two samples at once. The second output is expanded so that it depends on the state
    // directly rather than on the first output, which halves the dependency chain; it differs
    // from process() twice only by rounding.
    void processPair(double xa, double xb, double& ya, double& yb) {
        const double fa = b0 * xa + b1 * x1 + b2 * x2;
        const double fb = b0 * xb + b1 * xa + b2 * x1;
        ya = (fa - a2 * y2) - a1 * y1;
        yb = ((fb - a1 * fa) + a1a2 * y2) + a1a1MinusA2 * y1;
        x2 = xa;
        x1 = xb;
        y2 = ya;
        y1 = yb;
    }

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

// Runs the buffer through one section from a zero state, in double precision, two samples a pass.
void filterInPlace(SampleBuffer& buffer, const BiquadCoefficients& coefficients);

}  // namespace ear::MusicDSP::detail
