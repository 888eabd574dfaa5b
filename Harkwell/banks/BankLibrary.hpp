// SPDX-License-Identifier: MIT
// Every question bank found in the bank folders, each file loaded whole or left out with its
// first fault; a bank of the same id in an earlier folder replaces a later one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EarTrainingCore/Bank.hpp"

namespace harkwell {

// A file that was left out, and why: a JSON Pointer into it ("" for the whole file) and a sentence.
struct BankFailure {
    std::filesystem::path file;
    std::string pointer;
    std::string sentence;

    // "name.json: /json/pointer: sentence" (without the pointer when it is "").
    std::string text() const;
    bool operator==(const BankFailure&) const = default;
};

struct LoadedBank {
    ear::Bank bank;
    std::filesystem::path file;
};

struct BankLibrary {
    std::vector<LoadedBank> banks;  // in folder order, then by file name
    std::vector<BankFailure> failures;

    // Reads every *.json file in each folder in turn (missing folders are skipped). A file
    // loads when it decodes and the checker finds no fault but texts in one language only. A bank
    // whose id an earlier folder already gave is left out silently: the user's own replaces
    // the system's. The same id twice in one folder is a fault of the later file.
    static BankLibrary load(const std::vector<std::filesystem::path>& folders);
};

// How a model obtains its banks; called once, off the window's thread.
using BankSource = std::function<BankLibrary()>;

// The banks of this process's bank folders (bankFolders()).
BankLibrary installedBanks();

// No banks at all.
BankLibrary noBanks();

}  // namespace harkwell
