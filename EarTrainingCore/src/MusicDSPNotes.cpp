// The piano voice: notes sounded together, each resampled from its nearest recording.
#include <algorithm>
#include <cmath>

#include "MusicDSPInternal.hpp"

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

// Adds one resampled, ramped note to out[0, count).
void mixNote(float* out, std::int64_t count, const float* x, double step, std::int64_t attack,
             std::int64_t release) {
    const auto A = static_cast<double>(attack);
    const auto R = static_cast<double>(release);
    auto rampedGain = [&](std::int64_t k) {
        const double a = static_cast<double>(k) / A;
        const double e = static_cast<double>(count - k) / R;
        if (a < 1.0) return std::min(a, e);
        return e < 1.0 ? e : 1.0;
    };
    // Full gain from the end of the attack to where the release starts (e >= 1).
    const std::int64_t steadyBegin = std::min(attack, count);
    const std::int64_t steadyEnd = std::max(steadyBegin, count - release + 1);

    for (std::int64_t k = 0; k < steadyBegin; ++k)
        mix(out[k], rampedGain(k), interpolate(x, static_cast<double>(k) * step));
    if (step == 1.0) {
        for (std::int64_t k = steadyBegin; k < steadyEnd; ++k) mix(out[k], 1.0, x[k]);
    } else {
        for (std::int64_t k = steadyBegin; k < steadyEnd; ++k)
            mix(out[k], 1.0, interpolate(x, static_cast<double>(k) * step));
    }
    for (std::int64_t k = steadyEnd; k < count; ++k)
        mix(out[k], rampedGain(k), interpolate(x, static_cast<double>(k) * step));
}

}  // namespace

SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank) {
    const bool inRange = std::all_of(notes.begin(), notes.end(),
                                     [](std::int64_t n) { return n >= 0 && n <= 127; });
    if (notes.empty() || !inRange || sampleRate <= 0 || !std::isfinite(duration) || duration <= 0.0)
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
        const double step = std::pow(2.0, static_cast<double>(note - sampleNote) / 12.0) *
                            pianoRecordingRate / sampleRate;
        const auto playable = static_cast<std::int64_t>(static_cast<double>(x.size() - 1) / step);
        const std::int64_t count = std::min(length, playable);
        if (count > 0) mixNote(out.data(), count, x.data(), step, attack, release);
    }

    float peak = 0.0f;
    for (float sample : out) peak = std::max(peak, std::fabs(sample));
    const double gain = detail::chordGain(peak, notes.size());
    for (float& sample : out) sample = static_cast<float>(static_cast<double>(sample) * gain);
    return out;
}

}  // namespace ear::MusicDSP
