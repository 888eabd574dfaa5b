// SPDX-License-Identifier: MIT
// The render entry point: per-category recipes and the final check.
#include "EarTrainingCore/MusicDSP.hpp"

#include <algorithm>
#include <cmath>

#include "MusicDSPInternal.hpp"
#include "EarTrainingCore/EQMaterial.hpp"
#include "SampleVectors.hpp"

namespace ear {

// Turns a Question into audio. render builds the piano bank only when the category needs one and
// hands off to renderWith. renderWith checks the sample rate and builds the buffer from a Kernels
// table, according to the category and whether the reference or the target is wanted. It then
// rejects an empty buffer or one that allBelowFullScale refuses. fastKernels, defined here, pairs
// the in-place EQ chain with the bank-based note renderer. Alongside sit the note and chord
// limits, the progression layout, the tone parameter check, the piano chord gain and an RMS
// measure with scaling.
AudioRenderException::AudioRenderException(AudioRenderError error)
    : std::runtime_error(error == AudioRenderError::invalidParameters
                             ? "audio render: invalid parameters"
                             : "audio render: empty, non-finite or clipping output"),
      error_(error) {}

namespace MusicDSP {
namespace detail {

namespace {

// Every render ends here, so an empty buffer is an error rather than valid silence, and any buffer
// allBelowFullScale refuses throws nonFiniteOrClipping.
void checkRendered(const SampleBuffer& buffer) {
    if (buffer.empty() || !allBelowFullScale(buffer.data(), buffer.size()))
        throw AudioRenderException(AudioRenderError::nonFiniteOrClipping);
}

// An absent note list reads as empty; the static empty vector outlives the call, so the returned
// reference stays valid.
const std::vector<std::int64_t>& orEmpty(const std::optional<std::vector<std::int64_t>>& notes) {
    static const std::vector<std::int64_t> none;
    return notes ? *notes : none;
}

void requireBoundedNotes(const std::vector<std::int64_t>& notes) {
    if (notes.size() > maximumNotesPerSound) throw AudioRenderException(AudioRenderError::invalidParameters);
}

}  // namespace

SampleBuffer layOutProgression(const std::vector<std::vector<std::int64_t>>& chords, int sampleRate,
                               const PianoBank& bank, const Kernels& kernels) {
    // Both the chord count and each chord's note count are bounded before anything is rendered.
    if (chords.size() > maximumProgressionChords)
        throw AudioRenderException(AudioRenderError::invalidParameters);
    for (const std::vector<std::int64_t>& chord : chords) requireBoundedNotes(chord);
    const double count = static_cast<double>(chords.size());
    // The length is one progressionSlotSeconds slot per chord; zero chords give an empty buffer,
    // which renderWith then rejects.
    SampleBuffer buffer(static_cast<std::size_t>(
        std::max<std::int64_t>(0, roundedCount(count * progressionSlotSeconds * sampleRate))));
    for (std::size_t i = 0; i < chords.size(); ++i) {
        // Each chord is rendered for progressionChordSeconds and copied, not mixed, to its slot
        // start round(i * slot * rate); where chords overlap, the later chord's samples replace
        // the earlier ones, and the last chord is cut at the buffer end.
        const SampleBuffer chord = kernels.renderNotes(chords[i], sampleRate, progressionChordSeconds, bank);
        const auto start = static_cast<std::size_t>(
            roundedCount(static_cast<double>(i) * progressionSlotSeconds * sampleRate));
        // With the start at or past the end there is no room, so the copy is skipped.
        if (start >= buffer.size()) continue;
        const std::size_t n = std::min(chord.size(), buffer.size() - start);
        std::copy_n(chord.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return buffer;
}

SampleBuffer renderWith(const Question& question, bool reference, int sampleRate, const PianoBank& bank,
                        const Kernels& kernels) {
    // The rate is checked before any rendering, so every kernel sees a rate between
    // minimumSampleRate and maximumSampleRate.
    if (sampleRate < minimumSampleRate || sampleRate > maximumSampleRate)
        throw AudioRenderException(AudioRenderError::invalidParameters);

    SampleBuffer buffer;
    switch (question.category) {
    case TrainingCategory::single:
    case TrainingCategory::triad:
    case TrainingCategory::seventh:
    case TrainingCategory::extended:
        // The note bound is applied to whichever side is requested; the two sides also differ in
        // length, referenceSeconds against targetSeconds.
        requireBoundedNotes(orEmpty(reference ? question.reference : question.notes));
        buffer = reference
                     ? kernels.renderNotes(orEmpty(question.reference), sampleRate, referenceSeconds, bank)
                     : kernels.renderNotes(orEmpty(question.notes), sampleRate, targetSeconds, bank);
        break;
    case TrainingCategory::progression:
        // A progression's reference is one chord, rendered as in the other piano categories; only
        // the target lays out the chord sequence.
        if (reference) {
            requireBoundedNotes(orEmpty(question.reference));
            buffer = kernels.renderNotes(orEmpty(question.reference), sampleRate, referenceSeconds, bank);
        } else {
            static const std::vector<std::vector<std::int64_t>> noChords;
            buffer =
                layOutProgression(question.chords ? *question.chords : noChords, sampleRate, bank, kernels);
        }
        break;
    case TrainingCategory::frequency:
        // A missing reference frequency defaults to 1000 Hz with colour 0; the target takes the
        // question's colour, frequency and duration, defaulting to 0, 0.0 and 1.0 seconds.
        buffer = reference
                     ? kernels.renderTone(sampleRate, 0, question.referenceFrequency.value_or(1000.0),
                                          referenceSeconds)
                     : kernels.renderTone(sampleRate, question.color.value_or(0),
                                          question.frequency.value_or(0.0), question.duration.value_or(1.0));
        break;
    case TrainingCategory::eq:
        // Questions with bands take the EQ-pair path, so both versions share the pair's
        // peak-ceiling gain; the others use the kernel's single-band segment, with seed 1 by
        // default.
        if (question.bands) {
            buffer = renderEQChangePart(sampleRate, question, reference);
            break;
        }
        buffer = kernels.eqSegment(question.seed.value_or(1u), sampleRate, reference,
                                   question.frequency.value_or(0.0), question.gain.value_or(0.0));
        break;
    }
    // A category the switch does not handle leaves the buffer empty, and it fails here.
    checkRendered(buffer);
    return buffer;
}

void checkToneParameters(int sampleRate, double frequency, double duration) {
    // Written so that NaN fails every test.
    const bool usable =
        frequency > 0.0 && frequency < 0.5 * sampleRate && duration > 0.0 && duration <= maximumToneSeconds;
    if (!usable) throw AudioRenderException(AudioRenderError::invalidParameters);
}

double chordGain(float peak, std::size_t noteCount) {
    // Example: a peak of 0.9 with 3 notes gives 0.72 / 0.9 = 0.8 against 0.64 / sqrt(3) ≈ 0.37, so
    // 0.37 is used; a silent mix (peak 0) starts from 1.0 and still gets the note-count cap.
    double gain = peak > 0.0f ? 0.72 / static_cast<double>(peak) : 1.0;
    return std::min(gain, 0.64 / std::sqrt(static_cast<double>(noteCount)));
}

}  // namespace detail

namespace {

SampleBuffer fastEQSegment(std::uint32_t seed, int sampleRate, bool reference, double frequency,
                           double gain) {
    // Follows the same sequence as the plain eqSegment (texture, match, peaking filter, match
    // again) but works in place on one buffer.
    SampleBuffer segment = renderTexture(seed, sampleRate, textureSeconds);
    detail::matchLoudness(segment, sampleRate);
    // The reference is the matched texture, without the filter.
    if (reference) return segment;
    detail::filterPeakingEQ(segment, sampleRate, frequency, gain);
    detail::matchLoudness(segment, sampleRate);
    return segment;
}

SampleBuffer bankNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration,
                       const PianoBank& bank) {
    // Forwards to the bank-taking renderNotes, filling the Kernels renderNotes slot.
    return renderNotes(notes, sampleRate, duration, bank);
}

// The recipe table that render passes to renderWith and renderProgression passes to
// layOutProgression.
constexpr detail::Kernels fastKernels{&bankNotes, &renderTone, &fastEQSegment};

}  // namespace

SampleBuffer render(const Question& question, bool reference, int sampleRate) {
    // The bank is only needed, and only built, for piano categories.
    static const PianoBank noBank;
    // Only frequency and eq questions skip the bank; every other category gets pianoSamples().
    const bool usesPiano =
        question.category != TrainingCategory::frequency && question.category != TrainingCategory::eq;
    return render(question, reference, sampleRate, usesPiano ? pianoSamples() : noBank);
}

SampleBuffer render(const Question& question, bool reference, int sampleRate, const PianoBank& bank) {
    return detail::renderWith(question, reference, sampleRate, bank, fastKernels);
}

SampleBuffer renderNotes(const std::vector<std::int64_t>& notes, int sampleRate, double duration) {
    // Uses the shared pianoSamples() bank.
    return renderNotes(notes, sampleRate, duration, pianoSamples());
}

SampleBuffer renderProgression(const std::vector<std::vector<std::int64_t>>& chords, int sampleRate,
                               const PianoBank& bank) {
    return detail::layOutProgression(chords, sampleRate, bank, fastKernels);
}

// Equal temperament with note 69 at 440 Hz: note 81 gives 880 Hz and note 60 about 261.63 Hz;
// fractional notes are accepted.
double midiFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double rms(const SampleBuffer& buffer) {
    if (buffer.empty()) return 0.0;
    // Four partial sums break the add-latency chain; still double throughout.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    const std::size_t n = buffer.size();
    std::size_t i = 0;
    // With n = 10, this loop covers samples 0 to 7 in four lanes, and the tail loop adds samples 8
    // and 9 to the first lane.
    for (; i + 4 <= n; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const double x = buffer[i + lane];
            sums[lane] += x * x;
        }
    }
    for (; i < n; ++i) {
        const double x = buffer[i];
        sums[0] += x * x;
    }
    // The lanes are combined pairwise in a fixed order, so a given buffer always gives the same
    // result.
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return std::sqrt(sum / static_cast<double>(n));
}

void detail::scaleToRMS(SampleBuffer& buffer, double target) {
    const double r = rms(buffer);
    // A silent buffer has zero RMS and is left as is, rather than divided by zero.
    if (r > 0.0) scaleInPlace(buffer.data(), buffer.size(), target / r);
}

SampleBuffer normalizeRMS(const SampleBuffer& buffer, double target) {
    // Works on a copy; the input is left as it was.
    SampleBuffer out = buffer;
    detail::scaleToRMS(out, target);
    return out;
}

}  // namespace MusicDSP
}  // namespace ear
