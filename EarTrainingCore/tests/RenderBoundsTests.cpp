// SPDX-License-Identifier: MIT
// Every segment is bounded before its buffer is allocated; up to the bound it renders as usual.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/MusicDSP.hpp"
#include "SyntheticPianoBank.hpp"

namespace {

// The largest single allocation since the last reset, seen through the replaced operator new
// below, so a test can tell a refusal before allocating from one after.
std::atomic<std::size_t> largestAllocation{0};

// Keeps a running maximum without a lock: on failure compare_exchange_weak reloads seen, so the
// loop stops once the stored value is at least size, whether this thread or another stored it.
void noteAllocation(std::size_t size) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Out of line, so that the compiler does not pair an inlined malloc with a new-expression.
[[gnu::noinline]] void* operator new(std::size_t size) {
    noteAllocation(size);
    // malloc(0) may return null, so a zero-size request asks for one byte and still gets a
    // distinct non-null pointer instead of bad_alloc.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Array allocations go through the scalar form, so their sizes are recorded too.
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
// The sized forms ignore the size because free needs only the pointer from malloc.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

namespace dsp = ear::MusicDSP;
using ear::AudioRenderError;
using ear::AudioRenderException;
using ear::Question;
using ear::SampleBuffer;
using ear::TrainingCategory;
using namespace ear::testing;

// A refused render must keep every single allocation below this, well under a full segment buffer.
constexpr std::size_t oneMebibyte = 1024 * 1024;
// Sixty seconds at 44100 Hz is 2,646,000 samples.
constexpr std::size_t sixtySeconds = 60 * 44100;

// Renders and returns the error, or nothing when the render succeeded.
std::optional<AudioRenderError> renderError(const Question& question, bool reference,
                                            const ear::PianoBank& bank) {
    // Only AudioRenderException is turned into a value; any other exception escapes and fails the
    // test.
    try {
        dsp::render(question, reference, 44100, bank);
    } catch (const AudioRenderException& error) {
        return error.error();
    }
    return std::nullopt;
}

TEST(RenderBounds, TwentyThousandEmptyChordsAreRefusedWithoutAllocatingTheirBuffer) {
    const Question question = progressionQuestion(std::vector<std::vector<std::int64_t>>(20000));
    const ear::PianoBank bank = constantBank(0.5f);
    // Reset after building the question and bank, so that only allocations made by the render are
    // measured.
    largestAllocation = 0;
    // Twenty thousand chords exceed the chord limit even though no chord has a note.
    EXPECT_EQ(renderError(question, false, bank), AudioRenderError::invalidParameters);
    EXPECT_LT(largestAllocation.load(), oneMebibyte);
}

TEST(RenderBounds, SegmentsOverSixtySecondsOrWithTooManyNotesAreInvalidParameters) {
    // One note more than the per-sound limit, each of them note 60.
    const std::vector<std::int64_t> tooManyNotes(dsp::maximumNotesPerSound + 1, 60);
    const struct {
        const char* what;
        Question question;
        bool reference;
    } cases[] = {
        {"101 chords", progressionQuestion(std::vector<std::vector<std::int64_t>>(101, {60, 64, 67})), false},
        {"a chord of 129 notes", progressionQuestion({{60, 64, 67}, tooManyNotes}), false},
        {"progression reference of 129 notes",
         [&] {
             Question q = progressionQuestion({{60}});
             q.reference = tooManyNotes;
             return q;
         }(),
         true},
        {"target of 129 notes", noteQuestion(TrainingCategory::extended, {60}, tooManyNotes), false},
        {"reference of 129 notes", noteQuestion(TrainingCategory::single, tooManyNotes, {60}), true},
        {"tone just over 60 s", frequencyQuestion(440.0, {}, 60.001), false},
        {"tone of a day", frequencyQuestion(440.0, {}, 86400.0), false},
        {"endless tone", frequencyQuestion(440.0, {}, std::numeric_limits<double>::infinity()), false},
    };
    const ear::PianoBank bank = constantBank(0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, so a large allocation in one case cannot hide in the next.
        largestAllocation = 0;
        EXPECT_EQ(renderError(c.question, c.reference, bank), AudioRenderError::invalidParameters);
        EXPECT_LT(largestAllocation.load(), oneMebibyte);
    }
}

TEST(RenderBounds, SegmentsOfSixtySecondsAndFullChordsStillRender) {
    const ear::PianoBank bank = toneBank();

    // Exactly sixty seconds is within the bound and yields the full length; the RMS of the last
    // second shows the tone still sounds at the end.
    const SampleBuffer tone = dsp::render(frequencyQuestion(440.0, {}, 60.0), false, 44100, bank);
    EXPECT_EQ(tone.size(), sixtySeconds);
    EXPECT_GT(dsp::rms(SampleBuffer(tone.end() - 44100, tone.end())), 0.0);

    const SampleBuffer progression = dsp::render(progressionQuestion(std::vector<std::vector<std::int64_t>>(
                                                     dsp::maximumProgressionChords, {60, 64, 67})),
                                                 false, 44100, bank);
    // The maximum number of chords fills exactly sixty seconds; the checked window runs from 0.6 s
    // to 0.07 s before the end (26460 and 3087 samples).
    EXPECT_EQ(progression.size(), sixtySeconds);
    // The last chord sounds in its slot.
    EXPECT_GT(dsp::rms(SampleBuffer(progression.end() - 26460, progression.end() - 3087)), 0.0);

    // Every MIDI note at once is one sound, not too many.
    std::vector<std::int64_t> everyNote(dsp::maximumNotesPerSound);
    // Notes 0 up to maximumNotesPerSound minus one, so the count equals the limit and does not
    // exceed it.
    for (std::size_t n = 0; n < everyNote.size(); ++n) everyNote[n] = static_cast<std::int64_t>(n);
    // 52920 samples is 1.2 s at 44100 Hz.
    EXPECT_EQ(
        dsp::render(noteQuestion(TrainingCategory::extended, {60}, everyNote), false, 44100, bank).size(),
        52920u);
}

TEST(RenderBounds, PianoVoiceReturnsItsFailureValueBeyondTheBounds) {
    const ear::PianoBank bank = constantBank(0.5f);
    // Past sixty seconds the voice returns an empty buffer instead of throwing.
    EXPECT_TRUE(dsp::renderNotes({60}, 44100, 60.5, bank).empty());
    EXPECT_TRUE(
        dsp::renderNotes(std::vector<std::int64_t>(dsp::maximumNotesPerSound + 1, 60), 44100, 1.2, bank)
            .empty());
    // The plain renderer keeps the same duration bound and the same empty result.
    EXPECT_TRUE(dsp::plain::renderNotes({60}, 44100, 60.5, bank).empty());
    // At exactly sixty seconds the voice renders every sample, the same count as the full tone
    // above.
    EXPECT_EQ(dsp::renderNotes({60}, 44100, 60.0, bank).size(), sixtySeconds);
}

}  // namespace
