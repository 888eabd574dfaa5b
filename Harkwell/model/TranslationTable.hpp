// SPDX-License-Identifier: MIT
// The fixed Chinese-to-English table behind the interface language, read from
// TranslationTable.json.
#pragma once

#include <QString>

#include <cstddef>
#include <span>

namespace harkwell {

struct TranslationPair {
    QString chinese;
    QString english;
};

// Every pair in table order: the whole-text pairs, then the fragment pairs. Built on first
// use and read-only afterwards.
std::span<const TranslationPair> translationTable();

// The tail of the table that is also replaced inside longer texts, in replacement order.
std::span<const TranslationPair> fragmentPairs();

// Adds whole-text pairs from outside the program (the texts of question banks, which carry
// both languages): looked up after the table's own, so they never change a text of the
// program; of two added pairs with the same Chinese text, the first stays. Safe from any
// thread.
void addTranslations(std::span<const TranslationPair> pairs);

// The English form of a displayed Chinese text: a whole key gives its value; any other text
// has its fragments replaced in order and its degree labels rewritten. Unknown text comes
// back unchanged. Independent of the stored language.
QString translateToEnglish(const QString& text);

}  // namespace harkwell
