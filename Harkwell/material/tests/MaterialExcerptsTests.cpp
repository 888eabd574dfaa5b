// SPDX-License-Identifier: MIT
// Excerpts of the user's music from WAV, FLAC, Ogg Vorbis and MP3 files written here with
// libsndfile, and what happens with files that cannot be used.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <unistd.h>

#include "material/MaterialExcerpts.hpp"

namespace {

using namespace harkwell::material;
namespace fs = std::filesystem;
// Every excerpt length and every measured frequency below is converted with this rate, so each
// test expects `prepareExcerpts` to deliver samples at `ear::MusicDSP::outputSampleRate`.
constexpr int outRate = ear::MusicDSP::outputSampleRate;
constexpr double twoPi = 2.0 * std::numbers::pi;

// One file to write: its name, libsndfile format flags, sample rate and channel count. Each
// fixture has a different tone frequency, so an excerpt's pitch shows which file it came from.
struct Fixture {
    const char* name;
    int format;
    int rate;
    int channels;
    double frequency;  // of the tone in it, so an excerpt tells which file it came from
};

// Left at 0.4 and right at 0.2 of full scale, so the channels' mean is 0.3.
void writeTone(const fs::path& path, const Fixture& f, double seconds) {
    // The zeroed `SF_INFO` gives libsndfile only rate, channels and format when writing. If
    // `sf_open` fails, the ASSERT returns from this void function before anything is written.
    SF_INFO info{};
    info.samplerate = f.rate;
    info.channels = f.channels;
    info.format = f.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // The frame count is truncated, so 14 s at 48000 Hz gives 672000 frames. Samples are
    // interleaved frame by frame at index n·channels + c, with channel 0 at 0.4 and every other
    // channel at 0.2.
    const auto frames = static_cast<std::size_t>(seconds * f.rate);
    std::vector<float> samples(frames * static_cast<std::size_t>(f.channels));
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < f.channels; ++c)
            samples[n * static_cast<std::size_t>(f.channels) + static_cast<std::size_t>(c)] =
                static_cast<float>((c == 0 ? 0.4 : 0.2) *
                                   std::sin(twoPi * f.frequency * static_cast<double>(n) / f.rate));
    // `sf_writef_float` counts frames, not samples. The float data is converted into the file's
    // own encoding: PCM16, Vorbis or MP3 layer III.
    ASSERT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Frequency and amplitude of the tone in the middle of an excerpt, from its zero crossings and RMS.
std::pair<double, double> toneOf(const ear::SampleBuffer& x) {
    // Only the middle half is measured, which keeps the fades and the resampler's edges out.
    // Starting at size/4 also leaves room for the `x[n - 1]` read.
    const std::size_t begin = x.size() / 4, end = 3 * x.size() / 4;
    int crossings = 0;
    double sum = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        // A sine changes sign twice per period, so the frequency is crossings / (2·seconds). For
        // example, 880 crossings in a 1 s window give 440 Hz.
        if ((x[n - 1] < 0.0f) != (x[n] < 0.0f)) ++crossings;
        sum += static_cast<double>(x[n]) * x[n];
    }
    const double seconds = static_cast<double>(end - begin) / outRate;
    // A sine's RMS is peak/√2, so √(2·mean square) gives back the peak. A 0.3 peak has a mean
    // square of 0.045, which returns 0.3.
    return {crossings / (2.0 * seconds), std::sqrt(2.0 * sum / static_cast<double>(end - begin))};
}

// The rates 48000, 44100 and 32000 cover resampling down, no resampling, and resampling up. The
// upper-case "Tone.MP3" is expected among the used files in the folder test, so extensions must
// match regardless of case.
const Fixture fixtures[] = {
    {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 440.0},
    {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 550.0},
    {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 2, 660.0},
    {"Tone.MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 770.0},
};

class MaterialExcerpts : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so concurrent runs and
        // separate tests never share a folder.
        folder =
            fs::temp_directory_path() / ("harkwell-material-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This clears whatever an earlier run that died before TearDown left behind.
        fs::remove_all(folder);
        fs::create_directories(folder / "album");
    }
    void TearDown() override { fs::remove_all(folder); }

    void writeAllFormats(double seconds) {
        for (const Fixture& f : fixtures) writeTone(folder / "album" / f.name, f, seconds);
    }

    fs::path folder;
};

// The files are 14 s long, with seed 5 and 3 excerpts. Each excerpt must last at least
// `shortestExcerptSeconds` and lie wholly inside the file; the 0.001 s slack absorbs the rounding
// of lengths.
TEST_F(MaterialExcerpts, EachFormatGivesMonoExcerptsAt44100) {
    writeAllFormats(14.0);
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const MaterialResult result = prepareExcerpts(folder / "album" / f.name, 5, 3);
        ASSERT_TRUE(std::holds_alternative<PreparedMaterial>(result));
        const auto& prepared = std::get<PreparedMaterial>(result);
        EXPECT_TRUE(prepared.skipped.empty());
        ASSERT_EQ(prepared.excerpts.size(), 3u);
        for (const Excerpt& excerpt : prepared.excerpts) {
            const double seconds = static_cast<double>(excerpt.samples.size()) / outRate;
            EXPECT_GE(seconds, shortestExcerptSeconds - 0.001);
            EXPECT_LE(seconds, 14.0 + 0.001);
            EXPECT_GE(excerpt.startSeconds, 0.0);
            EXPECT_LE(excerpt.startSeconds + seconds, 14.0 + 0.001);
            // Resampled at the right ratio: the tone keeps its pitch; the channels are averaged.
            const auto [frequency, amplitude] = toneOf(excerpt.samples);
            // A 0.5 % tolerance, so 440 Hz may read from 437.8 to 442.2. A wrong resampling ratio
            // would shift the pitch by far more.
            EXPECT_NEAR(frequency, f.frequency, 0.005 * f.frequency);
            EXPECT_NEAR(amplitude, 0.3, 0.03);
            // Exactly zero, because the fade-in starts at silence.
            EXPECT_EQ(excerpt.samples.front(), 0.0f);  // faded in
        }
    }
}

TEST_F(MaterialExcerpts, AnExcerptIsTheFilesSamplesFromItsStart) {
    // A float WAV at the output rate passes through untouched, so the excerpt can be compared
    // sample for sample with what was written, away from the fades.
    SF_INFO info{};
    info.samplerate = outRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The values repeat only every 10007 samples, so an excerpt taken from a misaligned start
    // would differ sample for sample.
    std::vector<float> ramp(40 * static_cast<std::size_t>(outRate));
    for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<float>(n % 10007) / 20000.0f;
    SNDFILE* file = sf_open((folder / "ramp.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_writef_float(file, ramp.data(), static_cast<sf_count_t>(ramp.size())),
              static_cast<sf_count_t>(ramp.size()));
    sf_close(file);

    const auto result = prepareExcerpts(folder / "ramp.wav", 17, 4);
    ASSERT_TRUE(std::holds_alternative<PreparedMaterial>(result));
    std::set<double> starts;
    for (const Excerpt& excerpt : std::get<PreparedMaterial>(result).excerpts) {
        // The start is rounded to the nearest output sample; for example, 3.5 s becomes sample
        // 154350.
        const auto start = static_cast<std::size_t>(std::llround(excerpt.startSeconds * outRate));
        ASSERT_LE(start + excerpt.samples.size(), ramp.size());
        // 0.02 s is 882 samples, skipped at both ends. The comparison assumes the fades are no
        // longer than that.
        const std::size_t fade = static_cast<std::size_t>(0.02 * outRate);
        for (std::size_t n = fade; n + fade < excerpt.samples.size(); ++n)
            ASSERT_EQ(excerpt.samples[n], ramp[start + n]) << excerpt.startSeconds << " + " << n;
        const double seconds = static_cast<double>(excerpt.samples.size()) / outRate;
        EXPECT_GE(seconds, shortestExcerptSeconds);
        EXPECT_LE(seconds, longestExcerptSeconds);
        starts.insert(excerpt.startSeconds);
    }
    // If all four excerpts shared one start, the seed would have no effect on where excerpts
    // begin.
    EXPECT_GT(starts.size(), 1u);  // the seed moves the start
}

TEST_F(MaterialExcerpts, AFolderSkipsAndNamesWhatItCannotUse) {
    // Four usable 12 s tones sit in the "album" subfolder, so the search must descend into
    // subfolders. The broken FLAC and the 3 s WAV sit beside them.
    writeAllFormats(12.0);
    std::ofstream(folder / "album" / "broken.flac") << "not a sound file at all";
    std::ofstream(folder / "notes.txt") << "ignored: not a sound file name";
    writeTone(folder / "short.wav", fixtures[0], 3.0);

    const MaterialResult result = prepareExcerpts(folder, 42, 10);
    ASSERT_TRUE(std::holds_alternative<PreparedMaterial>(result));
    const auto& prepared = std::get<PreparedMaterial>(result);
    // Ten excerpts from four files means some files give more than one excerpt.
    ASSERT_EQ(prepared.excerpts.size(), 10u);
    std::set<std::string> used;
    for (const Excerpt& excerpt : prepared.excerpts) used.insert(excerpt.file.filename().string());
    EXPECT_EQ(used, (std::set<std::string>{"tone.wav", "tone.flac", "tone.ogg", "Tone.MP3"}));
    // Exactly two skips: notes.txt is not a sound file name, so it is never tried and never
    // reported.
    ASSERT_EQ(prepared.skipped.size(), 2u);
    for (const SkippedFile& skipped : prepared.skipped) {
        if (skipped.file.filename() == "broken.flac") {
            EXPECT_EQ(skipped.reason, SkipReason::unreadable);
            EXPECT_FALSE(skipped.detail.empty());
        } else {
            EXPECT_EQ(skipped.file.filename(), "short.wav");
            EXPECT_EQ(skipped.reason, SkipReason::tooShort);
        }
    }

    // The same seed gives the same excerpts; another seed another set.
    const auto again = std::get<PreparedMaterial>(prepareExcerpts(folder, 42, 10));
    const auto other = std::get<PreparedMaterial>(prepareExcerpts(folder, 43, 10));
    bool differs = false;
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(again.excerpts[i].file, prepared.excerpts[i].file);
        EXPECT_EQ(again.excerpts[i].startSeconds, prepared.excerpts[i].startSeconds);
        EXPECT_EQ(again.excerpts[i].samples, prepared.excerpts[i].samples);
        // A single differing file or start anywhere among the ten is enough.
        differs = differs || other.excerpts[i].file != prepared.excerpts[i].file ||
                  other.excerpts[i].startSeconds != prepared.excerpts[i].startSeconds;
    }
    EXPECT_TRUE(differs);

    // Off the calling thread, the same answer.
    auto future = prepareExcerptsInBackground(folder, 42, 10);
    const auto background = std::get<PreparedMaterial>(future.get());
    // The future runs the same preparation off the calling thread; with seed 42 it must reproduce
    // even the last excerpt's samples exactly.
    EXPECT_EQ(background.excerpts.back().samples, prepared.excerpts.back().samples);
}

TEST_F(MaterialExcerpts, NothingUsableIsAClearError) {
    // A missing path is `notFound`. An existing folder with no sound files is `nothingReadable`,
    // with nothing listed as skipped.
    const auto missing = prepareExcerpts(folder / "no such place", 1, 10);
    ASSERT_TRUE(std::holds_alternative<MaterialFailure>(missing));
    EXPECT_EQ(std::get<MaterialFailure>(missing).error, MaterialError::notFound);

    const auto empty = prepareExcerpts(folder / "album", 1, 10);
    ASSERT_TRUE(std::holds_alternative<MaterialFailure>(empty));
    EXPECT_EQ(std::get<MaterialFailure>(empty).error, MaterialError::nothingReadable);
    EXPECT_TRUE(std::get<MaterialFailure>(empty).skipped.empty());

    // Three unusable files: a.mp3 holds filler bytes, b.wav holds only four header bytes, and
    // c.ogg is a real tone that is too short. Each is named in the failure.
    std::ofstream(folder / "album" / "a.mp3") << std::string(5000, '\x55');
    std::ofstream(folder / "album" / "b.wav") << "RIFF";
    writeTone(folder / "album" / "c.ogg", fixtures[2], 2.0);
    const auto unusable = prepareExcerpts(folder, 1, 10);
    ASSERT_TRUE(std::holds_alternative<MaterialFailure>(unusable));
    const auto& failure = std::get<MaterialFailure>(unusable);
    EXPECT_EQ(failure.error, MaterialError::nothingReadable);
    std::set<std::string> named;
    for (const SkippedFile& skipped : failure.skipped) named.insert(skipped.file.filename().string());
    EXPECT_EQ(named, (std::set<std::string>{"a.mp3", "b.wav", "c.ogg"}));
}

TEST_F(MaterialExcerpts, ADamagedFileGivesWhatItCanAndIsNamed) {
    // A FLAC cut short still states its full length: excerpts past the cut cannot be read, and
    // those inside it can.
    const fs::path cut = folder / "cut.flac";
    writeTone(cut, fixtures[1], 60.0);
    // The file keeps its header, which states 60 s, but loses the second half of its data.
    fs::resize_file(cut, fs::file_size(cut) / 2);

    int gave = 0, refused = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const MaterialResult result = prepareExcerpts(cut, seed, 6);
        // The conditional picks which counter to increment, by reference.
        ++(std::holds_alternative<PreparedMaterial>(result) ? gave : refused);
        if (const auto* prepared = std::get_if<PreparedMaterial>(&result)) {
            ASSERT_EQ(prepared->excerpts.size(), 6u);
            for (const Excerpt& excerpt : prepared->excerpts) {
                EXPECT_GE(static_cast<double>(excerpt.samples.size()) / outRate,
                          shortestExcerptSeconds - 0.01);
                // A 5 Hz tolerance on the 550 Hz tone.
                EXPECT_NEAR(toneOf(excerpt.samples).first, fixtures[1].frequency, 5.0);
            }
            // The cut file can be skipped at most once, however many excerpts missed it.
            EXPECT_LE(prepared->skipped.size(), 1u);
        } else {
            const auto& failure = std::get<MaterialFailure>(result);
            EXPECT_EQ(failure.error, MaterialError::nothingReadable);
            ASSERT_EQ(failure.skipped.size(), 1u);
            EXPECT_EQ(failure.skipped[0].file, cut);
        }
    }
    // Whether the first excerpt drawn falls inside the cut decides which; both happen.
    EXPECT_GT(gave, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
