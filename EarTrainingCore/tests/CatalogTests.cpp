// SPDX-License-Identifier: MIT
// The catalog's JSON rules, its lookups and loading from a resource directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "EarTrainingCore/Catalog.hpp"

namespace {

using ear::Catalog;
using ear::CatalogDecodingError;
using ear::CatalogError;
using ear::CatalogException;
using ear::Question;
using ear::TrainingCategory;

// banks.triad[0] carries every field; banks.triad[1] only the required ones, and a
// category that differs from its bank's key (allowed).
constexpr std::string_view baseCatalog = R"({
  "schemaVersion": 1,
  "webSnapshot": "snapshot-7",
  "categories": [
    {"id": "single", "title": "音级", "description": "听辨音级", "meta": "12 题", "number": "01"},
    {"id": "triad", "title": "三和弦", "description": "听辨三和弦", "meta": "8 题", "number": "02"}
  ],
  "banks": {
    "triad": [
      {
        "id": "t-full", "category": "triad", "root": 60, "key": "C", "type": "major",
        "task": "inversion", "inversion": 1, "intervals": [4, 3], "spelling": ["C", "E", "G"],
        "bass": "E", "scaleMode": "minor", "degree": 3, "notes": [64, 67, 72],
        "reference": [60, 64, 67], "chords": [[60, 64, 67], [], [62]], "frequency": 440.5,
        "referenceFrequency": 1000, "duration": 1.25, "color": 2, "seed": 123456, "gain": -6,
        "answer": "maj", "options": [{"id": "maj", "label": "大三"}, {"id": "min", "label": "小三"}],
        "hint": "听第一转位", "label": "大三和弦", "referenceDisplay": "参照", "answerDisplay": "C 大三"
      },
      {
        "id": "t-min", "category": "eq", "answer": "x", "options": [],
        "hint": "h", "label": "l", "referenceDisplay": "r", "answerDisplay": "a"
      }
    ]
  },
  "filters": {
    "triad": [{"id": "mixed", "label": "混合", "count": 2, "questionIDs": ["t-min", "t-full"]}]
  }
})";

// Builds, field by field, the Catalog that baseCatalog must decode to. Tests take a fresh copy,
// change only the fields their patch touches and compare with ==, so a decoder that drops or
// misreads any key in the full fixture shows up as an inequality here.
Catalog expectedBase() {
    Question full;
    full.id = "t-full";
    full.category = TrainingCategory::triad;
    full.root = 60;
    full.key = "C";
    full.type = "major";
    full.task = "inversion";
    full.inversion = 1;
    // Optional list fields are set by assigning a whole vector, which makes them present. The
    // fixture's [4, 3] therefore maps to an engaged optional, not to an empty one.
    full.intervals = std::vector<std::int64_t>{4, 3};
    full.spelling = std::vector<std::string>{"C", "E", "G"};
    full.bass = "E";
    full.scaleMode = "minor";
    full.degree = 3;
    full.notes = std::vector<std::int64_t>{64, 67, 72};
    full.reference = std::vector<std::int64_t>{60, 64, 67};
    full.chords = std::vector<std::vector<std::int64_t>>{{60, 64, 67}, {}, {62}};
    full.frequency = 440.5;
    // The fixture spells referenceFrequency as the integer 1000. A number field stores it as the
    // double 1000.0, unrounded and with no integer check.
    full.referenceFrequency = 1000.0;
    full.duration = 1.25;
    full.color = 2;
    // The fixture writes seed as a plain JSON integer. It is held as an unsigned value, which the
    // accepted and rejected cases below probe up to the 32-bit limit.
    full.seed = 123456u;
    full.gain = -6.0;
    full.answer = "maj";
    full.options = {{"maj", "大三"}, {"min", "小三"}};
    full.hint = "听第一转位";
    full.label = "大三和弦";
    full.referenceDisplay = "参照";
    full.answerDisplay = "C 大三";

    // The minimal question sets only the keys the fixture gives it, so every optional stays empty
    // and options stays an empty vector, matching the fixture's []. Its category eq differs from
    // the bank key triad, and the decoder keeps it as written.
    Question minimal;
    minimal.id = "t-min";
    minimal.category = TrainingCategory::eq;
    minimal.answer = "x";
    minimal.hint = "h";
    minimal.label = "l";
    minimal.referenceDisplay = "r";
    minimal.answerDisplay = "a";

    Catalog catalog;
    catalog.schemaVersion = 1;
    catalog.webSnapshot = "snapshot-7";
    // Positional initialisers follow the member order id, title, description, meta, number, as
    // CategoryInfo's number field checked further down bears out. A reordered struct would
    // silently misassign these strings.
    catalog.categories = {{"single", "音级", "听辨音级", "12 题", "01"},
                          {"triad", "三和弦", "听辨三和弦", "8 题", "02"}};
    // Both questions go under the bank key "triad", in fixture order: index 0 is the full question
    // and index 1 the minimal one. fullQuestion and minimalQuestion rely on these indices.
    catalog.banks["triad"] = {full, minimal};
    // Filter initialisers are id, label, count and questionIDs. The ids are kept in the order
    // written, not the bank's order.
    catalog.filters["triad"] = {{"mixed", "混合", 2, {"t-min", "t-full"}}};
    return catalog;
}

// The base document with the value at a JSON pointer replaced by raw JSON text
// (kept verbatim, so number spellings such as 3.0 or 1e2 reach the decoder as
// written), or with that key removed when raw is nullopt.
std::string patched(const std::string& pointer, std::optional<std::string_view> raw) {
    // Reparses the pristine fixture on every call, so patches never accumulate between test cases.
    nlohmann::json document = nlohmann::json::parse(baseCatalog);
    // The pointer uses JSON Pointer syntax, so "/banks/triad/0/root" walks the keys banks and
    // triad, then array index 0, then key root.
    const nlohmann::json::json_pointer at(pointer);
    // The removal path erases the pointer's last token from its parent. Every removed case below
    // names an object key, never an array element.
    if (!raw) {
        document.at(at.parent_pointer()).erase(at.back());
        return document.dump();
    }
    // The marker keeps its surrounding quotes, so splicing over it removes the whole JSON string
    // literal and leaves only the raw text.
    constexpr std::string_view marker = "\"@raw-value@\"";
    // operator[] with a json_pointer creates the key when it is absent. This is how cases such as
    // "/extra" or "/banks/custom" add new keys rather than replacing existing ones.
    document[at] = "@raw-value@";
    // Dumping and then splicing text keeps the raw value unparsed by nlohmann. For example "1e2"
    // or "-0.0" reach Catalog::decode spelled exactly as written.
    std::string text = document.dump();
    // find takes the first occurrence. The marker string appears nowhere in the fixture, so only
    // the placeholder is replaced.
    text.replace(text.find(marker), marker.size(), *raw);
    return text;
}

// Returns a reference into the map's vector, so a case's expect function edits the expected
// catalog in place.
Question& fullQuestion(Catalog& catalog) { return catalog.banks["triad"][0]; }
Question& minimalQuestion(Catalog& catalog) { return catalog.banks["triad"][1]; }

// Named nullopt so the case tables read "removed" where a key is deleted instead of replaced.
constexpr std::optional<std::string_view> removed = std::nullopt;

// Covers every key of the fixture in one comparison. Later cases vary one key at a time from this
// baseline.
TEST(CatalogDecoding, MapsEveryKeyOfTheFullFixture) {
    EXPECT_EQ(Catalog::decode(baseCatalog), expectedBase());
}

// expect receives a fresh copy of expectedBase and applies only the change the patch should cause.
// For ignored keys it leaves the catalog untouched.
struct AcceptedCase {
    std::string pointer;
    std::optional<std::string_view> raw;
    void (*expect)(Catalog&);
};

// Tests the numeric boundaries. int64 accepts 9223372036854775807 and -9223372036854775808
// exactly, and integral spellings such as 3.0, 1e2 and -0.0 are accepted. Seed runs over 0 to
// 4294967295, and number fields take even 2^64 as a double.
TEST(CatalogDecoding, AcceptsValuesWithinTheRules) {
    const AcceptedCase cases[] = {
        // Integral numbers in any spelling, up to the int64 limits.
        {"/banks/triad/0/root", "3.0", [](Catalog& c) { fullQuestion(c).root = 3; }},
        {"/banks/triad/0/root", "1e2", [](Catalog& c) { fullQuestion(c).root = 100; }},
        {"/banks/triad/0/root", "-0.0", [](Catalog& c) { fullQuestion(c).root = 0; }},
        {"/banks/triad/0/root", "9223372036854775807",
         [](Catalog& c) { fullQuestion(c).root = std::numeric_limits<std::int64_t>::max(); }},
        {"/banks/triad/0/root", "-9223372036854775808",
         [](Catalog& c) { fullQuestion(c).root = std::numeric_limits<std::int64_t>::min(); }},
        {"/banks/triad/0/intervals", "[-4, 7.0]",
         [](Catalog& c) {
             // Element rules match scalar rules: -4 stays negative and 7.0 counts as the integer
             // 7.
             fullQuestion(c).intervals = std::vector<std::int64_t>{-4, 7};
         }},
        {"/filters/triad/0/count", "-3", [](Catalog& c) { c.filters["triad"][0].count = -3; }},
        // seed spans the whole unsigned 32-bit range.
        {"/banks/triad/0/seed", "4294967295", [](Catalog& c) { fullQuestion(c).seed = 4294967295u; }},
        {"/banks/triad/0/seed", "0", [](Catalog& c) { fullQuestion(c).seed = 0u; }},
        {"/banks/triad/0/seed", "7.0", [](Catalog& c) { fullQuestion(c).seed = 7u; }},
        // Number fields take any JSON number, integers included, unrounded.
        {"/banks/triad/0/frequency", "440", [](Catalog& c) { fullQuestion(c).frequency = 440.0; }},
        {"/banks/triad/0/gain", "-1.5e-3", [](Catalog& c) { fullQuestion(c).gain = -0.0015; }},
        {"/banks/triad/0/duration", "18446744073709551616",
         [](Catalog& c) { fullQuestion(c).duration = 18446744073709551616.0; }},
        // Null means absent for optional keys; an empty list is present.
        {"/banks/triad/0/chords", "null", [](Catalog& c) { fullQuestion(c).chords.reset(); }},
        {"/banks/triad/0/chords", removed, [](Catalog& c) { fullQuestion(c).chords.reset(); }},
        {"/banks/triad/0/root", "null", [](Catalog& c) { fullQuestion(c).root.reset(); }},
        {"/banks/triad/0/seed", "null", [](Catalog& c) { fullQuestion(c).seed.reset(); }},
        {"/banks/triad/0/scaleMode", "null", [](Catalog& c) { fullQuestion(c).scaleMode.reset(); }},
        {"/banks/triad/0/gain", "null", [](Catalog& c) { fullQuestion(c).gain.reset(); }},
        {"/banks/triad/1/notes", "[]",
         [](Catalog& c) { minimalQuestion(c).notes = std::vector<std::int64_t>{}; }},
        // Unknown keys are ignored at every level, whatever their value.
        {"/extra", R"({"deep": [1, null]})", [](Catalog&) {}},
        {"/categories/0/extra", "null", [](Catalog&) {}},
        {"/banks/triad/0/extra", "\"x\"", [](Catalog&) {}},
        {"/banks/triad/1/Answer", "5", [](Catalog&) {}},
        {"/banks/triad/0/options/0/extra", "[]", [](Catalog&) {}},
        {"/filters/triad/0/extra", "true", [](Catalog&) {}},
        // Bank and filter keys that name no category are read all the same.
        {"/banks/custom", "[]", [](Catalog& c) { c.banks["custom"] = {}; }},
        {"/filters/zz", R"([{"id": "f", "label": "L", "count": 0, "questionIDs": []}])",
         [](Catalog& c) {
             // A filter list under a key with no matching category decodes like any other. The
             // empty questionIDs stays present as an empty vector.
             c.filters["zz"] = {{"f", "L", 0, {}}};
         }},
        {"/schemaVersion", "1.0", [](Catalog&) {}},
    };
    // Each case starts from an untouched expectedBase, so a mutation from one case cannot leak
    // into the next.
    for (const AcceptedCase& test : cases) {
        // value_or substitutes a label for removed keys, so the trace reads, for example,
        // "/banks/triad/0/chords = <removed>".
        SCOPED_TRACE(test.pointer + " = " + std::string(test.raw.value_or("<removed>")));
        Catalog expected = expectedBase();
        test.expect(expected);
        // The try block turns an unexpected throw into a recorded failure for that case only, so
        // the remaining cases still run.
        try {
            EXPECT_EQ(Catalog::decode(patched(test.pointer, test.raw)), expected);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "unexpected failure: " << error.what();
        }
    }
}

// path is the dotted, bracketed key path, such as banks.triad[0].options[1].label, that the error
// must report. problem is a fragment looked for anywhere in the message.
struct RejectedCase {
    std::string pointer;
    std::optional<std::string_view> raw;
    std::string path;     // where the error must point
    std::string problem;  // a fragment of the message
};

// Checks wrong type, null, missing, non-integral and out-of-range values at each nesting level.
// The numeric edges are 9223372036854775808 and -9223372036854775809 just past int64,
// 9.223372036854775808e18 as a float spelling, and 4294967296 and -1 for seed.
TEST(CatalogDecoding, RejectsValuesOutsideTheRulesAndNamesTheKeyPath) {
    const RejectedCase cases[] = {
        // Top level.
        {"/schemaVersion", removed, "schemaVersion", "missing"},
        {"/schemaVersion", "null", "schemaVersion", "null"},
        {"/schemaVersion", "\"1\"", "schemaVersion", "expected an integer, found string"},
        {"/schemaVersion", "1.5", "schemaVersion", "not an integral"},
        {"/webSnapshot", removed, "webSnapshot", "missing"},
        {"/webSnapshot", "3", "webSnapshot", "expected a string"},
        {"/categories", "{}", "categories", "expected an array"},
        {"/banks", removed, "banks", "missing"},
        {"/banks", "[]", "banks", "expected an object"},
        {"/filters", removed, "filters", "missing"},
        // Category entries.
        {"/categories/1/number", removed, "categories[1].number", "missing"},
        {"/categories/0/title", "null", "categories[0].title", "null"},
        {"/categories/0", "\"single\"", "categories[0]", "expected an object"},
        // Banks and questions.
        {"/banks/triad", "{}", "banks.triad", "expected an array"},
        {"/banks/triad", "null", "banks.triad", "null"},
        {"/banks/triad/1", "null", "banks.triad[1]", "null"},
        {"/banks/triad/1/answer", removed, "banks.triad[1].answer", "missing"},
        {"/banks/triad/1/answer", "null", "banks.triad[1].answer", "null"},
        {"/banks/triad/1/id", "7", "banks.triad[1].id", "expected a string"},
        {"/banks/triad/1/options", removed, "banks.triad[1].options", "missing"},
        {"/banks/triad/1/hint", removed, "banks.triad[1].hint", "missing"},
        {"/banks/triad/1/label", removed, "banks.triad[1].label", "missing"},
        {"/banks/triad/1/referenceDisplay", removed, "banks.triad[1].referenceDisplay", "missing"},
        {"/banks/triad/1/answerDisplay", removed, "banks.triad[1].answerDisplay", "missing"},
        {"/banks/triad/1/category", "\"Triad\"", "banks.triad[1].category", "unknown category \"Triad\""},
        {"/banks/triad/1/category", "\"chord\"", "banks.triad[1].category", "unknown category"},
        {"/banks/triad/1/category", "3", "banks.triad[1].category", "expected a string"},
        {"/banks/triad/0/options/1/label", "null", "banks.triad[0].options[1].label", "null"},
        {"/banks/triad/0/options/1/id", removed, "banks.triad[0].options[1].id", "missing"},
        {"/banks/triad/0/options/0", "[]", "banks.triad[0].options[0]", "expected an object"},
        // Optional keys present with the wrong type.
        {"/banks/triad/0/key", "1", "banks.triad[0].key", "expected a string"},
        {"/banks/triad/0/type", "[]", "banks.triad[0].type", "expected a string"},
        {"/banks/triad/0/task", "false", "banks.triad[0].task", "expected a string"},
        {"/banks/triad/0/bass", "{}", "banks.triad[0].bass", "expected a string"},
        {"/banks/triad/0/scaleMode", "2", "banks.triad[0].scaleMode", "expected a string"},
        {"/banks/triad/0/root", "\"60\"", "banks.triad[0].root", "expected an integer"},
        {"/banks/triad/0/root", "true", "banks.triad[0].root", "expected an integer, found boolean"},
        {"/banks/triad/0/frequency", "\"440\"", "banks.triad[0].frequency", "expected a number"},
        {"/banks/triad/0/referenceFrequency", "{}", "banks.triad[0].referenceFrequency", "expected a number"},
        {"/banks/triad/0/duration", "[]", "banks.triad[0].duration", "expected a number"},
        {"/banks/triad/0/gain", "true", "banks.triad[0].gain", "expected a number"},
        // Integral values and their range.
        {"/banks/triad/0/root", "3.5", "banks.triad[0].root", "not an integral"},
        {"/banks/triad/0/inversion", "1.5", "banks.triad[0].inversion", "not an integral"},
        {"/banks/triad/0/degree", "2e-1", "banks.triad[0].degree", "not an integral"},
        {"/banks/triad/0/color", "\"2\"", "banks.triad[0].color", "expected an integer"},
        {"/banks/triad/0/root", "9223372036854775808", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/root", "18446744073709551616", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/root", "-9223372036854775809", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/root", "9.223372036854775808e18", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/root", "1e19", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/root", "-1e19", "banks.triad[0].root", "outside"},
        {"/banks/triad/0/seed", "4294967296", "banks.triad[0].seed", "4294967296 is outside 0...4294967295"},
        {"/banks/triad/0/seed", "-1", "banks.triad[0].seed", "outside"},
        {"/banks/triad/0/seed", "1.5", "banks.triad[0].seed", "not an integral"},
        {"/banks/triad/0/seed", "\"1\"", "banks.triad[0].seed", "expected an integer"},
        // Lists and their elements.
        {"/banks/triad/0/intervals", "4", "banks.triad[0].intervals", "expected an array"},
        {"/banks/triad/0/intervals", "[4, null]", "banks.triad[0].intervals[1]", "null"},
        {"/banks/triad/0/intervals", "[4, 3.5]", "banks.triad[0].intervals[1]", "not an integral"},
        {"/banks/triad/0/spelling", "[\"C\", 1]", "banks.triad[0].spelling[1]", "expected a string"},
        {"/banks/triad/0/notes", "[60.5]", "banks.triad[0].notes[0]", "not an integral"},
        {"/banks/triad/0/reference", "[true]", "banks.triad[0].reference[0]", "expected an integer"},
        {"/banks/triad/0/chords", "[60]", "banks.triad[0].chords[0]", "expected an array"},
        {"/banks/triad/0/chords", "[[60], [62, \"x\"]]", "banks.triad[0].chords[1][1]",
         "expected an integer"},
        // Unknown bank keys are validated like the others.
        {"/banks/custom", R"([{"id": "c1"}])", "banks.custom[0].category", "missing"},
        // Filters.
        {"/filters/triad/0/count", removed, "filters.triad[0].count", "missing"},
        {"/filters/triad/0/count", "2.5", "filters.triad[0].count", "not an integral"},
        {"/filters/triad/0/label", "null", "filters.triad[0].label", "null"},
        {"/filters/triad/0/questionIDs", removed, "filters.triad[0].questionIDs", "missing"},
        {"/filters/triad/0/questionIDs/1", "7", "filters.triad[0].questionIDs[1]", "expected a string"},
        {"/filters/other", "{}", "filters.other", "expected an array"},
    };
    // Every case must fail with a CatalogDecodingError. Any other exception type is recorded as
    // the wrong kind of failure rather than accepted.
    for (const RejectedCase& test : cases) {
        SCOPED_TRACE(test.pointer + " = " + std::string(test.raw.value_or("<removed>")));
        try {
            Catalog::decode(patched(test.pointer, test.raw));
            ADD_FAILURE() << "decoded without error";
        } catch (const CatalogDecodingError& error) {
            // path() must equal the expected key path exactly, not merely contain it.
            EXPECT_EQ(error.path(), test.path);
            const std::string message = error.what();
            // An rfind starting at 0 that returns 0 is a starts-with test. The message must open
            // with the path followed by ": ", as in "banks.triad[0].seed: 4294967296 is outside
            // 0...4294967295".
            EXPECT_EQ(message.rfind(test.path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(test.problem), std::string::npos) << message;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "wrong kind of failure: " << error.what();
        }
    }
}

// Syntax failures carry an empty path, unlike structural errors. Both empty and whitespace-only
// input count as malformed.
TEST(CatalogDecoding, MalformedJsonIsADecodingError) {
    // Cutting at half the fixture's size leaves unclosed objects and arrays.
    const std::string truncated(baseCatalog.substr(0, baseCatalog.size() / 2));
    // Replaces the first character of "snapshot-7" with the single byte 0xFF, which is never valid
    // in UTF-8. Such input must be rejected as malformed rather than passed through.
    const std::string invalidUtf8 =
        std::string(baseCatalog).replace(std::string(baseCatalog).find("snapshot-7"), 1, "\xff");
    // The last case relies on 1e400 exceeding the double range. It is rejected while parsing, not
    // as a frequency error, so it too carries an empty path.
    const std::string cases[] = {
        "",
        "   ",
        truncated,
        std::string(baseCatalog) + " {}",        // trailing document
        "{\"schemaVersion\": 1,}",               // trailing comma
        "// note\n" + std::string(baseCatalog),  // comments are not JSON
        invalidUtf8,
        patched("/banks/triad/0/frequency", "1e400"),  // beyond double
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        try {
            Catalog::decode(text);
            ADD_FAILURE() << "decoded without error";
        } catch (const CatalogDecodingError& error) {
            // An empty path marks failures detected before any key is reached.
            EXPECT_EQ(error.path(), "");
            EXPECT_NE(std::string(error.what()).find("malformed JSON"), std::string::npos);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "wrong kind of failure: " << error.what();
        }
    }
}

// A scalar, an array or null at the top level is a structural error with an empty path. It is not
// treated as malformed JSON. No catch-all here; any other exception escapes and gtest records it
// as a failure.
TEST(CatalogDecoding, TopLevelMustBeAnObject) {
    for (const char* text : {"[]", "1", "null", "\"catalog\""}) {
        SCOPED_TRACE(text);
        try {
            Catalog::decode(text);
            ADD_FAILURE() << "decoded without error";
        } catch (const CatalogDecodingError& error) {
            EXPECT_EQ(error.path(), "");
            EXPECT_NE(std::string(error.what()).find("expected an object"), std::string::npos);
        }
    }
}

// Values that pass the integer rules but differ from 1 are rejected as unsupportedSchema,
// including 2.0, which is integral, and the int64 maximum. These are reported through
// CatalogException's error code rather than a key path.
TEST(CatalogDecoding, SchemaVersionOtherThanOneIsUnsupportedAfterAFullDecode) {
    for (const char* version : {"2", "0", "-1", "2.0", "9223372036854775807"}) {
        SCOPED_TRACE(version);
        try {
            Catalog::decode(patched("/schemaVersion", version));
            ADD_FAILURE() << "decoded without error";
        } catch (const CatalogException& error) {
            EXPECT_EQ(error.error(), CatalogError::unsupportedSchema);
        }
    }
}

// The document is both schema 2 and missing a required filter key. The decoding error must be what
// surfaces, which shows the version is judged only after the whole document has decoded.
TEST(CatalogDecoding, DecodingErrorsWinOverTheSchemaVersion) {
    nlohmann::json document = nlohmann::json::parse(baseCatalog);
    document["schemaVersion"] = 2;
    document["filters"]["triad"][0].erase("questionIDs");
    try {
        Catalog::decode(document.dump());
        ADD_FAILURE() << "decoded without error";
    } catch (const CatalogDecodingError& error) {
        EXPECT_EQ(error.path(), "filters.triad[0].questionIDs");
    } catch (const CatalogException&) {
        ADD_FAILURE() << "schema judged before the document was known to be valid";
    }
}

// --- Raw values -------------------------------------------------------------

TEST(TrainingCategoryRawValue, RoundTripsTheSevenCaseNamesOnly) {
    // Pairs each enum case with its raw name. The loop checks both directions, so rawValue and
    // categoryFromRawValue must agree case by case.
    const std::pair<TrainingCategory, std::string_view> names[] = {
        {TrainingCategory::single, "single"},
        {TrainingCategory::triad, "triad"},
        {TrainingCategory::seventh, "seventh"},
        {TrainingCategory::extended, "extended"},
        {TrainingCategory::progression, "progression"},
        {TrainingCategory::frequency, "frequency"},
        {TrainingCategory::eq, "eq"},
    };
    for (const auto& [category, name] : names) {
        EXPECT_EQ(ear::rawValue(category), name);
        EXPECT_EQ(ear::categoryFromRawValue(name), category);
    }
    // Matching is exact: different case, trailing space, the empty string and unlisted names all
    // yield nullopt.
    for (std::string_view unknown : {"Triad", "EQ", "", "triad ", "chord"}) {
        EXPECT_EQ(ear::categoryFromRawValue(unknown), std::nullopt) << unknown;
    }
}

// --- Lookups ----------------------------------------------------------------

Question question(std::string id, TrainingCategory category, std::string label = {}) {
    // Sets only id, category and label. The lookup tests need nothing else, and an empty label
    // keeps idsAndLabels output short.
    Question q;
    q.id = std::move(id);
    q.category = category;
    q.label = std::move(label);
    return q;
}

// Appends "/label" only when a label is present, so two questions sharing id t2 are told apart as
// "t2/first" and "t2/second".
std::vector<std::string> idsAndLabels(const std::vector<Question>& questions) {
    std::vector<std::string> result;
    for (const Question& q : questions) {
        result.push_back(q.label.empty() ? q.id : q.id + "/" + q.label);
    }
    return result;
}

// The triad bank holds a seventh question (t3) and a duplicated id (t2). Its first "mixed" filter
// lists ids out of bank order, a repeat of t4, s1 from another bank and the unknown "ghost", and
// claims count 99. A second "mixed" filter follows it.
Catalog lookupCatalog() {
    using enum TrainingCategory;
    Catalog catalog;
    catalog.banks["triad"] = {question("t1", triad), question("t2", triad, "first"), question("t3", seventh),
                              question("t2", triad, "second"), question("t4", triad)};
    catalog.banks["single"] = {question("s1", single), question("s2", single)};
    catalog.filters["triad"] = {
        {"mixed", "混合", 99, {"t4", "t1", "s1", "ghost", "t4"}},
        {"mixed", "second mixed", 1, {"t3"}},
        {"twins", "同号", 1, {"t2"}},
    };
    // filters for single are missing on purpose; eq has filters but no bank.
    catalog.filters["eq"] = {{"mixed", "混合", 1, {"e1"}}};
    return catalog;
}

// Expected pools are given in the triad bank's order t1 then t4, though the filter lists t4 first.
// Repeats in questionIDs add nothing extra, and ids from other banks or unknown ones are skipped.
TEST(CatalogLookup, PoolFollowsBankOrderAndTheFirstMatchingFilter) {
    using enum TrainingCategory;
    struct Case {
        TrainingCategory category;
        std::string filterID;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Bank order, not questionIDs order; repeats admit once; other banks' ids and
        // unknown ids add nothing; the first filter with the id wins.
        {triad, "mixed", {"t1", "t4"}},
        // Duplicate question ids in a bank are both admitted.
        {triad, "twins", {"t2/first", "t2/second"}},
        {triad, "nonexistent", {}},
        {triad, "", {}},
        // No filter list for the category: empty even though the bank is full.
        {single, "mixed", {}},
        // Filters without a bank.
        {eq, "mixed", {}},
        {progression, "mixed", {}},
    };
    // One shared catalog serves all cases. questions is called on a const object here, so lookups
    // must not insert missing keys.
    const Catalog catalog = lookupCatalog();
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(ear::rawValue(test.category)) + "/" + test.filterID);
        EXPECT_EQ(idsAndLabels(catalog.questions(test.category, test.filterID)), test.expected);
    }
}

// Pointing the first triad filter at t3 puts a seventh-category question into the triad pool. The
// pool is drawn from the bank named by the category, not from each question's own category field.
TEST(CatalogLookup, QuestionCategoryFieldDoesNotDecideTheBank) {
    Catalog catalog = lookupCatalog();
    catalog.filters["triad"][0].questionIDs = {"t3"};
    const std::vector<Question> pool = catalog.questions(TrainingCategory::triad, "mixed");
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool[0].category, TrainingCategory::seventh);
    // And a seventh question filed in the triad bank is no part of the seventh pool.
    catalog.filters["seventh"] = {{"mixed", "混合", 1, {"t3"}}};
    EXPECT_TRUE(catalog.questions(TrainingCategory::seventh, "mixed").empty());
}

// Expected output s1, t1, t2, e1 follows TrainingCategory order single, triad, eq, not insertion
// order. The "custom" bank is left out because no category names it.
TEST(CatalogLookup, AllQuestionsConcatenatesBanksInDeclarationOrder) {
    using enum TrainingCategory;
    Catalog catalog;
    catalog.banks["triad"] = {question("t1", triad), question("t2", triad)};
    catalog.banks["custom"] = {question("c1", triad)};
    catalog.banks["eq"] = {question("e1", eq)};
    catalog.banks["single"] = {question("s1", single)};
    EXPECT_EQ(idsAndLabels(catalog.allQuestions()), (std::vector<std::string>{"s1", "t1", "t2", "e1"}));
    // A default-constructed catalog has no banks, so the result is empty rather than an error.
    EXPECT_TRUE(Catalog{}.allQuestions().empty());
}

// bank returns the stored questions in order and an empty list for a category without a bank.
// filterList does the same with filters, keeping duplicates such as the second "mixed".
TEST(CatalogLookup, BankAndFilterListFallBackToEmpty) {
    const Catalog catalog = lookupCatalog();
    EXPECT_EQ(idsAndLabels(catalog.bank(TrainingCategory::single)), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_TRUE(catalog.bank(TrainingCategory::eq).empty());
    ASSERT_EQ(catalog.filterList(TrainingCategory::triad).size(), 3u);
    EXPECT_EQ(catalog.filterList(TrainingCategory::triad)[1].label, "second mixed");
    EXPECT_TRUE(catalog.filterList(TrainingCategory::single).empty());
}

// With triad listed twice, the entry numbered 02 must be returned. Lookup is case-sensitive and
// yields nullptr for an id with no entry.
TEST(CatalogLookup, CategoryInfoTakesTheFirstEntryWithTheId) {
    Catalog catalog;
    catalog.categories = {
        {"single", "音级", "", "", "01"}, {"triad", "三和弦", "", "", "02"}, {"triad", "重复", "", "", "03"}};
    const ear::CategoryInfo* triad = catalog.categoryInfo("triad");
    ASSERT_NE(triad, nullptr);
    EXPECT_EQ(triad->number, "02");
    EXPECT_EQ(catalog.categoryInfo("Triad"), nullptr);
    EXPECT_EQ(catalog.categoryInfo("eq"), nullptr);
}

// --- Loading from a directory -------------------------------------------------

class CatalogLoading : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of pattern. Each test
    // gets its own fresh directory.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "harkwell-catalog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    // Grants owner permissions back to catalog.json before removing the tree, since one test
    // strips all permissions. The error_code absorbs the case where no catalog.json exists.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(catalogFile(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }
    std::filesystem::path catalogFile() const { return directory_ / "catalog.json"; }
    // The temporary ofstream truncates any previous file and is closed at the end of the full
    // expression. The text is on disk before the next Catalog::load.
    void writeCatalog(std::string_view text) const { std::ofstream(catalogFile(), std::ios::binary) << text; }

    std::filesystem::path directory_;
};

// Loading expects the fixed file name catalog.json inside the given directory and yields the same
// catalog as decoding the text directly.
TEST_F(CatalogLoading, ReadsCatalogJsonFromTheDirectory) {
    writeCatalog(baseCatalog);
    EXPECT_EQ(Catalog::load(directory_), expectedBase());
}

// 300 * 1024 = 307200 'w' characters in webSnapshot make the file exceed one read chunk. Only a
// reader that keeps reading to the end recovers the value whole.
TEST_F(CatalogLoading, ReadsAFileLargerThanOneReadChunk) {
    const std::string snapshot(300 * 1024, 'w');
    writeCatalog(patched("/webSnapshot", "\"" + snapshot + "\""));
    EXPECT_EQ(Catalog::load(directory_).webSnapshot, snapshot);
}

// Covers both an existing directory without catalog.json and a directory that does not exist. Both
// must report missingResource rather than a read error.
TEST_F(CatalogLoading, MissingFileOrDirectoryIsMissingResource) {
    for (const std::filesystem::path& where : {directory_, directory_ / "absent"}) {
        SCOPED_TRACE(where.string());
        try {
            Catalog::load(where);
            ADD_FAILURE() << "loaded without a file";
        } catch (const CatalogException& error) {
            EXPECT_EQ(error.error(), CatalogError::missingResource);
        }
    }
}

// Here a path named catalog.json exists but is a directory. Unlike the missing cases, this is a
// read error.
TEST_F(CatalogLoading, UnreadableFileIsAReadError) {
    std::filesystem::create_directory(catalogFile());
    EXPECT_THROW(Catalog::load(directory_), ear::CatalogReadError);
}

TEST_F(CatalogLoading, FileWithoutReadPermissionIsAReadError) {
    // Root bypasses the permission bits, so the read would succeed and the test would not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files regardless of permissions";
    }
    writeCatalog(baseCatalog);
    std::filesystem::permissions(catalogFile(), std::filesystem::perms::none);
    EXPECT_THROW(Catalog::load(directory_), ear::CatalogReadError);
}

// Loading passes decoder failures through unchanged. A missing answer stays a CatalogDecodingError
// and schema 2 stays unsupportedSchema, with the second write replacing the first file.
TEST_F(CatalogLoading, PassesDecodingAndSchemaFailuresOn) {
    writeCatalog(patched("/banks/triad/1/answer", removed));
    EXPECT_THROW(Catalog::load(directory_), CatalogDecodingError);
    writeCatalog(patched("/schemaVersion", "2"));
    try {
        Catalog::load(directory_);
        ADD_FAILURE() << "loaded schema 2";
    } catch (const CatalogException& error) {
        EXPECT_EQ(error.error(), CatalogError::unsupportedSchema);
    }
}

}  // namespace
