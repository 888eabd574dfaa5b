// SPDX-License-Identifier: MIT
// Banks (format 2): decoding, texts in both languages, pools, load errors named by JSON Pointer,
// and the checker's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EarTrainingCore/Bank.hpp"

namespace ear {
// Defined in namespace ear so argument-dependent lookup finds it: when an EXPECT_EQ on vectors of
// BankProblem fails, gtest prints each problem by its text.
void PrintTo(const BankProblem& problem, std::ostream* out) { *out << problem.text(); }
}  // namespace ear

namespace {

using ear::Bank;
using ear::BankError;
using ear::BankProblem;
using ear::TextLanguage;
using Json = nlohmann::ordered_json;

// Builds a two-language text object. ordered_json keeps insertion order, so dump always writes
// "zh" before "en".
Json text(const char* zh, const char* en) { return Json{{"zh", zh}, {"en", en}}; }

// Builds a complete triad question whose "type" and "answer" are both `answer`, offering the two
// options M3 and P5. An `answer` other than those two ids gives a question the decoder refuses, as
// the load-error cases show.
Json intervalQuestion(const std::string& id, std::vector<std::int64_t> notes, const std::string& answer) {
    return Json{{"id", id},
                {"category", "triad"},
                {"type", answer},
                {"notes", notes},
                {"answer", answer},
                {"options", Json::array({Json{{"id", "M3"}, {"label", text("大三度", "Major 3rd")}},
                                         Json{{"id", "P5"}, {"label", text("纯五度", "Perfect 5th")}}})},
                {"hint", text("听两个音", "Two notes")},
                {"label", text("音程", "Interval")},
                {"referenceDisplay", text("参照", "Reference")},
                {"answerDisplay", text("答案", "Answer")}};
}

// Two exercises; the second's questions play a reference.
Json goodBank() {
    // The chord question starts as an interval question and is turned into a progression: "notes"
    // is removed, two chords and a one-note reference are added, and its answer M3 still names one
    // of its options.
    Json chord = intervalQuestion("c-e-g", {60, 64, 67}, "M3");
    chord["reference"] = {60};
    chord["category"] = "progression";
    chord.erase("notes");
    chord["chords"] = {{60}, {64, 67}};
    // roundSeed is the largest 64-bit unsigned value, so the decode test checks that a seed at the
    // top of that range comes back unchanged. Filter "mixed" of the first exercise lists c-g
    // before c-e, the reverse of question order, so pool ordering can be told apart.
    return Json{
        {"format", "harkwell-bank"},
        {"formatVersion", 2},
        {"id", "test.bank"},
        {"version", 3},
        {"title", text("测试", "Test")},
        {"description", text("说明", "About")},
        {"passMark", 70},
        {"roundSeed", 18446744073709551615u},
        {"exercises",
         {Json{{"id", "harmonic"},
               {"title", text("和声音程", "Harmonic")},
               {"description", text("同时", "Together")},
               {"meta", text("三度 / 五度", "3rds / 5ths")},
               {"filters",
                {Json{{"id", "mixed"}, {"label", text("全部", "All")}, {"questionIDs", {"c-g", "c-e"}}},
                 Json{{"id", "thirds"}, {"label", text("三度", "Thirds")}, {"questionIDs", {"c-e"}}}}},
               {"questions",
                {intervalQuestion("c-e", {60, 64}, "M3"), intervalQuestion("c-g", {60, 67}, "P5")}}},
          Json{{"id", "melodic"},
               {"title", text("旋律", "Melodic")},
               {"description", text("先后", "In turn")},
               {"meta", text("进行", "Sequence")},
               {"filters",
                {Json{{"id", "mixed"}, {"label", text("全部", "All")}, {"questionIDs", {"c-e-g"}}}}},
               {"questions", {chord}}}}}};
}

// The first exercise lists its answers once; its questions list none.
Json sharedOptionsBank() {
    // The whole bank is copied; only exercise 0 is changed and exercise 1 keeps options on its
    // question.
    Json bank = goodBank();
    Json& exercise = bank["exercises"][0];
    // Takes the list from question 0 before the loop erases it, so the exercise-level copy
    // survives.
    exercise["options"] = exercise["questions"][0]["options"];
    for (Json& question : exercise["questions"]) question.erase("options");
    return bank;
}

TEST(Bank, DecodesEveryPartWithTextsInBothLanguages) {
    // decode takes JSON text, not a Json value, so every test dumps first.
    const Bank bank = Bank::decode(goodBank().dump());
    EXPECT_EQ(bank.id, "test.bank");
    EXPECT_EQ(bank.version, 3);
    EXPECT_EQ(bank.title.en, "Test");
    EXPECT_EQ(bank.passMark, 70);
    EXPECT_EQ(bank.roundSeed, 18446744073709551615u);
    ASSERT_EQ(bank.exercises.size(), 2u);
    const ear::BankExercise& harmonic = bank.exercises[0];
    EXPECT_EQ(harmonic.meta.zh, "三度 / 五度");
    ASSERT_EQ(harmonic.questions.size(), 2u);
    // questions[i].question is the form the rest of the program uses; per-language copies come
    // only from pool.
    const ear::Question& first = harmonic.questions[0].question;
    EXPECT_EQ(first.category, ear::TrainingCategory::triad);
    EXPECT_EQ(first.notes, (std::vector<std::int64_t>{60, 64}));
    EXPECT_FALSE(first.reference.has_value());
    // The question as the rest of the program reads it carries the Chinese texts.
    EXPECT_EQ(first.hint, "听两个音");
    EXPECT_EQ(first.options[1].label, "纯五度");

    // pool looks the filter up by id and returns Questions rendered in one language. Here "mixed"
    // lists c-g first, yet c-e comes back first.
    const std::vector<ear::Question> english = harmonic.pool("mixed", TextLanguage::en);
    ASSERT_EQ(english.size(), 2u);  // question order, not the filter's
    EXPECT_EQ(english[0].id, "c-e");
    EXPECT_EQ(english[0].options[0].label, "Major 3rd");
    EXPECT_EQ(english[0].answerDisplay, "Answer");
    EXPECT_EQ(harmonic.pool("thirds", TextLanguage::zh).size(), 1u);
    // An unknown filter id yields an empty list rather than an exception.
    EXPECT_TRUE(harmonic.pool("unknown", TextLanguage::zh).empty());
    EXPECT_EQ(bank.exercises[1].questions[0].question.chords,
              (std::vector<std::vector<std::int64_t>>{{60}, {64, 67}}));

    // translations gives (Chinese, English) pairs; only one option label pair is checked for
    // presence.
    const auto pairs = bank.translations();
    EXPECT_NE(
        std::find(pairs.begin(), pairs.end(), std::pair<std::string, std::string>{"纯五度", "Perfect 5th"}),
        pairs.end());
}

TEST(Bank, QuestionsWithoutOptionsOfferTheirExercisesOptions) {
    // `listed` is the plain bank, where every question writes its options itself, and serves as
    // the reference for what inheriting must produce.
    const Bank listed = Bank::decode(goodBank().dump());
    Json json = sharedOptionsBank();
    // A question with options of its own keeps them.
    json["exercises"][0]["questions"][1]["options"] =
        Json::array({Json{{"id", "P5"}, {"label", text("五度", "Fifth")}}});
    const Bank shared = Bank::decode(json.dump());

    const ear::BankExercise& exercise = shared.exercises[0];
    // The exercise keeps the shared list twice: options with Chinese labels, and optionLabels with
    // both languages, index for index.
    ASSERT_EQ(exercise.options.size(), 2u);
    EXPECT_EQ(exercise.options[1].id, "P5");
    EXPECT_EQ(exercise.optionLabels[1], (ear::LocalizedText{"纯五度", "Perfect 5th"}));
    const ear::BankQuestion& inherits = exercise.questions[0];
    EXPECT_TRUE(inherits.sharesOptions);
    // Read the same as the question that lists the same options itself.
    EXPECT_EQ(inherits.question, listed.exercises[0].questions[0].question);
    EXPECT_EQ(inherits.texts, listed.exercises[0].questions[0].texts);
    // "thirds" admits only c-e, which inherits; its English labels come from the shared list.
    EXPECT_EQ(exercise.pool("thirds", TextLanguage::en).at(0).options.at(1).label, "Perfect 5th");

    const ear::BankQuestion& own = exercise.questions[1];
    EXPECT_FALSE(own.sharesOptions);
    ASSERT_EQ(own.question.options.size(), 1u);
    EXPECT_EQ(own.question.options[0].label, "五度");
    EXPECT_EQ(own.texts.optionLabels[0].en, "Fifth");
    // An own list beside a shared one is not a checker problem.
    EXPECT_TRUE(ear::checkBank(shared).empty());
}

// Options written again exactly as the question before them are not parsed again; each question
// still reads its own, and an answer outside them is still a fault of that question.
TEST(Bank, OptionsWrittenAgainReadAsWrittenEachTime) {
    // Rebuilds exercise 0 with questions q0 to q4 whose options are first, first, other, first,
    // first; then "no-options", which inherits; then "again", which keeps the first list.
    Json json = goodBank();
    Json& questions = json["exercises"][0]["questions"];
    const Json first = questions[0]["options"];
    const Json other = Json::array({Json{{"id", "m3"}, {"label", text("小三度", "Minor 3rd")}},
                                    Json{{"id", "M3"}, {"label", text("大三度", "Major 3rd")}}});
    std::vector<Json> listed = {first, first, other, first, first};
    questions = Json::array();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        Json question = intervalQuestion("q" + std::to_string(i), {60, 64}, "M3");
        question["options"] = listed[i];
        questions.push_back(question);
    }
    questions.push_back(intervalQuestion("no-options", {60, 64}, "M3"));
    questions.back().erase("options");
    // Only the question without options (index 5) takes this exercise-level list; "again" at index
    // 6 keeps its own.
    json["exercises"][0]["options"] = other;
    questions.push_back(intervalQuestion("again", {60, 64}, "M3"));
    // c-e and c-g no longer exist, so filter 0 is pointed at q0.
    json["exercises"][0]["filters"][0]["questionIDs"] = {"q0"};
    const Bank bank = Bank::decode(json.dump());
    const auto& read = bank.exercises[0].questions;
    ASSERT_EQ(read.size(), listed.size() + 2);
    const Bank plain = Bank::decode(goodBank().dump());
    // Each of q0 to q4 reads the list written for it: index 2 starts with m3, the rest with M3,
    // with matching English labels.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(read[i].sharesOptions);
        ASSERT_EQ(read[i].question.options.size(), 2u);
        EXPECT_EQ(read[i].question.options[0].id, listed[i][0]["id"]);
        EXPECT_EQ(read[i].texts.optionLabels[0].en, listed[i][0]["label"]["en"]);
    }
    // Index 4 comes after two repeats of `first` and still decodes equal to question 0 of the
    // unchanged bank.
    EXPECT_EQ(read[4].question.options, plain.exercises[0].questions[0].question.options);
    EXPECT_EQ(read[4].texts.optionLabels, plain.exercises[0].questions[0].texts.optionLabels);
    EXPECT_TRUE(read[5].sharesOptions);
    EXPECT_EQ(read[5].question.options[0].id, "m3");
    EXPECT_EQ(read[6].question.options, plain.exercises[0].questions[0].question.options);

    // The same options again, with an answer that is none of them.
    questions.back()["answer"] = "m3";
    try {
        Bank::decode(json.dump());
        ADD_FAILURE() << "loaded";
    } catch (const BankError& error) {
        EXPECT_EQ(error.pointer(), "/exercises/0/questions/6/answer");
        EXPECT_EQ(error.sentence(), "\"m3\" is not the id of any option");
    }
}

TEST(Bank, AMissingLanguageShowsTheOther) {
    Json json = goodBank();
    // A text may give only one language, or give null for the other.
    json["exercises"][0]["title"] = Json{{"en", "Only English"}};
    json["exercises"][0]["questions"][0]["hint"] = Json{{"zh", "只有中文"}, {"en", nullptr}};
    const Bank bank = Bank::decode(json.dump());
    // in() falls back to the language that is present: asking for Chinese returns the English
    // title, and the English pool shows the Chinese hint.
    EXPECT_EQ(bank.exercises[0].title.in(TextLanguage::zh), "Only English");
    EXPECT_EQ(bank.exercises[0].pool("mixed", TextLanguage::en)[0].hint, "只有中文");
}

// Each case breaks the good bank in one place; the error names that place and the fault.
TEST(Bank, LoadErrorsNameTheirPlaceAndFault) {
    // Each case mutates a fresh good bank once. The expected pointer is a JSON Pointer into the
    // document and the sentence is the fault without its place.
    const struct {
        const char* what;
        std::function<void(Json&)> breakIt;
        const char* pointer;
        const char* sentence;
    } cases[] = {
        {"answer not an option", [](Json& j) { j["exercises"][0]["questions"][1]["answer"] = "p9"; },
         "/exercises/0/questions/1/answer", "\"p9\" is not the id of any option"},
        {"missing required key", [](Json& j) { j["exercises"][1]["questions"][0].erase("hint"); },
         "/exercises/1/questions/0/hint", "is required"},
        {"wrong type", [](Json& j) { j["exercises"][0]["questions"][0]["notes"][1] = "64"; },
         "/exercises/0/questions/0/notes/1", "must be an integer, not a string"},
        {"plain string where texts are due", [](Json& j) { j["exercises"][0]["title"] = "和声"; },
         "/exercises/0/title", "must be an object of texts, {\"zh\": …, \"en\": …}, not a string"},
        {"text in neither language", [](Json& j) { j["description"] = Json::object(); }, "/description",
         "needs a Chinese (\"zh\") or English (\"en\") text"},
        {"unknown category", [](Json& j) { j["exercises"][0]["questions"][0]["category"] = "interval"; },
         "/exercises/0/questions/0/category",
         "\"interval\" is not a category (single, triad, seventh, extended, progression, frequency, eq)"},
        {"other format", [](Json& j) { j["format"] = "catalog"; }, "/format",
         "\"catalog\" is not \"harkwell-bank\""},
        {"format version 1", [](Json& j) { j["formatVersion"] = 1; }, "/formatVersion",
         "this bank is written in format version 1; this program reads version 2"},
        {"pass mark over 100", [](Json& j) { j["passMark"] = 101; }, "/passMark", "101 is outside 0 to 100"},
        {"no exercises", [](Json& j) { j["exercises"] = Json::array(); }, "/exercises",
         "a bank needs at least one exercise"},
        {"exercise without questions", [](Json& j) { j["exercises"][1]["questions"] = Json::array(); },
         "/exercises/1/questions", "an exercise needs at least one question"},
        {"empty id", [](Json& j) { j["exercises"][0]["filters"][1]["id"] = ""; }, "/exercises/0/filters/1/id",
         "an id must not be empty"},
        {"note beyond MIDI", [](Json& j) { j["exercises"][0]["questions"][1]["notes"][1] = 128; },
         "/exercises/0/questions/1/notes/1", "128 is not a MIDI note (0 to 127)"},
        {"empty target", [](Json& j) { j["exercises"][0]["questions"][1]["notes"] = Json::array(); },
         "/exercises/0/questions/1/notes", "no notes to play"},
        {"progression without chords", [](Json& j) { j["exercises"][1]["questions"][0].erase("chords"); },
         "/exercises/1/questions/0/chords", "a progression needs at least one chord"},
        {"no options and none shared", [](Json& j) { j["exercises"][0]["questions"][1].erase("options"); },
         "/exercises/0/questions/1/options", "is required"},
        {"answer not a shared option",
         [](Json& j) {
             // Shared-option cases replace the whole document with the shared-options bank before
             // breaking it.
             j = sharedOptionsBank();
             j["exercises"][0]["questions"][1]["answer"] = "p9";
         },
         "/exercises/0/questions/1/answer", "\"p9\" is not the id of any option"},
        {"shared options not a list",
         [](Json& j) {
             j = sharedOptionsBank();
             j["exercises"][0]["options"] = "M3";
         },
         "/exercises/0/options", "must be an array, not a string"},
        {"empty shared options",
         [](Json& j) {
             j = sharedOptionsBank();
             j["exercises"][0]["options"] = Json::array();
         },
         "/exercises/0/options", "shared options need at least one option"},
        {"shared option without label",
         [](Json& j) {
             j = sharedOptionsBank();
             j["exercises"][0]["options"][1].erase("label");
         },
         "/exercises/0/options/1/label", "is required"},
        {"repeated key", [](Json&) {}, "/exercises/0/id", "the key \"id\" appears twice in one object"},
    };
    // SCOPED_TRACE tags any failure with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = goodBank();
        c.breakIt(json);
        std::string document = json.dump();
        // A Json object cannot hold a key twice, so this case edits the text itself. Compact dump
        // writes the first exercise as {"id":"harmonic", since id is its first key; a second id is
        // inserted right after it.
        if (std::string(c.what) == "repeated key") {
            const std::string first = "{\"id\":\"harmonic\"";
            document.replace(document.find(first), first.size(), first + ",\"id\":\"again\"");
        }
        // The load must throw BankError. what() must be exactly the pointer, ": ", then the
        // sentence.
        try {
            Bank::decode(document);
            ADD_FAILURE() << "loaded";
        } catch (const BankError& error) {
            EXPECT_EQ(error.pointer(), c.pointer);
            EXPECT_EQ(error.sentence(), c.sentence);
            EXPECT_EQ(std::string(error.what()), std::string(c.pointer) + ": " + c.sentence);
        }
    }
}

TEST(Bank, MalformedJsonIsAnErrorAtWhereTheParserStood) {
    std::string document = goodBank().dump();
    // The first match is in question c-e of exercise 0. A double comma there makes the parser stop
    // at the second element, which the pointer names as notes/1.
    const std::string at = "\"notes\":[60,64]";
    document.replace(document.find(at), at.size(), "\"notes\":[60,,64]");
    try {
        Bank::decode(document);
        ADD_FAILURE() << "loaded";
    } catch (const BankError& error) {
        EXPECT_EQ(error.pointer(), "/exercises/0/questions/0/notes/1");
        // rfind(prefix, 0) == 0 tests that the sentence starts with the prefix; the column is left
        // unchecked.
        EXPECT_EQ(error.sentence().rfind("is not valid JSON (line 1, column ", 0), 0u) << error.sentence();
    }
}

TEST(Bank, LoadReadsAFileAndNamesReadErrors) {
    // The process id in the directory name keeps concurrent test runs apart.
    const auto directory =
        std::filesystem::temp_directory_path() / ("harkwell-banktest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // The file is written indented (dump(2)) and compared with a decode of the compact text, so
    // layout must not change the Bank.
    std::ofstream(directory / "good.json") << goodBank().dump(2);
    EXPECT_EQ(Bank::load(directory / "good.json"), Bank::decode(goodBank().dump()));
    try {
        Bank::load(directory / "missing.json");
        ADD_FAILURE() << "loaded";
    } catch (const BankError& error) {
        // A file that cannot be read has no place inside a document, so the pointer is empty;
        // what() names the file and the system's reason.
        EXPECT_EQ(error.pointer(), "");
        EXPECT_NE(std::string(error.what()).find("missing.json: No such file"), std::string::npos)
            << error.what();
    }
    std::filesystem::remove_all(directory);
}

// One fault a case, in a bank that loads; the checker names each.
TEST(BankCheck, NamesEachFault) {
    // Every case here still decodes. checkBank returns problems in a definite order and the whole
    // vector is compared, so order matters.
    const struct {
        const char* what;
        std::function<void(Json&)> breakIt;
        std::vector<BankProblem> expected;
    } cases[] = {
        {"good", [](Json&) {}, {}},
        {"duplicate question id",
         [](Json& j) { j["exercises"][0]["questions"][1]["id"] = "c-e"; },
         {{"/exercises/0/questions/1/id", "\"c-e\" is already the id of question 0"},
          {"/exercises/0/filters/0/questionIDs/0",
           "\"c-g\" is not the id of any question of this exercise"}}},
        {"duplicate exercise id",
         [](Json& j) { j["exercises"][1]["id"] = "harmonic"; },
         {{"/exercises/1/id", "\"harmonic\" is already the id of exercise 0"}}},
        {"duplicate filter id",
         [](Json& j) { j["exercises"][0]["filters"][1]["id"] = "mixed"; },
         {{"/exercises/0/filters/1/id", "\"mixed\" is already the id of filter 0"}}},
        {"duplicate option id",
         [](Json& j) { j["exercises"][0]["questions"][0]["options"][1]["id"] = "M3"; },
         {{"/exercises/0/questions/0/options/1/id", "\"M3\" is already the id of option 0"}}},
        {"note off the piano",
         [](Json& j) { j["exercises"][0]["questions"][0]["notes"][0] = 20; },
         {{"/exercises/0/questions/0/notes/0", "20 is not a note on the piano (21 to 108)"}}},
        {"chord note off the piano",
         [](Json& j) { j["exercises"][1]["questions"][0]["chords"][1][1] = 109; },
         {{"/exercises/1/questions/0/chords/1/1", "109 is not a note on the piano (21 to 108)"}}},
        {"reference off the piano",
         [](Json& j) { j["exercises"][1]["questions"][0]["reference"][0] = 5; },
         {{"/exercises/1/questions/0/reference/0", "5 is not a note on the piano (21 to 108)"}}},
        {"inaudible frequency",
         [](Json& j) {
             // Turns question 0 into a frequency question with both frequencies just outside 20 Hz
             // to 20000 Hz; each is named separately.
             Json& q = j["exercises"][0]["questions"][0];
             q["category"] = "frequency";
             q["frequency"] = 19.5;
             q["referenceFrequency"] = 20001;
         },
         {{"/exercises/0/questions/0/frequency", "19.5 Hz is not within 20 Hz to 20000 Hz"},
          {"/exercises/0/questions/0/referenceFrequency", "20001 Hz is not within 20 Hz to 20000 Hz"}}},
        {"missing English",
         [](Json& j) { j["exercises"][0]["questions"][1]["options"][0]["label"].erase("en"); },
         {{"/exercises/0/questions/1/options/0/label", "has no English (\"en\") text"}}},
        {"missing Chinese",
         [](Json& j) { j["title"].erase("zh"); },
         {{"/title", "has no Chinese (\"zh\") text"}}},
        {"one Chinese text given two English ones",
         [](Json& j) { j["exercises"][0]["filters"][1]["label"] = text("大三度", "Thirds"); },
         {{"/exercises/0/filters/1/label",
           "gives \"大三度\" the English \"Thirds\", but /exercises/0/questions/0/options/0/label gives it "
           "\"Major 3rd\"; one Chinese text has one English text"}}},
        {"filter names no question",
         [](Json& j) { j["exercises"][0]["filters"][1]["questionIDs"][0] = "c-e-g"; },
         {{"/exercises/0/filters/1/questionIDs/0",
           "\"c-e-g\" is not the id of any question of this exercise"}}},
        {"empty filter",
         [](Json& j) { j["exercises"][1]["filters"][0]["questionIDs"] = Json::array(); },
         {{"/exercises/1/filters/0/questionIDs", "admits no question"}}},
        {"no filters",
         [](Json& j) { j["exercises"][1]["filters"] = Json::array(); },
         {{"/exercises/1/filters", "an exercise needs at least one filter"}}},
        // Shared options are named where they are written, once, not under every question.
        {"duplicate shared option id and missing language",
         [](Json& j) {
             // Option 1's id changes from P5 to M3, so c-g's answer is moved to M3. Otherwise
             // decoding would fail on an answer that names no option before the checker could run.
             j = sharedOptionsBank();
             j["exercises"][0]["options"][1]["id"] = "M3";
             j["exercises"][0]["options"][0]["label"].erase("zh");
             j["exercises"][0]["questions"][1]["answer"] = "M3";
         },
         {{"/exercises/0/options/0/label", "has no Chinese (\"zh\") text"},
          {"/exercises/0/options/1/id", "\"M3\" is already the id of option 0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = goodBank();
        c.breakIt(json);
        EXPECT_EQ(ear::checkBank(Bank::decode(json.dump())), c.expected);
    }
}

TEST(BankCheck, ShippedBanksAndTheDocumentedExampleAreClean) {
    // HARKWELL_SOURCE_DIR comes from the build, not from this file.
    const std::filesystem::path source = HARKWELL_SOURCE_DIR;
    std::vector<std::filesystem::path> files{source / "docs/examples/major-or-minor.json"};
    for (const auto& entry :
         std::filesystem::directory_iterator(source / "EarTrainingCore_EarTrainingCore.bundle/banks")) {
        files.push_back(entry.path());
    }
    // Requires at least one bank besides the documented example, so an empty or moved banks
    // directory fails instead of passing.
    ASSERT_GE(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // Each problem checkBankFile finds is reported as its own failure, with its text.
        for (const BankProblem& problem : ear::checkBankFile(file)) ADD_FAILURE() << problem.text();
    }
}

}  // namespace
