// SPDX-License-Identifier: MIT
// Scale degrees 1–7 in every major and natural minor key, heard against the tonic.
#include "Banks.hpp"
#include "Pitch.hpp"

namespace catalog {

namespace {

// Tonics sit between G3 and F♯4, so every degree above them stays below F5.
constexpr int lowestTonic = 55;

std::string degreeText(int degree) { return "第 " + std::to_string(degree) + " 级"; }

// The degree must be 1 to 7, because it indexes key.scale() at degree − 1; for example, degree 3
// reads scale()[2], the interval added to the tonic to give the single target note.
Question degreeQuestion(const Key& key, int degree) {
    const int tonic = midiInOctaveFrom(key.tonic.pitchClass(), lowestTonic);
    const int interval = key.scale()[static_cast<std::size_t>(degree - 1)];
    const std::string tonicName = key.tonic.name();

    Question question;
    // The ID ends in "-<degree>" after the key slug; the per-key filters in singleBank select
    // questions by the "single-<slug>-" prefix.
    question.id = "single-" + key.slug() + "-" + std::to_string(degree);
    question.category = "single";
    question.root = tonic;
    question.key = tonicName;
    question.intervals = std::vector<int>{interval};
    question.scaleMode = key.modeName();
    question.degree = degree;
    question.notes = std::vector<int>{tonic + interval};
    question.reference = std::vector<int>{tonic};
    // The answer uses the same "degree-N" form as the options built below, so toJson finds it
    // among them and does not throw.
    question.answer = "degree-" + std::to_string(degree);
    // Every question offers all seven degrees in ascending order, whatever its own degree.
    for (int option = 1; option <= 7; ++option) {
        question.options.push_back({"degree-" + std::to_string(option), degreeText(option)});
    }
    question.hint = key.displayName() + " · 主音 " + tonicName + " → 目标单音";
    question.label = key.displayName() + " · " + degreeText(degree) + " · " + key.degreeName(degree).name();
    question.referenceDisplay = "主音 " + tonicName;
    question.answerDisplay = degreeText(degree) + " · " + key.degreeName(degree).name();
    return question;
}

}  // namespace

// Questions run majors first, then natural minors; within each, keys follow circleOfFifths order,
// and each key gives degrees 1 to 7 in turn.
Bank singleBank() {
    Bank bank{"single", {}, {}};
    const std::vector<Key> majors = circleOfFifths(Mode::major);
    const std::vector<Key> minors = circleOfFifths(Mode::naturalMinor);
    for (const auto* keys : {&majors, &minors}) {
        for (const Key& key : *keys) {
            for (int degree = 1; degree <= 7; ++degree) {
                bank.questions.push_back(degreeQuestion(key, degree));
            }
        }
    }

    // The filters are added only after all questions exist, because addFilter scans the bank at
    // the moment it is called.
    bank.addMixedFilter();
    // These compare scaleMode, which degreeQuestion takes from key.modeName(), with fixed strings;
    // a question whose mode name matches neither string appears in neither filter.
    bank.addFilter("all-major", "全部大调", [](const Question& q) { return q.scaleMode == "major"; });
    bank.addFilter("all-natural-minor", "全部自然小调",
                   [](const Question& q) { return q.scaleMode == "naturalMinor"; });
    // One filter per key, majors then minors, each round the circle of fifths.
    for (const auto* keys : {&majors, &minors}) {
        for (const Key& key : *keys) {
            // The trailing "-" keeps a slug that is a prefix of a longer slug from admitting that
            // other key's questions.
            const std::string prefix = "single-" + key.slug() + "-";
            // Capturing prefix by reference is enough because addFilter runs the predicate over
            // every question before it returns, while prefix is still alive.
            bank.addFilter(key.slug(), key.displayName(),
                           [&prefix](const Question& q) { return q.id.starts_with(prefix); });
        }
    }
    return bank;
}

}  // namespace catalog
