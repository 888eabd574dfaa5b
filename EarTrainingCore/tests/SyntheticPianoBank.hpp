// SPDX-License-Identifier: MIT
// Piano banks with known content, so synthesis tests do not depend on the shipped recordings.
#pragma once

#include <cmath>
#include <numbers>

#include "EarTrainingCore/MusicDSP.hpp"

namespace ear::testing {

// Every sample note holds `length` samples of one constant value: the voice's output is then
// exactly its gain envelope times that value.
inline PianoBank constantBank(float value, std::size_t length = 4 * 44100) {
    PianoBank bank;
    for (int note : MusicDSP::pianoSampleNotes) bank.emplace(note, SampleBuffer(length, value));
    return bank;
}

// Decaying tones at each note's pitch with a little second harmonic, long enough for any note.
inline PianoBank toneBank() {
    PianoBank bank;
    for (int note : MusicDSP::pianoSampleNotes) {
        const double f = MusicDSP::midiFrequency(note);
        SampleBuffer samples(note == 93 ? 9 * 44100 : 4 * 44100);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / 44100.0;
            const double phase = 2.0 * std::numbers::pi * f * t;
            samples[i] = static_cast<float>(std::exp(-1.2 * t) *
                                            (0.6 * std::sin(phase) + 0.2 * std::sin(2.0 * phase)));
        }
        bank.emplace(note, std::move(samples));
    }
    return bank;
}

inline Question noteQuestion(TrainingCategory category, std::vector<std::int64_t> reference,
                             std::vector<std::int64_t> notes) {
    Question q;
    q.id = "test";
    q.category = category;
    q.reference = std::move(reference);
    q.notes = std::move(notes);
    return q;
}

inline Question progressionQuestion(std::vector<std::vector<std::int64_t>> chords) {
    Question q;
    q.id = "test-progression";
    q.category = TrainingCategory::progression;
    q.reference = std::vector<std::int64_t>{60, 64, 67};
    q.chords = std::move(chords);
    return q;
}

inline Question frequencyQuestion(std::optional<double> frequency, std::optional<double> reference = {},
                                  std::optional<double> duration = {},
                                  std::optional<std::int64_t> color = {}) {
    Question q;
    q.id = "test-frequency";
    q.category = TrainingCategory::frequency;
    q.frequency = frequency;
    q.referenceFrequency = reference;
    q.duration = duration;
    q.color = color;
    return q;
}

inline Question eqQuestion(std::uint32_t seed, double frequency, double gain) {
    Question q;
    q.id = "test-eq";
    q.category = TrainingCategory::eq;
    q.seed = seed;
    q.frequency = frequency;
    q.gain = gain;
    return q;
}

}  // namespace ear::testing
