// SPDX-License-Identifier: MIT
#include "BankLibrary.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "BankSources.hpp"

namespace harkwell {
namespace {

// The *.json files directly in `folder`, by name; a folder that exists but cannot be listed is
// a failure of its own.
std::vector<std::filesystem::path> bankFiles(const std::filesystem::path& folder,
                                             std::vector<BankFailure>& failures) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        std::error_code kindError;
        if (path.extension() == ".json" && !entries->is_directory(kindError)) files.push_back(path);
    }
    if (error) failures.push_back({folder, "", "the folder cannot be read: " + error.message()});
    std::sort(files.begin(), files.end());
    return files;
}

// The checker's first fault that makes the bank unfit to play: an answer no option gives, a
// repeated id, a filter naming no question, a note off the piano. A text in one language
// only is no fault here, since the other language is then shown.
std::optional<ear::BankProblem> firstUnplayable(const ear::Bank& bank) {
    auto problems = ear::checkBank(bank, ear::BankCheckScope::playability);
    if (problems.empty()) return std::nullopt;
    return std::move(problems.front());
}

}  // namespace

std::string BankFailure::text() const {
    const std::string name = file.filename().string();
    return name + ": " + (pointer.empty() ? sentence : pointer + ": " + sentence);
}

BankLibrary BankLibrary::load(const std::vector<std::filesystem::path>& folders) {
    BankLibrary library;
    // Each id with the folder that gave it.
    std::map<std::string, std::filesystem::path, std::less<>> folderOfID;
    for (const auto& folder : folders) {
        for (const auto& file : bankFiles(folder, library.failures)) {
            try {
                ear::Bank bank = ear::Bank::load(file);
                if (auto problem = firstUnplayable(bank)) {
                    library.failures.push_back(
                        {file, std::move(problem->pointer), std::move(problem->sentence)});
                    continue;
                }
                const auto [known, added] = folderOfID.try_emplace(bank.id, folder);
                if (!added) {
                    if (known->second == folder) {
                        library.failures.push_back(
                            {file, "/id", "another bank in this folder has the id \"" + bank.id + "\""});
                    }
                    continue;
                }
                library.banks.push_back({std::move(bank), file});
            } catch (const ear::BankError& error) {
                library.failures.push_back({file, error.pointer(), error.sentence()});
            } catch (const std::exception& error) {
                // Out of memory, or a fault the decoder did not name: the file alone is left out.
                library.failures.push_back({file, "", error.what()});
            }
        }
    }
    return library;
}

BankLibrary installedBanks() { return BankLibrary::load(bankFolders()); }

BankLibrary noBanks() { return {}; }

}  // namespace harkwell
