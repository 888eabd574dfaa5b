// SPDX-License-Identifier: MIT
// Whole-buffer loops written with the compiler's vector types, four samples at a time. Each
// lane does exactly the scalar arithmetic, so results match the one-sample-at-a-time code.
// The full-scale check also has an AVX2 form, picked at run time.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
inline bool allBelowFullScalePortable(const float* x, std::size_t n) {
    Ints4 fine{-1, -1, -1, -1};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) fine &= magnitude4(load4(x + i)) < 1.0f;
    bool ok = (fine[0] & fine[1] & fine[2] & fine[3]) != 0;
    for (; i < n; ++i) ok = ok && ((x[i] < 0.0f ? -x[i] : x[i]) < 1.0f);
    return ok;
}

#if defined(__x86_64__)
#define HARKWELL_FULL_SCALE_AVX2 1

// The same test on the bit patterns, eight samples a step. With the sign cleared, IEEE floats
// order like their bits as unsigned integers, and infinity and every NaN lie above 1.0; so the
// largest cleared pattern decides, with one compare at the end, and nothing can hide a NaN the
// way a float maximum would. Four running maxima keep the loop off one dependency chain.
__attribute__((target("avx2"))) inline __m256i magnitudeBits8(const float* p) {
    return _mm256_and_si256(_mm256_castps_si256(_mm256_loadu_ps(p)), _mm256_set1_epi32(0x7fffffff));
}

__attribute__((target("avx2"))) inline bool allBelowFullScaleAVX2(const float* x, std::size_t n) {
    __m256i m0 = _mm256_setzero_si256(), m1 = m0, m2 = m0, m3 = m0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        m0 = _mm256_max_epu32(m0, magnitudeBits8(x + i));
        m1 = _mm256_max_epu32(m1, magnitudeBits8(x + i + 8));
        m2 = _mm256_max_epu32(m2, magnitudeBits8(x + i + 16));
        m3 = _mm256_max_epu32(m3, magnitudeBits8(x + i + 24));
    }
    for (; i + 8 <= n; i += 8) m0 = _mm256_max_epu32(m0, magnitudeBits8(x + i));
    const __m256i largest = _mm256_max_epu32(_mm256_max_epu32(m0, m1), _mm256_max_epu32(m2, m3));
    // Unsigned "largest >= 1.0f" is "max(largest, 1.0f) == largest".
    const __m256i one = _mm256_set1_epi32(0x3f800000);
    const __m256i atOrAboveOne = _mm256_cmpeq_epi32(_mm256_max_epu32(largest, one), largest);
    return _mm256_testz_si256(atOrAboveOne, atOrAboveOne) && allBelowFullScalePortable(x + i, n - i);
}

// Chosen by a run-time check rather than an ifunc, which sanitizer runtimes cannot cope with.
inline bool hasAVX2ForFullScale() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

inline bool allBelowFullScale(const float* x, std::size_t n) {
#ifdef HARKWELL_FULL_SCALE_AVX2
    if (hasAVX2ForFullScale()) return allBelowFullScaleAVX2(x, n);
#endif
    return allBelowFullScalePortable(x, n);
}

}  // namespace ear::MusicDSP::detail
