// SPDX-License-Identifier: MIT
// Strict decoding of a bank (format 2). Like the catalog's decoder, the document is walked by
// hand so that every rule is decided here; unlike it, every fault is named by a JSON Pointer,
// for the people who write banks.
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "BoundedJson.hpp"
#include "QuestionFields.hpp"
#include "EarTrainingCore/Bank.hpp"
#include "EarTrainingCore/EQQuestion.hpp"
#include "EarTrainingCore/SoundBounds.hpp"

namespace ear {

namespace {

using detail::Json;

// Where in the document a value sits; segments live on the stack of the walk.
struct Where {
    const Where* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;
    bool isRoot = true;

    Where child(std::string_view name) const { return Where{this, name, 0, false, false}; }
    Where at(std::size_t position) const { return Where{this, {}, position, true, false}; }

    detail::JsonLocation location() const {
        detail::JsonLocation tokens = parent != nullptr ? parent->location() : detail::JsonLocation{};
        if (!isRoot) tokens.push_back(isIndex ? std::to_string(index) : std::string(key));
        return tokens;
    }
    std::string pointer() const { return detail::jsonPointer(location()); }
};

[[noreturn]] void fail(const Where& where, const std::string& sentence) {
    throw BankError(where.pointer(), sentence);
}

std::string article(Json& value) {
    switch (value.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::null: return "null";
    default: return "a number";
    }
}

[[noreturn]] void failType(const Where& where, std::string_view expected, Json& value) {
    fail(where, "must be " + std::string(expected) + ", not " + article(value));
}

void expectObject(Json& value, const Where& where) {
    if (!value.is_object()) failType(where, "an object", value);
}

constexpr auto required = [](Json& object, const Where& where, std::string_view key, auto read) {
    const Where at = where.child(key);
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) fail(at, "is required");
    return read(*found, at);
};

constexpr auto optional = [](Json& object, const Where& where, std::string_view key,
                             auto read) -> std::optional<decltype(read(object, where))> {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return read(*found, where.child(key));
};

// Moved out: every value is read once, and the parsed document is dropped right after.
std::string readString(Json& value, const Where& where) {
    if (!value.is_string()) failType(where, "a string", value);
    return std::move(value.get_ref<std::string&>());
}

std::string readID(Json& value, const Where& where) {
    std::string id = readString(value, where);
    if (id.empty()) fail(where, "an id must not be empty");
    return id;
}

// An integral JSON number within [minimum, maximum], whichever form the parser kept it in.
std::int64_t readIntegral(Json& value, const Where& where, std::int64_t minimum, std::int64_t maximum) {
    auto outOfRange = [&] {
        fail(where,
             value.dump() + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
    };
    switch (value.type()) {
    case Json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        if (number < minimum || number > maximum) outOfRange();
        return number;
    }
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximum)) outOfRange();
        return static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float: {
        const auto number = value.get<double>();
        if (std::trunc(number) != number) fail(where, value.dump() + " is not a whole number");
        constexpr double twoTo63 = 9223372036854775808.0;
        if (number < -twoTo63 || number >= twoTo63) outOfRange();
        const auto integral = static_cast<std::int64_t>(number);
        if (integral < minimum || integral > maximum) outOfRange();
        return integral;
    }
    default: failType(where, "an integer", value);
    }
}

std::int64_t readInteger(Json& value, const Where& where) {
    return readIntegral(value, where, std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max());
}

std::uint32_t readSeed(Json& value, const Where& where) {
    return static_cast<std::uint32_t>(
        readIntegral(value, where, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t readRoundSeed(Json& value, const Where& where) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    return static_cast<std::uint64_t>(
        readIntegral(value, where, 0, std::numeric_limits<std::int64_t>::max()));
}

double readNumber(Json& value, const Where& where) {
    if (!value.is_number()) failType(where, "a number", value);
    return value.get<double>();
}

TrainingCategory readCategory(Json& value, const Where& where) {
    const std::string raw = readString(value, where);
    const std::optional<TrainingCategory> category = categoryFromRawValue(raw);
    if (!category) {
        fail(where,
             "\"" + raw +
                 "\" is not a category (single, triad, seventh, extended, progression, frequency, eq)");
    }
    return *category;
}

constexpr auto listOf = [](auto read) {
    return [read](Json& value, const Where& where) {
        if (!value.is_array()) failType(where, "an array", value);
        std::vector<decltype(read(value, where))> items;
        items.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) items.push_back(read(value[i], where.at(i)));
        return items;
    };
};

LocalizedText readText(Json& value, const Where& where) {
    if (!value.is_object()) failType(where, "an object of texts, {\"zh\": …, \"en\": …}", value);
    LocalizedText text;
    text.zh = optional(value, where, "zh", readString).value_or("");
    text.en = optional(value, where, "en", readString).value_or("");
    if (text.zh.empty() && text.en.empty()) fail(where, "needs a Chinese (\"zh\") or English (\"en\") text");
    return text;
}

struct OptionTexts {
    AnswerOption option;
    LocalizedText label;
};

OptionTexts readOption(Json& value, const Where& where) {
    expectObject(value, where);
    OptionTexts read;
    read.option.id = required(value, where, "id", readID);
    read.label = required(value, where, "label", readText);
    read.option.label = read.label.in(TextLanguage::zh);
    return read;
}

// The fields a question has in the catalog too, read with this format's names for faults.
constexpr detail::QuestionFieldReaders questionFields{
    required, optional, listOf, readID, readCategory, readInteger, readString, readNumber, readSeed};

// A question nobody can answer right is no question: refused here, not found out in a round.
void expectAnswerable(const Question& q, const Where& where) {
    bool answerable = false;
    for (const AnswerOption& option : q.options) answerable = answerable || option.id == q.answer;
    if (!answerable) fail(where.child("answer"), "\"" + q.answer + "\" is not the id of any option");
}

std::string decimal(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

BandChange readBandChange(Json& value, const Where& where) {
    expectObject(value, where);
    BandChange band;
    band.frequency = required(value, where, "frequency", readNumber);
    band.gain = required(value, where, "gain", readNumber);
    return band;
}

// The grid form of an eq question, a bank's alone: a spacing and one or two bands on it, each
// at a band's nominal centre with a gain of the grid. Scoring measures distances on the grid,
// so a band off it is a fault here rather than a question that cannot be scored.
void readBandChanges(Json& object, const Where& where, Question& q) {
    q.spacing = optional(object, where, "spacing", readString);
    q.bands = optional(object, where, "bands", listOf(readBandChange));
    if (!q.spacing && !q.bands) return;
    if (q.category != TrainingCategory::eq) {
        fail(where.child(q.bands ? "bands" : "spacing"), "only an eq question names bands");
    }
    if (!q.spacing) fail(where.child("spacing"), "is required with bands (\"octave\" or \"thirdOctave\")");
    const auto spacing = EQQuestion::spacingNamed(*q.spacing);
    if (!spacing) {
        fail(where.child("spacing"), "\"" + *q.spacing + "\" is not a spacing (octave, thirdOctave)");
    }
    const Where list = where.child("bands");
    if (!q.bands) fail(list, "is required with a spacing");
    if (q.frequency || q.gain) {
        fail(where.child(q.frequency ? "frequency" : "gain"),
             "a question with bands gives no frequency or gain");
    }
    if (q.bands->empty() || q.bands->size() > 2) fail(list, "an eq question changes one or two bands");
    const bool octaves = *spacing == EQGrid::BandSpacing::octave;
    std::vector<EQGrid::Band> steps;
    for (std::size_t i = 0; i < q.bands->size(); ++i) {
        const BandChange& band = (*q.bands)[i];
        const Where at = list.at(i);
        const auto step = EQQuestion::bandAtCentre(band.frequency);
        if (!step || !EQGrid::isOnGrid(*step, *spacing)) {
            fail(at.child("frequency"), decimal(band.frequency) + " Hz is not the centre of " +
                                            (octaves ? "an octave band (31.5 Hz to 16 kHz)"
                                                     : "a third-octave band (40 Hz to 16 kHz)"));
        }
        if (std::trunc(band.gain) != band.gain || !(std::abs(band.gain) <= 12.0) ||
            !EQGrid::isGridGain(static_cast<int>(band.gain))) {
            fail(at.child("gain"),
                 decimal(band.gain) + " dB is not a gain of the grid (±12, ±9, ±6, ±4, ±3, ±2 or ±1)");
        }
        steps.push_back(*step);
    }
    if (steps.size() == 2 && std::abs(steps[0].step - steps[1].step) < EQGrid::minimumPairSeparation) {
        fail(list.at(1).child("frequency"), "two bands must lie at least an octave apart");
    }
}

// The options a question last listed of its own, as decoded. The parser hands over a question
// whose "options" are written byte for byte like these with a discarded value there instead
// (StreamedArray::repeatedMember): the same text decodes the same, so they are copied, not
// read again. Most banks that list options per question list the same ones again and again.
struct LastOptions {
    std::vector<AnswerOption> options;
    std::vector<LocalizedText> labels;
};

// The question's own options into `read`; false when it lists none.
bool readOwnOptions(Json& value, const Where& where, BankQuestion& read, LastOptions& last) {
    const auto found = value.find("options");
    if (found != value.end() && found->is_discarded()) {
        read.question.options = last.options;
        read.texts.optionLabels = last.labels;
        return true;
    }
    std::optional<std::vector<OptionTexts>> given = optional(value, where, "options", listOf(readOption));
    if (!given) return false;
    last.options.clear();
    last.labels.clear();
    last.options.reserve(given->size());
    last.labels.reserve(given->size());
    for (OptionTexts& option : *given) {
        last.options.push_back(std::move(option.option));
        last.labels.push_back(std::move(option.label));
    }
    read.question.options = last.options;
    read.texts.optionLabels = last.labels;
    return true;
}

// Written in place: a question is large, and moving a thousand of them into their list cost
// as much as reading them.
void readQuestion(Json& value, const Where& where, BankQuestion& read, LastOptions& lastOptions) {
    expectObject(value, where);
    Question& q = read.question;
    detail::readQuestionFields(value, where, questionFields, q);
    readBandChanges(value, where, q);
    // Without options of its own a question offers its exercise's, filled in (and its answer
    // checked) once the whole exercise is read.
    read.sharesOptions = !readOwnOptions(value, where, read, lastOptions);
    read.texts.hint = required(value, where, "hint", readText);
    read.texts.label = required(value, where, "label", readText);
    read.texts.referenceDisplay = required(value, where, "referenceDisplay", readText);
    read.texts.answerDisplay = required(value, where, "answerDisplay", readText);
    q.hint = read.texts.hint.in(TextLanguage::zh);
    q.label = read.texts.label.in(TextLanguage::zh);
    q.referenceDisplay = read.texts.referenceDisplay.in(TextLanguage::zh);
    q.answerDisplay = read.texts.answerDisplay.in(TextLanguage::zh);

    if (!read.sharesOptions) expectAnswerable(q, where);

    // Whatever the renderer would refuse is a fault of the file, named now.
    if (const auto fault = MusicDSP::refusedSound(q, MusicDSP::playsReference(q))) {
        detail::JsonLocation location = where.location();
        location.insert(location.end(), fault->location.begin(), fault->location.end());
        throw BankError(detail::jsonPointer(location), fault->sentence);
    }
}

BankFilter readFilter(Json& value, const Where& where) {
    expectObject(value, where);
    BankFilter filter;
    filter.id = required(value, where, "id", readID);
    filter.label = required(value, where, "label", readText);
    filter.description = optional(value, where, "description", readText).value_or(LocalizedText{});
    filter.questionIDs = required(value, where, "questionIDs", listOf(readString));
    return filter;
}

BankExercise readExercise(Json& value, const Where& where,
                          std::map<std::size_t, std::vector<BankQuestion>>& streamed) {
    expectObject(value, where);
    BankExercise exercise;
    exercise.id = required(value, where, "id", readID);
    exercise.title = required(value, where, "title", readText);
    exercise.description = required(value, where, "description", readText);
    exercise.meta = required(value, where, "meta", readText);
    exercise.filters = required(value, where, "filters", listOf(readFilter));
    if (auto shared = optional(value, where, "options", listOf(readOption))) {
        if (shared->empty()) fail(where.child("options"), "shared options need at least one option");
        exercise.options.reserve(shared->size());
        exercise.optionLabels.reserve(shared->size());
        for (OptionTexts& option : *shared) {
            exercise.options.push_back(std::move(option.option));
            exercise.optionLabels.push_back(std::move(option.label));
        }
    }
    // Decoded while parsing; here only their place is checked.
    required(value, where, "questions", [](Json& list, const Where& at) {
        if (!list.is_array()) failType(at, "an array", list);
        return 0;
    });
    exercise.questions = std::move(streamed[where.index]);
    if (exercise.questions.empty()) fail(where.child("questions"), "an exercise needs at least one question");

    const Where questions = where.child("questions");
    for (std::size_t i = 0; i < exercise.questions.size(); ++i) {
        BankQuestion& question = exercise.questions[i];
        if (!question.sharesOptions) continue;
        const Where at = questions.at(i);
        if (exercise.options.empty()) fail(at.child("options"), "is required");
        question.question.options = exercise.options;
        question.texts.optionLabels = exercise.optionLabels;
        expectAnswerable(question.question, at);
    }
    return exercise;
}

void readFormat(Json& document, const Where& root) {
    const std::string format = required(document, root, "format", readString);
    if (format != bankFormatName) {
        fail(root.child("format"), "\"" + format + "\" is not \"" + std::string(bankFormatName) + "\"");
    }
    const std::int64_t version = required(document, root, "formatVersion", readInteger);
    if (version != bankFormatVersion) {
        fail(root.child("formatVersion"), "this bank is written in format version " +
                                              std::to_string(version) + "; this program reads version " +
                                              std::to_string(bankFormatVersion));
    }
}

}  // namespace

Bank Bank::decode(std::string_view json) {
    const Where root;
    // The questions, the bulk of a bank, are decoded one by one while parsing.
    std::map<std::size_t, std::vector<BankQuestion>> questions;
    LastOptions lastOptions;
    // An "exercises" object instead of an array matches too, with keys for indices; the walk
    // below refuses such a document, so its questions only need a place of their own.
    auto exerciseIndex = [](const detail::JsonLocation& array) {
        const std::string& token = array[1];
        const bool index = !token.empty() && token.size() <= 18 &&
                           token.find_first_not_of("0123456789") == std::string::npos;
        return index ? static_cast<std::size_t>(std::stoull(token)) : std::numeric_limits<std::size_t>::max();
    };
    const detail::StreamedArray exerciseQuestions{
        {"exercises", "*", "questions"},
        [&](const detail::JsonLocation& array) { questions[exerciseIndex(array)].clear(); },
        [&](const detail::JsonLocation& array, std::size_t index, Json&& element) {
            const std::size_t exercise = exerciseIndex(array);
            const Where exercises = root.child("exercises");
            const Where at = exercises.at(exercise);
            const Where list = at.child("questions");
            readQuestion(element, list.at(index), questions[exercise].emplace_back(), lastOptions);
        },
        "options"};
    Json document;
    try {
        document = detail::parseBounded(json, detail::boundsForFileOf(json.size()), {&exerciseQuestions, 1});
    } catch (const detail::BoundedJsonError& error) {
        throw BankError(detail::jsonPointer(error.location()), error.what());
    }
    expectObject(document, root);
    readFormat(document, root);
    Bank bank;
    bank.id = required(document, root, "id", readID);
    bank.version = required(document, root, "version", [](Json& value, const Where& where) {
        return readIntegral(value, where, 0, std::numeric_limits<std::int64_t>::max());
    });
    bank.title = required(document, root, "title", readText);
    bank.description = required(document, root, "description", readText);
    bank.passMark = optional(document, root, "passMark", [](Json& value, const Where& where) {
        return readIntegral(value, where, 0, 100);
    });
    bank.roundSeed = optional(document, root, "roundSeed", readRoundSeed);
    bank.exercises = required(document, root, "exercises", [&](Json& value, const Where& where) {
        if (!value.is_array()) failType(where, "an array", value);
        if (value.empty()) fail(where, "a bank needs at least one exercise");
        std::vector<BankExercise> exercises;
        for (std::size_t i = 0; i < value.size(); ++i)
            exercises.push_back(readExercise(value[i], where.at(i), questions));
        return exercises;
    });
    return bank;
}

}  // namespace ear
