// SPDX-License-Identifier: MIT
// Rendering time of one question of each category, fast path against the formula-by-formula
// version. Run a Release/RelWithDebInfo build: build/bench/SynthesisBench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"

namespace {

using namespace ear;

// Builds one fixed question per category, so every timing in a category renders the same content;
// fields not set in its case keep Question's defaults.
Question makeQuestion(TrainingCategory category) {
    Question q;
    q.id = "bench";
    q.category = category;
    switch (category) {
    case TrainingCategory::single:
        q.reference = {60, 64, 67};
        q.notes = {67};
        break;
    case TrainingCategory::triad:
        q.reference = {60};
        q.notes = {60, 64, 67};
        break;
    case TrainingCategory::seventh:
        q.reference = {55};
        q.notes = {55, 59, 62, 65};
        break;
    case TrainingCategory::extended:
        q.reference = {48};
        q.notes = {48, 52, 55, 58, 62};
        break;
    case TrainingCategory::progression:
        q.reference = {60, 64, 67};
        q.chords = {{60, 64, 67}, {53, 57, 60, 65}, {55, 59, 62, 67}, {48, 60, 64, 67}};
        break;
    case TrainingCategory::frequency:
        q.frequency = 2500.0;
        q.color = 3;
        q.duration = 1.0;
        break;
    case TrainingCategory::eq:
        q.seed = 20240917u;
        q.frequency = 1000.0;
        q.gain = 6.0;
        break;
    }
    return q;
}

// The shipped recordings: the benchmark measures what the program plays.
const PianoBank& benchBank() {
    // The lambda runs once, on first use, and the static reference binds to the bank that
    // pianoSamples returns, so every benchmark renders from the shipped recordings.
    static const PianoBank& bank = []() -> const PianoBank& {
        const PianoBank& shipped = MusicDSP::pianoSamples();
        // A bank whose size differs from the list of sampled notes means recordings were not
        // found; the process exits with 1 rather than timing a different bank.
        if (shipped.size() != MusicDSP::pianoSampleNotes.size()) {
            std::fprintf(stderr,
                         "SynthesisBench: the piano recordings are missing from the resource directory\n");
            std::exit(1);
        }
        return shipped;
    }();
    return bank;
}

void renderSegment(benchmark::State& state, TrainingCategory category, bool reference, bool plain) {
    const Question question = makeQuestion(category);
    const PianoBank& bank = benchBank();
    for (auto _ : state) {
        // plain picks the formula-by-formula renderer, otherwise the fast one; both get the same
        // question, segment, 44100 rate and bank, so a pair of results differs only in the path.
        SampleBuffer buffer = plain ? MusicDSP::plain::render(question, reference, 44100, bank)
                                    : MusicDSP::render(question, reference, 44100, bank);
        // Marking the buffer's data as used keeps the compiler from dropping the render.
        benchmark::DoNotOptimize(buffer.data());
    }
    if (bank.size() != MusicDSP::pianoSamples().size()) state.SetLabel("synthetic piano bank");
}

}  // namespace

int main(int argc, char** argv) {
    // Registers four benchmarks per category, named
    // Render/<category>/<reference|target>/<fast|plain>, so a name filter can select one category,
    // segment or path.
    for (TrainingCategory category : allCategories) {
        for (bool reference : {true, false}) {
            for (bool plain : {false, true}) {
                const std::string name = "Render/" + std::string(rawValue(category)) +
                                         (reference ? "/reference" : "/target") +
                                         (plain ? "/plain" : "/fast");
                benchmark::RegisterBenchmark(name.c_str(), renderSegment, category, reference, plain)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    // Arguments that Initialize did not consume end the run with 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
