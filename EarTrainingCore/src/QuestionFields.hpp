// SPDX-License-Identifier: MIT
// The fields a question keeps the same in the catalog and in a bank: its id, category, sound and
// answer. Each decoder hands in its own readers, so that a fault keeps the place and sentence of
// its format; texts and options, which the formats store differently, are left to the decoders.
#pragma once

#include <string_view>

#include "EarTrainingCore/Catalog.hpp"

namespace ear::detail {

// One format's way of reading a question object: `required` and `optional` take the object, its
// place, a key and a value reader; `listOf` makes a reader of an array from one of its elements.
template <typename Required, typename Optional, typename ListOf, typename ID, typename Category,
          typename Integer, typename String, typename Number, typename Seed>
struct QuestionFieldReaders {
    Required required;
    Optional optional;
    ListOf listOf;
    ID id;
    Category category;
    Integer integer;
    String string;
    Number number;
    Seed seed;
};
// Spelled out for compilers without deduction for aggregates (clang 14, the fuzzing build's).
template <typename... Readers>
QuestionFieldReaders(Readers...) -> QuestionFieldReaders<Readers...>;

// Read in this order in both formats: of several faults in a question, the first key's is named.
template <typename Value, typename Path, typename Readers>
void readQuestionFields(Value& object, const Path& path, const Readers& read, Question& q) {
    const auto required = [&](std::string_view key, auto reader) {
        return read.required(object, path, key, reader);
    };
    const auto optional = [&](std::string_view key, auto reader) {
        return read.optional(object, path, key, reader);
    };
    const auto integers = read.listOf(read.integer);
    q.id = required("id", read.id);
    q.category = required("category", read.category);
    q.root = optional("root", read.integer);
    q.key = optional("key", read.string);
    q.type = optional("type", read.string);
    q.task = optional("task", read.string);
    q.inversion = optional("inversion", read.integer);
    q.intervals = optional("intervals", integers);
    q.spelling = optional("spelling", read.listOf(read.string));
    q.bass = optional("bass", read.string);
    q.scaleMode = optional("scaleMode", read.string);
    q.degree = optional("degree", read.integer);
    q.notes = optional("notes", integers);
    q.reference = optional("reference", integers);
    q.chords = optional("chords", read.listOf(integers));
    q.frequency = optional("frequency", read.number);
    q.referenceFrequency = optional("referenceFrequency", read.number);
    q.duration = optional("duration", read.number);
    q.color = optional("color", read.integer);
    q.seed = optional("seed", read.seed);
    q.gain = optional("gain", read.number);
    q.answer = required("answer", read.string);
}

}  // namespace ear::detail
