// SPDX-License-Identifier: MIT
// Faults of the history file, each made for real on an SQLite file in a temporary folder:
// a program killed mid-round, a damaged file, a folder that cannot be written, a full disk,
// and two programs recording at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "HistoryTestSupport.hpp"
#include "history/HistoryRecorder.hpp"
#include "history/HistoryStore.hpp"

using namespace history;
using namespace history::testing;

namespace {

constexpr std::int64_t now = 1'800'000'000'000;

// Runs `body` in a child process and returns its exit status (or -signal).
template <typename Body>
int inChild(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::int64_t answersIn(const std::filesystem::path& file) { return HistoryStore(file).answerCount(); }

// Records `count` answers with a recorder and waits; 0 when recording stayed on.
int recordInChild(const std::filesystem::path& file, int count, const std::string& roundKey) {
    HistoryRecorder recorder(file);
    for (int i = 0; i < count; ++i) recorder.record(answer(round(roundKey), i, "major", "major", now + i));
    recorder.flush();
    if (!recorder.recording()) return recorder.takeFault() == HistoryFault::recordingOff ? 10 : 11;
    return 0;
}

}  // namespace

TEST(HistoryFaultTest, KillingTheProgramLosesAtMostTheAnswerInFlight) {
    TempFolder folder;
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(toParent[0]);
        HistoryRecorder recorder(folder.file());
        for (int i = 0;; ++i) {
            recorder.record(answer(round("killed"), i, "major", "minor", now + i));
            recorder.flush();
            const char written = 1;  // answer i is on its way to the disk
            if (write(toParent[1], &written, 1) != 1) _exit(1);
            // The next answer is queued and never waited for: the one in flight.
            if (i == 19) recorder.record(answer(round("killed"), i + 1, "major", "minor", now + i + 1));
            if (i == 19) pause();
        }
    }
    close(toParent[1]);
    int acknowledged = 0;
    char byte;
    while (acknowledged < 20 && read(toParent[0], &byte, 1) == 1) ++acknowledged;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(toParent[0]);
    ASSERT_EQ(acknowledged, 20);
    const auto kept = answersIn(folder.file());
    EXPECT_GE(kept, 20);
    EXPECT_LE(kept, 21);
    // The file is whole and takes the next answer.
    HistoryStore store(folder.file());
    store.record(answer(round("after"), 0, "major", "major", now + 100));
    EXPECT_EQ(store.answerCount(), kept + 1);
}

TEST(HistoryFaultTest, ADamagedFileIsMovedAsideReportedOnceAndAFreshOneStarted) {
    struct Case {
        const char* name;
        bool keepHeader;  // damage the pages behind a valid header, or the header itself
    };
    for (const Case c : {Case{"garbage file", false}, Case{"damaged pages", true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        {
            HistoryStore store(folder.file());
            for (int i = 0; i < 200; ++i)
                store.record(answer(round("r" + std::to_string(i / 10)), i % 10, "major", "minor", now + i));
            store.deleteAll();  // leaves a compact file with the schema only
            for (int i = 0; i < 200; ++i)
                store.record(answer(round("s" + std::to_string(i / 10)), i % 10, "major", "minor", now + i));
        }
        std::string bytes = readAll(folder.file());
        ASSERT_GT(bytes.size(), 8192U);
        for (std::size_t i = c.keepHeader ? 4096 : 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 + 7);
        {
            std::ofstream out(folder.file(), std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::atomic<int> reported{0};
        {
            HistoryRecorder recorder(folder.file(), [&](HistoryFault fault) {
                if (fault == HistoryFault::damagedFileMovedAside) ++reported;
            });
            recorder.record(answer(round("fresh"), 0, "major", "major", now));
            recorder.record(answer(round("fresh"), 1, "major", "major", now + 1));
            recorder.flush();
            EXPECT_TRUE(recorder.recording());
            EXPECT_EQ(recorder.takeFault(), HistoryFault::damagedFileMovedAside);
            EXPECT_FALSE(recorder.takeFault());
        }
        EXPECT_EQ(reported.load(), 1);
        // The damaged bytes are kept, under a dated name beside the fresh file.
        int damaged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.file().parent_path())) {
            const auto name = entry.path().filename().string();
            if (name.rfind("history.sqlite.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) {
                ++damaged;
                EXPECT_EQ(readAll(entry.path()), bytes);
            }
        }
        EXPECT_EQ(damaged, 1);
        EXPECT_EQ(answersIn(folder.file()), 2);
        // The next session opens the fresh file without a report.
        HistoryRecorder next(folder.file());
        next.flush();
        EXPECT_FALSE(next.takeFault());
    }
}

TEST(HistoryFaultTest, AFolderThatCannotBeWrittenTurnsRecordingOff) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file().parent_path());
    // A real read-only folder: root writes anywhere, so the child gives up root first.
    const int status = inChild([&] {
        if (geteuid() == 0) {
            if (chown(folder.path().c_str(), 0, 0) != 0) return 20;
            std::filesystem::permissions(
                folder.file().parent_path(),
                std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
            if (setgid(65534) != 0 || setuid(65534) != 0) return 21;
        } else {
            std::filesystem::permissions(folder.file().parent_path(), std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_exec);
        }
        return recordInChild(folder.file(), 3, "readonly");
    });
    EXPECT_EQ(status, 10);
    EXPECT_FALSE(std::filesystem::exists(folder.file()));
}

TEST(HistoryFaultTest, AFullDiskTurnsRecordingOffOnceAndKeepsWhatWasWritten) {
    TempFolder folder;
    {
        HistoryStore store(folder.file());
        store.record(answer(round("before"), 0, "major", "major", now));
    }
    const auto sizeBefore = std::filesystem::file_size(folder.file());
    // The kernel refuses to let the child's files grow past the limit, as a full disk would.
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        HistoryRecorder recorder(folder.file());
        recorder.flush();
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = sizeBefore + 8192;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 30;
        std::string bulky(2000, 'x');
        for (int i = 0; i < 400; ++i) {
            auto record = answer(round("full"), i, bulky + std::to_string(i), "major", now + i);
            recorder.record(record);
        }
        recorder.flush();
        int faults = 0;
        while (const auto fault = recorder.takeFault())
            faults += *fault == HistoryFault::recordingOff ? 1 : 100;
        if (recorder.recording()) return 31;
        // Answers after the fault are dropped without a second report.
        recorder.record(answer(round("full"), 999, "major", "major", now));
        recorder.flush();
        if (recorder.takeFault()) return 33;
        return faults == 1 ? 0 : 32;
    });
    EXPECT_EQ(status, 0);
    HistoryStore store(folder.file());
    EXPECT_GE(store.answerCount(), 1);
    EXPECT_LT(store.answerCount(), 401);
    store.record(answer(round("after"), 0, "major", "major", now));  // whole, once there is room
}

TEST(HistoryFaultTest, TwoProgramsRecordAtOnce) {
    TempFolder folder;  // no file yet: both create and migrate it at once
    constexpr int each = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) _exit(recordInChild(folder.file(), each, "window" + std::to_string(c)));
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    HistoryStore store(folder.file());
    EXPECT_EQ(store.answerCount(), 2 * each);
    EXPECT_EQ(store.progress({0, 0, 0})[0].allTime, (Tally{2 * each, 2 * each}));
}
