// SPDX-License-Identifier: MIT
// "harkwell --check-bank FILE…": checks bank files and exits, with no window and no display.
#pragma once

#include <optional>

namespace harkwell {

// When the command line asks for the check, runs it and returns the exit status: 0 when every
// file is a good bank, 1 with one line on standard output per fault ("FILE: POINTER: SENTENCE"),
// 2 without files. Otherwise returns nothing and touches nothing. Creates no Qt object at all.
std::optional<int> runBankCheckIfAsked(int argc, char** argv);

}  // namespace harkwell
