// SPDX-License-Identifier: MIT
// The user's own music as material for the equalisation exercises: excerpts picked by a seed
// from a sound file or a folder of them, decoded to 44 100 Hz mono.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell::material {

inline constexpr double shortestExcerptSeconds = 10.0;
inline constexpr double longestExcerptSeconds = 30.0;

// One excerpt: where it came from, and its samples, mono at MusicDSP::outputSampleRate with
// short fades at both ends so that it starts and stops without a click.
struct Excerpt {
    std::filesystem::path file;
    double startSeconds = 0.0;
    ear::SampleBuffer samples;
};

enum class SkipReason {
    unreadable,  // not a sound file libsndfile can read, or damaged
    tooShort,    // under shortestExcerptSeconds
};

// A file that was passed over, for the message that names it.
struct SkippedFile {
    std::filesystem::path file;
    SkipReason reason = SkipReason::unreadable;
    std::string detail;  // libsndfile's account, in English, for logs
};

struct PreparedMaterial {
    std::vector<Excerpt> excerpts;  // as many as asked for
    std::vector<SkippedFile> skipped;
};

enum class MaterialError {
    notFound,        // the path names neither a file nor a folder
    nothingReadable  // no file there gave an excerpt: the caller plays the built-in texture
};

struct MaterialFailure {
    MaterialError error = MaterialError::nothingReadable;
    std::vector<SkippedFile> skipped;
};

using MaterialResult = std::variant<PreparedMaterial, MaterialFailure>;

// The sound files (.wav, .flac, .ogg, .oga, .mp3, any case) at a path: the file itself, or every
// such file in the folder and its subfolders, in a fixed order.
std::vector<std::filesystem::path> listSoundFiles(const std::filesystem::path& fileOrFolder);

// `count` excerpts of 10-30 s. The seed picks the files (a seeded shuffle, so a large folder
// costs only the files actually opened), each excerpt's length and its start; the same seed and
// files give the same excerpts. Files that cannot be read or are too short are skipped and
// named; when there are fewer usable files than excerpts, files give more than one.
// Blocking and thread-safe: run it off the window's thread.
MaterialResult prepareExcerpts(const std::filesystem::path& fileOrFolder, std::uint64_t seed, int count);

// prepareExcerpts on a thread of its own; the future is ready when it is done. As with any
// std::async future, destroying it waits for the work to finish, so keep it until then.
std::future<MaterialResult> prepareExcerptsInBackground(std::filesystem::path fileOrFolder,
                                                        std::uint64_t seed, int count);

}  // namespace harkwell::material
