// SPDX-License-Identifier: MIT
// The rules a bank keeps beyond what loading needs, each fault named by its JSON Pointer.
#include <map>
#include <sstream>

#include "EarTrainingCore/Bank.hpp"
#include "EarTrainingCore/EQQuestion.hpp"

namespace ear {

namespace {

// The piano's keys, A0 to C8.
constexpr std::int64_t lowestPianoNote = 21;
constexpr std::int64_t highestPianoNote = 108;
// What people hear.
constexpr double lowestAudibleHz = 20.0;
constexpr double highestAudibleHz = 20000.0;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Seventeen digits keep a value near a bound distinct from it. At the default precision of six,
// 19.9999999 would print as "20", and the sentence would read "20 Hz is not within 20 Hz to 20000
// Hz".
std::string number(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

// Collects every problem instead of stopping at the first. One Checker serves a whole checkBank
// call, so englishOf_ compares each Chinese text's English across the entire bank, not just within
// one exercise.
class Checker {
public:
    explicit Checker(BankCheckScope scope) : scope_(scope) {}

    std::vector<BankProblem> problems;

    void report(std::string pointer, std::string sentence) {
        problems.push_back({std::move(pointer), std::move(sentence)});
    }

    // In the playability scope no text rule applies. With both languages missing, two problems are
    // reported. The English-form check runs only when both languages are present.
    void bothLanguages(const LocalizedText& text, const std::string& pointer) {
        if (scope_ == BankCheckScope::playability) return;
        if (text.zh.empty()) report(pointer, "has no Chinese (\"zh\") text");
        if (text.en.empty()) report(pointer, "has no English (\"en\") text");
        if (!text.zh.empty() && !text.en.empty()) oneEnglishForm(text, pointer);
    }

    // The program finds a text's English by its Chinese, so one Chinese text given two English
    // forms shows one of them in both places.
    void oneEnglishForm(const LocalizedText& text, const std::string& pointer) {
        // emplace keeps the first English and pointer seen. A later different English is reported
        // against that first place; the same English again passes.
        const auto [first, inserted] = englishOf_.emplace(text.zh, std::pair{text.en, pointer});
        const auto& [english, where] = first->second;
        if (!inserted && english != text.en) {
            report(pointer, "gives " + quoted(text.zh) + " the English " + quoted(text.en) + ", but " +
                                where + " gives it " + quoted(english) +
                                "; one Chinese text has one English text");
        }
    }

    // Each id once; `what` names the kind of thing in the sentence.
    void unique(std::map<std::string, std::size_t>& seen, const std::string& id, std::size_t index,
                const std::string& pointer, const std::string& what) {
        // The map keeps the first index, which the report then names. For example, option ids "a",
        // "b", "a" give a problem at ".../2/id" saying "\"a\" is already the id of option 0".
        const auto [found, inserted] = seen.emplace(id, index);
        if (!inserted)
            report(pointer,
                   quoted(id) + " is already the id of " + what + " " + std::to_string(found->second));
    }

    void pianoNotes(const std::optional<std::vector<std::int64_t>>& notes, const std::string& pointer) {
        if (!notes) return;
        for (std::size_t i = 0; i < notes->size(); ++i)
            pianoNote((*notes)[i], pointer + "/" + std::to_string(i));
    }

    // Inclusive range: 20 is reported, while 21 and 108 pass.
    void pianoNote(std::int64_t note, const std::string& pointer) {
        if (note < lowestPianoNote || note > highestPianoNote) {
            report(pointer, std::to_string(note) + " is not a note on the piano (" +
                                std::to_string(lowestPianoNote) + " to " + std::to_string(highestPianoNote) +
                                ")");
        }
    }

    void audible(const std::optional<double>& hz, const std::string& pointer) {
        // The range test is negated as a whole so that NaN, which fails both comparisons, is
        // reported too. A missing frequency is not checked.
        if (hz && !(*hz >= lowestAudibleHz && *hz <= highestAudibleHz)) {
            report(pointer, number(*hz) + " Hz is not within " + number(lowestAudibleHz) + " Hz to " +
                                number(highestAudibleHz) + " Hz");
        }
    }

    // A label is checked only where one exists at the same index. Option ids must be unique within
    // this one list only.
    void options(const std::vector<AnswerOption>& options, const std::vector<LocalizedText>& labels,
                 const std::string& at) {
        std::map<std::string, std::size_t> optionIDs;
        for (std::size_t i = 0; i < options.size(); ++i) {
            const std::string option = at + "/" + std::to_string(i);
            unique(optionIDs, options[i].id, i, option + "/id", "option");
            if (i < labels.size()) bothLanguages(labels[i], option + "/label");
        }
    }

    // For a question with shared options, decoding has already copied the exercise's options in,
    // so the answer check still sees them. Pointers name each nested note, for example
    // ".../chords/1/2".
    void question(const BankQuestion& bankQuestion, const std::string& at) {
        const Question& q = bankQuestion.question;
        // Shared options are the exercise's, checked once there.
        if (!bankQuestion.sharesOptions) options(q.options, bankQuestion.texts.optionLabels, at + "/options");
        bool answerable = false;
        for (const AnswerOption& option : q.options) answerable = answerable || option.id == q.answer;
        if (!answerable) report(at + "/answer", quoted(q.answer) + " is not the id of any option");
        pianoNotes(q.notes, at + "/notes");
        pianoNotes(q.reference, at + "/reference");
        if (q.chords) {
            for (std::size_t c = 0; c < q.chords->size(); ++c) {
                const auto& chord = (*q.chords)[c];
                for (std::size_t n = 0; n < chord.size(); ++n) {
                    pianoNote(chord[n], at + "/chords/" + std::to_string(c) + "/" + std::to_string(n));
                }
            }
        }
        eqOptions(q, at);
        audible(q.frequency, at + "/frequency");
        audible(q.referenceFrequency, at + "/referenceFrequency");
        bothLanguages(bankQuestion.texts.hint, at + "/hint");
        bothLanguages(bankQuestion.texts.label, at + "/label");
        bothLanguages(bankQuestion.texts.referenceDisplay, at + "/referenceDisplay");
        bothLanguages(bankQuestion.texts.answerDisplay, at + "/answerDisplay");
    }

    // A question with bands is answered by naming bands: each option's id spells as many bands
    // and directions as it changes, on its grid, and the answer's are the bands it changes.
    void eqOptions(const Question& q, const std::string& at) {
        // When change gives nothing, the question has no bands to name and no option is checked.
        // Each option id must parse into as many answers as the question changes cells, all on its
        // spacing. Only the option equal to the answer is then scored for correctness.
        const auto change = EQQuestion::change(q);
        if (!change) return;
        for (std::size_t i = 0; i < q.options.size(); ++i) {
            const AnswerOption& option = q.options[i];
            const auto answers = EQQuestion::answersOf(option.id);
            bool fits = answers && answers->size() == change->cells.size();
            for (std::size_t a = 0; fits && a < answers->size(); ++a)
                fits = EQGrid::isOnGrid((*answers)[a].band, change->spacing);
            if (!fits) {
                report(
                    at + "/options/" + std::to_string(i) + "/id",
                    quoted(option.id) + " does not name " +
                        (change->cells.size() == 1 ? "a band and a direction" : "two bands and directions") +
                        " of the question's grid (\"2000+\", \"125-/2000+\")");
            } else if (option.id == q.answer && !EQScoring::score(*change, *answers).correct()) {
                report(at + "/answer", quoted(q.answer) + " is not the bands the question changes");
            }
        }
    }

    // With no shared options, options() sees an empty list and reports nothing. Question ids are
    // unique within this exercise only, and a filter may admit only this exercise's questions.
    void exercise(const BankExercise& exercise, const std::string& at) {
        bothLanguages(exercise.title, at + "/title");
        bothLanguages(exercise.description, at + "/description");
        bothLanguages(exercise.meta, at + "/meta");
        options(exercise.options, exercise.optionLabels, at + "/options");

        std::map<std::string, std::size_t> questionIDs;
        for (std::size_t i = 0; i < exercise.questions.size(); ++i) {
            const std::string question = at + "/questions/" + std::to_string(i);
            unique(questionIDs, exercise.questions[i].question.id, i, question + "/id", "question");
            this->question(exercise.questions[i], question);
        }

        if (exercise.filters.empty()) report(at + "/filters", "an exercise needs at least one filter");
        std::map<std::string, std::size_t> filterIDs;
        for (std::size_t f = 0; f < exercise.filters.size(); ++f) {
            const BankFilter& filter = exercise.filters[f];
            const std::string pointer = at + "/filters/" + std::to_string(f);
            unique(filterIDs, filter.id, f, pointer + "/id", "filter");
            bothLanguages(filter.label, pointer + "/label");
            // A description is optional, so its languages are checked only when at least one is
            // given.
            if (!filter.description.zh.empty() || !filter.description.en.empty())
                bothLanguages(filter.description, pointer + "/description");
            if (filter.questionIDs.empty()) report(pointer + "/questionIDs", "admits no question");
            for (std::size_t i = 0; i < filter.questionIDs.size(); ++i) {
                if (!questionIDs.contains(filter.questionIDs[i])) {
                    report(pointer + "/questionIDs/" + std::to_string(i),
                           quoted(filter.questionIDs[i]) + " is not the id of any question of this exercise");
                }
            }
        }
    }

private:
    BankCheckScope scope_;
    // Each Chinese text's English and where it was first given.
    std::map<std::string, std::pair<std::string, std::string>> englishOf_;
};

}  // namespace

// Pointers start at the document's root, and exercise ids must be unique across the bank. Problems
// come in walk order; an empty list means none were found.
std::vector<BankProblem> checkBank(const Bank& bank, BankCheckScope scope) {
    Checker checker(scope);
    checker.bothLanguages(bank.title, "/title");
    checker.bothLanguages(bank.description, "/description");
    std::map<std::string, std::size_t> exerciseIDs;
    for (std::size_t i = 0; i < bank.exercises.size(); ++i) {
        const std::string at = "/exercises/" + std::to_string(i);
        checker.unique(exerciseIDs, bank.exercises[i].id, i, at + "/id", "exercise");
        checker.exercise(bank.exercises[i], at);
    }
    return std::move(checker.problems);
}

// A load failure gives exactly one problem, the first fault decoding met. A loaded bank gives
// whatever checkBank finds.
std::vector<BankProblem> checkBankFile(const std::filesystem::path& file) {
    try {
        return checkBank(Bank::load(file));
    } catch (const BankError& error) {
        return {{error.pointer(), error.sentence()}};
    }
}

}  // namespace ear
