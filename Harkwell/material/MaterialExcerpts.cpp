// SPDX-License-Identifier: MIT
// Picking and preparing excerpts of the user's music.
#include "MaterialExcerpts.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "EarTrainingCore/QuestionSelection.hpp"
#include "SoundFileDecoding.hpp"

namespace harkwell::material {

namespace {

namespace fs = std::filesystem;

// A folder holding more than this is read only as far as this many files.
constexpr std::size_t mostFilesListed = 100000;
constexpr double fadeSeconds = 0.02;
constexpr int failuresBeforeDropping = 3;

bool hasSoundExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".wav" || extension == ".flac" || extension == ".ogg" || extension == ".oga" ||
           extension == ".mp3";
}

// Uniform in 0 ... 1.
double unitInterval(ear::SeededGenerator& generator) {
    return static_cast<double>(generator.next() >> 11) * 0x1p-53;
}

void fadeEnds(ear::SampleBuffer& samples) {
    const auto length =
        std::min(samples.size() / 2, static_cast<std::size_t>(fadeSeconds * ear::MusicDSP::outputSampleRate));
    for (std::size_t i = 0; i < length; ++i) {
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / length);
        samples[i] = static_cast<float>(samples[i] * gain);
        samples[samples.size() - 1 - i] = static_cast<float>(samples[samples.size() - 1 - i] * gain);
    }
}

// One excerpt of the file, its length and start drawn from the generator; a skip record if the
// file cannot give one.
std::variant<Excerpt, SkippedFile> excerptOf(const fs::path& file, ear::SeededGenerator& generator) {
    // Drawn before the file is opened, so that an unreadable file uses up as many draws as any.
    const double lengthDraw = unitInterval(generator), startDraw = unitInterval(generator);
    SoundFile sound(file);
    if (sound.failure()) return SkippedFile{file, SkipReason::unreadable, sound.failure()->detail};
    if (sound.seconds() < shortestExcerptSeconds) return SkippedFile{file, SkipReason::tooShort, {}};
    // Whole tenths of a second, so that lengths read plainly in logs.
    const double seconds =
        std::min(std::round(10.0 * (shortestExcerptSeconds +
                                    lengthDraw * (longestExcerptSeconds - shortestExcerptSeconds))) /
                     10.0,
                 std::floor(10.0 * sound.seconds()) / 10.0);
    const double start = std::floor(1000.0 * startDraw * (sound.seconds() - seconds)) / 1000.0;
    ear::SampleBuffer samples = sound.readMono(start, seconds);
    if (sound.failure()) return SkippedFile{file, SkipReason::unreadable, sound.failure()->detail};
    // A hundredth of a second's grace for the resampler's rounding.
    if (static_cast<double>(samples.size()) <
        (shortestExcerptSeconds - 0.01) * ear::MusicDSP::outputSampleRate)
        return SkippedFile{file, SkipReason::unreadable, "the file ends before its stated length"};
    fadeEnds(samples);
    return Excerpt{file, start, std::move(samples)};
}

}  // namespace

std::vector<fs::path> listSoundFiles(const fs::path& fileOrFolder) {
    std::error_code error;
    // A file chosen by name is tried whatever it is called.
    if (fs::is_regular_file(fileOrFolder, error)) return {fileOrFolder};
    std::vector<fs::path> files;
    if (!fs::is_directory(fileOrFolder, error)) return files;
    fs::recursive_directory_iterator it(fileOrFolder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && hasSoundExtension(it->path())) files.push_back(it->path());
        if (files.size() >= mostFilesListed) break;
    }
    std::sort(files.begin(), files.end());
    return files;
}

MaterialResult prepareExcerpts(const fs::path& fileOrFolder, std::uint64_t seed, int count) {
    std::error_code error;
    if (!fs::exists(fileOrFolder, error)) return MaterialFailure{MaterialError::notFound, {}};

    std::vector<fs::path> files = listSoundFiles(fileOrFolder);
    ear::SeededGenerator generator(seed);
    for (std::size_t i = files.size(); i > 1; --i)
        std::swap(files[i - 1], files[static_cast<std::size_t>(generator.next() % i)]);

    PreparedMaterial prepared;
    // Files that gave an excerpt, to draw from again, and how often each has failed since: a
    // damaged file may give some excerpts and not others, and leaves after a few failures.
    std::vector<std::pair<fs::path, int>> usable;
    std::size_t nextUnopened = 0, nextReused = 0;
    while (prepared.excerpts.size() < static_cast<std::size_t>(std::max(count, 0))) {
        fs::path file;
        if (nextUnopened < files.size()) file = files[nextUnopened++];
        else if (!usable.empty()) file = usable[nextReused++ % usable.size()].first;
        else return MaterialFailure{MaterialError::nothingReadable, std::move(prepared.skipped)};

        auto outcome = excerptOf(file, generator);
        const auto known =
            std::find_if(usable.begin(), usable.end(), [&](const auto& u) { return u.first == file; });
        if (auto* excerpt = std::get_if<Excerpt>(&outcome)) {
            if (known == usable.end()) usable.emplace_back(file, 0);
            prepared.excerpts.push_back(std::move(*excerpt));
        } else {
            if (known != usable.end() && ++known->second >= failuresBeforeDropping) usable.erase(known);
            // Named once, however often it failed.
            if (std::none_of(prepared.skipped.begin(), prepared.skipped.end(),
                             [&](const SkippedFile& skipped) { return skipped.file == file; }))
                prepared.skipped.push_back(std::get<SkippedFile>(std::move(outcome)));
        }
    }
    return prepared;
}

std::future<MaterialResult> prepareExcerptsInBackground(fs::path fileOrFolder, std::uint64_t seed,
                                                        int count) {
    return std::async(std::launch::async, [fileOrFolder = std::move(fileOrFolder), seed, count] {
        return prepareExcerpts(fileOrFolder, seed, count);
    });
}

}  // namespace harkwell::material
