// SPDX-License-Identifier: MIT
// Category raw values, the pool lookup and loading catalog.json from the resource bundle.
#include "EarTrainingCore/Catalog.hpp"

#include <string>
#include <system_error>
#include <unordered_set>

#include "BoundedFile.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

namespace ear {

namespace {

// Joined onto the bundle directory in load(path) to find the catalog document.
constexpr const char* catalogFileName = "catalog.json";

}  // namespace

// Gives the strings used as keys in the banks and filters maps. A value outside the listed cases
// falls through to an empty view.
std::string_view rawValue(TrainingCategory category) {
    switch (category) {
    case TrainingCategory::single: return "single";
    case TrainingCategory::triad: return "triad";
    case TrainingCategory::seventh: return "seventh";
    case TrainingCategory::extended: return "extended";
    case TrainingCategory::progression: return "progression";
    case TrainingCategory::frequency: return "frequency";
    case TrainingCategory::eq: return "eq";
    }
    return {};
}

// Does a linear search that inverts rawValue over allCategories. A string that no category spells
// gives nullopt.
std::optional<TrainingCategory> categoryFromRawValue(std::string_view raw) {
    for (TrainingCategory category : allCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

// Without a resource bundle this throws missingResource before any file access. Otherwise it hands
// over to the directory overload.
Catalog Catalog::load() {
    const std::optional<std::filesystem::path>& bundle = resourceBundle();
    if (!bundle) {
        throw CatalogException(CatalogError::missingResource,
                               std::string("no resource bundle ") + resourceBundleName);
    }
    return load(*bundle);
}

// Fails in three ways: a missing file throws missingResource, a read failure is rethrown as
// CatalogReadError with the reader's message, and decoding errors come from decode unchanged.
Catalog Catalog::load(const std::filesystem::path& bundleDirectory) {
    const std::filesystem::path file = bundleDirectory / catalogFileName;
    std::error_code error;
    // The error_code overload keeps a failed check from throwing filesystem_error, so a directory
    // that cannot be inspected is also reported as missing.
    if (!std::filesystem::exists(file, error)) {
        throw CatalogException(CatalogError::missingResource,
                               "no " + std::string(catalogFileName) + " in " + bundleDirectory.string());
    }
    std::string text;
    try {
        text = detail::readBoundedFile(file);
    } catch (const detail::FileReadError& error) {
        throw CatalogReadError(error.what());
    }
    return decode(text);
}

// Finds the category's filter list and takes the first filter whose id matches. It then keeps the
// bank questions that filter lists, in bank order rather than filter order. For example, bank [a,
// b, c] with questionIDs [c, a, x] gives [a, c]: x is not in the bank and is dropped silently, and
// a repeated id still yields the question once.
std::vector<Question> Catalog::questions(TrainingCategory category, std::string_view filterID) const {
    const auto filterEntry = filters.find(std::string(rawValue(category)));
    if (filterEntry == filters.end()) {
        return {};
    }
    const ContentFilter* filter = nullptr;
    for (const ContentFilter& candidate : filterEntry->second) {
        if (candidate.id == filterID) {
            filter = &candidate;
            break;
        }
    }
    if (filter == nullptr) {
        return {};
    }
    // The views borrow the filter's own strings, which stay alive for the whole scan.
    const std::unordered_set<std::string_view> admitted(filter->questionIDs.begin(),
                                                        filter->questionIDs.end());
    std::vector<Question> pool;
    for (const Question& question : bank(category)) {
        if (admitted.contains(question.id)) {
            pool.push_back(question);
        }
    }
    return pool;
}

// Concatenates the banks in allCategories order. A bank keyed by a string that no category spells
// is never reached.
std::vector<Question> Catalog::allQuestions() const {
    std::vector<Question> all;
    for (TrainingCategory category : allCategories) {
        const std::vector<Question>& questions = bank(category);
        all.insert(all.end(), questions.begin(), questions.end());
    }
    return all;
}

const std::vector<Question>& Catalog::bank(TrainingCategory category) const {
    // The static empty vector lets a missing category still return a reference that stays valid
    // after the call.
    static const std::vector<Question> empty;
    const auto entry = banks.find(std::string(rawValue(category)));
    return entry == banks.end() ? empty : entry->second;
}

const std::vector<ContentFilter>& Catalog::filterList(TrainingCategory category) const {
    static const std::vector<ContentFilter> empty;
    const auto entry = filters.find(std::string(rawValue(category)));
    return entry == filters.end() ? empty : entry->second;
}

// Returns a pointer to the first entry with that id, or nullptr. The pointer lives inside this
// catalog's categories vector.
const CategoryInfo* Catalog::categoryInfo(std::string_view id) const {
    for (const CategoryInfo& info : categories) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace ear
