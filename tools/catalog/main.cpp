// SPDX-License-Identifier: MIT
// make_catalog: writes the question bank, catalog.json, or with --bank NAME one of the shipped
// banks, to the path given (or stdout). The output depends on nothing but this program, so the
// same build gives the same bytes.
#include <fstream>
#include <iostream>
#include <string_view>

#include "Banks.hpp"
#include "EQLevelsBank.hpp"
#include "IntervalsBank.hpp"

namespace {

// Because Json is ordered_json, the top-level keys keep this insertion order. Banks and filters
// are keyed by bank.category, so a later bank with the same category would replace an earlier
// one's entry.
catalog::Json buildCatalog() {
    using namespace catalog;
    Json root = Json::object();
    root["schemaVersion"] = 1;
    root["webSnapshot"] = "harkwell-catalog-1";
    Json categories = Json::array();
    for (const CategoryEntry& entry : categoryEntries()) categories.push_back(toJson(entry));
    root["categories"] = std::move(categories);

    // Banks are serialised in this order; a logic_error thrown by toJson, for example over an
    // answer that is not among the options, reaches main's catch and gives exit code 1.
    const std::vector<Bank> banks{singleBank(),      triadBank(),     seventhBank(), extendedBank(),
                                  progressionBank(), frequencyBank(), eqBank()};
    Json bankObject = Json::object();
    Json filterObject = Json::object();
    for (const Bank& bank : banks) {
        Json questions = Json::array();
        for (const Question& question : bank.questions) questions.push_back(toJson(question));
        bankObject[bank.category] = std::move(questions);
        Json filters = Json::array();
        for (const Filter& filter : bank.filters) filters.push_back(toJson(filter));
        filterObject[bank.category] = std::move(filters);
    }
    root["banks"] = std::move(bankObject);
    root["filters"] = std::move(filterObject);
    return root;
}

}  // namespace

// Examples: "--bank intervals out.json" has argc 4 and first 3, so it writes argv[3]; "--bank foo"
// is not a known bank but starts with "--", so it prints usage; "a b" has argc 3, which is more
// than first + 1 = 2, so it also prints usage.
int main(int argc, char** argv) {
    // The shipped banks, each by its name after --bank.
    const std::string_view bankName =
        argc >= 3 && std::string_view(argv[1]) == "--bank" ? std::string_view(argv[2]) : std::string_view();
    const bool knownBank = bankName == "intervals" || bankName == "eq-levels";
    const int first = knownBank ? 3 : 1;
    if (argc > first + 1 || (argc >= 2 && std::string_view(argv[1]).starts_with("--") && !knownBank)) {
        std::cerr << "usage: make_catalog [--bank intervals|eq-levels] [output.json]\n";
        return 2;
    }
    try {
        // The whole text is built before any file is opened, so a failure while building leaves an
        // existing output file untouched.
        const std::string text = bankName == "intervals"   ? catalog::bankText(catalog::intervalsBank())
                                 : bankName == "eq-levels" ? catalog::bankText(catalog::eqLevelsBank())
                                                           : buildCatalog().dump(1) + "\n";
        // With no path argument, the output goes to stdout, and the exit code reports whether the
        // stream failed.
        if (argc == first) {
            std::cout << text;
            return std::cout ? 0 : 1;
        }
        // Binary mode stops newline translation, so the bytes written match the text exactly.
        std::ofstream out(argv[first], std::ios::binary | std::ios::trunc);
        out << text;
        // The file is closed before the check, so a failure to flush on close is also caught.
        out.close();
        if (!out) {
            std::cerr << "make_catalog: cannot write " << argv[first] << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "make_catalog: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
