// SPDX-License-Identifier: MIT
// Synthesis of every question's reference and target into mono float buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace ear {

// Mono 32-bit float samples, full scale +-1.0; the rate is whoever rendered it (44 100 Hz).
using SampleBuffer = std::vector<float>;

enum class AudioRenderError { invalidParameters, nonFiniteOrClipping };

class AudioRenderException : public std::runtime_error {
public:
    explicit AudioRenderException(AudioRenderError error);
    AudioRenderError error() const noexcept { return error_; }

private:
    AudioRenderError error_;
};

// One second-order section, a0 already divided out.
struct BiquadCoefficients {
    std::array<double, 3> b;  // b0, b1, b2
    std::array<double, 2> a;  // a1, a2
};

// Sample note -> its recording decoded to floats at 44 100 Hz.
using PianoBank = std::map<int, SampleBuffer>;

namespace MusicDSP {

inline constexpr int outputSampleRate = 44100;
inline constexpr int minimumSampleRate = 32000;
inline constexpr int maximumSampleRate = 192000;

// MIDI notes at which the piano is recorded, ascending.
inline constexpr std::array<int, 19> pianoSampleNotes{35, 39, 42, 47, 51, 54, 57, 60, 63, 66,
                                                      69, 72, 75, 78, 81, 84, 87, 90, 93};
inline constexpr int pianoRecordingRate = 44100;

// Semitone offsets of the texture's eight quarter-second steps.
inline constexpr std::array<int, 8> texturePattern{0, 4, 7, 12, 7, 4, 2, 7};

inline constexpr double referenceSeconds = 0.65;
inline constexpr double targetSeconds = 1.2;
inline constexpr double progressionChordSeconds = 0.53;
inline constexpr double progressionSlotSeconds = 0.6;
inline constexpr double textureSeconds = 2.0;
inline constexpr double textureRMS = 0.075;
inline constexpr double loudnessTarget = 0.09;
// Mean block power of -70 LKFS.
inline constexpr double absoluteGate = 1.1724653045822981e-07;
// Every segment is bounded before its buffer is allocated: a longer one is refused with
// invalidParameters instead of asking for gigabytes (a progression of 20 000 empty chords would).
inline constexpr double maximumSegmentSeconds = 60.0;
inline constexpr double maximumToneSeconds = maximumSegmentSeconds;
// As many chords as fill the longest segment.
inline constexpr std::size_t maximumProgressionChords = 100;
static_assert(maximumProgressionChords * progressionSlotSeconds <= maximumSegmentSeconds + 1e-9);
// Notes sounded together: one per MIDI note number. Each adds a pass over the whole segment.
inline constexpr std::size_t maximumNotesPerSound = 128;

// The texture's noise: a 32-bit linear congruential generator, advanced before each use,
// giving values uniform in -1...1.
class TextureNoise {
public:
    explicit TextureNoise(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;  // wraps modulo 2^32
        return static_cast<double>(state_) * 0x1p-31 - 1.0;
    }

private:
    std::uint32_t state_;
};

// The only entry point the application uses. Throws AudioRenderException.
// Safe to call from several threads at once.
SampleBuffer render(const Question& question, bool reference, int sampleRate);
// Same, with the piano notes taken from an explicit bank (tests, benchmarks).
SampleBuffer render(const Question& question, bool reference, int sampleRate, const PianoBank& bank);

// A recording is read only up to this size: 47 s of sound. The shipped ones last 3.2 to 9.2 s;
// a 1.2 s note played 34 semitones above its recording reads 8.5 s of it.
inline constexpr std::uintmax_t maximumRecordingBytes = 4u * 1024u * 1024u;

// The process-wide bank from the resource bundle, built on first use. Never throws.
const PianoBank& pianoSamples();
// Why recordings present in the resource bundle were left out of pianoSamples() ("<file>: <reason>":
// too large, unreadable, not whole samples, out of memory); empty when all loaded. Builds the
// bank when it is not built yet. A missing file is not a fault here.
const std::vector<std::string>& pianoSampleFaults();
// Reads piano-N.pcm for every sample note from a directory; unusable files are left out.
PianoBank loadPianoBank(const std::filesystem::path& directory);
// Same, adding to `faults` why each present file was left out.
PianoBank loadPianoBank(const std::filesystem::path& directory, std::vector<std::string>& faults);
// The sample note a note is played from: nearest, the lower one on a tie.
int nearestSampleNote(std::int64_t note);

// Notes sounded together. Empty buffer on failure.
SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration);
SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank);
// Chords one after another in 0.6 s slots; an empty chord leaves its slot silent.
SampleBuffer renderProgression(const std::vector<std::vector<std::int64_t>>& chords, int sampleRate,
                               const PianoBank& bank);
// Throws AudioRenderException(invalidParameters).
SampleBuffer renderTone(int sampleRate, std::int64_t color, double frequency, double duration);
double midiFrequency(double note);
double rms(const SampleBuffer& buffer);

SampleBuffer renderTexture(std::uint32_t seed, int sampleRate, double duration);
SampleBuffer normalizeRMS(const SampleBuffer& buffer, double target);
SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain);
// Direct form I from a zero state.
std::vector<double> biquad(const std::vector<double>& samples, const std::array<double, 3>& b,
                           const std::array<double, 2>& a);
double gatedLoudness(const SampleBuffer& buffer, int sampleRate);
SampleBuffer normalizeLoudness(const SampleBuffer& buffer, int sampleRate);

BiquadCoefficients peakingCoefficients(int sampleRate, double frequency, double gain);
BiquadCoefficients kWeightingShelf(int sampleRate);
BiquadCoefficients kWeightingHighPass(int sampleRate);

// Each formula evaluated as written, sample by sample, with no shortcuts. Slow; kept as the
// yardstick that the fast versions above are measured and checked against.
namespace plain {
SampleBuffer render(const Question& question, bool reference, int sampleRate, const PianoBank& bank);
SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                         const PianoBank& bank);
SampleBuffer renderTone(int sampleRate, std::int64_t color, double frequency, double duration);
SampleBuffer renderTexture(std::uint32_t seed, int sampleRate, double duration);
SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain);
double gatedLoudness(const SampleBuffer& buffer, int sampleRate);
SampleBuffer normalizeLoudness(const SampleBuffer& buffer, int sampleRate);
}  // namespace plain

}  // namespace MusicDSP
}  // namespace ear
