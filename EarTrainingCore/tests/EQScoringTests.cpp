// SPDX-License-Identifier: MIT
// Partial credit and the account of a miss for equalisation answers.
#include <gtest/gtest.h>

#include "EarTrainingCore/EQScoring.hpp"

namespace {

using namespace ear::EQGrid;
using namespace ear::EQScoring;

// Checks how an EQ answer is scored against the change that was made. The verdict gives points out
// of ten, whether the answer is correct, and for each changed band three things: the third-octaves
// between answer and truth, whether the direction was wrong, and which answer band was matched.
// The offset is answer minus truth, so a positive value means high. A table of cases runs through
// score and is compared band by band in the change's order. A second test reads one miss back in
// whole octaves and leftover third-octaves, and checks one answer too few and one too many.
constexpr auto up = Direction::boost;
constexpr auto down = Direction::cut;

// One row of the table: the change with its spacing and cells of band and gain, the answers given,
// and the expected points and correct flag.
struct Case {
    const char* what;
    Change change;
    std::vector<Answer> answers;
    double points;
    bool correct;
    // Per changed band, in the change's order: third-octaves off, wrong direction, answer's band.
    std::vector<std::tuple<int, bool, int>> bands;
};

TEST(EQScoring, PartialCreditAndHowFarOffEachBandWas) {
    const auto oct = BandSpacing::octave;
    const auto third = BandSpacing::thirdOctave;
    // Band steps count third-octaves in either spacing, so octave bands three steps apart are an
    // octave apart. Each third-octave off costs a third of a point (29/3 for one, 9 for three),
    // and a wrong direction costs two more. A score floors at zero, so 27 off and the wrong way
    // gives 0. Two bands score the mean of their bands: (10 + 9) / 2 = 9.5, and a band with no
    // answer counts 0, giving 5.
    const Case cases[] = {
        {"exact boost", {oct, {{Band{0}, 6}}}, {{Band{0}, up}}, 10.0, true, {{0, false, 0}}},
        {"exact cut", {third, {{Band{-7}, -2}}}, {{Band{-7}, down}}, 10.0, true, {{0, false, -7}}},
        {"one third-octave high", {third, {{Band{4}, 3}}}, {{Band{5}, up}}, 29.0 / 3, false, {{1, false, 5}}},
        {"two third-octaves low",
         {third, {{Band{4}, 3}}},
         {{Band{2}, up}},
         28.0 / 3,
         false,
         {{-2, false, 2}}},
        {"an octave low", {oct, {{Band{3}, 12}}}, {{Band{0}, up}}, 9.0, false, {{-3, false, 0}}},
        {"right band, wrong direction", {oct, {{Band{3}, -9}}}, {{Band{3}, up}}, 8.0, false, {{0, true, 3}}},
        {"an octave and a third high, wrong direction",
         {third, {{Band{-3}, 4}}},
         {{Band{1}, down}},
         26.0 / 3 - 2.0,
         false,
         {{4, true, 1}}},
        {"nine octaves off and the wrong way floors at nothing",
         {oct, {{Band{-15}, 12}}},
         {{Band{12}, down}},
         0.0,
         false,
         {{27, true, 12}}},
        {"pair in the other order",
         {third, {{Band{0}, 3}, {Band{6}, -3}}},
         {{Band{6}, down}, {Band{0}, up}},
         10.0,
         true,
         {{0, false, 0}, {0, false, 6}}},
        {"pair, one exact, one an octave high",
         {oct, {{Band{-6}, 6}, {Band{6}, 6}}},
         {{Band{-6}, up}, {Band{9}, up}},
         9.5,
         false,
         {{0, false, -6}, {3, false, 9}}},
        // Given in order the pairs would be six and five third-octaves off; crossed, one and none.
        {"pair matched the way that scores best",
         {third, {{Band{0}, 4}, {Band{6}, 4}}},
         {{Band{6}, up}, {Band{1}, up}},
         (29.0 + 30.0) / 6,
         false,
         {{1, false, 1}, {0, false, 6}}},
        // Crossed, each answer is an octave off but the right way, which beats two wrong directions.
        {"pair with both directions swapped, an octave apart",
         {oct, {{Band{0}, 6}, {Band{3}, -6}}},
         {{Band{0}, down}, {Band{3}, up}},
         9.0,
         false,
         {{3, false, 3}, {-3, false, 0}}},
        // Two octaves apart, crossing costs as much as the directions: a tie keeps the given order.
        {"pair with both directions swapped, two octaves apart",
         {oct, {{Band{0}, 6}, {Band{6}, -6}}},
         {{Band{0}, down}, {Band{6}, up}},
         8.0,
         false,
         {{0, true, 0}, {0, true, 6}}},
        {"pair answered with one band",
         {oct, {{Band{0}, 6}, {Band{6}, -6}}},
         {{Band{6}, down}},
         5.0,
         false,
         {{0, false, 0}, {0, false, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict verdict = score(c.change, c.answers);
        // Values such as 29/3 are not exact in binary, so points are compared within 1e-12.
        EXPECT_NEAR(verdict.points(), c.points, 1e-12);
        EXPECT_EQ(verdict.correct(), c.correct);
        ASSERT_EQ(verdict.bands.size(), c.bands.size());
        for (std::size_t i = 0; i < c.bands.size(); ++i) {
            const BandVerdict& band = verdict.bands[i];
            // Verdict bands follow the change's order even when the answers were matched crossed,
            // so band i's truth is cell i of the change.
            EXPECT_EQ(band.truth, c.change.cells[i]);
            // With fewer answers than cells, a cell left without an answer has no offsets to
            // check; a cell that did get an answer is still checked.
            if (c.answers.size() < c.change.cells.size() && !band.answer) continue;
            ASSERT_TRUE(band.answer.has_value());
            EXPECT_EQ(band.thirdOctavesOff, std::get<0>(c.bands[i]));
            EXPECT_EQ(band.wrongDirection, std::get<1>(c.bands[i]));
            EXPECT_EQ(band.answer->band.step, std::get<2>(c.bands[i]));
        }
    }
}

TEST(EQScoring, AMissIsToldInOctavesAndThirdOctaves) {
    // Answer -11 against truth -4 is -7 third-octaves: low, two whole octaves and one
    // third-octave, worth 10 - 7/3 = 23/3.
    const Verdict verdict = score({BandSpacing::thirdOctave, {{Band{-4}, -3}}}, {{Band{-11}, down}});
    ASSERT_EQ(verdict.bands.size(), 1u);
    const BandVerdict& band = verdict.bands[0];
    EXPECT_EQ(band.thirdOctavesOff, -7);
    EXPECT_FALSE(band.high());
    EXPECT_EQ(band.wholeOctavesOff(), 2);
    EXPECT_EQ(band.remainingThirdOctavesOff(), 1);
    EXPECT_FALSE(band.exact());
    EXPECT_NEAR(band.points(), 23.0 / 3, 1e-12);

    // The cut at step 6 is answered exactly; the boost at 0 gets no answer and reports zero
    // thirds.
    const Verdict missing = score({BandSpacing::octave, {{Band{0}, 6}, {Band{6}, -6}}}, {{Band{6}, down}});
    ASSERT_EQ(missing.bands.size(), 2u);
    EXPECT_FALSE(missing.bands[0].answer.has_value());
    EXPECT_EQ(missing.bands[0].thirds, 0);
    EXPECT_TRUE(missing.bands[1].exact());

    // An extra answer keeps full points for the matched band but makes the verdict incorrect, and
    // the unused answer is returned in unmatched.
    const Verdict extra = score({BandSpacing::octave, {{Band{0}, 6}}}, {{Band{3}, up}, {Band{0}, up}});
    EXPECT_EQ(extra.points(), 10.0);
    EXPECT_FALSE(extra.correct());
    EXPECT_EQ(extra.unmatched, (std::vector<Answer>{{Band{3}, up}}));
}

}  // namespace
