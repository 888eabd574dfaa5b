// SPDX-License-Identifier: MIT
#include "BankSources.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "EarTrainingCore/ResourceBundle.hpp"

namespace harkwell {
namespace {

// Unset variables come back as "", which the callers below treat the same as a variable set to
// nothing.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Splits a colon-separated list and drops empty entries, so "/a::/b:" gives {"/a", "/b"}. The loop
// stops after the last entry, which has no colon.
std::vector<std::filesystem::path> splitSearchPath(std::string_view list) {
    std::vector<std::filesystem::path> entries;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) entries.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return entries;
}

const std::filesystem::path banksBelowDataFolder = std::filesystem::path("harkwell") / "banks";

}  // namespace

DataEnvironment DataEnvironment::current() {
    return {environmentValue("XDG_DATA_HOME"), environmentValue("XDG_DATA_DIRS"), environmentValue("HOME")};
}

std::vector<std::filesystem::path> bankFolders(const DataEnvironment& environment,
                                               const std::optional<std::filesystem::path>& bundle) {
    std::vector<std::filesystem::path> folders;
    // Drops relative folders and keeps only the first occurrence of each normalized path, so
    // earlier folders keep their precedence.
    const auto add = [&folders](const std::filesystem::path& folder) {
        if (!folder.is_absolute()) return;
        const std::filesystem::path normal = folder.lexically_normal();
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) folders.push_back(normal);
    };

    // An empty or relative XDG_DATA_HOME falls back to HOME/.local/share. If HOME is empty too,
    // the path stays relative and add() drops it.
    std::filesystem::path dataHome(environment.dataHome);
    if (!dataHome.is_absolute() && !environment.home.empty()) {
        dataHome = std::filesystem::path(environment.home) / ".local" / "share";
    }
    add(dataHome / banksBelowDataFolder);

    // An empty XDG_DATA_DIRS takes the XDG default list, whose trailing slashes disappear once the
    // path is joined and normalized.
    const std::string_view dataDirs = environment.dataDirs.empty()
                                          ? std::string_view("/usr/local/share/:/usr/share/")
                                          : environment.dataDirs;
    for (const auto& entry : splitSearchPath(dataDirs)) add(entry / banksBelowDataFolder);

    // The bundle's folder comes last, so any data folder's bank outranks it.
    if (bundle) add(*bundle / "banks");
    return folders;
}

std::vector<std::filesystem::path> bankFolders() {
    return bankFolders(DataEnvironment::current(), ear::resourceBundle());
}

}  // namespace harkwell
