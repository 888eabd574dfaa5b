// SPDX-License-Identifier: MIT
// The piano recordings, decoded once per process and shared read-only by every render.
#include <cmath>
#include <iostream>
#include <new>
#include <string>

#include "BoundedFile.hpp"
#include "EarTrainingCore/MusicDSP.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

namespace ear::MusicDSP {

namespace {

// Headerless 16-bit signed little-endian mono; an empty result, with the reason in `fault`, when
// unusable. The size is bounded before anything is read: a file of gigabytes in its place would
// otherwise be read whole and then fail to allocate on the loading thread.
SampleBuffer readRecording(const std::filesystem::path& file, std::string& fault) {
    std::string bytes;
    try {
        bytes = detail::readBoundedFile(file, maximumRecordingBytes);
    } catch (const detail::FileReadError& error) {
        fault = error.what();
        return {};
    }
    if (bytes.size() < 4 || bytes.size() % 2 != 0) {
        fault = file.string() + ": " + std::to_string(bytes.size()) + " bytes are not whole 16-bit samples";
        return {};
    }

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
    std::vector<std::string> faults;
    return loadPianoBank(directory, faults);
}

PianoBank loadPianoBank(const std::filesystem::path& directory, std::vector<std::string>& faults) {
    PianoBank bank;
    std::string shortFiles;
    for (int note : pianoSampleNotes) {
        const auto file = directory / ("piano-" + std::to_string(note) + ".pcm");
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        std::string fault;
        SampleBuffer samples;
        try {
            samples = readRecording(file, fault);
        } catch (const std::bad_alloc&) {
            // Within the size bound this takes a machine already out of memory; the note is
            // left out like any unusable file.
            fault = file.string() + ": out of memory";
        }
        if (samples.empty()) {
            faults.push_back(fault);
            continue;
        }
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

namespace {

struct SharedBank {
    PianoBank bank;
    std::vector<std::string> faults;
};

const SharedBank& sharedBank() {
    // Static initialisation: one caller builds, concurrent callers wait for it. Nothing in
    // the build throws (an unusable file is a fault), so it is never left half done.
    static const SharedBank shared = [] {
        SharedBank built;
        if (const auto& bundle = resourceBundle()) built.bank = loadPianoBank(*bundle, built.faults);
        return built;
    }();
    return shared;
}

}  // namespace

const PianoBank& pianoSamples() { return sharedBank().bank; }

const std::vector<std::string>& pianoSampleFaults() { return sharedBank().faults; }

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
