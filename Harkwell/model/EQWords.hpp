// SPDX-License-Identifier: MIT
// Equalisation answers put into words: what a screen reader says for an option that names
// bands, how far off a wrong answer was, and its partial credit.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/EQScoring.hpp"

namespace harkwell::EQWords {

// "2 kHz 提升", "125 Hz 提升， 2 kHz 衰减" (in Chinese, for the views to translate: "2 kilohertz
// boost"); empty for an option that names no bands.
QString spokenAnswer(const std::string& optionID);

// How far off the answer was, in the interface language: "高了三分之一倍频程", "频段对了，方向反了";
// each band named when two changed ("125 Hz：…；2 kHz：…"). Empty for a right answer.
QString howFarOff(const ear::EQScoring::Verdict& verdict);

// The verdict on the option chosen for a question that names bands: none for other questions,
// or when nothing was chosen.
std::optional<ear::EQScoring::Verdict> verdictOn(const ear::Question& question,
                                                 const std::optional<std::string>& selected);

}  // namespace harkwell::EQWords
