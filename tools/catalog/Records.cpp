// SPDX-License-Identifier: MIT
#include "Records.hpp"

#include <stdexcept>

namespace catalog {

namespace {

// Writes the key only when the optional holds a value, so an absent field leaves no key at all
// rather than a null; because Json is nlohmann's ordered_json, keys appear in the order these
// calls are made.
template <typename T>
void putIfPresent(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

}  // namespace

// Like every addFilter call, this lists only the questions already in the bank, so it must run
// after the bank's questions have been added; called on an empty bank it yields a filter with no
// IDs.
void Bank::addMixedFilter() {
    addFilter("mixed", "随机混合", [](const Question&) { return true; });
}

// Optional fields are written only when present, in the order of these calls, with the answer
// between them and the options.
Json toJson(const Question& question) {
    Json object = Json::object();
    object["id"] = question.id;
    object["category"] = question.category;
    putIfPresent(object, "root", question.root);
    putIfPresent(object, "key", question.key);
    putIfPresent(object, "type", question.type);
    putIfPresent(object, "task", question.task);
    putIfPresent(object, "inversion", question.inversion);
    putIfPresent(object, "intervals", question.intervals);
    putIfPresent(object, "bass", question.bass);
    putIfPresent(object, "scaleMode", question.scaleMode);
    putIfPresent(object, "degree", question.degree);
    putIfPresent(object, "notes", question.notes);
    putIfPresent(object, "reference", question.reference);
    putIfPresent(object, "chords", question.chords);
    putIfPresent(object, "frequency", question.frequency);
    putIfPresent(object, "referenceFrequency", question.referenceFrequency);
    putIfPresent(object, "duration", question.duration);
    putIfPresent(object, "color", question.color);
    putIfPresent(object, "seed", question.seed);
    putIfPresent(object, "gain", question.gain);
    object["answer"] = question.answer;
    Json options = Json::array();
    bool answerOffered = false;
    // Any one option whose id equals the answer is enough; duplicate option ids are written as
    // they are.
    for (const Option& option : question.options) {
        options.push_back(Json{{"id", option.id}, {"label", option.label}});
        answerOffered = answerOffered || option.id == question.answer;
    }
    // A question whose answer cannot be chosen is a generator bug; never write it.
    if (!answerOffered) throw std::logic_error(question.id + ": answer is not an option");
    // This line is reached only after the answer check above, so a throw leaves options, hint,
    // label and the display strings unwritten.
    object["options"] = std::move(options);
    object["hint"] = question.hint;
    object["label"] = question.label;
    object["referenceDisplay"] = question.referenceDisplay;
    object["answerDisplay"] = question.answerDisplay;
    return object;
}

// The count is taken from questionIDs itself, so it always agrees with the list written beside it.
Json toJson(const Filter& filter) {
    return Json{{"id", filter.id},
                {"label", filter.label},
                {"count", filter.questionIDs.size()},
                {"questionIDs", filter.questionIDs}};
}

Json toJson(const CategoryEntry& entry) {
    return Json{{"id", entry.id},
                {"title", entry.title},
                {"description", entry.description},
                {"meta", entry.meta},
                {"number", entry.number}};
}

}  // namespace catalog
