// SPDX-License-Identifier: MIT
// Equalisation questions of a bank that name their bands on the grid: the change a question
// makes, and the answers its options stand for. An option's id spells its answer, one band and
// direction ("2000+", "31.5-") or two joined by a slash ("125+/2000-"), so a bank needs no
// field beyond the ones every option has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/EQGrid.hpp"
#include "EarTrainingCore/EQScoring.hpp"

namespace ear::EQQuestion {

// "octave", "thirdOctave".
std::string_view spacingName(EQGrid::BandSpacing spacing);
std::optional<EQGrid::BandSpacing> spacingNamed(std::string_view name);

// The band whose ISO nominal centre is `hertz` exactly (31.5 ... 16 000), on either spacing.
std::optional<EQGrid::Band> bandAtCentre(double hertz);

// The question's change: an eq question whose spacing and bands lie on the grid (EQGrid::isValid).
std::optional<EQGrid::Change> change(const Question& question);

// The right answer to a change: each band with its direction, in the change's order.
std::vector<EQScoring::Answer> answersTo(const EQGrid::Change& change);

std::string optionID(const std::vector<EQScoring::Answer>& answers);
// The answers an option id spells; none for any other text.
std::optional<std::vector<EQScoring::Answer>> answersOf(std::string_view optionID);

// "31.5 Hz", "500 Hz", "1.25 kHz", "16 kHz".
std::string frequencyLabel(EQGrid::Band band);
// "2 kHz ↑", "2 kHz ↓"; a pair "125 Hz ↑ + 2 kHz ↓".
std::string optionLabel(const std::vector<EQScoring::Answer>& answers);

// The verdict on choosing `optionID` for `question`: none unless both name bands.
std::optional<EQScoring::Verdict> judge(const Question& question, std::string_view optionID);

}  // namespace ear::EQQuestion
