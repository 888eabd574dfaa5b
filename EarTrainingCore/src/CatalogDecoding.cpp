// SPDX-License-Identifier: MIT
// Strict decoding of catalog.json. The document is parsed once with bounded cost and then
// walked by hand, so that every rule of the format (exact keys, null as absent only where a
// key is optional, integral ranges, all-or-nothing) is decided here and not by the
// JSON library's conversions.
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "BoundedJson.hpp"
#include "QuestionFields.hpp"
#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/SoundBounds.hpp"

namespace ear {

namespace {

using Json = nlohmann::json;

// Where in the document a value sits. Segments live on the stack of the walk and
// are turned into text only when something fails.
struct KeyPath {
    const KeyPath* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;

    KeyPath child(std::string_view name) const { return KeyPath{this, name, 0, false}; }
    KeyPath element(std::size_t position) const { return KeyPath{this, {}, position, true}; }

    std::string text() const {
        std::string result = parent != nullptr ? parent->text() : std::string();
        if (isIndex) {
            result += '[' + std::to_string(index) + ']';
        } else if (!key.empty() || parent != nullptr) {
            if (!result.empty()) {
                result += '.';
            }
            result += key;
        }
        return result;
    }
};

[[noreturn]] void fail(const KeyPath& path, const std::string& problem) {
    throw CatalogDecodingError(path.text(), problem);
}

[[noreturn]] void failType(const KeyPath& path, std::string_view expected, const Json& value) {
    fail(path, "expected " + std::string(expected) + ", found " + value.type_name());
}

void expectObject(const Json& value, const KeyPath& path) {
    if (!value.is_object()) {
        failType(path, "an object", value);
    }
}

// The value under `key`, or nullptr when the key is missing or null.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

constexpr auto required = [](const Json& object, const KeyPath& path, std::string_view key, auto read) {
    const KeyPath at = path.child(key);
    const auto found = object.find(key);
    if (found == object.end()) {
        fail(at, "required key is missing");
    }
    if (found->is_null()) {
        fail(at, "required key is null");
    }
    return read(*found, at);
};

constexpr auto optional = [](const Json& object, const KeyPath& path, std::string_view key,
                             auto read) -> std::optional<decltype(read(object, path))> {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read(*value, path.child(key));
};

std::string readString(const Json& value, const KeyPath& path) {
    if (!value.is_string()) {
        failType(path, "a string", value);
    }
    return value.get<std::string>();
}

// An integral JSON number within [minimum, maximum]. The parser keeps integers
// as signed or unsigned 64-bit values and everything else (fractions, exponents,
// integers too long for 64 bits) as doubles, so each form is checked on its own.
std::int64_t readIntegral(const Json& value, const KeyPath& path, std::int64_t minimum,
                          std::int64_t maximum) {
    auto outOfRange = [&] {
        fail(path, value.dump() + " is outside " + std::to_string(minimum) + "..." + std::to_string(maximum));
    };
    switch (value.type()) {
    case Json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        if (number < minimum || number > maximum) {
            outOfRange();
        }
        return number;
    }
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximum)) {
            outOfRange();
        }
        return static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float: {
        const auto number = value.get<double>();
        if (std::trunc(number) != number) {
            fail(path, value.dump() + " is not an integral number");
        }
        // 2^63 is exactly representable; every double below it converts safely.
        constexpr double twoTo63 = 9223372036854775808.0;
        if (number < -twoTo63 || number >= twoTo63) {
            outOfRange();
        }
        const auto integral = static_cast<std::int64_t>(number);
        if (integral < minimum || integral > maximum) {
            outOfRange();
        }
        return integral;
    }
    default: failType(path, "an integer", value);
    }
}

std::int64_t readInteger(const Json& value, const KeyPath& path) {
    return readIntegral(value, path, std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max());
}

std::uint32_t readSeed(const Json& value, const KeyPath& path) {
    return static_cast<std::uint32_t>(
        readIntegral(value, path, 0, std::numeric_limits<std::uint32_t>::max()));
}

double readNumber(const Json& value, const KeyPath& path) {
    if (!value.is_number()) {
        failType(path, "a number", value);
    }
    return value.get<double>();
}

TrainingCategory readCategory(const Json& value, const KeyPath& path) {
    const std::string raw = readString(value, path);
    const std::optional<TrainingCategory> category = categoryFromRawValue(raw);
    if (!category) {
        fail(path, "unknown category \"" + raw + "\"");
    }
    return *category;
}

constexpr auto listOf = [](auto read) {
    return [read](const Json& value, const KeyPath& path) {
        if (!value.is_array()) {
            failType(path, "an array", value);
        }
        std::vector<decltype(read(value, path))> items;
        items.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            items.push_back(read(value[i], path.element(i)));
        }
        return items;
    };
};

AnswerOption readOption(const Json& value, const KeyPath& path) {
    expectObject(value, path);
    AnswerOption option;
    option.id = required(value, path, "id", readString);
    option.label = required(value, path, "label", readString);
    return option;
}

// The fields a question has in a bank too, read with this format's names for faults.
constexpr detail::QuestionFieldReaders questionFields{
    required, optional, listOf, readString, readCategory, readInteger, readString, readNumber, readSeed};

Question readQuestion(const Json& value, const KeyPath& path) {
    expectObject(value, path);
    Question q;
    detail::readQuestionFields(value, path, questionFields, q);
    q.options = required(value, path, "options", listOf(readOption));
    q.hint = required(value, path, "hint", readString);
    q.label = required(value, path, "label", readString);
    q.referenceDisplay = required(value, path, "referenceDisplay", readString);
    q.answerDisplay = required(value, path, "answerDisplay", readString);
    return q;
}

CategoryInfo readCategoryInfo(const Json& value, const KeyPath& path) {
    expectObject(value, path);
    CategoryInfo info;
    info.id = required(value, path, "id", readString);
    info.title = required(value, path, "title", readString);
    info.description = required(value, path, "description", readString);
    info.meta = required(value, path, "meta", readString);
    info.number = required(value, path, "number", readString);
    return info;
}

ContentFilter readFilter(const Json& value, const KeyPath& path) {
    expectObject(value, path);
    ContentFilter filter;
    filter.id = required(value, path, "id", readString);
    filter.label = required(value, path, "label", readString);
    filter.count = required(value, path, "count", readInteger);
    filter.questionIDs = required(value, path, "questionIDs", listOf(readString));
    return filter;
}

// An object whose keys are free text, each holding a list read by `read`.
template <typename Read>
auto keyedLists(Read read) {
    return [read](const Json& value, const KeyPath& path) {
        expectObject(value, path);
        std::map<std::string, decltype(read(value, path))> lists;
        for (const auto& [key, entry] : value.items()) {
            lists.emplace(key, read(entry, path.child(key)));
        }
        return lists;
    };
}

Catalog readCatalog(const Json& document) {
    const KeyPath root;
    expectObject(document, root);
    Catalog catalog;
    catalog.schemaVersion = required(document, root, "schemaVersion", readInteger);
    catalog.webSnapshot = required(document, root, "webSnapshot", readString);
    catalog.categories = required(document, root, "categories", listOf(readCategoryInfo));
    catalog.banks = required(document, root, "banks", keyedLists(listOf(readQuestion)));
    catalog.filters = required(document, root, "filters", keyedLists(listOf(readFilter)));
    return catalog;
}

// The question's place followed by the field the renderer would refuse ("banks.triad[3].notes[2]").
std::string soundFaultPath(const KeyPath& question, const MusicDSP::SoundFault& fault) {
    std::string text = question.text();
    for (const std::string& token : fault.location) {
        const bool index = !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
        text += index ? "[" + token + "]" : "." + token;
    }
    return text;
}

// Whatever the renderer would refuse is a fault of the file, named at load time. Judged once
// the whole document is known to be well formed, so that decoding errors come first.
void requirePlayableSounds(const Catalog& catalog) {
    const KeyPath root;
    const KeyPath banks = root.child("banks");
    for (const auto& [key, questions] : catalog.banks) {
        const KeyPath bank = banks.child(key);
        for (std::size_t i = 0; i < questions.size(); ++i) {
            if (const auto fault = MusicDSP::refusedSound(questions[i], true)) {
                throw CatalogDecodingError(soundFaultPath(bank.element(i), *fault), fault->sentence);
            }
        }
    }
}

}  // namespace

Catalog Catalog::decode(std::string_view json) {
    // The banks' questions, the bulk of the file, are decoded one by one while parsing.
    std::map<std::string, std::vector<Question>> questions;
    const detail::StreamedArray bankQuestions{
        {"banks", "*"},
        [&](const detail::JsonLocation& array) { questions[array[1]].clear(); },
        [&](const detail::JsonLocation& array, std::size_t index, Json&& element) {
            const KeyPath root;
            const KeyPath banks = root.child("banks");
            const KeyPath bank = banks.child(array[1]);
            questions[array[1]].push_back(readQuestion(element, bank.element(index)));
        }};
    Json document;
    try {
        document = detail::parseBounded(json, detail::boundsForFileOf(json.size()), {&bankQuestions, 1});
    } catch (const detail::BoundedJsonError& error) {
        // Syntax errors, invalid UTF-8 and numbers too large for a double alike.
        if (error.malformed()) throw CatalogDecodingError("", std::string("malformed JSON: ") + error.what());
        throw CatalogDecodingError(detail::jsonPointer(error.location()), error.what());
    }
    Catalog catalog = readCatalog(document);
    for (auto& [category, bank] : catalog.banks) {
        if (const auto found = questions.find(category); found != questions.end())
            bank = std::move(found->second);
    }
    requirePlayableSounds(catalog);
    // The version is judged only once the whole document is known to be well formed.
    if (catalog.schemaVersion != 1) {
        throw CatalogException(CatalogError::unsupportedSchema,
                               "unsupported schemaVersion " + std::to_string(catalog.schemaVersion));
    }
    return catalog;
}

}  // namespace ear
