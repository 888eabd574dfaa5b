// SPDX-License-Identifier: MIT
// Loading banks: twenty files of 1 000 questions each, read and decoded on one thread, as the
// program does at start. The questions are shaped like the intervals bank's (every text in two
// languages, twelve answers each), the heaviest shipped kind. Goal: at most 150 ms for all twenty.
// Two shapes of file, measured apart: every question lists its own answers (PerQuestionOptions,
// as every bank could be written before exercises could share them), or the exercise lists them
// once for all its questions (SharedOptions, as the shipped intervals bank is written). In the
// first shape every question writes the same answers out again, which the loader notices and
// does not parse twice (StreamedArray::repeatedMember).
// Run a Release/RelWithDebInfo build: build/bench/BankLoadBench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EarTrainingCore/Bank.hpp"

namespace {

using Json = nlohmann::ordered_json;

constexpr int bankCount = 20;
constexpr int questionsPerBank = 1000;

Json text(const std::string& zh, const std::string& en) { return Json{{"zh", zh}, {"en", en}}; }

std::string bankDocument(int bank, int optionCount, bool shared) {
    static const char* const names[][2] = {
        {"小二度", "Minor 2nd"},   {"大二度", "Major 2nd"},   {"小三度", "Minor 3rd"},
        {"大三度", "Major 3rd"},   {"纯四度", "Perfect 4th"}, {"三全音", "Tritone"},
        {"纯五度", "Perfect 5th"}, {"小六度", "Minor 6th"},   {"大六度", "Major 6th"},
        {"小七度", "Minor 7th"},   {"大七度", "Major 7th"},   {"纯八度", "Perfect Octave"}};
    Json options = Json::array();
    for (int i = 0; i < optionCount; ++i) {
        options.push_back(
            Json{{"id", "i" + std::to_string(i + 1)}, {"label", text(names[i][0], names[i][1])}});
    }
    Json questions = Json::array();
    Json ids = Json::array();
    for (int q = 0; q < questionsPerBank; ++q) {
        const int semitones = q % optionCount + 1;
        const int root = 48 + q % 36;
        const std::string id = "q" + std::to_string(q);
        Json question{{"id", id},
                      {"category", q % 3 == 0 ? "triad" : "progression"},
                      {"root", root},
                      {"type", "i" + std::to_string(semitones)},
                      {"task", q % 3 == 0 ? "harmonic" : "ascending"},
                      {"intervals", {semitones}}};
        if (q % 3 == 0) {
            question["notes"] = {root, root + semitones};
        } else {
            question["chords"] = {{root}, {root + semitones}};
        }
        question["answer"] = "i" + std::to_string(semitones);
        if (!shared) question["options"] = options;
        question["hint"] =
            text("两个音先后响起，由低到高：是什么音程？", "Two notes in turn, low to high: which interval?");
        question["label"] = text(std::string(names[semitones - 1][0]) + " · 旋律音程 · 上行",
                                 std::string(names[semitones - 1][1]) + " · Melodic, Ascending");
        question["referenceDisplay"] = text("请听两个音", "Listen to both notes");
        question["answerDisplay"] = text("C4 → E4", "C4 → E4");
        questions.push_back(std::move(question));
        ids.push_back(id);
    }
    Json document{
        {"format", "harkwell-bank"},
        {"formatVersion", 2},
        {"id", "bench." + std::to_string(bank)},
        {"version", 1},
        {"title", text("基准", "Benchmark")},
        {"description", text("说明", "About")},
        {"exercises",
         {Json{{"id", "e"},
               {"title", text("音程", "Intervals")},
               {"description", text("说明", "About")},
               {"meta", text("上行", "Ascending")},
               {"filters",
                {Json{{"id", "mixed"}, {"label", text("随机混合", "Random Mix")}, {"questionIDs", ids}}}},
               {"questions", std::move(questions)}}}}};
    if (shared) document["exercises"][0]["options"] = std::move(options);
    return document.dump();
}

// Twenty bank files in a scratch directory, removed when the benchmark ends.
class BankFiles {
public:
    BankFiles(int optionCount, bool shared)
        : directory_(std::filesystem::temp_directory_path() /
                     ("harkwell-bank-bench-" + std::to_string(::getpid()) + "-" +
                      std::to_string(optionCount) + (shared ? "-shared" : ""))) {
        std::filesystem::create_directories(directory_);
        for (int bank = 0; bank < bankCount; ++bank) {
            const std::string document = bankDocument(bank, optionCount, shared);
            bytes_ += document.size();
            files_.push_back(directory_ / ("bank-" + std::to_string(bank) + ".json"));
            std::ofstream(files_.back(), std::ios::binary) << document;
        }
    }
    ~BankFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::filesystem::path directory_;
    std::vector<std::filesystem::path> files_;
    std::size_t bytes_ = 0;
};

void loadTwentyBanks(benchmark::State& state, bool shared) {
    const BankFiles banks(static_cast<int>(state.range(0)), shared);
    std::size_t questions = 0;
    for (auto _ : state) {
        questions = 0;
        for (const auto& file : banks.files()) {
            const ear::Bank bank = ear::Bank::load(file);
            questions += bank.exercises.front().questions.size();
        }
        benchmark::DoNotOptimize(questions);
    }
    if (questions != bankCount * questionsPerBank) state.SkipWithError("not every question loaded");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * banks.bytes()));
    state.counters["MiB"] = static_cast<double>(banks.bytes()) / (1024.0 * 1024.0);
}

void TwentyBanksPerQuestionOptions(benchmark::State& state) { loadTwentyBanks(state, false); }
void TwentyBanksSharedOptions(benchmark::State& state) { loadTwentyBanks(state, true); }

// Arg: answers a question; twelve like the intervals bank, four like a typical chord question.
BENCHMARK(TwentyBanksPerQuestionOptions)->Arg(12)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(TwentyBanksSharedOptions)->Arg(12)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
