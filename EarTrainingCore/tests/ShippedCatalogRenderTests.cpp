// SPDX-License-Identifier: MIT
// Every question of the shipped bank must render both of its segments with the shipped piano.
#include <gtest/gtest.h>

#include <filesystem>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace {

using namespace ear;
namespace dsp = ear::MusicDSP;

const std::filesystem::path shippedBundle =
    std::filesystem::path(HARKWELL_SOURCE_DIR) / "EarTrainingCore_EarTrainingCore.bundle";

TEST(ShippedCatalogRendering, EveryQuestionRendersBothSegments) {
    if (!std::filesystem::exists(shippedBundle / "catalog.json"))
        GTEST_SKIP() << "no catalog.json shipped yet";
    const Catalog catalog = Catalog::load(shippedBundle);
    const std::vector<Question> questions = catalog.allQuestions();
    ASSERT_FALSE(questions.empty());
    // The application's own path: the bank comes from the located resource bundle.
    ASSERT_EQ(dsp::pianoSamples().size(), dsp::pianoSampleNotes.size());

    for (const Question& q : questions) {
        for (bool reference : {true, false}) {
            try {
                const SampleBuffer buffer = dsp::render(q, reference, dsp::outputSampleRate);
                EXPECT_FALSE(buffer.empty()) << q.id;
            } catch (const AudioRenderException& e) {
                ADD_FAILURE() << q.id << (reference ? " reference" : " target") << " failed with error "
                              << static_cast<int>(e.error());
            }
        }
    }
}

}  // namespace
