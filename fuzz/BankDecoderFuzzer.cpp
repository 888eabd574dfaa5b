// SPDX-License-Identifier: MIT
// Fuzz target: any bytes given to the bank decoder either load or fail with a BankError that
// names a place; nothing else may escape, crash, or take memory beyond the load's bound. A
// loaded bank goes through the checker too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "EarTrainingCore/Bank.hpp"
#include "EarTrainingCore/InputBounds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > ear::InputBounds::maximumFileBytes) return -1;  // the loader refuses it unread
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const ear::Bank bank = ear::Bank::decode(text);
        for (const ear::BankProblem& problem : ear::checkBank(bank)) {
            if (!problem.pointer.empty() && problem.pointer.front() != '/') std::abort();
        }
    } catch (const ear::BankError& error) {
        if (!error.pointer().empty() && error.pointer().front() != '/') std::abort();
    }
    return 0;
}
