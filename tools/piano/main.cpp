// SPDX-License-Identifier: MIT
// make_piano_samples: the data side of the core's nineteen piano recordings.
//
//   make_piano_samples notes                      list the sample notes, one a line
//   make_piano_samples midi NOTE OUT.mid          MIDI file that plays NOTE for the render
//   make_piano_samples shape NOTE IN.f32 OUT.pcm  fluidsynth's float render -> piano-NOTE.pcm
//
// `shape` mixes to mono, measures the first partial and resamples so it sits on the
// equal-tempered pitch, cuts at the onset, fades the end, applies the common gain and
// writes 16-bit little-endian PCM. Everything is deterministic: the same render gives
// the same bytes.

#include "MidiNoteFile.hpp"
#include "PitchMeter.hpp"
#include "RawAudio.hpp"
#include "Resampler.hpp"
#include "SampleShaping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::array sampleNotes{35, 39, 42, 47, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90, 93};
constexpr double sampleRate = 44'100.0;
constexpr int velocity = 96;

// The top recording also serves notes up to 127, played about 7.1 times faster, and
// must still fill a 1.2 s target; the others are transposed by at most two semitones.
constexpr double topNoteSeconds = 9.2;
constexpr double otherNoteSeconds = 3.2;
constexpr double keyHeldBeyondCut = 0.5;

// One gain for every note keeps the piano's own balance between registers; it leaves
// the loudest recording a few dB below full scale.
constexpr double commonGain = 22.0;

constexpr double onsetThreshold = 1e-3;    // -60 dB of the note's peak
constexpr std::size_t onsetLookBack = 88;  // 2 ms
constexpr std::size_t fadeInSamples = 32;
constexpr std::size_t fadeOutSamples = 4'410;  // 100 ms

// The stretch whose first partial is measured: past the hammer's transient, long
// enough to resolve a low B's fundamental finely.
constexpr double measureFromSeconds = 0.15;
constexpr double measureSeconds = 1.5;

double seconds(std::size_t samples) { return static_cast<double>(samples) / sampleRate; }
std::size_t samples(double seconds) { return static_cast<std::size_t>(std::lround(seconds * sampleRate)); }

double noteSeconds(int note) { return note == sampleNotes.back() ? topNoteSeconds : otherNoteSeconds; }
double nominalHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

int parseSampleNote(std::string_view text) {
    const int note = std::stoi(std::string(text));
    if (std::find(sampleNotes.begin(), sampleNotes.end(), note) == sampleNotes.end())
        throw std::invalid_argument("not a sample note: " + std::string(text));
    return note;
}

double measureCents(const std::vector<double>& recording, std::size_t onset, int note) {
    const double hz = piano::measureFundamental(recording, onset + samples(measureFromSeconds),
                                                samples(measureSeconds), nominalHz(note), sampleRate);
    return piano::centsBetween(hz, nominalHz(note));
}

void shape(int note, const std::string& renderPath, const std::string& outputPath) {
    const std::vector<double> rendered = piano::readStereoFloatAsMono(renderPath);
    const double centsBefore =
        measureCents(rendered, piano::findOnset(rendered, onsetThreshold, onsetLookBack), note);

    // Reading the recording at a step of 2^(-error/1200) moves the partial onto the note.
    const std::vector<double> tuned = piano::resample(rendered, std::exp2(-centsBefore / 1200.0));
    const std::size_t onset = piano::findOnset(tuned, onsetThreshold, onsetLookBack);
    const std::vector<double> cut =
        piano::cutAndFade(tuned, onset, samples(noteSeconds(note)), fadeInSamples, fadeOutSamples);
    const std::vector<std::int16_t> pcm = piano::quantise(cut, commonGain);
    piano::writePcm16(outputPath, pcm);

    std::vector<double> shipped(pcm.size());
    std::transform(pcm.begin(), pcm.end(), shipped.begin(), [](std::int16_t s) { return s / 32768.0; });
    const double centsAfter = measureCents(shipped, 0, note);
    const double peak = piano::peakMagnitude(shipped);

    std::printf(
        "piano-%d  tuning %+7.2f -> %+6.2f cents  %6.3f s (%zu samples)  peak %6.2f dBFS  onset at %.2f ms\n",
        note, centsBefore, centsAfter, seconds(pcm.size()), pcm.size(), 20.0 * std::log10(peak),
        1000.0 * seconds(onset));
}

int usage() {
    std::fputs(
        "usage: make_piano_samples notes\n"
        "       make_piano_samples midi NOTE OUT.mid\n"
        "       make_piano_samples shape NOTE RENDER.f32 OUT.pcm\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view command = argc > 1 ? argv[1] : "";
        if (command == "notes" && argc == 2) {
            for (const int note : sampleNotes) std::printf("%d\n", note);
        } else if (command == "midi" && argc == 4) {
            const int note = parseSampleNote(argv[2]);
            piano::writeBytes(argv[3],
                              piano::singleNoteMidi(note, velocity, noteSeconds(note) + keyHeldBeyondCut));
        } else if (command == "shape" && argc == 5) {
            shape(parseSampleNote(argv[2]), argv[3], argv[4]);
        } else {
            return usage();
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_piano_samples: %s\n", error.what());
        return 1;
    }
}
