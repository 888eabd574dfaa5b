// SPDX-License-Identifier: MIT
// The catalog's records as the generator builds them, and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace catalog {

using Json = nlohmann::ordered_json;

struct Option {
    std::string id;
    std::string label;
};

// One question; keys are written in the order the loader declares them, absent ones omitted.
struct Question {
    std::string id;
    std::string category;
    std::optional<int> root;
    std::optional<std::string> key;
    std::optional<std::string> type;
    std::optional<std::string> task;
    std::optional<int> inversion;
    std::optional<std::vector<int>> intervals;
    std::optional<std::string> bass;
    std::optional<std::string> scaleMode;
    std::optional<int> degree;
    std::optional<std::vector<int>> notes;
    std::optional<std::vector<int>> reference;
    std::optional<std::vector<std::vector<int>>> chords;
    std::optional<double> frequency;
    std::optional<double> referenceFrequency;
    std::optional<double> duration;
    std::optional<int> color;
    std::optional<std::uint32_t> seed;
    std::optional<double> gain;
    std::string answer;
    std::vector<Option> options;
    std::string hint;
    std::string label;
    std::string referenceDisplay;
    std::string answerDisplay;
};

struct Filter {
    std::string id;
    std::string label;
    std::vector<std::string> questionIDs;
};

// One category's questions and content filters.
struct Bank {
    std::string category;
    std::vector<Question> questions;
    std::vector<Filter> filters;

    // A filter of the questions that satisfy `admits`, in bank order.
    template <typename Predicate>
    void addFilter(std::string id, std::string label, Predicate admits) {
        Filter filter{std::move(id), std::move(label), {}};
        for (const Question& question : questions) {
            if (admits(question)) filter.questionIDs.push_back(question.id);
        }
        filters.push_back(std::move(filter));
    }
    // The "mixed" filter, admitting the whole bank.
    void addMixedFilter();
};

struct CategoryEntry {
    std::string id;
    std::string title;
    std::string description;
    std::string meta;
    std::string number;
};

Json toJson(const Question& question);
Json toJson(const Filter& filter);
Json toJson(const CategoryEntry& entry);

}  // namespace catalog
