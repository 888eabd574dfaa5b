// Whole-buffer loops written with the compiler's vector types, four samples at a time. Each
// lane does exactly the scalar arithmetic, so results match the one-sample-at-a-time code.
#pragma once

#include <cstddef>
#include <cstring>

namespace ear::MusicDSP::detail {

using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Ints4 = int __attribute__((vector_size(16)));

inline Floats4 load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Floats4 v) { std::memcpy(p, &v, sizeof v); }

inline Floats4 magnitude4(Floats4 v) { return v < 0.0f ? -v : v; }

// Largest magnitude in the buffer.
inline float peakMagnitude(const float* x, std::size_t n) {
    Floats4 peak{0.0f, 0.0f, 0.0f, 0.0f};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Floats4 m = magnitude4(load4(x + i));
        peak = m > peak ? m : peak;
    }
    float result = 0.0f;
    for (int lane = 0; lane < 4; ++lane) result = peak[lane] > result ? peak[lane] : result;
    for (; i < n; ++i) {
        const float m = x[i] < 0.0f ? -x[i] : x[i];
        result = m > result ? m : result;
    }
    return result;
}

// x[i] = float(double(x[i]) * gain).
inline void scaleInPlace(float* x, std::size_t n, double gain) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Doubles4 scaled = __builtin_convertvector(load4(x + i), Doubles4) * gain;
        store4(x + i, __builtin_convertvector(scaled, Floats4));
    }
    for (; i < n; ++i) x[i] = static_cast<float>(static_cast<double>(x[i]) * gain);
}

// True when every sample is finite and of magnitude below 1.0 (NaN compares false).
inline bool allBelowFullScale(const float* x, std::size_t n) {
    Ints4 fine{-1, -1, -1, -1};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) fine &= magnitude4(load4(x + i)) < 1.0f;
    bool ok = (fine[0] & fine[1] & fine[2] & fine[3]) != 0;
    for (; i < n; ++i) ok = ok && ((x[i] < 0.0f ? -x[i] : x[i]) < 1.0f);
    return ok;
}

}  // namespace ear::MusicDSP::detail
