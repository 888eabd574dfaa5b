// SPDX-License-Identifier: MIT
// The piano recordings, decoded once per process and shared read-only by every render.
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

namespace ear::MusicDSP {

namespace {

// Headerless 16-bit signed little-endian mono; nullopt-like empty result when unusable.
SampleBuffer readRecording(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad() || bytes.size() < 4 || bytes.size() % 2 != 0) return {};

    SampleBuffer samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        samples[i] = static_cast<float>(value) * (1.0f / 32768.0f);
    }
    return samples;
}

// The voice feeds (M - 1) / step output samples from M recorded ones; at the recording's own
// pitch the step is 1.
bool coversTargetAtItsOwnPitch(const SampleBuffer& samples) {
    const auto targetLength = static_cast<std::size_t>(std::llround(targetSeconds * pianoRecordingRate));
    return samples.size() - 1 >= targetLength;
}

}  // namespace

PianoBank loadPianoBank(const std::filesystem::path& directory) {
    PianoBank bank;
    std::string shortFiles;
    for (int note : pianoSampleNotes) {
        const auto file = directory / ("piano-" + std::to_string(note) + ".pcm");
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        SampleBuffer samples = readRecording(file);
        if (samples.empty()) continue;
        if (!coversTargetAtItsOwnPitch(samples))
            shortFiles += (shortFiles.empty() ? "" : ", ") + file.string();
        bank.emplace(note, std::move(samples));
    }
    // A short recording still plays (its notes end early), so it stays in the bank; the line
    // makes a damaged install visible instead of leaving clipped notes unexplained.
    if (!shortFiles.empty()) {
        std::cerr << "harkwell: piano recordings shorter than a " << targetSeconds
                  << " s note at their own pitch: " << shortFiles << '\n';
    }
    return bank;
}

const PianoBank& pianoSamples() {
    // Static initialisation: one caller builds, concurrent callers wait for it.
    static const PianoBank bank = [] {
        const auto& bundle = resourceBundle();
        return bundle ? loadPianoBank(*bundle) : PianoBank{};
    }();
    return bank;
}

int nearestSampleNote(std::int64_t note) {
    int best = pianoSampleNotes.front();
    for (int candidate : pianoSampleNotes) {
        // Ascending order and a strict comparison keep the lower note on a tie.
        const auto distance = note > candidate ? note - candidate : candidate - note;
        const auto bestDistance = note > best ? note - best : best - note;
        if (distance < bestDistance) best = candidate;
    }
    return best;
}

}  // namespace ear::MusicDSP
