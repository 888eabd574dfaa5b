// SPDX-License-Identifier: MIT
// Locating EarTrainingCore_EarTrainingCore.bundle among candidate directories.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "EarTrainingCore/ResourceBundle.hpp"

namespace {

namespace fs = std::filesystem;

class ResourceBundleLocation : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "harkwell-bundle-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place and returns null on failure, so the
        // assertion stops SetUp before root_ is set from an unchanged pattern; pattern.data()
        // gives a writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // empty: nothing; plainFile: a file, not a directory, under the bundle's name;
        // first and second: real bundle directories.
        fs::create_directories(root_ / "empty");
        fs::create_directories(root_ / "plainFile");
        // The bundle's name exists here only as a regular file, so a locator that merely checked
        // that the path exists would wrongly accept this candidate.
        std::ofstream(root_ / "plainFile" / ear::resourceBundleName) << "not a directory";
        fs::create_directories(root_ / "first" / ear::resourceBundleName);
        // "first" and "second" both hold a real bundle directory, so only the order of the
        // candidate list can decide between them.
        fs::create_directories(root_ / "second" / ear::resourceBundleName);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps teardown from throwing if the tree is already gone or
        // cannot be fully removed, so one test's leftovers cannot fail the next.
        fs::remove_all(root_, ignored);
    }
    fs::path dir(const char* name) const { return root_ / name; }

    fs::path root_;
};

TEST_F(ResourceBundleLocation, FirstCandidateHoldingTheBundleDirectoryWins) {
    struct Case {
        const char* name;
        std::vector<fs::path> candidates;
        std::optional<fs::path> expected;
    };
    // In the first case "second" is listed before "first" and is expected to win, which shows the
    // position in the list decides, not the directory's name.
    const Case cases[] = {
        {"skips absent, empty and file-only candidates",
         {dir("absent"), dir("empty"), dir("plainFile"), dir("second"), dir("first")},
         dir("second") / ear::resourceBundleName},
        {"keeps candidate order", {dir("first"), dir("second")}, dir("first") / ear::resourceBundleName},
        {"none holds it", {dir("empty"), dir("plainFile"), dir("absent")}, std::nullopt},
        {"no candidates", {}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ear::locateResourceBundle(test.candidates), test.expected);
    }
}

TEST_F(ResourceBundleLocation, FollowsASymlinkedBundleDirectory) {
    fs::create_directories(dir("linked"));
    // The link points at the real bundle under "first", but the expected result keeps the link's
    // own path under "linked", so the located path is returned without resolving the link.
    fs::create_directory_symlink(dir("first") / ear::resourceBundleName,
                                 dir("linked") / ear::resourceBundleName);
    EXPECT_EQ(ear::locateResourceBundle({dir("empty"), dir("linked")}),
              dir("linked") / ear::resourceBundleName);
}

TEST(ResourceBundleCandidates, InstalledDataThenBuildTreeThenExecutableDirectory) {
    // /proc/self/exe is the Linux link to the running binary; the installed data directory is
    // expected under share/ beside the parent of the binary's directory.
    const fs::path executableDirectory = fs::read_symlink("/proc/self/exe").parent_path();
    std::vector<fs::path> expected{executableDirectory.parent_path() / "share" / "harkwell"};
#ifdef HARKWELL_BUILD_TREE_RESOURCES
    // Only when the build defines this macro does the source directory sit between the installed
    // data directory and the executable's directory.
    expected.emplace_back(HARKWELL_SOURCE_DIR);
#endif
    expected.push_back(executableDirectory);
    EXPECT_EQ(ear::resourceBundleCandidates(), expected);
}

TEST(ResourceBundle, IsLocatedOnceAndSharedByConcurrentCallers) {
    // Each thread stores the address of the object resourceBundle() returns; all eight being equal
    // shows one shared result rather than a fresh one per call.
    std::vector<const std::optional<fs::path>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &ear::resourceBundle(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto* outcome : seen) {
        EXPECT_EQ(outcome, seen.front());
    }
    // The shared result must also equal what a fresh search over the current candidates finds.
    EXPECT_EQ(*seen.front(), ear::locateResourceBundle(ear::resourceBundleCandidates()));
}

}  // namespace
