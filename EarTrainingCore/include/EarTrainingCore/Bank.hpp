// SPDX-License-Identifier: MIT
// A question bank that a teacher or user writes (format 2): one JSON file of exercises, each a
// home-screen card of its own, with every text in Chinese and English inline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"

namespace ear {

inline constexpr std::string_view bankFormatName = "harkwell-bank";
inline constexpr std::int64_t bankFormatVersion = 2;

enum class TextLanguage { zh, en };

// {"zh": …, "en": …}; either may be missing (empty), never both.
struct LocalizedText {
    std::string zh;
    std::string en;

    // The text in `language`, or in the other language where that one is missing.
    const std::string& in(TextLanguage language) const;
    bool operator==(const LocalizedText&) const = default;
};

// A question's display texts in both languages; the option labels in the options' order.
struct QuestionTexts {
    LocalizedText hint;
    LocalizedText label;
    LocalizedText referenceDisplay;
    LocalizedText answerDisplay;
    std::vector<LocalizedText> optionLabels;
    bool operator==(const QuestionTexts&) const = default;
};

struct BankQuestion {
    // Every field of the question; its display texts in Chinese (English where Chinese is
    // missing), as the rest of the program reads catalog questions.
    Question question;
    QuestionTexts texts;
    // The question listed no options of its own and offers its exercise's.
    bool sharesOptions = false;

    // The question with its display texts in one language.
    Question in(TextLanguage language) const;
    bool operator==(const BankQuestion&) const = default;
};

struct BankFilter {
    std::string id;
    LocalizedText label;
    // What the filter asks, for filters shown as a list of levels; may be empty.
    LocalizedText description;
    std::vector<std::string> questionIDs;
    bool operator==(const BankFilter&) const = default;
};

// One home-screen card.
struct BankExercise {
    std::string id;
    LocalizedText title;
    LocalizedText description;
    LocalizedText meta;
    std::vector<BankFilter> filters;
    // The answers offered by every question that lists none of its own (none: each lists its
    // own), with their labels in both languages in the same order. Each such question holds a
    // copy, so a question reads the same whichever way its file gave its options.
    std::vector<AnswerOption> options;
    std::vector<LocalizedText> optionLabels;
    std::vector<BankQuestion> questions;

    // The pool of a filter, in question order, as Catalog::questions: unknown filter -> empty.
    std::vector<Question> pool(std::string_view filterID, TextLanguage language) const;
    // First filter with this id, or nullptr.
    const BankFilter* filter(std::string_view id) const;
    bool operator==(const BankExercise&) const = default;
};

// The file could not be read or is not a bank. pointer() is a JSON Pointer (RFC 6901) to the
// value at fault ("" for the whole document), sentence() says what is wrong; what() is both,
// as "/exercises/0/questions/12/answer: ..." (just the sentence for the whole document).
class BankError : public std::runtime_error {
public:
    BankError(std::string pointer, std::string sentence);
    const std::string& pointer() const noexcept { return pointer_; }
    const std::string& sentence() const noexcept { return sentence_; }

private:
    std::string pointer_;
    std::string sentence_;
};

struct Bank {
    std::string id;            // stable across versions; a user's bank with a shipped bank's id replaces it
    std::int64_t version = 1;  // the bank's own version
    LocalizedText title;
    LocalizedText description;
    std::optional<std::int64_t> passMark;    // percent of a round's answers, 0 to 100
    std::optional<std::uint64_t> roundSeed;  // draw rounds reproducibly (SeededGenerator)
    std::vector<BankExercise> exercises;

    // Strict decode of one document with bounded cost; all or nothing. Throws BankError.
    static Bank decode(std::string_view json);
    // Reads and decodes a file (regular, at most InputBounds::maximumFileBytes). Throws BankError.
    static Bank load(const std::filesystem::path& file);

    // Every (Chinese, English) pair of the bank's texts that has both, once each, in file order:
    // for an interface that translates displayed texts by a table.
    std::vector<std::pair<std::string, std::string>> translations() const;

    bool operator==(const Bank&) const = default;
};

// One fault that the checker found: a JSON Pointer and a sentence.
struct BankProblem {
    std::string pointer;
    std::string sentence;

    // "pointer: sentence" (the sentence alone for the whole document).
    std::string text() const;
    bool operator==(const BankProblem&) const = default;
};

// The rules a bank must keep beyond what loading needs: every answer names one of its
// options; ids unique (exercises in the bank, questions and filters in an exercise, options
// in a question or among an exercise's shared options); notes on the piano (21 to 108);
// frequencies within 20 Hz to 20 kHz; both languages in every text, and one English text for
// each Chinese one (the program translates by the Chinese); every filter names questions of
// its exercise and admits one.
// Empty when the bank is good.
// What a check asks: every rule, as `harkwell --check-bank` does, or only what makes a bank unfit
// to play (a text in one language alone is then no fault: the other language is shown).
enum class BankCheckScope { everything, playability };

std::vector<BankProblem> checkBank(const Bank& bank, BankCheckScope scope = BankCheckScope::everything);

// Loads and checks one file: its load error alone, or the checker's problems.
std::vector<BankProblem> checkBankFile(const std::filesystem::path& file);

}  // namespace ear
