// SPDX-License-Identifier: MIT
// The question bank: its records, its JSON form and the pool lookup.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ear {

enum class TrainingCategory { single, triad, seventh, extended, progression, frequency, eq };

// Declaration order; allQuestions() concatenates banks in this order.
inline constexpr std::array<TrainingCategory, 7> allCategories{
    TrainingCategory::single,   TrainingCategory::triad,       TrainingCategory::seventh,
    TrainingCategory::extended, TrainingCategory::progression, TrainingCategory::frequency,
    TrainingCategory::eq};

std::string_view rawValue(TrainingCategory category);
std::optional<TrainingCategory> categoryFromRawValue(std::string_view raw);

struct AnswerOption {
    std::string id;
    std::string label;
    bool operator==(const AnswerOption&) const = default;
};

// One band an equalisation question changes: the band by its nominal centre, and the change.
struct BandChange {
    double frequency = 0.0;
    double gain = 0.0;
    bool operator==(const BandChange&) const = default;
};

struct Question {
    std::string id;
    TrainingCategory category = TrainingCategory::single;
    std::optional<std::int64_t> root;
    std::optional<std::string> key;
    std::optional<std::string> type;
    std::optional<std::string> task;
    std::optional<std::int64_t> inversion;
    std::optional<std::vector<std::int64_t>> intervals;
    std::optional<std::vector<std::string>> spelling;
    std::optional<std::string> bass;
    std::optional<std::string> scaleMode;
    std::optional<std::int64_t> degree;
    std::optional<std::vector<std::int64_t>> notes;
    std::optional<std::vector<std::int64_t>> reference;
    std::optional<std::vector<std::vector<std::int64_t>>> chords;
    std::optional<double> frequency;
    std::optional<double> referenceFrequency;
    std::optional<double> duration;
    std::optional<std::int64_t> color;
    std::optional<std::uint32_t> seed;
    std::optional<double> gain;
    // An eq question of a bank may name one or two bands on a grid ("octave" or "thirdOctave")
    // instead of `frequency` and `gain`; its options then name bands and directions.
    std::optional<std::string> spacing;
    std::optional<std::vector<BandChange>> bands;
    std::string answer;
    std::vector<AnswerOption> options;
    std::string hint;
    std::string label;
    std::string referenceDisplay;
    std::string answerDisplay;

    bool operator==(const Question&) const = default;
};

struct CategoryInfo {
    std::string id;
    std::string title;
    std::string description;
    std::string meta;
    std::string number;
    bool operator==(const CategoryInfo&) const = default;
};

struct ContentFilter {
    std::string id;
    std::string label;
    std::int64_t count = 0;
    std::vector<std::string> questionIDs;
    bool operator==(const ContentFilter&) const = default;
};

// The two failures the loader raises itself.
enum class CatalogError { missingResource, unsupportedSchema };

// Thrown for missingResource / unsupportedSchema.
class CatalogException : public std::runtime_error {
public:
    CatalogException(CatalogError error, const std::string& message)
        : std::runtime_error(message), error_(error) {}
    CatalogError error() const noexcept { return error_; }

private:
    CatalogError error_;
};

// The file exists but could not be read.
class CatalogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes are not a valid catalog. what() names the problem and the key path
// (for example "banks.triad[3].seed: 4294967296 is outside 0...4294967295").
class CatalogDecodingError : public std::runtime_error {
public:
    CatalogDecodingError(std::string path, const std::string& problem)
        : std::runtime_error((path.empty() ? std::string("<root>") : path) + ": " + problem),
          path_(std::move(path)) {}
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

struct Catalog {
    std::int64_t schemaVersion = 1;
    std::string webSnapshot;
    std::vector<CategoryInfo> categories;
    std::map<std::string, std::vector<Question>> banks;
    std::map<std::string, std::vector<ContentFilter>> filters;

    // Reads catalog.json from resourceBundle(). Throws CatalogException,
    // CatalogReadError or CatalogDecodingError.
    static Catalog load();
    // Same, from an explicit bundle directory holding catalog.json (tests, tools).
    static Catalog load(const std::filesystem::path& bundleDirectory);
    // Strict decode of one document, including the schemaVersion check.
    static Catalog decode(std::string_view json);

    // The pool of a category and a filter, in bank order.
    std::vector<Question> questions(TrainingCategory category, std::string_view filterID) const;
    // All seven banks in declaration order.
    std::vector<Question> allQuestions() const;
    // banks[raw] or empty; filters[raw] or empty.
    const std::vector<Question>& bank(TrainingCategory category) const;
    const std::vector<ContentFilter>& filterList(TrainingCategory category) const;
    // First CategoryInfo with this id, or nullptr.
    const CategoryInfo* categoryInfo(std::string_view id) const;

    bool operator==(const Catalog&) const = default;
};

}  // namespace ear
