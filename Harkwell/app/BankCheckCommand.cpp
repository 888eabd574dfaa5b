// SPDX-License-Identifier: MIT
#include "BankCheckCommand.hpp"

#include <cstdio>
#include <string_view>

#include "EarTrainingCore/Bank.hpp"

namespace harkwell {

std::optional<int> runBankCheckIfAsked(int argc, char** argv) {
    // The flag counts only as the first argument; anywhere else it leaves the command line to the
    // normal program.
    if (argc < 2 || std::string_view(argv[1]) != "--check-bank") return std::nullopt;
    if (argc == 2) {
        std::fputs(
            "harkwell: --check-bank needs at least one bank file\n"
            "Usage: harkwell --check-bank FILE...\n",
            stderr);
        return 2;
    }
    bool good = true;
    // Every file is checked even after one fails, so each file's problems are all reported.
    for (int i = 2; i < argc; ++i) {
        for (const ear::BankProblem& problem : ear::checkBankFile(argv[i])) {
            std::printf("%s: %s\n", argv[i], problem.text().c_str());
            good = false;
        }
    }
    // If flushing standard output fails, the status is 1 even when every bank was good.
    return std::fflush(stdout) == 0 && good ? 0 : 1;
}

}  // namespace harkwell
