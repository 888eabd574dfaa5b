// SPDX-License-Identifier: MIT
// The load-time verdict on a question's sound agrees with what the renderer does: each side of
// every bound is rendered, with a full piano bank.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"
#include "EarTrainingCore/SoundBounds.hpp"
#include "SyntheticPianoBank.hpp"

namespace {

namespace dsp = ear::MusicDSP;
using ear::Question;
using ear::TrainingCategory;
using namespace ear::testing;

// Only AudioRenderException counts as a refusal; any other exception escapes and fails the test
// instead of being read as "does not play".
bool renders(const Question& question, bool reference, const ear::PianoBank& bank) {
    try {
        dsp::render(question, reference, dsp::outputSampleRate, bank);
        return true;
    } catch (const ear::AudioRenderException&) {
        return false;
    }
}

// q is taken by value so a temporary built by a helper can be changed in one step; nullopt means
// no reference at all, while an empty vector means a reference holding no notes.
Question withReference(Question q, std::optional<std::vector<std::int64_t>> reference) {
    q.reference = std::move(reference);
    return q;
}

TEST(SoundBounds, RefusedExactlyWhenTheRendererRefuses) {
    const std::vector<std::int64_t> allNotes = [] {
        // Notes 0 up to maximumNotesPerSound - 1: a sound with exactly the largest note count the
        // table expects to be accepted, each note distinct.
        std::vector<std::int64_t> notes(dsp::maximumNotesPerSound);
        for (std::size_t i = 0; i < notes.size(); ++i) notes[i] = static_cast<std::int64_t>(i);
        return notes;
    }();
    std::vector<std::int64_t> tooMany = allNotes;
    // One more note than the limit; the table expects the refusal to point at the whole list, not
    // at one note.
    tooMany.push_back(60);
    const struct {
        const char* what;
        Question question;
        // The path refusedSound is expected to report for the offending field, e.g. {"notes", "1"}
        // for the second target note; empty means the sound must be accepted.
        std::vector<std::string> location;  // empty: plays
    } cases[] = {
        {"triad", noteQuestion(TrainingCategory::triad, {60}, {60, 64, 67}), {}},
        {"notes 0 and 127", noteQuestion(TrainingCategory::single, {0}, {127}), {}},
        {"note 128", noteQuestion(TrainingCategory::single, {60}, {64, 128}), {"notes", "1"}},
        {"note -1 in the reference", noteQuestion(TrainingCategory::seventh, {-1}, {60}), {"reference", "0"}},
        {"no target notes", noteQuestion(TrainingCategory::extended, {60}, {}), {"notes"}},
        {"absent reference",
         withReference(noteQuestion(TrainingCategory::triad, {}, {60}), std::nullopt),
         {"reference"}},
        {"every note at once", noteQuestion(TrainingCategory::extended, {60}, allNotes), {}},
        {"one note too many", noteQuestion(TrainingCategory::extended, {60}, tooMany), {"notes"}},
        {"100 chords", progressionQuestion(std::vector<std::vector<std::int64_t>>(100, {60})), {}},
        {"101 chords", progressionQuestion(std::vector<std::vector<std::int64_t>>(101, {60})), {"chords"}},
        {"no chords", progressionQuestion({}), {"chords"}},
        {"a silent chord slot", progressionQuestion({{60}, {}, {200}}), {}},
        {"chord of too many notes", progressionQuestion({{60}, tooMany}), {"chords", "1"}},
        {"tone", frequencyQuestion(440.0), {}},
        {"tone just below half the rate", frequencyQuestion(22049.99, 22049.99), {}},
        {"tone at half the rate", frequencyQuestion(22050.0), {"frequency"}},
        {"reference tone at half the rate", frequencyQuestion(440.0, 22050.0), {"referenceFrequency"}},
        {"tone without frequency", frequencyQuestion(std::nullopt), {"frequency"}},
        {"zero frequency", frequencyQuestion(0.0), {"frequency"}},
        {"tone of 60 s", frequencyQuestion(440.0, {}, 60.0), {}},
        {"tone over 60 s", frequencyQuestion(440.0, {}, 60.01), {"duration"}},
        {"tone of no length", frequencyQuestion(440.0, {}, 0.0), {"duration"}},
        {"colours of the shipped bank", frequencyQuestion(440.0, {}, 1.0, 4), {}},
        {"colour 18", frequencyQuestion(440.0, {}, 60.0, 18), {}},
        {"growing colour", frequencyQuestion(440.0, {}, 60.0, -3), {"color"}},
        {"deep wobble", frequencyQuestion(440.0, {}, 0.05, 200), {"color"}},
        {"eq", eqQuestion(7, 1000.0, 12.0), {}},
        {"eq without a band",
         [] {
             Question q = eqQuestion(7, 1000.0, 6.0);
             // Dropping the band frequency from an eq question is expected to leave a sound that
             // is still accepted and still renders.
             q.frequency.reset();
             return q;
         }(),
         {}},
        {"eq at the extremes", eqQuestion(1, 22049.0, dsp::maximumEQGainDecibels), {}},
        {"eq cut at 20 Hz", eqQuestion(99, 20.0, -dsp::maximumEQGainDecibels), {}},
        {"eq band at half the rate", eqQuestion(1, 22050.0, 6.0), {"frequency"}},
        {"eq gain too large", eqQuestion(1, 1000.0, 24.5), {"gain"}},
    };
    // toneBank fills every sample note, so a render failure here comes from the question's own
    // values, not from a missing sample.
    const ear::PianoBank bank = toneBank();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // true asks for the reference segment to be judged along with the target, matching the two
        // renders on the next line.
        const auto fault = dsp::refusedSound(c.question, true);
        // A sound counts as playing only if both the reference and the target segment render.
        const bool plays = renders(c.question, true, bank) && renders(c.question, false, bank);
        // The verdict must refuse exactly those cases whose table entry names a location.
        EXPECT_EQ(fault.has_value(), !c.location.empty());
        if (fault) {
            EXPECT_EQ(fault->location, c.location) << fault->sentence;
        }
        // Every sound the verdict lets through plays.
        if (c.location.empty()) {
            // Only accepted sounds are checked here; the opposite direction, refused sounds
            // failing to render, is checked by the next test for chosen cases.
            EXPECT_TRUE(plays);
        }
    }
}

TEST(SoundBounds, RefusedSoundsFailToRender) {
    // Where the renderer refuses, the verdict must too (the converse of the table's last check).
    const ear::PianoBank bank = toneBank();
    // Each entry breaks one bound: a note above 127, 101 chords, a tone at 22050 Hz (named half
    // the rate in the table above), a 61 s tone, and a negative colour.
    const Question refused[] = {
        noteQuestion(TrainingCategory::single, {60}, {128}),
        progressionQuestion(std::vector<std::vector<std::int64_t>>(101, {60})),
        frequencyQuestion(22050.0),
        frequencyQuestion(440.0, {}, 61.0),
        frequencyQuestion(440.0, {}, 60.0, -3),
    };
    for (const Question& q : refused) {
        EXPECT_TRUE(dsp::refusedSound(q, true).has_value());
        // At least one of the two segments must fail to render for the refusal to be justified.
        EXPECT_FALSE(renders(q, true, bank) && renders(q, false, bank));
    }
}

TEST(SoundBounds, OnlyNoteQuestionsWithoutReferenceNotesPlayNoReference) {
    // A note question whose reference vector is present but empty plays no reference, unlike an
    // absent reference, which the table above refuses.
    EXPECT_FALSE(dsp::playsReference(withReference(noteQuestion(TrainingCategory::triad, {}, {60, 64}), {})));
    // A progression with its reference removed is also expected to play no reference.
    EXPECT_FALSE(dsp::playsReference(withReference(progressionQuestion({{60}, {64}}), std::nullopt)));
    EXPECT_TRUE(dsp::playsReference(noteQuestion(TrainingCategory::triad, {60}, {60, 64})));
    // Frequency and eq questions are expected to play a reference even when no reference frequency
    // is set.
    EXPECT_TRUE(dsp::playsReference(frequencyQuestion(440.0)));
    EXPECT_TRUE(dsp::playsReference(eqQuestion(1, 1000.0, 6.0)));
    // Without a reference segment the target alone is judged.
    EXPECT_FALSE(dsp::refusedSound(progressionQuestion({{60}, {64}}), false).has_value());
}

}  // namespace
