// Synthesis of every question's reference and target into mono float buffers.
#pragma once

#include <cstdint>
#include <stdexcept>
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

struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;
};

namespace MusicDSP {

inline constexpr int outputSampleRate = 44100;

// The only entry point the application uses. Throws AudioRenderException.
SampleBuffer render(const Question& question, bool reference, int sampleRate);

// Empty buffer on failure.
SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration);
// Throws AudioRenderException(invalidParameters).
SampleBuffer renderTone(int sampleRate, std::int64_t color, double frequency, double duration);
double midiFrequency(double note);
double rms(const SampleBuffer& buffer);

SampleBuffer renderTexture(std::uint32_t seed, int sampleRate, double duration);
SampleBuffer normalizeRMS(const SampleBuffer& buffer, double target);
SampleBuffer applyPeakingEQ(const SampleBuffer& buffer, int sampleRate, double frequency, double gain);
std::vector<double> biquad(const std::vector<double>& samples, const BiquadCoefficients& coefficients);
double gatedLoudness(const SampleBuffer& buffer, int sampleRate);
SampleBuffer normalizeLoudness(const SampleBuffer& buffer, int sampleRate);

}  // namespace MusicDSP
}  // namespace ear
