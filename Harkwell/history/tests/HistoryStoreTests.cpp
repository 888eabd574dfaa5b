// SPDX-License-Identifier: MIT
// Recording answers and reading them back: the progress queries, the weak-spot summary, the
// export, deleting everything, the schema version and the writer thread.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "EarTrainingCore/WeakSpots.hpp"
#include "HistoryTestSupport.hpp"
#include "history/HistoryRecorder.hpp"
#include "history/HistoryStore.hpp"

using namespace history;
using namespace history::testing;

namespace {

// Milliseconds in a day, 24 × 60 × 60 × 1000; every timestamp in these tests is in milliseconds.
constexpr std::int64_t day = 86'400'000;
// Integer division drops the remainder, so this is the largest whole multiple of `day` not above 1
// 800 000 000 000 (20 833 days), which gives the day windows in the tests exact edges.
constexpr std::int64_t today = 1'800'000'000'000 / day * day;  // a UTC midnight

// Opens its own connection to read the schema number stored in the file header; one step yields
// the single row, and column 0 is the number.
int fileVersion(const std::filesystem::path& file) {
    Database db(file);
    auto statement = db.prepare("PRAGMA user_version");
    statement.step();
    return static_cast<int>(statement.integer(0));
}

}  // namespace

// The three starts passed to progress are the session, today and the week; each answer counts in
// every window whose start it is at or after.
TEST(HistoryStoreTest, ProgressCountsEachWindowAndExercise) {
    TempFolder folder;
    HistoryStore store(folder.file());
    const auto old = round("r-old");
    const auto week = round("r-week");
    const auto now = round("r-now");
    const auto tones = round("r-tones", "frequency");
    store.record(answer(old, 0, "major", "major", today - 30 * day));
    store.record(answer(old, 1, "minor", "major", today - 30 * day + 1));
    store.record(answer(week, 0, "major", "major", today - 3 * day));
    // An answer with nothing chosen still counts as asked but never as right: the week tally is 4
    // asked, 3 right, not 3 asked.
    store.record(answer(week, 1, "minor", std::nullopt, today - 3 * day + 1));
    store.record(answer(now, 0, "major", "major", today + 1000));
    store.record(answer(now, 1, "minor", "minor", today + 5000));
    store.record(answer(tones, 0, "500", "1000", today + 6000));

    // Tracing triad: only the answer at +5000 is after the session start +4000, giving {1, 1};
    // both answers since midnight give {2, 2}; the week adds the two from three days ago, giving
    // {4, 3}; all time adds the two from thirty days ago, giving {6, 4}.
    const auto progress = store.progress({today + 4000, today, today - 6 * day});
    ASSERT_EQ(progress.size(), 2U);
    // The test expects the triad exercise first and the frequency one second.
    const auto& triad = progress[0];
    EXPECT_EQ(triad.exercise, (ExerciseKey{"builtin", "triad"}));
    EXPECT_EQ(triad.session, (Tally{1, 1}));
    EXPECT_EQ(triad.today, (Tally{2, 2}));
    EXPECT_EQ(triad.week, (Tally{4, 3}));
    EXPECT_EQ(triad.allTime, (Tally{6, 4}));
    EXPECT_DOUBLE_EQ(triad.allTime.accuracy(), 4.0 / 6.0);
    EXPECT_EQ(progress[1].exercise, (ExerciseKey{"builtin", "frequency"}));
    EXPECT_EQ(progress[1].session, (Tally{1, 0}));
    EXPECT_EQ(progress[1].allTime, (Tally{1, 0}));
}

// The trend covers the thirty days up to and including today, one entry per day, days with no
// answers included.
TEST(HistoryStoreTest, TrendHasOneEntryADayEndingToday) {
    TempFolder folder;
    HistoryStore store(folder.file());
    const auto info = round("r1");
    store.record(answer(info, 0, "major", "major", today - 31 * day));  // before the 30 days
    // Twenty-nine days back is the first entry, index 0; two days back falls at index 27, since 29
    // − 2 = 27.
    store.record(answer(info, 1, "major", "minor", today - 29 * day));  // the first day
    store.record(answer(info, 2, "major", "major", today - 2 * day + 5));
    store.record(answer(info, 3, "major", "major", today - 2 * day + 9));
    // One millisecond before tomorrow's midnight still belongs to today's entry.
    store.record(answer(info, 4, "major", "major", today + day - 1));  // the last moment of today
    // An answer of another exercise is kept out of the triad trend but counted when no exercise is
    // given.
    store.record(answer(round("r2", "eq"), 0, "x", "x", today));

    const auto trend = store.trend(ExerciseKey{"builtin", "triad"}, today);
    ASSERT_EQ(trend.size(), 30U);
    EXPECT_EQ(trend.front().dayStartMs, today - 29 * day);
    EXPECT_EQ(trend.back().dayStartMs, today);
    EXPECT_EQ(trend[0].tally, (Tally{1, 0}));
    EXPECT_EQ(trend[27].tally, (Tally{2, 2}));
    EXPECT_EQ(trend[29].tally, (Tally{1, 1}));
    std::int64_t asked = 0;
    for (const auto& entry : trend) asked += entry.tally.asked;
    // Only four triad answers fall inside the thirty days: the one from 31 days back is left out.
    EXPECT_EQ(asked, 4);
    // Without an exercise every exercise counts.
    EXPECT_EQ(store.trend(std::nullopt, today).back().tally, (Tally{2, 2}));
}

// Each confusion counts how often one right answer was met by one choice, an unanswered choice
// included.
TEST(HistoryStoreTest, ConfusionsCountWhatWasCalledWhat) {
    TempFolder folder;
    HistoryStore store(folder.file());
    const auto info = round("r1", "eq");
    for (int i = 0; i < 6; ++i) store.record(answer(info, i, "2k", "4k", today + i));
    store.record(answer(info, 6, "2k", "2k", today + 6));
    store.record(answer(info, 7, "2k", std::nullopt, today + 7));
    store.record(answer(round("r2", "triad"), 0, "2k", "4k", today + 8));  // another exercise

    // Largest count first; the test expects the unanswered tie of 1 before the right-answer tie of
    // 1.
    const std::vector<Confusion> expected = {{"2k", "4k", 6}, {"2k", std::nullopt, 1}, {"2k", "2k", 1}};
    EXPECT_EQ(store.confusions({"builtin", "eq"}), expected);
    // An exercise with no answers yields an empty list, not an error.
    EXPECT_TRUE(store.confusions({"builtin", "single"}).empty());
}

// The summary is read per bank and, optionally, per exercise, with times reduced to whole seconds.
TEST(HistoryStoreTest, SummaryAndWeakestItemsFollowTheAnswers) {
    TempFolder folder;
    HistoryStore store(folder.file());
    const auto info = round("r1");
    // "minor": missed three times lately; "major": always right; "dim": in another bank.
    const std::vector<std::tuple<std::string, std::optional<std::string>>> answers = {
        {"minor", "minor"},      {"major", "major"},     {"minor", "major"}, {"major", "major"},
        {"minor", std::nullopt}, {"minor", "augmented"}, {"major", "major"}};
    // Each answer lands 1000 ms after the previous one, so the seven are at today + 1000 through
    // today + 7000 and the other bank's answer at today + 8000.
    std::int64_t at = today;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        store.record(answer(info, static_cast<std::int64_t>(i), std::get<0>(answers[i]),
                            std::get<1>(answers[i]), at += 1000));
    }
    store.record(answer(round("r2", "triad", "my bank"), 0, "dim", "major", at += 1000));

    // `at` is today + 8000 here, so `now` is that in seconds.
    const auto summary = store.summary("builtin", std::string("triad"), at);
    EXPECT_EQ(summary.now, at / 1000);
    ASSERT_EQ(summary.items.size(), 2U);
    // "minor" was asked at +1000, +3000, +5000 and +6000 and missed the last three times; its last
    // answer is at +6000.
    EXPECT_EQ(summary.items.at("triad minor"), (ear::ItemHistory{4, 3, (today + 6000) / 1000, 3}));
    EXPECT_EQ(summary.items.at("triad major"), (ear::ItemHistory{3, 0, (today + 7000) / 1000, 0}));
    // Without an exercise the count is still two, since "dim" is in another bank.
    EXPECT_EQ(store.summary("builtin", std::nullopt, at).items.size(), 2U);
    EXPECT_TRUE(store.summary("builtin", std::string("eq"), at).items.empty());

    // The weakest items come out in falling weakness, "minor" with its three misses ahead of
    // "major", cut off at the limit given.
    const auto weakest = store.weakestItems("builtin", std::nullopt, at, 5);
    ASSERT_EQ(weakest.size(), 2U);
    EXPECT_EQ(weakest[0].itemKey, "triad minor");
    EXPECT_EQ(weakest[0].questionID, "triad-minor");
    EXPECT_EQ(weakest[0].soundKey, "sound of minor");
    EXPECT_EQ(weakest[0].asked, 4);
    EXPECT_EQ(weakest[0].missed, 3);
    EXPECT_GT(weakest[0].weakness, weakest[1].weakness);
    EXPECT_EQ(store.weakestItems("builtin", std::nullopt, at, 1).size(), 1U);
}

// Builds a record from a real question rather than from the made-up answers of the helper.
TEST(HistoryStoreTest, AnswerRecordDescribesTheQuestion) {
    ear::Question q;
    q.id = "triad-c-major";
    q.category = ear::TrainingCategory::triad;
    q.notes = std::vector<std::int64_t>{60, 64, 67};
    q.reference = std::vector<std::int64_t>{60};
    q.answer = "major";
    q.options = {{"major", "大三和弦"}, {"minor", "小三和弦"}};
    const auto info = RoundInfo::start("builtin", q.category, "mixed", "training");
    const auto record = answerRecord(info, 3, q, std::string("minor"), false, 2500, 2, today);
    EXPECT_EQ(record.round.exercise, "triad");
    // Each call to RoundInfo::start makes a fresh 32-character round key, so two starts with the
    // same arguments differ.
    EXPECT_EQ(record.round.roundKey.size(), 32U);
    EXPECT_NE(record.round.roundKey, RoundInfo::start("builtin", q.category, "mixed", "training").roundKey);
    EXPECT_EQ(record.itemKey, ear::itemKey(q));
    EXPECT_EQ(record.soundKey, ear::soundKey(ear::AudibleIdentity(q)));
    // Only the option keys are kept, in the question's order; their labels are dropped.
    EXPECT_EQ(record.options, (std::vector<std::string>{"major", "minor"}));
    EXPECT_EQ(record.chosen, "minor");
    EXPECT_FALSE(record.correct);
}

// Rows end in CRLF; a field with a comma, a quote or a line break is wrapped in quotes with inner
// quotes doubled, and the line break stays raw inside the quotes.
TEST(HistoryStoreTest, ExportsOneQuotedCsvRowPerAnswer) {
    TempFolder folder;
    HistoryStore store(folder.file());
    RoundInfo info = round("r1");
    info.filter = "with, comma";
    // `chosen` differs from the item, so this row is exported with correct false.
    auto tricky = answer(info, 0, "say \"hi\"", std::string("line\nbreak"), today + 1234);
    store.record(tricky);
    // Nothing chosen exports as an empty field; answer_seconds is 1500 + position milliseconds as
    // seconds with three decimals, so 1.500 and then 1.501, and replays is position % 2.
    store.record(answer(info, 1, "major", std::nullopt, today + 5000));
    std::ostringstream out;
    store.exportCsv(out);
    const std::string expected =
        "answered_at,round,position,bank,exercise,filter,mode,question_id,item,sound,options,answer,chosen,"
        "correct,answer_seconds,replays\r\n"
        "2027-01-15T00:00:01.234Z,r1,0,builtin,triad,\"with, comma\",normal,\"triad-say \"\"hi\"\"\","
        "\"triad say \"\"hi\"\"\",\"sound of say \"\"hi\"\"\",major minor augmented diminished,"
        "\"say \"\"hi\"\"\",\"line\nbreak\",false,1.500,0\r\n"
        "2027-01-15T00:00:05.000Z,r1,1,builtin,triad,\"with, comma\",normal,triad-major,triad major,"
        "sound of major,major minor augmented diminished,major,,false,1.501,1\r\n";
    EXPECT_EQ(out.str(), expected);
}

// The test requires deletion to remove the bytes from the database file and its write-ahead log,
// not just the rows from the queries.
TEST(HistoryStoreTest, DeleteAllRemovesTheDataFromTheFiles) {
    TempFolder folder;
    const std::string needle = "needle-question-8f3a";
    {
        HistoryStore store(folder.file());
        // 300 answers over thirty rounds of ten positions each.
        for (int i = 0; i < 300; ++i) {
            store.record(answer(round("r" + std::to_string(i / 10)), i % 10, needle, needle, today + i));
        }
    }  // closing the last connection moves the log into the file
    // The needle must be found in the main file before deletion, or the later absence proves
    // nothing.
    ASSERT_NE(readAll(folder.file()).find(needle), std::string::npos);
    HistoryStore store(folder.file());
    // This answer is written while the connection is open, so it sits in the -wal log rather than
    // the main file.
    store.record(answer(round("late"), 0, needle, needle, today + 500));  // one more in the log
    store.deleteAll();
    EXPECT_EQ(store.answerCount(), 0);
    EXPECT_TRUE(store.progress({0, 0, 0}).empty());
    EXPECT_TRUE(store.summary("builtin", std::nullopt, today).items.empty());
    // While the connection is still open, neither the file nor its log holds the answers.
    auto log = folder.file();
    log += "-wal";
    EXPECT_EQ(readAll(folder.file()).find(needle), std::string::npos);
    EXPECT_EQ(readAll(log).find(needle), std::string::npos);
    // Recording goes on afterwards.
    store.record(answer(round("again"), 0, "major", "major", today));
    EXPECT_EQ(store.answerCount(), 1);
}

// Both the schema number and WAL journal mode live in the file itself; SQLite keeps WAL mode
// across connections, so a fresh plain connection reports it.
TEST(HistoryStoreTest, SchemaVersionIsKeptInTheFile) {
    TempFolder folder;
    {
        HistoryStore store(folder.file());
        store.record(answer(round("r1"), 0, "major", "major", today));
    }
    EXPECT_EQ(fileVersion(folder.file()), HistoryStore::schemaVersion);
    {
        Database db(folder.file());
        auto mode = db.prepare("PRAGMA journal_mode");
        mode.step();
        EXPECT_EQ(mode.text(0), "wal");
    }
    // Reopening migrates nothing and keeps the answers.
    HistoryStore again(folder.file());
    EXPECT_EQ(again.answerCount(), 1);
}

// A file whose schema number is above the one this code knows is neither migrated nor altered.
TEST(HistoryStoreTest, AFileOfANewerVersionIsLeftAlone) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file().parent_path());
    {
        Database db(folder.file());
        // A foreign table and version 99 stand for a file written by a later schema.
        db.exec("CREATE TABLE future(x); INSERT INTO future VALUES (42); PRAGMA user_version=99");
    }
    try {
        HistoryStore store(folder.file());
        FAIL() << "a newer file was opened";
    } catch (const SqliteError& error) {
        // The refusal must not be reported as damage, since damage is what would have the file
        // moved aside.
        EXPECT_FALSE(error.isDamage());
    }
    EXPECT_EQ(fileVersion(folder.file()), 99);
    // openHistory neither moves it aside nor records into it.
    const auto opened = openHistory(folder.file());
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.fault, HistoryFault::recordingOff);
    EXPECT_TRUE(std::filesystem::exists(folder.file()));
}

// A file with no schema yet reads as version 0, and opening it runs every migration up to the
// current one.
TEST(HistoryStoreTest, AnEmptyFileIsMigratedFromTheFirstVersion) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file().parent_path());
    { Database db(folder.file()); }
    EXPECT_EQ(fileVersion(folder.file()), 0);
    HistoryStore store(folder.file());
    EXPECT_EQ(fileVersion(folder.file()), HistoryStore::schemaVersion);
    store.record(answer(round("r1"), 0, "major", "minor", today));
    EXPECT_EQ(store.confusions({"builtin", "triad"}).size(), 1U);
}

TEST(HistoryStoreTest, DefaultFileFollowsXdgDataHome) {
    // getenv's pointer may not survive setenv, so the value is copied before the variable is
    // changed.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
    EXPECT_EQ(defaultHistoryFile(), std::filesystem::path("/tmp/data-home/harkwell/history.sqlite"));
    // A relative value is ignored and HOME/.local/share is used instead.
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(defaultHistoryFile(),
              std::filesystem::path("/home/someone/.local/share/harkwell/history.sqlite"));
    // The earlier state is put back so later tests see the environment they started with.
    if (saved != nullptr) {
        setenv("XDG_DATA_HOME", restore.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// --- The writer thread --------------------------------------------------------------------

TEST(HistoryRecorderTest, WritesEveryQueuedAnswerInOrderOffTheCallersThread) {
    TempFolder folder;
    {
        HistoryRecorder recorder(folder.file());
        const auto info = round("r1");
        for (int i = 0; i < 50; ++i)
            recorder.record(answer(info, i, "major", i % 5 ? "major" : "minor", today + i));
        // flush waits until the queue is written, so a separate connection sees all 50.
        recorder.flush();
        HistoryStore reader(folder.file());
        EXPECT_EQ(reader.answerCount(), 50);
        // These ten are left in the queue on purpose, for the destructor to write.
        for (int i = 50; i < 60; ++i) recorder.record(answer(info, i, "major", "major", today + i));
        EXPECT_TRUE(recorder.recording());
        EXPECT_FALSE(recorder.takeFault());
    }  // the destructor writes what is left
    HistoryStore reader(folder.file());
    EXPECT_EQ(reader.answerCount(), 60);
    // 60 asked, 50 right: the ten misses come from the first loop.
    EXPECT_EQ(reader.progress({0, 0, 0})[0].allTime, (Tally{60, 50}));
    std::ostringstream csv;
    reader.exportCsv(csv);
    // Rows come out in the order they were recorded.
    EXPECT_LT(csv.str().find(",r1,8,"), csv.str().find(",r1,9,"));
    EXPECT_LT(csv.str().find(",r1,58,"), csv.str().find(",r1,59,"));
}

// Deletion is queued behind the pending answers, and also removes damaged copies set aside beside
// the history file.
TEST(HistoryRecorderTest, DeleteAllThroughTheRecorder) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file().parent_path());
    // A name in the form a damaged copy takes: the history file's name, ".damaged-" and a UTC
    // timestamp.
    const auto damagedCopy = folder.file().string() + ".damaged-20260101T000000Z";
    const auto otherFile = folder.file().parent_path() / "notes.txt";
    std::ofstream(damagedCopy) << "old answers";
    std::ofstream(otherFile) << "not ours";
    HistoryRecorder recorder(folder.file());
    for (int i = 0; i < 20; ++i) recorder.record(answer(round("r1"), i, "major", "major", today + i));
    recorder.deleteAll();  // after the queued answers
    HistoryStore reader(folder.file());
    EXPECT_EQ(reader.answerCount(), 0);
    // A damaged file once moved aside goes too; other files stay.
    EXPECT_FALSE(std::filesystem::exists(damagedCopy));
    EXPECT_TRUE(std::filesystem::exists(otherFile));
    // The recorder goes on writing after deleteAll; the flush makes the row visible to the reader.
    recorder.record(answer(round("r2"), 0, "major", "major", today));
    recorder.flush();
    EXPECT_EQ(reader.answerCount(), 1);
}
