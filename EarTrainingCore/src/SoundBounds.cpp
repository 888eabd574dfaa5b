// SPDX-License-Identifier: MIT
// Mirrors the checks of the render recipes (MusicDSP.cpp, PianoVoice.cpp, MusicDSPTone.cpp);
// SoundBoundsTests renders each side of every bound to keep the two in step.
#include "EarTrainingCore/SoundBounds.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::MusicDSP {

namespace {

// Frequencies must lie strictly below half the output sample rate; refusedFrequency reports this
// value as the excluded upper bound.
constexpr double nyquist = 0.5 * outputSampleRate;
// Peak of the test tone before its envelope and decay.
constexpr double toneAmplitude = 0.14;

// Seventeen significant digits are enough to write any double so it reads back unchanged, so a
// fault shows the exact value that was refused rather than a rounded one that might look in range.
std::string number(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

// The location is a path of field names, optionally ending in an element index, such as {"notes",
// "3"}.
SoundFault fault(std::vector<std::string> location, std::string sentence) {
    return {std::move(location), std::move(sentence)};
}

// Notes sounded together through the piano voice, which renders nothing for an empty list or
// a note outside MIDI.
std::optional<SoundFault> refusedNotes(const std::optional<std::vector<std::int64_t>>& notes,
                                       const std::string& field) {
    // An absent list and an empty one are refused alike. The size limit is checked before the MIDI
    // range, so an oversized list is reported as such even if it also holds bad notes.
    if (!notes || notes->empty()) return fault({field}, "no notes to play");
    if (notes->size() > maximumNotesPerSound) {
        return fault({field}, std::to_string(notes->size()) + " notes sound at once; at most " +
                                  std::to_string(maximumNotesPerSound) + " can");
    }
    // Only the first note outside 0 to 127 is reported, with its index added to the location.
    for (std::size_t i = 0; i < notes->size(); ++i) {
        const std::int64_t note = (*notes)[i];
        if (note < 0 || note > 127) {
            return fault({field, std::to_string(i)}, std::to_string(note) + " is not a MIDI note (0 to 127)");
        }
    }
    return std::nullopt;
}

// A progression fails on an absent or empty list, on more chords than fit in one sound's length,
// or on any chord with too many notes; the first failing chord's index goes into the location.
std::optional<SoundFault> refusedProgression(
    const std::optional<std::vector<std::vector<std::int64_t>>>& chords) {
    if (!chords || chords->empty()) return fault({"chords"}, "a progression needs at least one chord");
    if (chords->size() > maximumProgressionChords) {
        return fault({"chords"}, std::to_string(chords->size()) + " chords last longer than the " +
                                     number(maximumSegmentSeconds) + " s a sound may; at most " +
                                     std::to_string(maximumProgressionChords) + " fit");
    }
    for (std::size_t i = 0; i < chords->size(); ++i) {
        if ((*chords)[i].size() > maximumNotesPerSound) {
            return fault({"chords", std::to_string(i)}, std::to_string((*chords)[i].size()) +
                                                            " notes sound at once; at most " +
                                                            std::to_string(maximumNotesPerSound) + " can");
        }
    }
    return std::nullopt;
}

// When `present` is false the caller passes a placeholder that fails the test, so the fault says
// the field is required rather than quoting a number.
std::optional<SoundFault> refusedFrequency(double hz, const std::string& field, bool present) {
    // Written so that NaN fails.
    if (!(hz > 0.0 && hz < nyquist)) {
        return fault({field}, present ? number(hz) + " Hz is not a frequency between 0 and " +
                                            number(nyquist) + " Hz (both excluded)"
                                      : "is required for this category");
    }
    return std::nullopt;
}

// The test tone's largest possible magnitude: e^(-k t) is largest at one end of the tone, the
// wobble factor 1 - (1 - cos) d lies between 1 and 1 - 2d.
bool toneMayClip(std::int64_t color, double duration) {
    // For example, colour -10 over 1 s gives decay -1.1, envelope e^1.1 ≈ 3.00, depth ≈ -0.556,
    // wobble ≈ 2.11, and a peak of 0.14 × 3.00 × 2.11 ≈ 0.89, which does not clip; a NaN product
    // also counts as clipping.
    const double c = static_cast<double>(color);
    const double decay = 0.13 * c + 0.2;
    const double depth = c / 18.0;
    const double envelope = std::max(1.0, std::exp(-decay * duration));
    const double wobble = std::max(1.0, std::abs(1.0 - 2.0 * depth));
    return !(toneAmplitude * envelope * wobble < 1.0);
}

}  // namespace

// Frequency and eq questions always play a reference part; the note categories do so only with a
// non-empty reference list.
bool playsReference(const Question& question) {
    switch (question.category) {
    case TrainingCategory::frequency:
    case TrainingCategory::eq: return true;
    default: return question.reference && !question.reference->empty();
    }
}

// Returns the first fault found. The reference is checked before the notes or chords, and only
// when the caller will play it.
std::optional<SoundFault> refusedSound(const Question& question, bool withReference) {
    switch (question.category) {
    case TrainingCategory::single:
    case TrainingCategory::triad:
    case TrainingCategory::seventh:
    case TrainingCategory::extended:
        if (withReference) {
            if (auto found = refusedNotes(question.reference, "reference")) return found;
        }
        return refusedNotes(question.notes, "notes");
    case TrainingCategory::progression:
        if (withReference) {
            if (auto found = refusedNotes(question.reference, "reference")) return found;
        }
        return refusedProgression(question.chords);
    case TrainingCategory::frequency: {
        // A missing reference frequency falls back to 1000 Hz and is checked as if it were
        // written.
        if (auto found =
                refusedFrequency(question.referenceFrequency.value_or(1000.0), "referenceFrequency", true)) {
            return found;
        }
        if (auto found = refusedFrequency(question.frequency.value_or(0.0), "frequency",
                                          question.frequency.has_value())) {
            return found;
        }
        // A missing duration means 1 s. The negated test also rejects NaN, and the duration must
        // be valid before the clipping bound uses it.
        const double duration = question.duration.value_or(1.0);
        if (!(duration > 0.0 && duration <= maximumToneSeconds)) {
            return fault({"duration"}, number(duration) + " s is not a tone length above 0 and up to " +
                                           number(maximumToneSeconds) + " s");
        }
        const std::int64_t color = question.color.value_or(0);
        // The fault points at "color" when one was given; otherwise the default colour is not to
        // blame, so the duration is.
        if (toneMayClip(color, duration)) {
            return fault({question.color ? "color" : "duration"}, "tone colour " + std::to_string(color) +
                                                                      " over " + number(duration) +
                                                                      " s can exceed full scale");
        }
        return std::nullopt;
    }
    case TrainingCategory::eq: {
        // Without a band the filter changes nothing, and both parts play the same texture.
        if (question.frequency) {
            if (auto found = refusedFrequency(*question.frequency, "frequency", true)) return found;
        }
        const double gain = question.gain.value_or(0.0);
        // A missing gain means 0 dB; writing the check as `!(abs <= limit)` also refuses NaN.
        if (!(std::abs(gain) <= maximumEQGainDecibels)) {
            return fault({"gain"}, number(gain) + " dB is outside the " + number(-maximumEQGainDecibels) +
                                       " to " + number(maximumEQGainDecibels) +
                                       " dB an eq band may change by");
        }
        return std::nullopt;
    }
    }
    // Reached only for a category value outside the listed enumerators.
    return std::nullopt;
}

}  // namespace ear::MusicDSP
