// SPDX-License-Identifier: MIT
// The piano voice: notes sounded together, each resampled from its nearest recording.
#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#define HARKWELL_NOTES_AVX2 1
#endif

#include "MusicDSPInternal.hpp"
#include "SampleVectors.hpp"

namespace ear::MusicDSP {

namespace {

// Linear interpolation in single precision between neighbouring recorded samples.
inline float interpolate(const float* x, double position) {
    const auto i = static_cast<std::int64_t>(position);
    const auto f = static_cast<float>(position - static_cast<double>(i));
    return x[i] + (x[i + 1] - x[i]) * f;
}

inline void mix(float& out, double gain, float value) {
    out = static_cast<float>(static_cast<double>(out) + gain * static_cast<double>(value));
}

// The part at full gain, four output samples at a time; lane for lane the same arithmetic as
// interpolate() and mix().
void mixSteady(float* out, std::int64_t begin, std::int64_t end, const float* x, double step) {
    using namespace detail;
    std::int64_t k = begin;
    const Doubles4 offsets{0.0, 1.0, 2.0, 3.0};
    for (; k + 4 <= end; k += 4) {
        const Doubles4 position = (static_cast<double>(k) + offsets) * step;
        const Ints4 index = __builtin_convertvector(position, Ints4);
        const Floats4 fraction =
            __builtin_convertvector(position - __builtin_convertvector(index, Doubles4), Floats4);
        const Floats4 left{x[index[0]], x[index[1]], x[index[2]], x[index[3]]};
        const Floats4 right{x[index[0] + 1], x[index[1] + 1], x[index[2] + 1], x[index[3] + 1]};
        const Floats4 value = left + (right - left) * fraction;
        const Doubles4 sum =
            __builtin_convertvector(load4(out + k), Doubles4) + __builtin_convertvector(value, Doubles4);
        store4(out + k, __builtin_convertvector(sum, Floats4));
    }
    for (; k < end; ++k) mix(out[k], 1.0, interpolate(x, static_cast<double>(k) * step));
}

// One note's resampling and envelope parameters.
struct NoteShape {
    const float* x;
    std::int64_t available;  // recorded samples
    double step;
    std::int64_t count, attack, release;
};

// Gain of output sample k: rising over the attack, falling over the last `release` samples.
inline double rampedGain(const NoteShape& s, std::int64_t k) {
    const double a = static_cast<double>(k) / static_cast<double>(s.attack);
    const double e = static_cast<double>(s.count - k) / static_cast<double>(s.release);
    if (a < 1.0) return std::min(a, e);
    return e < 1.0 ? e : 1.0;
}

void mixRampedFrom(float* out, std::int64_t begin, std::int64_t end, const NoteShape& s) {
    for (std::int64_t k = begin; k < end; ++k)
        mix(out[k], rampedGain(s, k), interpolate(s.x, static_cast<double>(k) * s.step));
}

// Full gain from the end of the attack to where the release starts (e >= 1).
std::int64_t steadyBegin(const NoteShape& s) { return std::min(s.attack, s.count); }
std::int64_t steadyEnd(const NoteShape& s) { return std::max(steadyBegin(s), s.count - s.release + 1); }

// Adds one resampled, ramped note to out[0, count).
void mixNotePortable(float* out, const NoteShape& s) {
    const std::int64_t begin = steadyBegin(s), end = steadyEnd(s);
    mixRampedFrom(out, 0, begin, s);
    mixSteady(out, begin, end, s.x, s.step);
    mixRampedFrom(out, end, s.count, s);
}

#ifdef HARKWELL_NOTES_AVX2

// The AVX2 form of mixNote: eight output samples a step, lane for lane the arithmetic of
// interpolate() and mix(). Neighbouring positions differ by less than two source samples in
// the usual case, so the eight pairs come from one 16-sample window by shuffles; larger steps
// gather. FMA stays off: a fused multiply-add would round differently from the formulas.
enum class Fetch { copy, narrow, wide, gather };

__attribute__((target("avx2"))) inline __m256 pick16(__m256 low, __m256 high, __m256i index, __m256 upper) {
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, index), _mm256_permutevar8x32_ps(high, index),
                            upper);
}

// Interpolated source values for output samples k .. k + 7, given k + 0..3 as doubles.
template <Fetch fetch>
__attribute__((target("avx2"))) inline __m256 values8(const float* x, __m256d step, __m256d k,
                                                      std::int64_t k0) {
    if constexpr (fetch == Fetch::copy) {
        return _mm256_loadu_ps(x + k0);
    } else {
        const __m256d p0 = _mm256_mul_pd(k, step);
        const __m256d p1 = _mm256_mul_pd(_mm256_add_pd(k, _mm256_set1_pd(4.0)), step);
        const __m128i i0 = _mm256_cvttpd_epi32(p0);
        const __m128i i1 = _mm256_cvttpd_epi32(p1);
        constexpr int toZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
        const __m128 f0 = _mm256_cvtpd_ps(_mm256_sub_pd(p0, _mm256_round_pd(p0, toZero)));
        const __m128 f1 = _mm256_cvtpd_ps(_mm256_sub_pd(p1, _mm256_round_pd(p1, toZero)));
        const __m256 f = _mm256_set_m128(f1, f0);
        const __m256i index = _mm256_set_m128i(i1, i0);
        __m256 left, right;
        if constexpr (fetch == Fetch::gather) {
            left = _mm256_i32gather_ps(x, index, 4);
            right = _mm256_i32gather_ps(x + 1, index, 4);
        } else {
            const int first = _mm_cvtsi128_si32(i0);
            const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
            const float* w = x + first;
            if constexpr (fetch == Fetch::narrow) {
                left = _mm256_permutevar8x32_ps(_mm256_loadu_ps(w), offset);
                right = _mm256_permutevar8x32_ps(_mm256_loadu_ps(w + 1), offset);
            } else {
                const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(7)));
                left = pick16(_mm256_loadu_ps(w), _mm256_loadu_ps(w + 8), offset, upper);
                right = pick16(_mm256_loadu_ps(w + 1), _mm256_loadu_ps(w + 9), offset, upper);
            }
        }
        return _mm256_add_ps(left, _mm256_mul_ps(_mm256_sub_ps(right, left), f));
    }
}

// out += gain * value in double, four lanes, with the ramp rule of rampedGain(). Past the
// attack (a >= 1 in every lane) only the release term is needed, which halves the divisions.
template <bool pastAttack>
__attribute__((target("avx2"))) inline void mixRamped4(float* out, std::int64_t k, __m128 value,
                                                       const NoteShape& s) {
    const __m256d kk =
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    const __m256d e = _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(static_cast<double>(s.count)), kk),
                                    _mm256_set1_pd(static_cast<double>(s.release)));
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d gain = _mm256_blendv_pd(one, e, _mm256_cmp_pd(e, one, _CMP_LT_OQ));
    if constexpr (!pastAttack) {
        const __m256d a = _mm256_div_pd(kk, _mm256_set1_pd(static_cast<double>(s.attack)));
        // std::min(a, e) is e < a ? e : a; min_pd(e, a) returns a unless e < a.
        gain = _mm256_blendv_pd(gain, _mm256_min_pd(e, a), _mm256_cmp_pd(a, one, _CMP_LT_OQ));
    }
    const __m256d sum =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + k)), _mm256_mul_pd(gain, _mm256_cvtps_pd(value)));
    _mm_storeu_ps(out + k, _mm256_cvtpd_ps(sum));
}

template <Fetch fetch, bool pastAttack>
__attribute__((target("avx2"))) void mixRampedBlocks(float* out, std::int64_t begin, std::int64_t end,
                                                     const NoteShape& s) {
    const __m256d step = _mm256_set1_pd(s.step);
    for (std::int64_t k = begin; k < end; k += 8) {
        const __m256d lanes =
            _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        const __m256 v = values8<fetch>(s.x, step, lanes, k);
        mixRamped4<pastAttack>(out, k, _mm256_castps256_ps128(v), s);
        mixRamped4<pastAttack>(out, k + 4, _mm256_extractf128_ps(v, 1), s);
    }
}

template <Fetch fetch>
__attribute__((target("avx2"))) void mixNoteAVX2(float* out, const NoteShape& s) {
    // Whole blocks whose 17-sample window (and gathered pairs) stay inside the recording; the
    // window's start only grows with k.
    std::int64_t blocksEnd = s.count / 8 * 8;
    while (blocksEnd > 0 &&
           static_cast<std::int64_t>(static_cast<double>(blocksEnd - 8) * s.step) + 17 > s.available)
        blocksEnd -= 8;
    // Blocks entirely at full gain.
    const std::int64_t steadyFrom = std::min((steadyBegin(s) + 7) / 8 * 8, blocksEnd);
    const std::int64_t steadyTo = std::max(steadyFrom, std::min(steadyEnd(s) / 8 * 8, blocksEnd));

    mixRampedBlocks<fetch, false>(out, 0, steadyFrom, s);
    const float* x = s.x;
    const __m256d step = _mm256_set1_pd(s.step);
    // k + lane counts up exactly in double, so each position is still k * step.
    __m256d lanes =
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(steadyFrom)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    for (std::int64_t k = steadyFrom; k < steadyTo; k += 8) {
        const __m256 v = values8<fetch>(x, step, lanes, k);
        // float(double(o) + double(v)) is the float sum: double carries more than twice
        // float's precision, so rounding twice equals rounding once.
        _mm256_storeu_ps(out + k, _mm256_add_ps(_mm256_loadu_ps(out + k), v));
        lanes = _mm256_add_pd(lanes, _mm256_set1_pd(8.0));
    }
    if (steadyTo >= s.attack) mixRampedBlocks<fetch, true>(out, steadyTo, blocksEnd, s);
    else mixRampedBlocks<fetch, false>(out, steadyTo, blocksEnd, s);
    mixRampedFrom(out, blocksEnd, s.count, s);
}

// Largest magnitude, eight lanes and four independent maxima so the loop is not one long chain.
__attribute__((target("avx2"))) float peakMagnitudeAVX2(const float* x, std::size_t n) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 m0 = _mm256_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        m0 = _mm256_max_ps(m0, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + i)));
        m1 = _mm256_max_ps(m1, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + i + 8)));
        m2 = _mm256_max_ps(m2, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + i + 16)));
        m3 = _mm256_max_ps(m3, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + i + 24)));
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_max_ps(_mm256_max_ps(m0, m1), _mm256_max_ps(m2, m3)));
    float peak = detail::peakMagnitude(x + i, n - i);
    for (float lane : lanes) peak = lane > peak ? lane : peak;
    return peak;
}

// x[i] = float(double(x[i]) * gain), eight samples a step.
__attribute__((target("avx2"))) void scaleInPlaceAVX2(float* x, std::size_t n, double gain) {
    const __m256d g = _mm256_set1_pd(gain);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), g));
        const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), g));
        _mm256_storeu_ps(x + i, _mm256_set_m128(high, low));
    }
    detail::scaleInPlace(x + i, n - i, gain);
}

// How eight neighbouring positions can fetch their pairs. Positions seven apart differ by 7 * step
// up to rounding, which stays below 1e-6 while positions are under 2^30.
Fetch fetchFor(double step) {
    if (step == 1.0) return Fetch::copy;
    if (7.0 * step + 1e-6 < 7.0) return Fetch::narrow;
    if (7.0 * step + 1e-6 < 14.0) return Fetch::wide;
    return Fetch::gather;
}

// Chosen by a run-time check rather than an ifunc, which sanitizer runtimes cannot cope with.
bool hasAVX2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

#endif  // HARKWELL_NOTES_AVX2

void mixNote(float* out, const NoteShape& s) {
#ifdef HARKWELL_NOTES_AVX2
    const bool indexFitsInt = s.available < (std::int64_t{1} << 30);
    if (hasAVX2() && indexFitsInt) {
        switch (fetchFor(s.step)) {
        case Fetch::copy: return mixNoteAVX2<Fetch::copy>(out, s);
        case Fetch::narrow: return mixNoteAVX2<Fetch::narrow>(out, s);
        case Fetch::wide: return mixNoteAVX2<Fetch::wide>(out, s);
        case Fetch::gather: return mixNoteAVX2<Fetch::gather>(out, s);
        }
    }
#endif
    mixNotePortable(out, s);
}

// Scales the mix to the voice's level.
void normalize(SampleBuffer& out, std::size_t noteCount) {
#ifdef HARKWELL_NOTES_AVX2
    if (hasAVX2()) {
        const double gain = detail::chordGain(peakMagnitudeAVX2(out.data(), out.size()), noteCount);
        scaleInPlaceAVX2(out.data(), out.size(), gain);
        return;
    }
#endif
    const double gain = detail::chordGain(detail::peakMagnitude(out.data(), out.size()), noteCount);
    detail::scaleInPlace(out.data(), out.size(), gain);
}

}  // namespace

SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank) {
    const bool inRange =
        std::all_of(notes.begin(), notes.end(), [](std::int64_t n) { return n >= 0 && n <= 127; });
    if (notes.empty() || !inRange || sampleRate <= 0 || !std::isfinite(duration) || duration <= 0.0 ||
        duration > maximumSegmentSeconds || notes.size() > maximumNotesPerSound)
        return {};

    const std::int64_t length = detail::roundedCount(duration * sampleRate);
    SampleBuffer out(static_cast<std::size_t>(length), 0.0f);
    const std::int64_t attack = std::max(1, sampleRate / 333);
    const std::int64_t release = std::max(1, sampleRate / 18);

    for (std::int64_t note : notes) {
        const int sampleNote = nearestSampleNote(note);
        const auto found = bank.find(sampleNote);
        if (found == bank.end()) return {};
        const SampleBuffer& x = found->second;
        const double step =
            std::pow(2.0, static_cast<double>(note - sampleNote) / 12.0) * pianoRecordingRate / sampleRate;
        const auto playable = static_cast<std::int64_t>(static_cast<double>(x.size() - 1) / step);
        const std::int64_t count = std::min(length, playable);
        if (count > 0)
            mixNote(out.data(),
                    {x.data(), static_cast<std::int64_t>(x.size()), step, count, attack, release});
    }

    normalize(out, notes.size());
    return out;
}

}  // namespace ear::MusicDSP
