// SPDX-License-Identifier: MIT
// Equalisation questions that name their bands, and the answers their option ids spell.
#include "EarTrainingCore/EQQuestion.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

namespace ear::EQQuestion {

using EQGrid::Band;
using EQGrid::BandSpacing;
using EQScoring::Answer;
using EQScoring::Direction;

// Any spacing other than octave is spelled "thirdOctave". spacingNamed reads both spellings back.
std::string_view spacingName(BandSpacing spacing) {
    return spacing == BandSpacing::octave ? "octave" : "thirdOctave";
}

std::optional<BandSpacing> spacingNamed(std::string_view name) {
    if (name == "octave") return BandSpacing::octave;
    if (name == "thirdOctave") return BandSpacing::thirdOctave;
    return std::nullopt;
}

// Compares for exact equality with the nominal table, so 31.5 finds the lowest step but 31.6 or
// 31.49 gives nullopt.
std::optional<Band> bandAtCentre(double hertz) {
    for (int step = EQGrid::lowestStep; step <= EQGrid::highestStep; ++step)
        if (EQGrid::nominalCentre(Band{step}) == hertz) return Band{step};
    return std::nullopt;
}

// Gives nullopt unless all of these hold: the question is an eq question with both spacing and
// bands, every band frequency is a nominal centre, every gain is a whole number within ±24 dB, and
// EQGrid::isValid accepts the result (one or two cells, on the grid for the spacing, far enough
// apart).
std::optional<EQGrid::Change> change(const Question& question) {
    if (question.category != TrainingCategory::eq || !question.spacing || !question.bands)
        return std::nullopt;
    const auto spacing = spacingNamed(*question.spacing);
    if (!spacing) return std::nullopt;
    EQGrid::Change result{*spacing, {}};
    for (const BandChange& band : *question.bands) {
        const auto at = bandAtCentre(band.frequency);
        // Grid gains are whole decibels.
        if (!at || !(std::abs(band.gain) <= 24.0) || std::trunc(band.gain) != band.gain) return std::nullopt;
        result.cells.push_back({*at, static_cast<int>(band.gain)});
    }
    if (!EQGrid::isValid(result)) return std::nullopt;
    return result;
}

// Gives one answer per cell, in cell order. A gain of zero counts as a boost.
std::vector<Answer> answersTo(const EQGrid::Change& change) {
    std::vector<Answer> answers;
    for (const EQGrid::Cell& cell : change.cells)
        answers.push_back({cell.band, EQScoring::directionOf(cell)});
    return answers;
}

namespace {

// The shortest decimal that reads back as the value: 31.5, 1000, 1.25.
std::string decimal(double value) {
    // Default formatting at six significant digits prints 31.5 as "31.5", 12500 as "12500" and
    // 1.25 as "1.25", with no trailing zeros.
    std::ostringstream text;
    text.precision(6);
    text << value;
    return text.str();
}

// Parses one answer such as "31.5+" into the 31.5 Hz band, boosted. Text shorter than two
// characters, a missing sign, or a number that is not a nominal centre gives nullopt.
std::optional<Answer> oneAnswer(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const char sign = text.back();
    if (sign != '+' && sign != '-') return std::nullopt;
    const std::string_view number = text.substr(0, text.size() - 1);
    double hertz = 0.0;
    // The whole number part must be consumed, so "31.5x+" fails.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), hertz);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    const auto band = bandAtCentre(hertz);
    // One spelling per answer, so that ids compare as answers do.
    if (!band || decimal(hertz) != number) return std::nullopt;
    return Answer{*band, sign == '+' ? Direction::boost : Direction::cut};
}

}  // namespace

// Joins answers with '/', so 1000 Hz boosted and 250 Hz cut give "1000+/250-". An empty list gives
// an empty id.
std::string optionID(const std::vector<Answer>& answers) {
    std::string id;
    for (const Answer& answer : answers) {
        if (!id.empty()) id += '/';
        id +=
            decimal(EQGrid::nominalCentre(answer.band)) + (answer.direction == Direction::boost ? "+" : "-");
    }
    return id;
}

// Splits the id on '/' and requires every piece to parse. An empty id, a doubled slash or a
// trailing slash gives an empty piece and so nullopt, as does a third answer.
std::optional<std::vector<Answer>> answersOf(std::string_view optionID) {
    std::vector<Answer> answers;
    while (true) {
        const auto slash = optionID.find('/');
        const auto answer = oneAnswer(optionID.substr(0, slash));
        if (!answer) return std::nullopt;
        answers.push_back(*answer);
        if (slash == std::string_view::npos) break;
        optionID.remove_prefix(slash + 1);
    }
    if (answers.size() > 2) return std::nullopt;
    return answers;
}

// Centres below 1 kHz are written in hertz, the rest in kilohertz: 250 gives "250 Hz", 1250 gives
// "1.25 kHz".
std::string frequencyLabel(Band band) {
    const double hertz = EQGrid::nominalCentre(band);
    return hertz < 1000.0 ? decimal(hertz) + " Hz" : decimal(hertz / 1000.0) + " kHz";
}

std::string optionLabel(const std::vector<Answer>& answers) {
    std::string label;
    for (const Answer& answer : answers) {
        if (!label.empty()) label += " + ";
        label += frequencyLabel(answer.band) + (answer.direction == Direction::boost ? " ↑" : " ↓");
    }
    return label;
}

// Gives nullopt when the question is not a well-formed EQ change or the option id does not parse.
// Otherwise it returns the best-scoring match.
std::optional<EQScoring::Verdict> judge(const Question& question, std::string_view optionID) {
    const auto truth = change(question);
    const auto answers = answersOf(optionID);
    if (!truth || !answers) return std::nullopt;
    return EQScoring::score(*truth, *answers);
}

}  // namespace ear::EQQuestion
