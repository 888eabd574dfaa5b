// SPDX-License-Identifier: MIT
// Locating the core's resource directory "EarTrainingCore_EarTrainingCore.bundle".
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace ear {

inline constexpr const char* resourceBundleName = "EarTrainingCore_EarTrainingCore.bundle";

// The directories searched for the bundle, in order: <exe>/../share/harkwell,
// the source tree it was built from (developer builds, HARKWELL_BUILD_TREE_RESOURCES),
// and the executable's own directory.
std::vector<std::filesystem::path> resourceBundleCandidates();

// The bundle directory itself (<candidate>/resourceBundleName) of the first candidate
// that holds a directory of that name, or nullopt. Pure: no caching, no diagnostics.
// Used by resourceBundle() and by tests.
std::optional<std::filesystem::path> locateResourceBundle(
    const std::vector<std::filesystem::path>& candidates);

// The bundle directory (holding catalog.json and the piano samples), located once per
// process, thread-safely; later calls return the same outcome.
// When nothing is found, writes "unable to find bundle named EarTrainingCore_EarTrainingCore"
// to standard error once.
const std::optional<std::filesystem::path>& resourceBundle();

}  // namespace ear
