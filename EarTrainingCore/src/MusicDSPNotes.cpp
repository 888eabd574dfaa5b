// The piano voice: notes sounded together, each resampled from its nearest recording.
#include <algorithm>
#include <cmath>

#include "MusicDSPInternal.hpp"
#include "SampleVectors.hpp"

namespace ear::MusicDSP {

namespace {

// Linear interpolation in single precision between neighbouring recorded samples.
inline float interpolate(const float* x, double position) {
    // Mixes notes into one buffer of piano sound. Each note is read from the bank recording
    // nearest to it and resampled by linear interpolation at a pitch-ratio step. It is then shaped
    // by a linear attack and release and added into the shared output. renderNotes picks the
    // recording and step for each note and calls mixNote, which splits the note into a ramped
    // head, a full-gain middle handled by mixSteady four samples at a time, and a ramped tail.
    // Once every note is in, the mix is scaled by chordGain from its peak and note count.
    const auto i = static_cast<std::int64_t>(position);
    const auto f = static_cast<float>(position - static_cast<double>(i));
    return x[i] + (x[i + 1] - x[i]) * f;
}

// Adds in double and rounds to float once, the same order mixSteady uses.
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
        // The conversion truncates toward zero like the cast in interpolate, and since positions
        // are never negative this is the floor.
        const Ints4 index = __builtin_convertvector(position, Ints4);
        const Floats4 fraction = __builtin_convertvector(position - __builtin_convertvector(index, Doubles4), Floats4);
        const Floats4 left{x[index[0]], x[index[1]], x[index[2]], x[index[3]]};
        const Floats4 right{x[index[0] + 1], x[index[1] + 1], x[index[2] + 1], x[index[3] + 1]};
        const Floats4 value = left + (right - left) * fraction;
        // Gain 1 is implied: the sum is formed in double and rounded to float, as mix does.
        const Doubles4 sum = __builtin_convertvector(load4(out + k), Doubles4) + __builtin_convertvector(value, Doubles4);
        store4(out + k, __builtin_convertvector(sum, Floats4));
    }
    // The last fewer-than-four samples take the scalar path.
    for (; k < end; ++k) mix(out[k], 1.0, interpolate(x, static_cast<double>(k) * step));
}

// Adds one resampled, ramped note to out[0, count).
void mixNote(float* out, std::int64_t count, const float* x, double step, std::int64_t attack,
             std::int64_t release) {
    const auto A = static_cast<double>(attack);
    const auto R = static_cast<double>(release);
    // Within the attack the gain is the smaller of the two ramps, so a note shorter than the
    // attack still fades out; after the attack only the release ramp applies, capped at 1.
    auto rampedGain = [&](std::int64_t k) {
        const double a = static_cast<double>(k) / A;
        const double e = static_cast<double>(count - k) / R;
        if (a < 1.0) return std::min(a, e);
        return e < 1.0 ? e : 1.0;
    };
    // Full gain from the end of the attack to where the release starts (e >= 1).
    const std::int64_t steadyBegin = std::min(attack, count);
    // At 48000 Hz (attack 144, release 2666), a 48000-sample note has full gain on [144, 45335).
    // At k = 45334, e = 2666 / 2666 = 1, and at 45335 it drops below 1. If count is below release,
    // steadyEnd collapses to steadyBegin and there is no steady part.
    const std::int64_t steadyEnd = std::max(steadyBegin, count - release + 1);

    for (std::int64_t k = 0; k < steadyBegin; ++k)
        mix(out[k], rampedGain(k), interpolate(x, static_cast<double>(k) * step));
    mixSteady(out, steadyBegin, steadyEnd, x, step);
    for (std::int64_t k = steadyEnd; k < count; ++k)
        mix(out[k], rampedGain(k), interpolate(x, static_cast<double>(k) * step));
}

}  // namespace

SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank) {
    const bool inRange = std::all_of(notes.begin(), notes.end(),
                                     [](std::int64_t n) { return n >= 0 && n <= 127; });
    // An empty list, a note outside 0 to 127, a non-positive rate, or a duration that is not
    // finite or not positive all give an empty buffer.
    if (notes.empty() || !inRange || sampleRate <= 0 || !std::isfinite(duration) || duration <= 0.0)
        return {};

    const std::int64_t length = detail::roundedCount(duration * sampleRate);
    SampleBuffer out(static_cast<std::size_t>(length), 0.0f);
    // At 48000 Hz these are 144 and 2666 samples.
    const std::int64_t attack = std::max(1, sampleRate / 333);
    const std::int64_t release = std::max(1, sampleRate / 18);

    for (std::int64_t note : notes) {
        const int sampleNote = nearestSampleNote(note);
        const auto found = bank.find(sampleNote);
        // A note whose recording is missing from the bank fails the whole chord with an empty
        // buffer.
        if (found == bank.end()) return {};
        const SampleBuffer& x = found->second;
        // Each semitone above the recording multiplies the step by 2^(1/12); at equal rates, two
        // semitones up reads about 1.12 recorded samples per output sample.
        const double step = std::pow(2.0, static_cast<double>(note - sampleNote) / 12.0) *
                            pianoRecordingRate / sampleRate;
        // The note stops before interpolation would need x[i + 1] past the end of the recording,
        // or at the requested length if that comes first.
        const auto playable = static_cast<std::int64_t>(static_cast<double>(x.size() - 1) / step);
        const std::int64_t count = std::min(length, playable);
        if (count > 0) mixNote(out.data(), count, x.data(), step, attack, release);
    }

    const double gain = detail::chordGain(detail::peakMagnitude(out.data(), out.size()), notes.size());
    detail::scaleInPlace(out.data(), out.size(), gain);
    return out;
}

}  // namespace ear::MusicDSP
