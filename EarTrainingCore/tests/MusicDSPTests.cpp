// SPDX-License-Identifier: MIT
// Piano voice, progression layout, test tone, sample bank and the render entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <thread>

#include "../src/SampleVectors.hpp"
#include "EarTrainingCore/MusicDSP.hpp"
#include "SyntheticPianoBank.hpp"

namespace {

using namespace ear;
using namespace ear::testing;
namespace dsp = ear::MusicDSP;

// Tests the note, progression, frequency and EQ rendering paths, the piano sample bank and the
// final full-scale check. renderError calls render expecting an AudioRenderException and returns
// its error; if nothing is thrown it records a failure and returns invalidParameters. peakOf gives
// a buffer's largest absolute sample. The tests pin segment lengths at 44 100 Hz, the choice of
// recording, transposed reading, envelope ramps and gain ceilings. They then cover the progression
// layout, the tone's limits and envelope, the accepted rates, each form of the full-scale check,
// loading recordings from disk, and sharing across threads.
AudioRenderError renderError(const Question& q, bool reference, int rate, const PianoBank& bank) {
    try {
        dsp::render(q, reference, rate, bank);
    } catch (const AudioRenderException& e) {
        return e.error();
    }
    ADD_FAILURE() << "render did not fail";
    return AudioRenderError::invalidParameters;
}

float peakOf(const SampleBuffer& b) {
    float peak = 0.0f;
    for (float x : b) peak = std::max(peak, std::fabs(x));
    return peak;
}

// --- Segment lengths -------------------------------------------------------------------------

struct LengthCase {
    const char* name;
    Question question;
    bool reference;
    std::size_t samples;
};

// At 44 100 Hz a 0.65 s reference is 28 665 samples and a 1.2 s note target is 52 920. A
// progression slot is 0.6 s, or 26 460, so four chords make 105 840. A frequency target lasts its
// own duration (0.3 s gives 13 230), and each EQ segment is 2 s, or 88 200.
TEST(RenderLengths, SegmentsHaveTheirFixedLengthsAt44100) {
    const PianoBank bank = toneBank();
    const std::vector<LengthCase> cases{
        {"note reference", noteQuestion(TrainingCategory::triad, {60}, {60, 64, 67}), true, 28665},
        {"note target", noteQuestion(TrainingCategory::single, {60, 64, 67}, {62}), false, 52920},
        {"seventh target", noteQuestion(TrainingCategory::seventh, {55}, {55, 59, 62, 65}), false, 52920},
        {"extended target", noteQuestion(TrainingCategory::extended, {48}, {48, 52, 55, 58, 62}), false,
         52920},
        {"progression reference", progressionQuestion({{60, 64, 67}}), true, 28665},
        {"progression of four", progressionQuestion({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}}),
         false, 105840},
        {"frequency reference", frequencyQuestion(2000.0), true, 28665},
        {"frequency target, default 1 s", frequencyQuestion(2000.0), false, 44100},
        {"frequency target, 0.3 s", frequencyQuestion(2000.0, {}, 0.3), false, 13230},
        {"eq reference", eqQuestion(5, 1000.0, 6.0), true, 88200},
        {"eq target", eqQuestion(5, 1000.0, -6.0), false, 88200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dsp::render(c.question, c.reference, 44100, bank).size(), c.samples) << c.name;
    // progressionChordSeconds gives 23 373 samples, 0.53 s, leaving 26 460 - 23 373 = 3 087 silent
    // samples at the end of each slot.
    EXPECT_EQ(dsp::renderNotes({60, 64, 67}, 44100, dsp::progressionChordSeconds, bank).size(), 23373u);
}

// --- Sample choice -----------------------------------------------------------------------------

TEST(PianoVoice, NearestSampleNoteKeepsTheLowerOnATie) {
    // A note takes the nearest note that has a recording, clamped at the lowest and highest. 37 is
    // two from both 35 and 39 and takes 35; 49 lies between 47 and 51 and takes 47; 45 is nearer
    // 47 than 42.
    const std::vector<std::pair<std::int64_t, int>> cases{{37, 35},  {49, 47}, {100, 93}, {20, 35}, {0, 35},
                                                          {127, 93}, {44, 42}, {45, 47},  {58, 57}, {59, 60},
                                                          {61, 60},  {62, 63}, {93, 93},  {91, 90}, {92, 93}};
    for (const auto& [note, sample] : cases) EXPECT_EQ(dsp::nearestSampleNote(note), sample) << note;
}

// 37 takes the recording of 35 whatever the bank holds, so with only 39 present it renders nothing
// instead of using 39.
TEST(PianoVoice, UsesTheChosenSampleEvenWhenAnotherIsAvailable) {
    PianoBank only35;
    only35.emplace(35, SampleBuffer(44100, 0.5f));
    PianoBank only39;
    only39.emplace(39, SampleBuffer(44100, 0.5f));
    EXPECT_FALSE(dsp::renderNotes({37}, 44100, 0.65, only35).empty());
    EXPECT_TRUE(dsp::renderNotes({37}, 44100, 0.65, only39).empty());
    // One missing sample discards the notes already mixed.
    EXPECT_TRUE(dsp::renderNotes({35, 38}, 44100, 0.65, only35).empty());
    EXPECT_TRUE(dsp::renderNotes({60}, 44100, 0.65, PianoBank{}).empty());
}

TEST(PianoVoice, ReadsTheRecordingAtTheTransposedRate) {
    // A sine with a 100-sample period: the output's period shows the read step
    // 2^((n - s) / 12) * 44100 / rate.
    SampleBuffer sine(100000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 100.0));
    PianoBank bank;
    bank.emplace(35, sine);
    bank.emplace(93, sine);
    struct Case {
        std::int64_t note;
        int semitones;
        int rate;
    };
    for (const Case c : {Case{37, 2, 44100}, Case{20, -15, 44100}, Case{100, 7, 44100}, Case{35, 0, 48000},
                         Case{93, 0, 44100}, Case{30, -5, 32000}}) {
        // Semitones from the recording used: 37 is +2 from 35, 20 is -15 from 35, 100 is +7 from
        // 93, and 30 is -5 from 35 at 32 000 Hz.
        const SampleBuffer out = dsp::renderNotes({c.note}, c.rate, 0.65, bank);
        ASSERT_FALSE(out.empty()) << c.note;
        const double step = std::pow(2.0, c.semitones / 12.0) * 44100.0 / c.rate;
        // Dividing by the peak removes the unknown gain, so only the phase of the read sine is
        // compared. Samples 200 to 5 000 lie past the attack ramp and well before the release.
        const double peak = peakOf(out);
        for (std::size_t k = 200; k < 5000; k += 37)
            ASSERT_NEAR(out[k] / peak,
                        std::sin(2.0 * std::numbers::pi * static_cast<double>(k) * step / 100.0), 2e-3)
                << "note " << c.note << " at " << c.rate << ", sample " << k;
    }
}

// --- Invalid notes -----------------------------------------------------------------------------

TEST(PianoVoice, OutOfRangeNotesOrBadArgumentsRenderEmpty) {
    // A constant recording at 0.5 makes any sounding output non-zero, so an empty buffer marks a
    // refusal.
    const PianoBank bank = constantBank(0.5f);
    struct Case {
        std::vector<std::int64_t> notes;
        int rate;
        double duration;
    };
    // One note outside 0 to 127 empties the whole mix. So do no notes, a zero rate, and a duration
    // that is not finite and positive.
    const std::vector<Case> cases{{{128}, 44100, 1.2},
                                  {{-1}, 44100, 1.2},
                                  {{60, 64, 128}, 44100, 1.2},
                                  {{-1, 60}, 44100, 1.2},
                                  {{}, 44100, 1.2},
                                  {{60}, 0, 1.2},
                                  {{60}, 44100, 0.0},
                                  {{60}, 44100, -1.0},
                                  {{60}, 44100, std::nan("")},
                                  {{60}, 44100, std::numeric_limits<double>::infinity()}};
    for (const auto& c : cases) EXPECT_TRUE(dsp::renderNotes(c.notes, c.rate, c.duration, bank).empty());
    EXPECT_FALSE(dsp::renderNotes({0, 127}, 44100, 1.2, bank).empty());

    // Through render, an empty note mix is reported as nonFiniteOrClipping, not invalidParameters.
    // This holds for bad reference notes, bad target notes, absent notes and an empty bank alike.
    EXPECT_EQ(renderError(noteQuestion(TrainingCategory::triad, {60}, {60, 64, 128}), false, 44100, bank),
              AudioRenderError::nonFiniteOrClipping);
    EXPECT_EQ(renderError(noteQuestion(TrainingCategory::single, {-1}, {60}), true, 44100, bank),
              AudioRenderError::nonFiniteOrClipping);
    Question absent = noteQuestion(TrainingCategory::extended, {60}, {});
    absent.notes.reset();
    EXPECT_EQ(renderError(absent, false, 44100, bank), AudioRenderError::nonFiniteOrClipping);
    EXPECT_EQ(renderError(noteQuestion(TrainingCategory::single, {60}, {60}), false, 44100, PianoBank{}),
              AudioRenderError::nonFiniteOrClipping);
}

// --- Envelope and gain -----------------------------------------------------------------------

TEST(PianoVoice, AttackAndReleaseRampsShapeAConstantRecording) {
    // One note of constant 0.5 under the single-note ceiling 0.64 settles at 0.32. The attack
    // rises linearly over 132 samples, so sample 66 is at half. The release falls over the last 2
    // 450 samples, so the final sample is at 1/2450 and the one 1 225 from the end is at half.
    const SampleBuffer out = dsp::renderNotes({60}, 44100, 0.65, constantBank(0.5f));
    ASSERT_EQ(out.size(), 28665u);
    const double steady = out[10000];
    EXPECT_NEAR(steady, 0.64 * 0.5, 1e-6);  // gain ceiling of one note
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[66] / steady, 66.0 / 132.0, 1e-6);
    EXPECT_FLOAT_EQ(out[132], out[10000]);
    EXPECT_NEAR(out[28664] / steady, 1.0 / 2450.0, 1e-6);
    EXPECT_NEAR(out[28665 - 1225] / steady, 1225.0 / 2450.0, 1e-6);
    EXPECT_FLOAT_EQ(out[28665 - 2450], out[10000]);
}

TEST(PianoVoice, ATransposedToneThatRunsOutStopsWithItsRelease) {
    PianoBank bank = constantBank(0.5f);
    // Note 100 reads the recording of 93, cut here to 30 000 samples so it runs out before 1.2 s.
    bank[93] = SampleBuffer(30000, 0.5f);
    // Note 100 reads the recording of 93 about 1.5 times faster.
    const double step = std::pow(2.0, 7.0 / 12.0);
    // About 20 000 output samples can be read before the step passes the last recorded sample,
    // well inside the 52 920-sample segment.
    const auto playable = static_cast<std::size_t>(29999.0 / step);
    const SampleBuffer out = dsp::renderNotes({100}, 44100, 1.2, bank);
    ASSERT_EQ(out.size(), 52920u);
    ASSERT_LT(playable, out.size());
    const double steady = out[5000];
    // The release ends at the last readable sample instead of at the segment's end, and everything
    // after it is silent.
    EXPECT_NEAR(out[playable - 1] / steady, 1.0 / 2450.0, 1e-6);
    EXPECT_NEAR(out[playable - 2450] / steady, 1.0, 1e-6);
    for (std::size_t k = playable; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
}

// The expected gain is the smaller of 0.72 over the mixed peak and 0.64 over the square root of
// the note count. Two notes at 0.6 peak at 1.2, and 0.72 / 1.2 = 0.6 exceeds 0.64 / √2 ≈ 0.453, so
// the output peak is about 0.543. Four notes at 0.9 peak at 3.6, where 0.2 is below 0.32 and wins,
// giving exactly 0.72.
TEST(PianoVoice, GainCeilingsHoldForSingleNotesAndChords) {
    struct Case {
        std::vector<std::int64_t> notes;
        float level;
    };
    const std::vector<Case> cases{{{60}, 0.95f},
                                  {{60}, 0.2f},
                                  {{60, 64}, 0.6f},
                                  {{60, 64, 67, 70}, 0.9f},
                                  {{60, 64, 67, 70}, 0.05f},
                                  {{48, 55, 60, 64, 67, 71}, 0.4f}};
    for (const auto& c : cases) {
        const SampleBuffer out = dsp::renderNotes(c.notes, 44100, 1.2, constantBank(c.level));
        const double count = static_cast<double>(c.notes.size());
        const double mixedPeak = count * c.level;
        const double gain = std::min(0.72 / mixedPeak, 0.64 / std::sqrt(count));
        EXPECT_NEAR(peakOf(out), mixedPeak * gain, 1e-6) << c.notes.size() << " notes at " << c.level;
        // A single note stays within 0.64 and a chord within 0.72.
        EXPECT_LE(peakOf(out), c.notes.size() == 1 ? 0.64f : 0.72f);
        // Sample 20 000 is in the steady part, where the level relative to the mixed peak is at
        // most the per-count ceiling.
        EXPECT_LE(out[20000] / mixedPeak, 0.64 / std::sqrt(count) + 1e-6);
    }
    // Real tones: the ceiling of four notes is 0.32 however quiet the mix.
    const PianoBank tones = toneBank();
    const SampleBuffer chord = dsp::renderNotes({60, 64, 67, 72}, 44100, 1.2, tones);
    // The tone bank's chords and notes are held to the same ceilings, with a small allowance for
    // float rounding.
    EXPECT_LE(peakOf(chord), 0.72f + 1e-6f);
    EXPECT_LE(peakOf(dsp::renderNotes({69}, 44100, 1.2, tones)), 0.64f + 1e-6f);
}

// --- Progressions ----------------------------------------------------------------------------

TEST(Progression, ChordsSitInTheirSlotsWithSilenceBetween) {
    // Four chords fill four 26 460-sample slots starting at 0, 26 460, 52 920 and 79 380.
    const PianoBank bank = constantBank(0.3f);
    const Question q = progressionQuestion({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67, 72}});
    const SampleBuffer out = dsp::render(q, false, 44100, bank);
    ASSERT_EQ(out.size(), 105840u);
    const std::vector<std::size_t> starts{0, 26460, 52920, 79380};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t s = starts[i];
        // Each slot's first sample is zero because of the attack, and its second is non-zero. The
        // chord's last sample, 23 372, still sounds, and the remaining 3 087 samples are silent.
        EXPECT_EQ(out[s], 0.0f) << "chord " << i << " starts under its attack";
        EXPECT_GT(out[s + 1], 0.0f) << "chord " << i;
        EXPECT_GT(out[s + 23372], 0.0f) << "chord " << i << " last sample";
        for (std::size_t k = s + 23373; k < s + 26460; ++k) ASSERT_EQ(out[k], 0.0f) << k;
        // Each chord is normalised on its own.
        const SampleBuffer chord = dsp::renderNotes(q.chords->at(i), 44100, 0.53, bank);
        ASSERT_EQ(chord.size(), 23373u);
        // The slot is compared exactly with the chord rendered alone.
        EXPECT_TRUE(std::equal(chord.begin(), chord.end(), out.begin() + static_cast<std::ptrdiff_t>(s)));
    }
}

TEST(Progression, AnUnplayableChordLeavesItsSlotSilent) {
    const PianoBank bank = constantBank(0.3f);
    // The middle chord holds 128 and cannot be played, yet the progression keeps all three slots,
    // 3 × 26 460 = 79 380, and the third chord still sounds.
    const SampleBuffer out =
        dsp::render(progressionQuestion({{60, 64, 67}, {60, 128}, {67, 71, 74}}), false, 44100, bank);
    ASSERT_EQ(out.size(), 79380u);
    EXPECT_TRUE(std::all_of(out.begin() + 26460, out.begin() + 52920, [](float x) { return x == 0.0f; }));
    EXPECT_GT(out[52920 + 5000], 0.0f);

    // All silent is still a buffer; no chords at all is an error.
    const SampleBuffer silent = dsp::render(progressionQuestion({{-1}}), false, 44100, bank);
    EXPECT_EQ(silent.size(), 26460u);
    Question none = progressionQuestion({});
    // An empty chord list and an absent one both fail as nonFiniteOrClipping.
    EXPECT_EQ(renderError(none, false, 44100, bank), AudioRenderError::nonFiniteOrClipping);
    none.chords.reset();
    EXPECT_EQ(renderError(none, false, 44100, bank), AudioRenderError::nonFiniteOrClipping);
}

// --- Test tone -------------------------------------------------------------------------------

TEST(TestTone, ValidityLimits) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int rate;
        double frequency;
        double duration;
        bool valid;
    };
    // The frequency must lie above 0 and strictly below half the rate, so at 44 100 Hz 22 050
    // fails and 22 049.9 passes. The duration must be above 0 and at most 60 s. NaN and infinities
    // fail both checks.
    const std::vector<Case> cases{
        {"ordinary", 44100, 1000.0, 1.0, true},
        {"just below half the rate", 44100, 22049.9, 0.5, true},
        {"half the rate", 44100, 22050.0, 0.5, false},
        {"above half the rate", 44100, 30000.0, 0.5, false},
        {"zero frequency", 44100, 0.0, 0.5, false},
        {"negative frequency", 44100, -440.0, 0.5, false},
        {"NaN frequency", 44100, nan, 0.5, false},
        {"infinite frequency", 44100, inf, 0.5, false},
        {"zero duration", 44100, 440.0, 0.0, false},
        {"negative duration", 44100, 440.0, -1.0, false},
        {"NaN duration", 44100, 440.0, nan, false},
        {"infinite duration", 44100, 440.0, inf, false},
        {"sixty seconds", 44100, 440.0, 60.0, true},
        {"over sixty seconds", 44100, 440.0, 60.001, false},
        {"absurd duration", 44100, 440.0, 1e9, false},
    };
    for (const auto& c : cases) {
        if (c.valid) {
            // Valid cases must render both through renderTone and as a frequency target, and
            // invalid ones must throw invalidParameters from both.
            EXPECT_NO_THROW(dsp::renderTone(c.rate, 0, c.frequency, c.duration)) << c.name;
            EXPECT_NO_THROW(dsp::render(frequencyQuestion(c.frequency, {}, c.duration), false, c.rate, {}))
                << c.name;
        } else {
            try {
                dsp::renderTone(c.rate, 0, c.frequency, c.duration);
                ADD_FAILURE() << c.name << " rendered";
            } catch (const AudioRenderException& e) {
                EXPECT_EQ(e.error(), AudioRenderError::invalidParameters) << c.name;
            }
            EXPECT_EQ(renderError(frequencyQuestion(c.frequency, {}, c.duration), false, c.rate, {}),
                      AudioRenderError::invalidParameters)
                << c.name;
        }
    }
}

TEST(TestTone, ReferenceAndTargetDefaults) {
    // No referenceFrequency: a 1 000 Hz colour-0 reference; no frequency: the target fails.
    const Question q = frequencyQuestion(std::nullopt);
    EXPECT_EQ(dsp::render(q, true, 44100, {}), dsp::renderTone(44100, 0, 1000.0, 0.65));
    EXPECT_EQ(renderError(q, false, 44100, {}), AudioRenderError::invalidParameters);
    const Question colored = frequencyQuestion(3000.0, 500.0, 0.8, 4);
    // The reference ignores the question's colour and duration: with a 500 Hz reference it is
    // still a colour-0, 0.65 s tone. The target uses colour 4 and 0.8 s.
    EXPECT_EQ(dsp::render(colored, true, 44100, {}), dsp::renderTone(44100, 0, 500.0, 0.65));
    EXPECT_EQ(dsp::render(colored, false, 44100, {}), dsp::renderTone(44100, 4, 3000.0, 0.8));
    // A reference frequency of exactly half the rate is refused, like a target one.
    EXPECT_EQ(renderError(frequencyQuestion(2000.0, 22050.0), true, 44100, {}),
              AudioRenderError::invalidParameters);
}

TEST(TestTone, StartsAtExactlyZeroAndFollowsItsEnvelope) {
    for (std::int64_t color : {0, 1, 5}) {
        for (double frequency : {100.0, 1000.0, 15000.0}) {
            const SampleBuffer tone = dsp::renderTone(44100, color, frequency, 1.0);
            EXPECT_EQ(tone[0], 0.0f) << color << " " << frequency;
            // Peaks stay within 0.14 plus a tiny margin for each colour and frequency tried.
            EXPECT_LE(peakOf(tone), 0.14f * 1.0001f);
        }
    }
    // Colour 0 at a quarter of the rate: samples alternate 0, +a, 0, -a with a = 0.14 e^(-0.2 t).
    const SampleBuffer tone = dsp::renderTone(44100, 0, 11025.0, 1.0);
    // At a quarter of the rate the phase moves by π/2 per sample, so 10 001 = 4 × 2 500 + 1 lands
    // on a crest, 10 002 on zero and 10 003 on a trough.
    const double t = 10001.0 / 44100.0;
    EXPECT_NEAR(tone[10001], 0.14 * std::exp(-0.2 * t), 1e-6);
    EXPECT_NEAR(tone[10003], -0.14 * std::exp(-0.2 * (t + 2.0 / 44100.0)), 1e-6);
    EXPECT_NEAR(tone[10002], 0.0, 1e-6);
    // Fade-in over 20 ms and fade-out over 70 ms.
    EXPECT_NEAR(tone[441], 0.14 * std::exp(-0.2 * 0.01) * 0.5, 1e-6);
    // Sample 441 is at t = 0.01 s, half way through the 882-sample fade-in. Sample 44 100 - 1 543
    // is 1 543 samples from the end of the 3 087-sample fade-out. Both indices are one more than a
    // multiple of four, so both land on crests.
    EXPECT_NEAR(tone[44100 - 1543], 0.14 * std::exp(-0.2 * 42557.0 / 44100.0) * (1543.0 / 44100.0 / 0.07),
                1e-6);
}

// --- Sample rates and the final check -----------------------------------------------------------

TEST(Render, AcceptsRatesFrom32000To192000) {
    const PianoBank bank = toneBank();
    const std::vector<Question> questions{noteQuestion(TrainingCategory::single, {60}, {67}),
                                          frequencyQuestion(1000.0), eqQuestion(1, 1000.0, 3.0)};
    for (const Question& q : questions) {
        // 32 000 and 192 000 are accepted, while one either side, zero and a negative rate give
        // invalidParameters for each category.
        for (int rate : {32000, 192000}) EXPECT_NO_THROW(dsp::render(q, true, rate, bank)) << rate;
        for (int rate : {31999, 192001, 0, -44100})
            EXPECT_EQ(renderError(q, true, rate, bank), AudioRenderError::invalidParameters) << rate;
    }
}

TEST(Render, ClippingOrNonFiniteOutputIsRefused) {
    // A negative colour makes the tone grow instead of decay, past full scale.
    EXPECT_EQ(renderError(frequencyQuestion(1000.0, {}, 50.0, -10), false, 44100, {}),
              AudioRenderError::nonFiniteOrClipping);
    // An absurd boost overflows the filter.
    EXPECT_EQ(renderError(eqQuestion(1, 1000.0, 20000.0), false, 44100, {}),
              AudioRenderError::nonFiniteOrClipping);
}

// The check itself, on buffers no recipe could produce. Every form the program can pick runs the
// same table: the portable loop, the AVX2 loop where the processor has it, and the dispatcher.
struct FullScaleCheck {
    const char* name;
    bool (*check)(const float*, std::size_t);
};

// The AVX2 form is listed only when it was built and the running processor reports AVX2, so the
// tests still run on other processors.
std::vector<FullScaleCheck> fullScaleChecks() {
    std::vector<FullScaleCheck> checks{{"portable", &dsp::detail::allBelowFullScalePortable},
                                       {"dispatched", &dsp::detail::allBelowFullScale}};
#ifdef HARKWELL_FULL_SCALE_AVX2
    if (__builtin_cpu_supports("avx2")) checks.push_back({"avx2", &dsp::detail::allBelowFullScaleAVX2});
#endif
    return checks;
}

// 45 = 32 + 8 + 5 samples: one full 32-sample block, one 8-sample step and a 5-sample tail.
constexpr std::size_t checkedLength = 45;

// Quiet samples of both signs, so that only the planted value can fail the check.
std::vector<float> quietSamples() {
    std::vector<float> x(checkedLength);
    // Magnitudes are 0.5 × (i mod 7) / 7, at most 3/7, well below full scale.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2 ? -0.5f : 0.5f) * static_cast<float>(i % 7) / 7.0f;
    return x;
}

TEST(FinalCheck, FullScaleValuesWherePlanted) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float belowOne = std::nextafter(1.0f, 0.0f);  // 0.99999994f
    struct Case {
        const char* name;
        float value;
        std::size_t at;
        bool passes;
    };
    // A sample passes only if it is finite with magnitude below 1. Exactly ±1, NaN of either sign,
    // infinities and huge values fail; the largest float below 1, negative zero and the smallest
    // subnormal pass. Positions 0 and 20 lie in the first 32-sample block, 33 and 39 in the
    // 8-sample step, and 42 and 44 in the tail.
    const std::vector<Case> cases{
        {"exactly 1.0", 1.0f, 20, false},
        {"exactly -1.0", -1.0f, 20, false},
        {"NaN", nan, 20, false},
        {"NaN with the sign bit set", -nan, 20, false},
        {"+inf", inf, 20, false},
        {"-inf", -inf, 20, false},
        {"far above full scale", 3.0e38f, 20, false},
        {"1.0 in the first lane", 1.0f, 0, false},
        {"NaN in the first lane", nan, 0, false},
        {"1.0 in the last lane of the 8-sample step", 1.0f, 39, false},
        {"NaN in the tail", nan, 42, false},
        {"-1.0 as the very last sample", -1.0f, checkedLength - 1, false},
        {"largest float below 1.0", belowOne, 20, true},
        {"largest float below 1.0, negative, in the tail", -belowOne, checkedLength - 1, true},
        {"negative zero", -0.0f, 0, true},
        {"smallest subnormal", std::numeric_limits<float>::denorm_min(), 33, true},
    };
    for (const FullScaleCheck& check : fullScaleChecks()) {
        for (const Case& c : cases) {
            std::vector<float> x = quietSamples();
            // Each case starts from fresh quiet samples with one value planted.
            x[c.at] = c.value;
            EXPECT_EQ(check.check(x.data(), x.size()), c.passes) << check.name << ": " << c.name;
        }
    }
}

TEST(FinalCheck, ABadSampleIsFoundAtEveryPositionAndLength) {
    // Every length up to two blocks and every position in it, so no lane, step or tail is missed.
    for (const FullScaleCheck& check : fullScaleChecks()) {
        // Lengths 1 to 70 cover every split into blocks, steps and tails up to two blocks and a
        // few samples more.
        for (std::size_t n = 1; n <= 70; ++n) {
            std::vector<float> x(n, -0.75f);
            // A buffer of all -0.75 must pass before anything is planted.
            ASSERT_TRUE(check.check(x.data(), n)) << check.name << ", length " << n;
            for (std::size_t at = 0; at < n; ++at) {
                for (float bad : {1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
                    x[at] = bad;
                    EXPECT_FALSE(check.check(x.data(), n))
                        << check.name << ", " << bad << " at " << at << " of " << n;
                }
                // Restoring the sample keeps only one bad value in the buffer at a time.
                x[at] = -0.75f;
            }
        }
    }
}

// --- Sample bank -------------------------------------------------------------------------------

class PianoBankFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the run's random seed and the fixture's address, so concurrent
        // tests do not share files; TearDown removes it with everything inside.
        directory = std::filesystem::temp_directory_path() /
                    ("harkwell-bank-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                     "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    // Writes raw bytes to piano-<note>.pcm in binary mode, so no line-ending translation alters
    // them.
    void write(int note, const std::string& bytes) {
        std::ofstream(directory / ("piano-" + std::to_string(note) + ".pcm"), std::ios::binary) << bytes;
    }
    std::filesystem::path directory;
};

// Only 35 and 51 load; the odd byte count, the file under four bytes, the directory standing in
// for a file and the note without a sample slot are all skipped. The expected buffers read each
// two bytes low byte first, as a signed 16-bit value divided by 32 768.
TEST_F(PianoBankFiles, DecodesLittleEndianAndSkipsUnusableFiles) {
    write(35, std::string("\x00\x00\xff\x7f\x00\x80\x01\x00", 8));
    write(39, std::string("\x00\x00\x00", 3));                      // odd length
    write(42, std::string("\x00\x01", 2));                          // shorter than 4 bytes
    std::filesystem::create_directory(directory / "piano-47.pcm");  // not a file
    write(51, std::string("\x34\x12\xcc\xed", 4));
    write(36, std::string("\x00\x00\x00\x00", 4));  // not a sample note
    const PianoBank bank = dsp::loadPianoBank(directory);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank.at(35), (SampleBuffer{0.0f, 32767.0f / 32768.0f, -1.0f, 1.0f / 32768.0f}));
    EXPECT_EQ(bank.at(51), (SampleBuffer{0x1234 / 32768.0f, -0x1234 / 32768.0f}));
    // A missing directory gives an empty bank rather than an error.
    EXPECT_TRUE(dsp::loadPianoBank(directory / "missing").empty());
}

TEST_F(PianoBankFiles, RecordingsTooShortForATargetAtTheirOwnPitchLoadWithOneDiagnosticLine) {
    // 1.2 s at 44 100 Hz is 52 920 output samples; the voice needs one recorded sample more.
    const auto silence = [](std::size_t samples) { return std::string(2 * samples, '\0'); };
    write(35, silence(52920));
    write(60, silence(52921));
    write(93, silence(1000));

    ::testing::internal::CaptureStderr();
    const PianoBank bank = dsp::loadPianoBank(directory);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();

    // Short recordings still load, so all three are in the bank. The two below 52 921 samples are
    // named together in one diagnostic line ending in a newline.
    EXPECT_EQ(bank.size(), 3u);
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    EXPECT_EQ(diagnostics.back(), '\n');
    EXPECT_NE(diagnostics.find((directory / "piano-35.pcm").string()), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find((directory / "piano-93.pcm").string()), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find("piano-60.pcm"), std::string::npos) << diagnostics;

    // With only the recording that is long enough left, loading prints nothing.
    std::filesystem::remove(directory / "piano-35.pcm");
    std::filesystem::remove(directory / "piano-93.pcm");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dsp::loadPianoBank(directory).size(), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PianoBankFiles, OversizedAndBrokenRecordingsAreLeftOutAndNamedWithoutBeingRead) {
    write(35, std::string("\x00\x00\xff\x7f", 4));
    write(39, std::string("\x00\x00\x00", 3));
    // Two gigabytes that take no disk space; read whole, they would not fit in memory.
    const auto huge = directory / "piano-60.pcm";
    std::ofstream(huge, std::ios::binary).close();
    std::filesystem::resize_file(huge, std::uintmax_t{2} * 1024 * 1024 * 1024);
    // The largest recording still read.
    write(93, std::string(dsp::maximumRecordingBytes, '\0'));

    std::vector<std::string> faults;
    // This overload gathers one message per left-out file in faults. The 2 GiB file is refused by
    // its size, the message giving 4 194 304 bytes as the limit, while a file of exactly
    // maximumRecordingBytes loads as half as many samples.
    const PianoBank bank = dsp::loadPianoBank(directory, faults);
    EXPECT_EQ(bank.size(), 2u);
    EXPECT_TRUE(bank.contains(35));
    EXPECT_EQ(bank.at(93).size(), dsp::maximumRecordingBytes / 2);
    // The faults come in the order 39, then 60, with the odd-length file named alongside its byte
    // count.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("piano-39.pcm: 3 bytes are not whole 16-bit samples"), std::string::npos)
        << faults[0];
    EXPECT_NE(faults[1].find("piano-60.pcm: larger than 4194304 bytes"), std::string::npos) << faults[1];
}

// Eight threads call pianoSamples at once, and all must receive the address of the same bank.
TEST(PianoBank, IsBuiltOnceAndSharedAcrossThreads) {
    std::vector<const PianoBank*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &dsp::pianoSamples(); });
    for (auto& t : threads) t.join();
    for (const PianoBank* bank : seen) EXPECT_EQ(bank, seen.front());
}

TEST(Render, ConcurrentCallsGiveTheSameBuffers) {
    // The expected buffers are rendered on one thread first. Six threads then render each question
    // three times, each counting mismatches in its own slot, so no counter is shared between
    // threads.
    const PianoBank bank = toneBank();
    const std::vector<Question> questions{noteQuestion(TrainingCategory::seventh, {55}, {55, 59, 62, 65}),
                                          progressionQuestion({{60, 64, 67}, {62, 65, 69}}),
                                          frequencyQuestion(700.0, 400.0, 1.5, 2),
                                          eqQuestion(77, 4000.0, -9.0)};
    std::vector<SampleBuffer> expected;
    for (const Question& q : questions) expected.push_back(dsp::render(q, false, 44100, bank));
    std::vector<int> mismatches(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < questions.size(); ++i)
                    if (dsp::render(questions[i], false, 44100, bank) != expected[i]) ++mismatches[t];
        });
    }
    for (auto& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
