// SPDX-License-Identifier: MIT
// Graded levels for hearing equalisation, the way audio engineers train it: first a large boost
// on a few octave bands, then the whole range, cuts, both directions, smaller gains, the
// third-octave bands, and at last two bands changed at once. Each level is a filter of one
// exercise, listed in order with what it asks; every question of a level lists the answers of
// that level, so a boost-only level offers only boosts.
#include "EQLevelsBank.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "EarTrainingCore/EQGrid.hpp"
#include "EarTrainingCore/EQQuestion.hpp"

namespace catalog {

namespace {

using ear::EQGrid::Band;
using ear::EQGrid::BandSpacing;
using ear::EQScoring::Answer;
using ear::EQScoring::Direction;

// Range picks which half of the band grid a level uses; Directions decides the signs of its gain.
enum class Range { lowHalf, highHalf, full };
enum class Directions { boosts, cuts, both };

// One row of the table. gain is always a positive magnitude and Directions supplies the sign;
// expert changes only the label.
struct Level {
    BandSpacing spacing;
    Range range;
    int gain;  // magnitude in dB
    Directions directions;
    // Only 1 and 2 occur in levels. eqLevelsBank treats any value but 1 as a pair level, while the
    // texts test for exactly 2.
    int bandCount;
    bool expert;
};

// In the order a learner takes them.
const std::vector<Level> levels{
    {BandSpacing::octave, Range::lowHalf, 12, Directions::boosts, 1, false},
    {BandSpacing::octave, Range::highHalf, 12, Directions::boosts, 1, false},
    {BandSpacing::octave, Range::full, 12, Directions::boosts, 1, false},
    {BandSpacing::octave, Range::full, 12, Directions::cuts, 1, false},
    {BandSpacing::octave, Range::full, 12, Directions::both, 1, false},
    {BandSpacing::octave, Range::full, 9, Directions::both, 1, false},
    {BandSpacing::octave, Range::full, 6, Directions::both, 1, false},
    {BandSpacing::octave, Range::full, 4, Directions::both, 1, false},
    {BandSpacing::thirdOctave, Range::lowHalf, 9, Directions::boosts, 1, false},
    {BandSpacing::thirdOctave, Range::highHalf, 9, Directions::boosts, 1, false},
    {BandSpacing::thirdOctave, Range::full, 9, Directions::cuts, 1, false},
    {BandSpacing::thirdOctave, Range::full, 9, Directions::both, 1, false},
    {BandSpacing::thirdOctave, Range::full, 6, Directions::both, 1, false},
    {BandSpacing::thirdOctave, Range::full, 4, Directions::both, 1, false},
    {BandSpacing::thirdOctave, Range::full, 3, Directions::both, 1, false},
    {BandSpacing::octave, Range::full, 12, Directions::both, 2, false},
    {BandSpacing::octave, Range::full, 6, Directions::both, 2, false},
    {BandSpacing::thirdOctave, Range::full, 6, Directions::both, 2, false},
    {BandSpacing::thirdOctave, Range::full, 3, Directions::both, 2, false},
    {BandSpacing::thirdOctave, Range::full, 2, Directions::both, 1, true},
    {BandSpacing::thirdOctave, Range::full, 1, Directions::both, 1, true},
};

// Every shown string in the bank is an object with a zh and an en member; some callers pass the
// same text for both.
Json text(const std::string& zh, const std::string& en) { return Json{{"zh", zh}, {"en", en}}; }

// The halves meet at 1 kHz: below it the low half, from it up the high half.
std::vector<Band> bandsOf(const Level& level) {
    std::vector<Band> result;
    for (Band band : ear::EQGrid::bands(level.spacing)) {
        // Step 0 is not negative, so the 1 kHz band falls in the high half; the grid's order is
        // kept.
        const bool low = band.step < 0;
        // Full takes every band; otherwise a band is kept when being low matches asking for the
        // low half.
        if (level.range == Range::full || (level.range == Range::lowHalf) == low) result.push_back(band);
    }
    return result;
}

// Boost comes before cut. The pair code indexes this list, so with both directions way 0 is (+,
// +), 1 is (+, −), 2 is (−, +) and 3 is (−, −).
std::vector<int> gainsOf(const Level& level) {
    switch (level.directions) {
    case Directions::boosts: return {level.gain};
    case Directions::cuts: return {-level.gain};
    case Directions::both: return {level.gain, -level.gain};
    }
    // Reached only by a value outside the three enumerators, and gives no gains.
    return {};
}

// Pads to two digits, 7 to "07", so level ids up to 99 sort in level order.
std::string twoDigits(std::size_t number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// Uses the typographic minus sign, not a hyphen; no level gain is zero, so a sign is always
// meaningful.
std::string signedDB(int gain) {
    return (gain > 0 ? "+" : "−") + std::to_string(gain > 0 ? gain : -gain) + " dB";
}

// "倍频程 · +12 dB · 仅提升 · 低半段" and its English, from the level's parts.
struct LevelText {
    std::string zh, en;
};

// Level 16 (octave, both ways, two bands, 12 dB) gives "第 16 级 · 两个倍频程 · ±12 dB" and "Level 16 ·
// Two Octave Bands · ±12 dB"; the range is left to the description.
LevelText labelOf(std::size_t number, const Level& level) {
    const bool octave = level.spacing == BandSpacing::octave;
    std::string zh = "第 " + std::to_string(number) + " 级";
    std::string en = "Level " + std::to_string(number);
    // The comma operator lets one if append to both strings.
    if (level.expert) zh += "（专家）", en += " (Expert)";
    zh += std::string(" · ") + (level.bandCount == 2 ? "两个" : "") + (octave ? "倍频程" : "三分之一倍频程");
    en += std::string(" · ") + (level.bandCount == 2 ? "Two " : "") +
          (octave ? (level.bandCount == 2 ? "Octave Bands" : "Octave")
                  : (level.bandCount == 2 ? "Third-Octave Bands" : "Third-Octave"));
    const std::string gain = level.directions == Directions::boosts ? "+" + std::to_string(level.gain)
                             : level.directions == Directions::cuts ? "−" + std::to_string(level.gain)
                                                                    : "±" + std::to_string(level.gain);
    zh += " · " + gain + " dB";
    en += " · " + gain + " dB";
    return {zh, en};
}

// Takes the first and last band of the level, so bandsOf must return at least one band; front and
// back of an empty vector are undefined.
LevelText descriptionOf(const Level& level) {
    const std::vector<Band> bands = bandsOf(level);
    const std::string from = ear::EQQuestion::frequencyLabel(bands.front());
    const std::string to = ear::EQQuestion::frequencyLabel(bands.back());
    const bool octave = level.spacing == BandSpacing::octave;
    std::string zh = std::to_string(bands.size()) + (octave ? " 个倍频程频段，" : " 个三分之一倍频程频段，") +
                     from + " 至 " + to;
    std::string en = std::to_string(bands.size()) + (octave ? " octave bands, " : " third-octave bands, ") +
                     from + " to " + to;
    if (level.range == Range::lowHalf) zh += "（低半段）", en += " (low half)";
    if (level.range == Range::highHalf) zh += "（高半段）", en += " (high half)";
    const std::string gain = std::to_string(level.gain) + " dB";
    switch (level.directions) {
    case Directions::boosts:
        zh += "；只有提升 " + gain;
        en += "; boosts of " + gain + " only";
        break;
    case Directions::cuts:
        zh += "；只有衰减 " + gain;
        en += "; cuts of " + gain + " only";
        break;
    case Directions::both:
        zh += "；提升或衰减 " + gain;
        en += "; boosts or cuts of " + gain;
        break;
    }
    if (level.bandCount == 2) {
        zh += "；同时改变两个相隔至少一个倍频程的频段，成对作答";
        en += "; two bands at once, at least an octave apart, answered as a pair";
    } else {
        zh += "；说出频段和方向";
        en += "; name the band and the direction";
    }
    return {zh + "。", en + "."};
}

// Option labels come from the core's formatting and are the same in both languages.
Json optionOf(const std::vector<Answer>& answers) {
    const std::string label = ear::EQQuestion::optionLabel(answers);
    return Json{{"id", ear::EQQuestion::optionID(answers)}, {"label", text(label, label)}};
}

// A pair question offers its pair and five near misses: one band a grid step off, or a
// direction turned round. Listed low band first, in grid order, so the right one has no place
// of its own.
std::vector<std::vector<Answer>> pairChoices(const std::vector<Answer>& truth, BandSpacing spacing) {
    // A near miss moves a band by 3 grid steps on octave levels and by 1 on third-octave levels;
    // candidates that land off the level's grid are dropped below.
    const int step = spacing == BandSpacing::octave ? 3 : 1;
    const auto flip = [](Direction d) { return d == Direction::boost ? Direction::cut : Direction::boost; };
    const auto moved = [&](int which, int by) {
        std::vector<Answer> pair = truth;
        pair[static_cast<std::size_t>(which)].band.step += by;
        return pair;
    };
    const auto turned = [&](bool first, bool second) {
        std::vector<Answer> pair = truth;
        if (first) pair[0].direction = flip(pair[0].direction);
        if (second) pair[1].direction = flip(pair[1].direction);
        return pair;
    };
    // The order is the preference. The first five candidates that pass the checks below join the
    // truth, so the two-step moves are used only when nearer ones fall off the grid or come too
    // close together.
    const std::vector<std::vector<Answer>> candidates{
        moved(0, step),      moved(1, -step),    turned(true, false), moved(1, step),     moved(0, -step),
        turned(false, true), turned(true, true), moved(0, 2 * step),  moved(1, -2 * step)};
    std::vector<std::vector<Answer>> choices{truth};
    for (const auto& pair : candidates) {
        if (choices.size() == 6) break;
        const bool onGrid =
            ear::EQGrid::isOnGrid(pair[0].band, spacing) && ear::EQGrid::isOnGrid(pair[1].band, spacing);
        // A moved band that comes nearer its partner than minimumPairSeparation, or passes it so
        // that the difference turns negative, is dropped; this also keeps the first band the lower
        // one.
        if (!onGrid || pair[1].band.step - pair[0].band.step < ear::EQGrid::minimumPairSeparation) continue;
        bool known = false;
        // Drops a candidate equal to one already chosen, compared answer by answer.
        for (const auto& choice : choices) known = known || choice == pair;
        if (!known) choices.push_back(pair);
    }
    // Sorted by band steps, then by directions, so the truth's place follows from its bands and
    // not from its being added first.
    std::sort(choices.begin(), choices.end(), [](const auto& a, const auto& b) {
        const auto key = [](const std::vector<Answer>& p) {
            return std::tuple(p[0].band.step, p[1].band.step, p[0].direction, p[1].direction);
        };
        return key(a) < key(b);
    });
    return choices;
}

// A boost of a low band and a cut of a higher one give "<low> boosted by 6 dB and <high> cut by 6
// dB"; in Chinese the parts are joined by a full-width comma.
std::string changeText(const std::vector<ear::EQGrid::Cell>& cells, bool english) {
    std::string result;
    for (const auto& cell : cells) {
        if (!result.empty()) result += english ? " and " : "，";
        const std::string band = ear::EQQuestion::frequencyLabel(cell.band);
        const std::string amount = std::to_string(cell.gainDB > 0 ? cell.gainDB : -cell.gainDB) + " dB";
        if (english) result += band + (cell.gainDB > 0 ? " boosted by " : " cut by ") + amount;
        else result += band + (cell.gainDB > 0 ? " 提升 " : " 衰减 ") + amount;
    }
    return result;
}

// Short form for answerDisplay, such as "<band> +6 dB + <band> −6 dB", the same in both languages.
std::string answerText(const std::vector<ear::EQGrid::Cell>& cells) {
    std::string result;
    for (const auto& cell : cells) {
        if (!result.empty()) result += " + ";
        result += ear::EQQuestion::frequencyLabel(cell.band) + " " + signedDB(cell.gainDB);
    }
    return result;
}

}  // namespace

// Builds the whole bank as JSON. For each level in order it makes the questions, an option list
// and one filter naming the level's question ids, all inside one exercise.
Json eqLevelsBank() {
    Json questions = Json::array();
    Json filters = Json::array();
    // Counts over all levels, not per level, so each question in the bank gets its own seed,
    // starting at 1.
    std::uint32_t seed = 0;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const Level& level = levels[l];
        const std::string prefix = "level-" + twoDigits(l + 1);
        const std::vector<Band> bands = bandsOf(level);
        const std::vector<int> gains = gainsOf(level);
        std::vector<ear::EQGrid::Change> changes;
        if (level.bandCount == 1) {
            // Band outer, gain inner: on a both-ways level each band comes as a boost, then as a
            // cut.
            for (Band band : bands)
                for (int gain : gains) changes.push_back({level.spacing, {{band, gain}}});
        } else {
            // Octave pairs come in every direction; the third-octave ones, ten times as many,
            // take the four ways of turning in turn, which still gives every band each way.
            const bool everyWay = level.spacing == BandSpacing::octave;
            // Counts only pairs that pass the separation check, so skipped pairs do not shift the
            // cycle of ways.
            std::size_t pairIndex = 0;
            for (std::size_t a = 0; a < bands.size(); ++a)
                for (std::size_t b = a + 1; b < bands.size(); ++b) {
                    // Pairs closer than minimumPairSeparation are not asked.
                    if (bands[b].step - bands[a].step < ear::EQGrid::minimumPairSeparation) continue;
                    for (std::size_t way = 0; way < gains.size() * gains.size(); ++way) {
                        // Third-octave pairs keep one way each, cycling from 0 to 3 by pairIndex.
                        // With a single gain only way 0 exists, but every pair level in the table
                        // uses both directions.
                        if (!everyWay && way != pairIndex % 4) continue;
                        // way / 2 picks the first band's gain and way % 2 the second's: way 2
                        // gives a cut on bands[a] and a boost on bands[b].
                        const int first = gains[way / gains.size()], second = gains[way % gains.size()];
                        changes.push_back({level.spacing, {{bands[a], first}, {bands[b], second}}});
                    }
                    ++pairIndex;
                }
        }
        // A one-band level offers every band of its range in the directions it asks.
        Json singleOptions = Json::array();
        // Built once per level and copied into each of its questions; it does not depend on the
        // change.
        for (Band band : bands)
            for (int gain : gains)
                singleOptions.push_back(optionOf({{band, gain > 0 ? Direction::boost : Direction::cut}}));

        const std::string hintZh = level.bandCount == 1
                                       ? "先听原声，再听均衡后的声音：哪个频段被提升或衰减了？"
                                       : "先听原声，再听均衡后的声音：哪两个频段被改变了，各是提升还是衰减？";
        const std::string hintEn =
            level.bandCount == 1
                ? "Hear the plain sound, then the equalised one: which band was boosted or cut?"
                : "Hear the plain sound, then the equalised one: which two bands changed, and which way?";
        Json ids = Json::array();
        for (const ear::EQGrid::Change& change : changes) {
            const std::vector<Answer> truth = ear::EQQuestion::answersTo(change);
            Json q = Json::object();
            std::string id = prefix;
            for (const auto& cell : change.cells) {
                // The band's option id for a boost, with its last character dropped, names the
                // frequency in the question id; the cell's own sign and size are appended to it.
                const std::string hertz = ear::EQQuestion::optionID({{cell.band, Direction::boost}});
                id += "-" + hertz.substr(0, hertz.size() - 1) + "Hz" + (cell.gainDB > 0 ? "+" : "-") +
                      std::to_string(cell.gainDB > 0 ? cell.gainDB : -cell.gainDB) + "dB";
            }
            q["id"] = id;
            q["category"] = "eq";
            // The instrument's key and noise follow the seed: a level sounds in several keys.
            q["seed"] = ++seed;
            q["spacing"] = std::string(ear::EQQuestion::spacingName(change.spacing));
            Json changed = Json::array();
            for (const auto& cell : change.cells)
                changed.push_back(
                    Json{{"frequency", ear::EQGrid::nominalCentre(cell.band)}, {"gain", cell.gainDB}});
            q["bands"] = std::move(changed);
            // The answer id comes from answersTo(change). A one-band answer is among
            // singleOptions, since they hold every band and direction of the level; a pair answer
            // is the first entry of pairChoices before sorting.
            q["answer"] = ear::EQQuestion::optionID(truth);
            if (level.bandCount == 1) {
                q["options"] = singleOptions;
            } else {
                Json options = Json::array();
                for (const auto& choice : pairChoices(truth, change.spacing))
                    options.push_back(optionOf(choice));
                q["options"] = std::move(options);
            }
            q["hint"] = text(hintZh, hintEn);
            q["label"] = text(changeText(change.cells, false), changeText(change.cells, true));
            q["referenceDisplay"] = text("原声", "Plain");
            const std::string shown = answerText(change.cells);
            q["answerDisplay"] = text(shown, shown);
            // Ids are gathered in question order to fill this level's filter.
            ids.push_back(q["id"]);
            questions.push_back(std::move(q));
        }
        // Levels are numbered from 1, matching the prefix.
        const LevelText label = labelOf(l + 1, level);
        const LevelText description = descriptionOf(level);
        filters.push_back(Json{{"id", prefix},
                               {"label", text(label.zh, label.en)},
                               {"description", text(description.zh, description.en)},
                               {"questionIDs", std::move(ids)}});
    }

    // One exercise holds every level; its filters are what split it into levels.
    Json exercise = Json::object();
    exercise["id"] = "eq-levels";
    exercise["title"] = text("均衡听辨 · 分级", "EQ Levels");
    exercise["description"] =
        text("从倍频程的大幅提升到两个三分之一倍频程的细微变化，逐级练习。",
             "From large octave boosts to small changes of two third-octave bands, level by level.");
    // The count follows the table, so adding a level updates this text.
    exercise["meta"] = text(std::to_string(levels.size()) + " 级 · 频段与方向",
                            std::to_string(levels.size()) + " levels · band and direction");
    exercise["filters"] = std::move(filters);
    exercise["questions"] = std::move(questions);

    Json bank = Json::object();
    bank["format"] = "harkwell-bank";
    bank["formatVersion"] = 2;
    bank["id"] = "harkwell.eq-levels";
    bank["version"] = 1;
    bank["title"] = text("均衡分级", "EQ Levels");
    bank["description"] = text("倍频程与三分之一倍频程，提升与衰减，一个或两个频段。",
                               "Octave and third-octave bands, boosts and cuts, one band or two.");
    bank["exercises"] = Json::array({std::move(exercise)});
    return bank;
}

}  // namespace catalog
