// SPDX-License-Identifier: MIT
// The generated history is shaped like real practice: the answers asked for, spread over the
// days, on the shipped exercises, with misses the progress queries can find.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "EarTrainingCore/QuestionSelection.hpp"
#include "HistoryGenerator.hpp"

using namespace history;

TEST(HistoryGeneratorTest, FillsTheDaysWithRoundsOfTheShippedExercises) {
    std::string folder = (std::filesystem::temp_directory_path() / "harkwell-generator-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const auto catalog = ear::Catalog::load();
    constexpr std::int64_t day = 86'400'000;
    const std::int64_t end = 1'800'000'000'000 / day * day;
    {
        HistoryStore store(std::filesystem::path(folder) / "history.sqlite");
        const auto written = generateHistory(store, catalog, {3000, 30, end, 9});
        EXPECT_EQ(written, 3000);
        EXPECT_EQ(store.answerCount(), 3000);

        const auto trend = store.trend(std::nullopt, end - day);
        ASSERT_EQ(trend.size(), 30U);
        for (const auto& entry : trend) {
            EXPECT_GE(entry.tally.asked, 90);
            EXPECT_LT(entry.tally.right, entry.tally.asked);
        }
        const auto progress = store.progress({end, end, end - 7 * day});
        EXPECT_EQ(progress.size(), ear::allCategories.size());
        for (const auto& exercise : progress) {
            EXPECT_FALSE(store.confusions(exercise.exercise).empty());
            EXPECT_EQ(exercise.session.asked, 0);
        }
        // The items are the bank's: a weak-spot round can be drawn from them.
        const auto summary = store.summary("builtin", std::string("triad"), end);
        const auto pool = catalog.questions(ear::TrainingCategory::triad, "mixed");
        std::size_t known = 0;
        for (const auto& q : pool) known += summary.find(ear::itemKey(q)) != nullptr;
        EXPECT_GT(known, pool.size() / 2);
    }
    std::filesystem::remove_all(folder);
}
