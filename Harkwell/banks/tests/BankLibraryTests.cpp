// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BankLibrary.hpp"
#include "BankSources.hpp"

namespace harkwell {
namespace {

namespace fs = std::filesystem;

// Each case checks the order, the dropping of repeats and relative entries, and the data-home
// fallback. The final check shows that without a bundle, only the data folders are listed.
TEST(BankSources, FoldersFollowTheDataDirectoryRules) {
    struct Case {
        const char* name;
        DataEnvironment environment;
        std::vector<fs::path> expected;
    };
    // The bundle path only has to be absolute; it is never read.
    const fs::path bundle = "/opt/build/EarTrainingCore_EarTrainingCore.bundle";
    const std::vector<Case> cases = {
        {"defaults",
         {"", "", "/home/ann"},
         {"/home/ann/.local/share/harkwell/banks", "/usr/local/share/harkwell/banks",
          "/usr/share/harkwell/banks", bundle / "banks"}},
        {"set, with a trailing slash, a repeat and a relative entry",
         {"/data/ann", "/usr/share/:relative:/usr/share:/opt/share", "/home/ann"},
         {"/data/ann/harkwell/banks", "/usr/share/harkwell/banks", "/opt/share/harkwell/banks",
          bundle / "banks"}},
        {"a relative data home falls back to the home folder",
         {"here", "/usr/share", "/home/ann"},
         {"/home/ann/.local/share/harkwell/banks", "/usr/share/harkwell/banks", bundle / "banks"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bankFolders(c.environment, bundle), c.expected) << c.name;
    }
    EXPECT_EQ(bankFolders({"/d", "/s", ""}, std::nullopt),
              (std::vector<fs::path>{"/d/harkwell/banks", "/s/harkwell/banks"}));
}

// A bank of one exercise with one question, as a teacher writes it.
std::string bankText(const std::string& id, const std::string& title, const std::string& answer = "major") {
    // Builds the JSON by plain concatenation. The id, title and answer are inserted unescaped, so
    // they must not contain quotes or backslashes.
    return R"({"format": "harkwell-bank", "formatVersion": 2, "id": ")" + id + R"(", "version": 1,
      "title": {"zh": ")" +
           title + R"(", "en": "Bank"}, "description": {"zh": "说明", "en": "About"},
      "exercises": [{"id": "ex", "title": {"zh": "练习", "en": "Exercise"},
        "description": {"zh": "说明", "en": "About"}, "meta": {"zh": "大 / 小", "en": "Major / Minor"},
        "filters": [{"id": "mixed", "label": {"zh": "随机混合", "en": "Random Mix"}, "questionIDs": ["q"]}],
        "questions": [{"id": "q", "category": "triad", "type": "major", "notes": [60, 64, 67],
          "answer": ")" +
           answer + R"(", "options": [{"id": "major", "label": {"zh": "大", "en": "Major"}},
                                             {"id": "minor", "label": {"zh": "小", "en": "Minor"}}],
          "hint": {"zh": "听", "en": "Listen"}, "label": {"zh": "大三", "en": "Major"},
          "referenceDisplay": {"zh": "请听", "en": "Listen"}, "answerDisplay": {"zh": "C", "en": "C"}}]}]})";
}

// Each test gets its own folder under the temporary directory, with a random suffix, and TearDown
// removes all of it.
class BankLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("harkwell-banks-" + std::to_string(std::random_device()()));
        user = root / "user";
        system = root / "system";
        fs::create_directories(user);
        fs::create_directories(system);
    }
    void TearDown() override { fs::remove_all(root); }

    // std::ofstream truncates, so writing the same path again replaces the file.
    void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    fs::path root;
    fs::path user;
    fs::path system;
};

// The user folder is passed before the system folder, so its school.week-1 wins and the system's
// a.json is left out without a failure. The missing third folder is skipped.
TEST_F(BankLibraryTest, UserBankReplacesSystemBankOfTheSameID) {
    write(system / "a.json", bankText("school.week-1", "系统"));
    write(system / "b.json", bankText("school.week-2", "第二周"));
    write(user / "mine.json", bankText("school.week-1", "我的"));
    const BankLibrary library = BankLibrary::load({user, system, root / "missing"});
    // Two banks remain: the user's, which comes first in folder order, then the system's
    // school.week-2.
    ASSERT_EQ(library.banks.size(), 2u);
    EXPECT_TRUE(library.failures.empty());
    EXPECT_EQ(library.banks[0].bank.title.zh, "我的");
    EXPECT_EQ(library.banks[0].file, user / "mine.json");
    EXPECT_EQ(library.banks[1].bank.id, "school.week-2");
}

TEST_F(BankLibraryTest, TextsInOneLanguageOnlyStillLoad) {
    std::string text = bankText("one-language", "中文");
    // Blanks the first English "Listen", the hint's, leaving that text in Chinese only. This must
    // still load without a failure.
    text.replace(text.find(R"("en": "Listen")"), std::string(R"("en": "Listen")").size(), R"("en": "")");
    write(user / "zh-only.json", text);
    const BankLibrary library = BankLibrary::load({user});
    ASSERT_EQ(library.banks.size(), 1u);
    EXPECT_TRUE(library.failures.empty());
}

// Sets up one case of each way a file can be left out. It also adds a .txt file and a directory
// named *.json, and neither of them may show up as a failure.
TEST_F(BankLibraryTest, BadFilesAreNamedWithTheirPointerAndTheOthersStillLoad) {
    write(user / "a-good.json", bankText("good", "好"));
    write(user / "b-answer.json", bankText("answer", "坏", "p9"));
    write(user / "c-not-json.json", "{\"format\": ");
    // "a-good.json" sorts before this file in the same folder, so this file, the later one, takes
    // the duplicate-id failure.
    write(user / "d-same-id.json", bankText("good", "重复"));
    write(user / "notes.txt", "not a bank and not read");
    fs::create_directories(user / "folder.json");
    write(system / "e-good.json", bankText("system", "系统"));
    const BankLibrary library = BankLibrary::load({user, system});

    // Only the two good banks load. The failures follow file-name order, and the directory
    // "folder.json" is not among them.
    ASSERT_EQ(library.banks.size(), 2u);
    EXPECT_EQ(library.banks[0].bank.id, "good");
    EXPECT_EQ(library.banks[1].bank.id, "system");
    std::vector<std::string> names;
    for (const auto& failure : library.failures) names.push_back(failure.file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"b-answer.json", "c-not-json.json", "d-same-id.json"}));
    // The pointer leads to the answer field of the first question of the first exercise, since
    // "p9" matches neither option id.
    EXPECT_EQ(library.failures[0].text(),
              "b-answer.json: /exercises/0/questions/0/answer: \"p9\" is not the id of any option");
    const auto sameID =
        std::find_if(library.failures.begin(), library.failures.end(),
                     [](const BankFailure& f) { return f.file.filename() == "d-same-id.json"; });
    ASSERT_NE(sameID, library.failures.end());
    EXPECT_EQ(sameID->text(), "d-same-id.json: /id: another bank in this folder has the id \"good\"");
    // Every failure carries a sentence, and its text starts with the bare file name followed by ":
    // ".
    for (const auto& failure : library.failures) {
        EXPECT_FALSE(failure.sentence.empty()) << failure.file;
        EXPECT_EQ(failure.text().rfind(failure.file.filename().string() + ": ", 0), 0u) << failure.text();
    }
}

}  // namespace
}  // namespace harkwell
