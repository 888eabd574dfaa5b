// SPDX-License-Identifier: MIT
// Preparing a round's excerpts of the user's music: ten excerpts of 10-30 s from a five-minute
// stereo FLAC, its excerpts decoded side by side on threads of their own. Goal: 300 ms at
// most for the 44 100 Hz file.
//   build/bench/MaterialBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/EQQuestion.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "material/MaterialExcerpts.hpp"

namespace {

namespace fs = std::filesystem;

// Five minutes of chords, a bass line and a little noise, which compresses about as FLAC
// compresses music; written once per rate.
fs::path fiveMinuteFlac(int rate) {
    const fs::path path = fs::temp_directory_path() / ("harkwell-bench-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(rate) + ".flac");
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    ear::SeededGenerator noise(1);
    const std::size_t frames = 300 * static_cast<std::size_t>(rate);
    std::vector<float> block(2 * 4096);
    for (std::size_t start = 0; start < frames; start += 4096) {
        for (std::size_t i = 0; i < 4096; ++i) {
            const double t = static_cast<double>(start + i) / rate;
            const double root = 110.0 * std::exp2(static_cast<int>(t / 2.0) % 5 / 12.0);
            double x = 0.2 * std::sin(2.0 * std::numbers::pi * root * t);
            for (double ratio : {2.0, 2.5, 3.0, 4.0})
                x += 0.08 * std::sin(2.0 * std::numbers::pi * root * ratio * t);
            x += 0.03 * (static_cast<double>(noise.next() >> 11) * 0x1p-52 - 1.0);
            block[2 * i] = static_cast<float>(x);
            block[2 * i + 1] = static_cast<float>(0.8 * x);
        }
        sf_writef_float(file, block.data(),
                        static_cast<sf_count_t>(std::min<std::size_t>(4096, frames - start)));
    }
    sf_close(file);
    return path;
}

void prepareRound(benchmark::State& state) {
    const fs::path file = fiveMinuteFlac(static_cast<int>(state.range(0)));
    if (file.empty()) {
        state.SkipWithError("could not write the FLAC file");
        return;
    }
    std::uint64_t seed = 1;
    double seconds = 0.0;
    for (auto _ : state) {
        auto result = harkwell::material::prepareExcerpts(file, seed++, 10);
        const auto* prepared = std::get_if<harkwell::material::PreparedMaterial>(&result);
        if (!prepared || prepared->excerpts.size() != 10) {
            state.SkipWithError("no excerpts");
            break;
        }
        for (const auto& excerpt : prepared->excerpts)
            seconds += static_cast<double>(excerpt.samples.size()) / 44100.0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["excerpt_seconds"] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
    fs::remove(file);
}
BENCHMARK(prepareRound)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a question that names two bands costs before its first sound, on the longest excerpt
// (30 s): the reference is matched together with the changed version, so both are made.
// Goal: well under the 50 ms from the click to the first sound.
void firstPartOnLongestExcerpt(benchmark::State& state) {
    ear::SampleBuffer excerpt(static_cast<std::size_t>(30 * ear::MusicDSP::outputSampleRate));
    ear::SeededGenerator noise(3);
    for (std::size_t n = 0; n < excerpt.size(); ++n) {
        const double t = static_cast<double>(n) / ear::MusicDSP::outputSampleRate;
        excerpt[n] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                        0.05 * (static_cast<double>(noise.next() >> 11) * 0x1p-52 - 1.0));
    }
    ear::Question question;
    question.category = ear::TrainingCategory::eq;
    question.spacing = "thirdOctave";
    question.bands = std::vector<ear::BandChange>{{125.0, 6.0}, {2000.0, -3.0}};
    // As the program holds it: matched to the loudness target when the excerpts were prepared.
    excerpt = ear::MusicDSP::normalizeLoudness(excerpt, ear::MusicDSP::outputSampleRate);
    const auto change = *ear::EQQuestion::change(question);
    for (auto _ : state) {
        auto pair = ear::MusicDSP::renderEQPairFromMatched(excerpt, ear::MusicDSP::outputSampleRate, change);
        benchmark::DoNotOptimize(pair);
    }
}
BENCHMARK(firstPartOnLongestExcerpt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
