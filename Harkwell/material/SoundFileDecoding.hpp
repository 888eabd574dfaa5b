// SPDX-License-Identifier: MIT
// Reading part of a sound file as 44 100 Hz mono: the only code that knows libsndfile and
// libsamplerate.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell::material {

struct DecodeFailure {
    std::string detail;
};

class SoundFile {
public:
    // Opens and checks the file; on failure, `failure()` says why and nothing else works.
    explicit SoundFile(const std::filesystem::path& file);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const std::optional<DecodeFailure>& failure() const { return failure_; }
    double seconds() const;
    // `seconds` of audio from `startSeconds`, channels averaged, resampled to 44 100 Hz; shorter
    // if the file gives out early, empty (with failure() set) if nothing could be read.
    ear::SampleBuffer readMono(double startSeconds, double seconds);

private:
    void* handle_ = nullptr;  // SNDFILE*
    int rate_ = 0;
    int channels_ = 0;
    long long frames_ = 0;
    std::optional<DecodeFailure> failure_;
};

}  // namespace harkwell::material
