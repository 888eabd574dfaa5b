// SPDX-License-Identifier: MIT
// Checks the nineteen shipped piano recordings themselves: format, length and tuning.
// The pitch is measured here by complex demodulation at the note's frequency and a
// regression on the phase, a different method from the spectral-peak search that
// tuned the files.

#include "EarTrainingCore/MusicDSP.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ear::MusicDSP::pianoRecordingRate;
using ear::MusicDSP::pianoSampleNotes;

const std::filesystem::path bundle =
    std::filesystem::path(HARKWELL_SOURCE_DIR) / "EarTrainingCore_EarTrainingCore.bundle";

constexpr double rate = pianoRecordingRate;
// Every file keeps at least 3 s even where 1.2 s would do, for room to transpose.
constexpr double minimumSeconds = 3.0;

std::filesystem::path recordingPath(int note) { return bundle / ("piano-" + std::to_string(note) + ".pcm"); }

std::vector<unsigned char> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<double> decode(const std::vector<unsigned char>& bytes) {
    std::vector<double> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto bits = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        samples[i] = static_cast<std::int16_t>(bits) / 32768.0;
    }
    return samples;
}

double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// The sample a note is played from: the nearest one, the lower on a tie.
int nearestSample(int note) {
    int best = pianoSampleNotes.front();
    for (const int s : pianoSampleNotes) {
        if (std::abs(note - s) < std::abs(note - best)) best = s;
    }
    return best;
}

// Samples a recording needs so that every MIDI note played from it, at its
// transposition step, still fills a whole target segment.
double samplesNeeded(int sampleNote) {
    const double target = ear::MusicDSP::targetSeconds * rate;
    double needed = minimumSeconds * rate;
    for (int note = 0; note <= 127; ++note) {
        if (nearestSample(note) == sampleNote)
            needed = std::max(needed, 1.0 + target * std::exp2((note - sampleNote) / 12.0));
    }
    return needed;
}

// One tone's view of a recording: Hann-windowed blocks of twelve periods of `blockHz`,
// overlapping by half, each demodulated at `probeHz` (phase measured from sample 0).
struct Demodulated {
    std::vector<std::complex<double>> blocks;
    std::vector<double> centres;  // in samples
    std::size_t hop = 0;
};

Demodulated demodulate(const std::vector<double>& x, double probeHz, double blockHz, double fromSeconds,
                       double seconds) {
    Demodulated d;
    const auto block = static_cast<std::size_t>(std::lround(12.0 * rate / blockHz));
    d.hop = block / 2;
    const auto begin = static_cast<std::size_t>(fromSeconds * rate);
    const auto end = std::min(x.size(), static_cast<std::size_t>((fromSeconds + seconds) * rate));
    const double omega = 2.0 * std::numbers::pi * probeHz / rate;
    for (std::size_t start = begin; start + block <= end; start += d.hop) {
        std::complex<double> z{0.0, 0.0};
        for (std::size_t n = 0; n < block; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 0.5) / block);
            z += w * x[start + n] * std::polar(1.0, -omega * static_cast<double>(start + n));
        }
        d.blocks.push_back(z);
        d.centres.push_back(static_cast<double>(start) + 0.5 * static_cast<double>(block));
    }
    return d;
}

double meanEnergy(const Demodulated& d) {
    double sum = 0.0;
    for (const auto& z : d.blocks) sum += std::norm(z);
    return d.blocks.empty() ? 0.0 : sum / static_cast<double>(d.blocks.size());
}

// Frequency of the partial near the probe: unwrap the demodulated phase from block
// to block and fit a line (weighted by block energy); its slope is the offset from
// the probe frequency. Unambiguous within about 1.5 semitones of it.
double measuredHz(const Demodulated& d, double probeHz) {
    double sw = 0, st = 0, sp = 0, stt = 0, stp = 0;
    double previous = 0.0;
    double unwrapped = 0.0;
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        const double phase = std::arg(d.blocks[i]);
        unwrapped = (i == 0) ? phase : unwrapped + std::remainder(phase - previous, 2.0 * std::numbers::pi);
        previous = phase;
        const double weight = std::norm(d.blocks[i]);
        const double t = d.centres[i];
        sw += weight;
        st += weight * t;
        sp += weight * unwrapped;
        stt += weight * t * t;
        stp += weight * t * unwrapped;
    }
    const double slope = (sw * stp - st * sp) / (sw * stt - st * st);  // radians per sample
    return probeHz + slope * rate / (2.0 * std::numbers::pi);
}

class PianoRecording : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const auto path = recordingPath(GetParam());
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        bytes = readBytes(path);
        samples = decode(bytes);
    }

    std::vector<unsigned char> bytes;
    std::vector<double> samples;
};

TEST_P(PianoRecording, IsWholeSixteenBitSamples) {
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_FALSE(bytes.empty());
}

TEST_P(PianoRecording, IsLongEnoughForEveryNotePlayedFromIt) {
    EXPECT_GE(static_cast<double>(samples.size()), samplesNeeded(GetParam()))
        << "piano-" << GetParam() << " lasts " << samples.size() / rate << " s";
}

TEST_P(PianoRecording, FundamentalIsWithinTenCentsOfTheNote) {
    const double hz = noteHz(GetParam());
    const auto at = [&](double probeHz) { return demodulate(samples, probeHz, hz, 0.1, 1.5); };
    const Demodulated note = at(hz);

    const double cents = 1200.0 * std::log2(measuredHz(note, hz) / hz);
    EXPECT_LT(std::abs(cents), 10.0) << "piano-" << GetParam() << " measures " << measuredHz(note, hz)
                                     << " Hz";

    // The phase fit alone would also accept a tone an octave off; the note's partial
    // must stand out by 20 dB from the spectrum a tritone below it and an octave below.
    EXPECT_GT(meanEnergy(note), 100.0 * meanEnergy(at(hz * std::exp2(-0.5)))) << "no partial at the note";
    EXPECT_GT(meanEnergy(note), 100.0 * meanEnergy(at(hz / 2.0))) << "a partial below the note";
}

TEST_P(PianoRecording, StartsAtTheOnsetAndEndsInSilence) {
    ASSERT_GT(samples.size(), static_cast<std::size_t>(rate / 10));
    double peak = 0.0;
    for (const double s : samples) peak = std::max(peak, std::abs(s));
    const auto firstLoud =
        std::find_if(samples.begin(), samples.end(), [&](double s) { return std::abs(s) >= 0.5 * peak; });

    EXPECT_LT(peak, std::pow(10.0, -1.0 / 20.0)) << "headroom below full scale";
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(std::abs(samples.front()), 0.001) << "click at the start";
    EXPECT_LT(std::distance(samples.begin(), firstLoud), static_cast<long>(0.05 * rate)) << "leading silence";
    EXPECT_LT(std::abs(samples.back()), 0.001) << "click at the end";
}

INSTANTIATE_TEST_SUITE_P(AllSampleNotes, PianoRecording, testing::ValuesIn(pianoSampleNotes),
                         [](const testing::TestParamInfo<int>& info) {
                             return "piano_" + std::to_string(info.param);
                         });

}  // namespace
