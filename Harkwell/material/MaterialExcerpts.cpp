// SPDX-License-Identifier: MIT
// Picking and preparing excerpts of the user's music.
#include "MaterialExcerpts.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>
#include <numbers>
#include <utility>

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

// One excerpt of the file, its length and start given by two draws in 0 ... 1; a skip record if
// the file cannot give one.
std::variant<Excerpt, SkippedFile> excerptOf(const fs::path& file, double lengthDraw, double startDraw) {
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

    // Every attempt takes two draws, made before its file is opened, so the draws of attempt k
    // do not depend on how earlier attempts went.
    std::vector<double> draws;
    const auto drawsOf = [&](std::size_t attempt) {
        while (draws.size() < 2 * attempt + 2) draws.push_back(unitInterval(generator));
        return std::pair(draws[2 * attempt], draws[2 * attempt + 1]);
    };

    PreparedMaterial prepared;
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // Files that gave an excerpt, to draw from again, and how often each has failed since: a
    // damaged file may give some excerpts and not others, and leaves after a few failures.
    std::vector<std::pair<fs::path, int>> usable;
    std::size_t nextUnopened = 0, nextReused = 0, attempt = 0;
    while (prepared.excerpts.size() < wanted) {
        // The attempts still needed, planned as if each will succeed, are decoded side by side.
        // Taken in order, the outcomes decide as one attempt after another would; after a
        // failure the rest of the plan may no longer hold, and is planned again.
        struct Planned {
            fs::path file;
            std::size_t attempt;
        };
        std::vector<Planned> plan;
        std::vector<std::pair<fs::path, int>> assumedUsable = usable;
        std::size_t unopened = nextUnopened, reused = nextReused;
        for (std::size_t n = prepared.excerpts.size(); n < wanted; ++n) {
            fs::path file;
            if (unopened < files.size()) {
                file = files[unopened++];
                assumedUsable.emplace_back(file, 0);
            } else if (!assumedUsable.empty()) {
                file = assumedUsable[reused++ % assumedUsable.size()].first;
            } else {
                break;
            }
            plan.push_back({std::move(file), attempt + plan.size()});
        }
        if (plan.empty()) return MaterialFailure{MaterialError::nothingReadable, std::move(prepared.skipped)};

        std::vector<std::future<std::variant<Excerpt, SkippedFile>>> outcomes;
        for (const Planned& planned : plan) {
            const auto [lengthDraw, startDraw] = drawsOf(planned.attempt);
            outcomes.push_back(std::async(std::launch::async, [file = planned.file, lengthDraw, startDraw] {
                return excerptOf(file, lengthDraw, startDraw);
            }));
        }
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const fs::path& file = plan[i].file;
            if (nextUnopened < files.size()) ++nextUnopened;
            else ++nextReused;
            ++attempt;
            auto outcome = outcomes[i].get();
            const auto known =
                std::find_if(usable.begin(), usable.end(), [&](const auto& u) { return u.first == file; });
            if (auto* excerpt = std::get_if<Excerpt>(&outcome)) {
                if (known == usable.end()) usable.emplace_back(file, 0);
                prepared.excerpts.push_back(std::move(*excerpt));
                continue;
            }
            if (known != usable.end() && ++known->second >= failuresBeforeDropping) usable.erase(known);
            // Named once, however often it failed.
            if (std::none_of(prepared.skipped.begin(), prepared.skipped.end(),
                             [&](const SkippedFile& skipped) { return skipped.file == file; }))
                prepared.skipped.push_back(std::get<SkippedFile>(std::move(outcome)));
            // The later outcomes were decoded for a plan that no longer holds; waited for (a
            // future's destructor waits anyway) and dropped.
            break;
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
