// SPDX-License-Identifier: MIT
// A bank's texts in one language, its pools, and loading a bank file.
#include "EarTrainingCore/Bank.hpp"

#include <set>
#include <unordered_set>

#include "BoundedFile.hpp"

namespace ear {

// Falls back to the other language when the wanted text is empty. For example, zh "大三度" with an
// empty en, asked for in English, gives "大三度"; when both are empty, the empty text is returned.
const std::string& LocalizedText::in(TextLanguage language) const {
    const std::string& wanted = language == TextLanguage::en ? en : zh;
    const std::string& other = language == TextLanguage::en ? zh : en;
    return wanted.empty() ? other : wanted;
}

// Starts from the stored question, whose texts decoding filled in Chinese, and overwrites each
// one. Option labels are replaced pairwise only up to the shorter of the two lists, so an option
// without a matching label keeps its stored one.
Question BankQuestion::in(TextLanguage language) const {
    Question result = question;
    result.hint = texts.hint.in(language);
    result.label = texts.label.in(language);
    result.referenceDisplay = texts.referenceDisplay.in(language);
    result.answerDisplay = texts.answerDisplay.in(language);
    for (std::size_t i = 0; i < result.options.size() && i < texts.optionLabels.size(); ++i) {
        result.options[i].label = texts.optionLabels[i].in(language);
    }
    return result;
}

const BankFilter* BankExercise::filter(std::string_view id) const {
    for (const BankFilter& candidate : filters) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}

// An unknown filter id gives an empty pool. Questions come in the exercise's order, not the
// filter's. An id the filter lists twice still yields one question, and an id no question has is
// skipped.
std::vector<Question> BankExercise::pool(std::string_view filterID, TextLanguage language) const {
    const BankFilter* chosen = filter(filterID);
    if (chosen == nullptr) return {};
    const std::unordered_set<std::string_view> admitted(chosen->questionIDs.begin(),
                                                        chosen->questionIDs.end());
    std::vector<Question> result;
    for (const BankQuestion& candidate : questions) {
        if (admitted.contains(candidate.question.id)) result.push_back(candidate.in(language));
    }
    return result;
}

// The base message is built before the members are initialised, because the base comes first, so
// `pointer` and `sentence` are still intact when read. An empty pointer, for a fault of the whole
// file, gives the sentence alone.
BankError::BankError(std::string pointer, std::string sentence)
    : std::runtime_error(pointer.empty() ? sentence : pointer + ": " + sentence),
      pointer_(std::move(pointer)),
      sentence_(std::move(sentence)) {}

// A read failure becomes a BankError with no pointer, so callers catch one type. Faults found by
// decode carry the pointer of the value at fault.
Bank Bank::load(const std::filesystem::path& file) {
    std::string text;
    try {
        text = detail::readBoundedFile(file);
    } catch (const detail::FileReadError& error) {
        throw BankError("", error.what());
    }
    return decode(text);
}

// Each distinct (Chinese, English) pair appears once, in the order the texts occur. Texts lacking
// either language are skipped. `seen` holds views into this bank's own strings, which stay
// unchanged during the call. One Chinese text given two English forms yields two pairs; checkBank
// reports that case.
std::vector<std::pair<std::string, std::string>> Bank::translations() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::pair<std::string_view, std::string_view>> seen;
    auto add = [&](const LocalizedText& text) {
        if (text.zh.empty() || text.en.empty()) return;
        if (seen.emplace(text.zh, text.en).second) pairs.emplace_back(text.zh, text.en);
    };
    add(title);
    add(description);
    for (const BankExercise& exercise : exercises) {
        add(exercise.title);
        add(exercise.description);
        add(exercise.meta);
        for (const BankFilter& filter : exercise.filters) {
            add(filter.label);
            add(filter.description);
        }
        for (const LocalizedText& label : exercise.optionLabels) add(label);
        for (const BankQuestion& question : exercise.questions) {
            add(question.texts.hint);
            add(question.texts.label);
            add(question.texts.referenceDisplay);
            add(question.texts.answerDisplay);
            for (const LocalizedText& label : question.texts.optionLabels) add(label);
        }
    }
    return pairs;
}

// Same shape as a BankError's message: "pointer: sentence", or the sentence alone.
std::string BankProblem::text() const { return pointer.empty() ? sentence : pointer + ": " + sentence; }

}  // namespace ear
