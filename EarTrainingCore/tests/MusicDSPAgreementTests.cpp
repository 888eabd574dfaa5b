// SPDX-License-Identifier: MIT
// The fast renderers must reproduce the formulas, evaluated literally, to 1e-6 on every sample.
#include <gtest/gtest.h>

#include <cmath>

#include "EarTrainingCore/MusicDSP.hpp"
#include "SyntheticPianoBank.hpp"

namespace {

using namespace ear;
using namespace ear::testing;
namespace dsp = ear::MusicDSP;

// Checks that each fast renderer in MusicDSP matches its literal counterpart in MusicDSP::plain on
// every sample, within tolerance. expectAgreement finds the largest absolute difference and
// reports where it lies, with both values. questionsOfEveryCategory builds one question per
// category, varied by a seed so that different runs probe different notes, frequencies and gains.
// The tests sweep rates and seeds through render, then call the texture, peaking filter, loudness,
// tone and notes directly, and finally drive the piano voice across steps, durations and shortened
// recordings.
constexpr double tolerance = 1e-6;

void expectAgreement(const SampleBuffer& fast, const SampleBuffer& plain, const std::string& what) {
    // A size mismatch ends only this helper, not the calling test.
    ASSERT_EQ(fast.size(), plain.size()) << what;
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const double difference = std::fabs(double(fast[i]) - double(plain[i]));
        // Written as !(difference <= worst) so that a NaN difference becomes the worst; the check
        // below then fails, since NaN compares false.
        if (!(difference <= worst)) worst = difference, at = i;
    }
    EXPECT_LE(worst, tolerance) << what << ": sample " << at << " fast " << fast[at] << " plain "
                                << plain[at];
}

std::vector<Question> questionsOfEveryCategory(std::uint32_t variant) {
    // v runs from 0 to 6, so seeds pick one of seven variants: 13 gives 6 and 4 294 967 295 gives
    // 3.
    const auto v = static_cast<std::int64_t>(variant % 7);
    // One question per category, with notes kept within 0 to 127. The EQ centre runs from 63 to 63
    // × 49 = 3 087 Hz and its gain from -12 to +12 dB. The second frequency question leaves its
    // reference frequency absent.
    std::vector<Question> questions{
        noteQuestion(TrainingCategory::single, {60 + v, 64 + v, 67 + v}, {62 + v}),
        noteQuestion(TrainingCategory::triad, {48 + v}, {48 + v, 51 + v, 55 + v}),
        noteQuestion(TrainingCategory::seventh, {50 - v}, {50 - v, 54 - v, 57 - v, 60 - v}),
        noteQuestion(TrainingCategory::extended, {36 + v}, {36 + v, 52 + v, 58 + v, 62 + v, 69 + v, 100 + v}),
        progressionQuestion(
            {{60 + v, 64 + v, 67 + v}, {20, 33 + v, 121 - v}, {67, 71, 74, 77}, {60, 64, 67, 72}}),
        frequencyQuestion(31.5 + 997.0 * v, 1000.0 + 50.0 * v, 0.4 + 0.5 * v, v),
        frequencyQuestion(15000.0 - 300.0 * v, {}, 2.75, 6 - v),
        eqQuestion(variant, 63.0 * (v + 1) * (v + 1), -12.0 + 4.0 * v),
    };
    return questions;
}

TEST(FastAgreesWithFormulas, EveryCategoryAtSeveralRatesAndSeeds) {
    const PianoBank bank = toneBank();
    // The rates include an odd 44 101 and both ends of the range render accepts, 32 000 and 192
    // 000.
    const std::vector<std::pair<int, std::uint32_t>> runs{{44100, 1}, {44100, 13}, {44100, 4294967295u},
                                                          {48000, 2}, {32000, 3},  {96000, 4},
                                                          {44101, 5}, {192000, 6}};
    for (const auto& [rate, seed] : runs) {
        for (const Question& q : questionsOfEveryCategory(seed)) {
            for (bool reference : {true, false}) {
                const std::string what = std::string(rawValue(q.category)) +
                                         (reference ? " reference" : " target") + " at " +
                                         std::to_string(rate) + ", variant " + std::to_string(seed);
                expectAgreement(dsp::render(q, reference, rate, bank),
                                dsp::plain::render(q, reference, rate, bank), what);
            }
        }
    }
}

// The building blocks are called directly, so this also covers rates outside render's accepted
// range, such as 22 050 and 8 000, and durations that end between samples.
TEST(FastAgreesWithFormulas, BuildingBlocks) {
    const PianoBank bank = toneBank();
    for (int rate : {44100, 44105, 22050, 8000}) {
        for (std::uint32_t seed : {0u, 5u, 123456789u}) {
            for (double duration : {2.0, 0.3, 1.001}) {
                const std::string what = "texture " + std::to_string(seed) + " at " + std::to_string(rate) +
                                         " for " + std::to_string(duration);
                const SampleBuffer texture = dsp::renderTexture(seed, rate, duration);
                expectAgreement(texture, dsp::plain::renderTexture(seed, rate, duration), what);
                expectAgreement(dsp::applyPeakingEQ(texture, rate, 700.0, 9.0),
                                dsp::plain::applyPeakingEQ(texture, rate, 700.0, 9.0), what + " filtered");
                // Loudness is a single number, so it is held to 1e-12 rather than the per-sample
                // tolerance.
                EXPECT_NEAR(dsp::gatedLoudness(texture, rate), dsp::plain::gatedLoudness(texture, rate),
                            1e-12)
                    << what;
                expectAgreement(dsp::normalizeLoudness(texture, rate),
                                dsp::plain::normalizeLoudness(texture, rate), what + " matched");
            }
        }
        for (std::int64_t color : {0, 1, 7, 30}) {
            const std::string what = "tone colour " + std::to_string(color) + " at " + std::to_string(rate);
            // 0.37 of the rate lies just under half the rate, and 0.01 Hz for five seconds barely
            // moves the phase.
            expectAgreement(dsp::renderTone(rate, color, 0.37 * rate, 1.3),
                            dsp::plain::renderTone(rate, color, 0.37 * rate, 1.3), what);
            expectAgreement(dsp::renderTone(rate, color, 0.01, 5.0),
                            dsp::plain::renderTone(rate, color, 0.01, 5.0), what);
        }
        expectAgreement(dsp::renderNotes({0, 35, 64, 127}, rate, 0.77, bank),
                        dsp::plain::renderNotes({0, 35, 64, 127}, rate, 0.77, bank),
                        "notes at " + std::to_string(rate));
    }
    // A long tone drifts the most between anchors.
    expectAgreement(dsp::renderTone(192000, 2, 19999.0, 60.0),
                    dsp::plain::renderTone(192000, 2, 19999.0, 60.0), "sixty-second tone");
}

}  // namespace

// The piano voice takes different routes by resampling step (a note on its own recording at
// 44 100 Hz copies; steps below one, up to two and beyond fetch differently), by envelope part
// and near the end of a short recording; every route must match the formulas.
TEST(FastAgreesWithFormulas, PianoVoiceAtEveryStep) {
    // shortRecordings cuts each recording to 3 001 + note samples, giving every recording a
    // different short length so the voice reaches the end of its recording.
    const PianoBank full = toneBank();
    PianoBank shortRecordings = full;
    for (auto& [note, samples] : shortRecordings) samples.resize(3001 + static_cast<std::size_t>(note));
    // 60 and 35 have recordings of their own, 59 and 61 sit a semitone either side of 60, and 0
    // and 127 are the range ends. The last chord mixes twelve neighbouring notes that draw on
    // different recordings.
    const std::vector<std::vector<std::int64_t>> chords{
        {60}, {35}, {59}, {61}, {36, 34}, {0, 127}, {47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58}};
    // Rates run from 4 000 to 192 000 Hz, so the read step for one note ranges from well below one
    // to well above two.
    const std::vector<int> rates{44100, 192000, 96001, 48000, 32000, 23000, 22050, 11025, 8000, 4000};
    const std::vector<double> durations{0.0001, 0.0031, 0.06, 0.65, 1.2, 3.7};
    for (const PianoBank* bank : std::vector<const PianoBank*>{&full, &shortRecordings}) {
        for (int rate : rates) {
            for (double duration : durations) {
                for (const auto& chord : chords) {
                    std::string what = std::string(bank == &full ? "full" : "short") + " recordings at " +
                                       std::to_string(rate) + " for " + std::to_string(duration) + ", notes";
                    for (std::int64_t note : chord) what += " " + std::to_string(note);
                    expectAgreement(dsp::renderNotes(chord, rate, duration, *bank),
                                    dsp::plain::renderNotes(chord, rate, duration, *bank), what);
                }
            }
        }
    }
}
