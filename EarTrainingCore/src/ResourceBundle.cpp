// SPDX-License-Identifier: MIT
// Finding EarTrainingCore_EarTrainingCore.bundle next to an installed or a build-tree program.
#include "EarTrainingCore/ResourceBundle.hpp"

#include <iostream>
#include <system_error>

namespace ear {

std::vector<std::filesystem::path> resourceBundleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path executableDirectory =
        error ? std::filesystem::path() : executable.parent_path();
    if (!executableDirectory.empty()) {
        candidates.push_back(executableDirectory.parent_path() / HARKWELL_INSTALL_DATA_SUBDIR);
    }
#ifdef HARKWELL_BUILD_BUNDLE_PARENT
    // Developer builds only: a packaged binary must not hold a path of the build machine.
    candidates.emplace_back(HARKWELL_BUILD_BUNDLE_PARENT);
#endif
    if (!executableDirectory.empty()) {
        candidates.push_back(executableDirectory);
    }
    return candidates;
}

std::optional<std::filesystem::path> locateResourceBundle(
    const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates) {
        std::filesystem::path bundle = candidate / resourceBundleName;
        std::error_code error;
        if (std::filesystem::is_directory(bundle, error)) {
            return bundle;
        }
    }
    return std::nullopt;
}

const std::optional<std::filesystem::path>& resourceBundle() {
    // A function-local static is initialised exactly once, even when threads race here.
    static const std::optional<std::filesystem::path> bundle = [] {
        std::optional<std::filesystem::path> found = locateResourceBundle(resourceBundleCandidates());
        if (!found) {
            std::cerr << "unable to find bundle named EarTrainingCore_EarTrainingCore\n";
        }
        return found;
    }();
    return bundle;
}

}  // namespace ear
