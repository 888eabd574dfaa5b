// SPDX-License-Identifier: MIT
// Category raw values, the pool lookup and loading catalog.json from the resource bundle.
#include "EarTrainingCore/Catalog.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EarTrainingCore/ResourceBundle.hpp"

namespace ear {

namespace {

constexpr const char* catalogFileName = "catalog.json";

// The question bank is a few megabytes; anything near this size is not a catalog, and reading it
// whole would only burn memory before the decoder refuses it.
constexpr std::uintmax_t maximumCatalogBytes = 64u * 1024u * 1024u;

[[noreturn]] void throwReadError(const std::filesystem::path& file, const std::string& reason) {
    throw CatalogReadError("cannot read " + file.string() + ": " + reason);
}

[[noreturn]] void throwReadError(const std::filesystem::path& file, int error) {
    throwReadError(file, std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

void requireRegularFileOfBoundedSize(const std::filesystem::path& file, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        throwReadError(file, "not a regular file");
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maximumCatalogBytes) {
        throwReadError(file, "larger than " + std::to_string(maximumCatalogBytes) + " bytes");
    }
}

std::string readWholeFile(const std::filesystem::path& file) {
    // A FIFO or a device in place of the file would block the window's construction or feed it
    // without end, so the kind and size are settled before any byte is read. The open itself
    // must not block either (a FIFO without a writer), hence O_NONBLOCK; the second check on
    // the open descriptor covers a file swapped between the two.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        throwReadError(file, errno);
    }
    requireRegularFileOfBoundedSize(file, status);
    const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0) {
        throwReadError(file, errno);
    }
    if (::fstat(descriptor.get(), &status) != 0) {
        throwReadError(file, errno);
    }
    requireRegularFileOfBoundedSize(file, status);

    std::string contents;
    contents.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ::ssize_t count = ::read(descriptor.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwReadError(file, errno);
        }
        if (count == 0) {
            break;
        }
        // The file may grow while it is read; the bound holds for what is read, too.
        if (contents.size() + static_cast<std::size_t>(count) > maximumCatalogBytes) {
            throwReadError(file, "larger than " + std::to_string(maximumCatalogBytes) + " bytes");
        }
        contents.append(chunk, static_cast<std::size_t>(count));
    }
    return contents;
}

}  // namespace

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

std::optional<TrainingCategory> categoryFromRawValue(std::string_view raw) {
    for (TrainingCategory category : allCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

Catalog Catalog::load() {
    const std::optional<std::filesystem::path>& bundle = resourceBundle();
    if (!bundle) {
        throw CatalogException(CatalogError::missingResource,
                               std::string("no resource bundle ") + resourceBundleName);
    }
    return load(*bundle);
}

Catalog Catalog::load(const std::filesystem::path& bundleDirectory) {
    const std::filesystem::path file = bundleDirectory / catalogFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        throw CatalogException(CatalogError::missingResource,
                               "no " + std::string(catalogFileName) + " in " + bundleDirectory.string());
    }
    return decode(readWholeFile(file));
}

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

std::vector<Question> Catalog::allQuestions() const {
    std::vector<Question> all;
    for (TrainingCategory category : allCategories) {
        const std::vector<Question>& questions = bank(category);
        all.insert(all.end(), questions.begin(), questions.end());
    }
    return all;
}

const std::vector<Question>& Catalog::bank(TrainingCategory category) const {
    static const std::vector<Question> empty;
    const auto entry = banks.find(std::string(rawValue(category)));
    return entry == banks.end() ? empty : entry->second;
}

const std::vector<ContentFilter>& Catalog::filterList(TrainingCategory category) const {
    static const std::vector<ContentFilter> empty;
    const auto entry = filters.find(std::string(rawValue(category)));
    return entry == filters.end() ? empty : entry->second;
}

const CategoryInfo* Catalog::categoryInfo(std::string_view id) const {
    for (const CategoryInfo& info : categories) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace ear
