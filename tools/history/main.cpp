// SPDX-License-Identifier: MIT
// make_history: writes a practice history of made-up answers on the shipped exercises.
//
//   make_history OUTPUT.sqlite [--answers N] [--days D] [--seed S]
//     N answers (default 1 000 000) over the D days (default 3650) before today, into a new
//     or existing history file. Point XDG_DATA_HOME's harkwell/history.sqlite at it to see it
//     in the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EarTrainingCore/Catalog.hpp"
#include "HistoryGenerator.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_history OUTPUT.sqlite [--answers N] [--days D] [--seed S]\n");
        return 2;
    }
    history::GeneratedHistory plan;
    plan.endMs = history::utcNowMs();
    for (int i = 2; i + 1 < argc; i += 2) {
        const long long value = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--answers") == 0) plan.answers = value;
        else if (std::strcmp(argv[i], "--days") == 0) plan.days = value;
        else if (std::strcmp(argv[i], "--seed") == 0) plan.seed = static_cast<std::uint64_t>(value);
        else {
            std::fprintf(stderr, "make_history: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        const auto catalog = ear::Catalog::load();
        history::HistoryStore store(argv[1]);
        const auto written = history::generateHistory(store, catalog, plan);
        std::printf("%lld answers written to %s\n", static_cast<long long>(written), argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_history: %s\n", error.what());
        return 1;
    }
    return 0;
}
