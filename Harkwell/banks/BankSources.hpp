// SPDX-License-Identifier: MIT
// Where question banks come from: the user's data folder, then the system's data folders,
// then the resource directory next to the program (developer builds).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harkwell {

// The parts of the environment that name the data folders; empty when unset.
struct DataEnvironment {
    std::string dataHome;  // XDG_DATA_HOME
    std::string dataDirs;  // XDG_DATA_DIRS
    std::string home;      // HOME

    static DataEnvironment current();
};

// The bank folders in precedence order, each once: <data home>/harkwell/banks (the user's:
// XDG_DATA_HOME, or ~/.local/share), harkwell/banks under each entry of XDG_DATA_DIRS (by
// default /usr/local/share and /usr/share), then `bundle`/banks. Relative entries are ignored,
// as the XDG base directory rules ask.
std::vector<std::filesystem::path> bankFolders(const DataEnvironment& environment,
                                               const std::optional<std::filesystem::path>& bundle);

// The same for this process: its environment and its resource directory.
std::vector<std::filesystem::path> bankFolders();

}  // namespace harkwell
