// SPDX-License-Identifier: MIT
// Hostile question files cost little: refused while parsing, with memory at most a small multiple
// of the file's size, and a sound the renderer would refuse named at load time.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "EarTrainingCore/Bank.hpp"
#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/InputBounds.hpp"

namespace {

// Bytes allocated through operator new and not yet freed, and the most there were since the
// last reset.
std::atomic<std::size_t> liveBytes{0};
// peakBytes only rises between resets; peakDuring sets it back to the current live count.
std::atomic<std::size_t> peakBytes{0};

// Adds to the live count, then raises the peak to the new total. compare_exchange_weak reloads
// `seen` when it fails, so the loop ends once the peak is at least `now`, even if another thread
// raised it meanwhile.
void noteAllocation(std::size_t size) {
    const std::size_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peakBytes.load(std::memory_order_relaxed);
    while (now > seen && !peakBytes.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Replaces the global operator new so every allocation is counted. It counts malloc_usable_size
// rather than the requested size because plain delete is not told the size, and counting the same
// figure on both sides keeps the tally balanced. A zero-size request asks malloc for 1 byte so a
// distinct non-null pointer comes back.
[[gnu::noinline]] void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    noteAllocation(malloc_usable_size(memory));
    return memory;
}
// The array and sized forms forward to the plain ones, so each allocation is counted once
// whichever form the library calls.
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    if (memory == nullptr) return;
    liveBytes.fetch_sub(malloc_usable_size(memory), std::memory_order_relaxed);
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory) noexcept { ::operator delete(memory); }
// The given size is ignored; the tally uses the usable size the allocation was counted with.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { ::operator delete(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { ::operator delete(memory); }

namespace {

using Json = nlohmann::ordered_json;

// A load may peak at bytesPerFileByte times the document size plus one mebibyte of slack. For a 4
// MiB file that is 64 MiB + 1 MiB.
constexpr std::size_t mebibyte = 1024 * 1024;
// What a load may hold at once beyond the file itself, per byte of the file.
constexpr std::size_t bytesPerFileByte = 16;

// Joins copies of `item` with `separator` between `open` and `close`, adding an item only while
// the text with one more item, a separator and the close stays under `bytes`. Example: "[", "0",
// ",", "]" with 6 bytes gives "[0,0]", 5 bytes.
std::string repeated(const std::string& open, const std::string& item, const std::string& separator,
                     const std::string& close, std::size_t bytes) {
    std::string text = open;
    while (text.size() + item.size() + separator.size() + close.size() < bytes) {
        if (text.size() > open.size()) text += separator;
        text += item;
    }
    return text + close;
}

// Keys "0", "1", … each with value 0, added until the text reaches `bytes`, so the last entry may
// overshoot it slightly.
std::string numberedKeys(std::size_t bytes) {
    std::string text = "{";
    for (std::size_t i = 0; text.size() < bytes; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    return text + "}";
}

struct Hostile {
    const char* what;
    std::string document;
};

// Each document is about 4 MiB and made of small values that cost far more in memory than in text.
// The last three put that junk where a bank's questions, a catalog's banks or a filter's ids are
// expected.
std::vector<Hostile> hostileDocuments() {
    const std::size_t size = 4 * mebibyte;
    return {
        {"deep nesting", std::string(size / 2, '[') + std::string(size / 2, ']')},
        {"array of empty arrays", repeated("[", "[]", ",", "]", size)},
        {"array of empty objects", repeated("[", "{}", ",", "]", size)},
        {"array of zeros", repeated("[", "0", ",", "]", size)},
        {"object of many keys", numberedKeys(size)},
        {"questions of empty arrays",
         repeated(R"({"format":"harkwell-bank","formatVersion":2,"exercises":[{"questions":[)", "[[],[]]",
                  ",", "]}]}", size)},
        {"catalog bank of empty arrays", repeated(R"({"banks":{"triad":[)", "[[],[]]", ",", "]}}", size)},
        {"filters of empty strings",
         repeated(R"({"exercises":[{"filters":[{"questionIDs":[)", "\"\"", ",", "]}]}]})", size)},
    };
}

// Runs `load` and returns the most memory it held at once beyond what was held before.
std::size_t peakDuring(const std::function<void()>& load) {
    // Only growth during `load` counts; memory held before is subtracted out.
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    load();
    return peakBytes.load() - before;
}

TEST(BoundedParsing, HostileBanksAreRefusedWhileParsingWithBoundedMemory) {
    for (const Hostile& hostile : hostileDocuments()) {
        SCOPED_TRACE(hostile.what);
        std::string sentence;
        // Any BankError is accepted. Its sentence is attached to a memory failure so the refusing
        // limit can be seen.
        const std::size_t peak = peakDuring([&] {
            try {
                ear::Bank::decode(hostile.document);
                ADD_FAILURE() << "loaded";
            } catch (const ear::BankError& error) {
                sentence = error.sentence();
            }
        });
        EXPECT_LT(peak, bytesPerFileByte * hostile.document.size() + mebibyte) << sentence;
    }
}

TEST(BoundedParsing, HostileCatalogsAreRefusedWhileParsingWithBoundedMemory) {
    for (const Hostile& hostile : hostileDocuments()) {
        SCOPED_TRACE(hostile.what);
        const std::size_t peak = peakDuring(
            [&] { EXPECT_THROW(ear::Catalog::decode(hostile.document), ear::CatalogDecodingError); });
        EXPECT_LT(peak, bytesPerFileByte * hostile.document.size() + mebibyte);
    }
}

TEST(BoundedParsing, EachLimitIsNamedWhereItWasCrossed) {
    const struct {
        const char* what;
        std::string document;
        const char* pointer;
        const char* sentenceStart;
    } cases[] = {
        {"depth", std::string(100, '[') + std::string(100, ']'),
         "/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0", "nests deeper than 24 levels"},
        {"memory", "{\"title\":" + repeated("[", "[]", ",", "]", mebibyte) + "}", "/title/",
         "makes the document larger than "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ear::Bank::decode(c.document);
            ADD_FAILURE() << "loaded";
        } catch (const ear::BankError& error) {
            EXPECT_EQ(error.pointer().rfind(c.pointer, 0), 0u) << error.pointer();
            EXPECT_EQ(error.sentence().rfind(c.sentenceStart, 0), 0u) << error.sentence();
        }
    }
}

// Builds a valid bank of questionCount progression questions with one filter listing every id. The
// i % 40 steps keep chord notes within 48 to 90.
Json bankOf(std::size_t questionCount) {
    const Json text{{"zh", "小三度"}, {"en", "Minor 3rd"}};
    Json questions = Json::array();
    for (std::size_t i = 0; i < questionCount; ++i) {
        questions.push_back(
            Json{{"id", "q" + std::to_string(i)},
                 {"category", "progression"},
                 {"type", "m3"},
                 {"chords", {{48 + static_cast<int>(i % 40)}, {51 + static_cast<int>(i % 40)}}},
                 {"answer", "m3"},
                 {"options", {Json{{"id", "m3"}, {"label", text}}, Json{{"id", "M3"}, {"label", text}}}},
                 {"hint", text},
                 {"label", text},
                 {"referenceDisplay", text},
                 {"answerDisplay", text}});
    }
    Json all = Json::array();
    for (std::size_t i = 0; i < questionCount; ++i) all.push_back("q" + std::to_string(i));
    return Json{{"format", "harkwell-bank"},
                {"formatVersion", 2},
                {"id", "big"},
                {"version", 1},
                {"title", text},
                {"description", text},
                {"exercises",
                 {Json{{"id", "e"},
                       {"title", text},
                       {"description", text},
                       {"meta", text},
                       {"filters", {Json{{"id", "mixed"}, {"label", text}, {"questionIDs", all}}}},
                       {"questions", questions}}}}};
}

TEST(BoundedParsing, ALargeRealBankLoadsWithinTheSameMemoryBound) {
    // 12000 questions come to more than the 4 MiB of the hostile documents yet stay under the file
    // limit, so a real bank that large must load within the same bound.
    const std::string document = bankOf(12000).dump();
    ASSERT_GT(document.size(), 4 * mebibyte);
    ASSERT_LT(document.size(), ear::InputBounds::maximumFileBytes);
    std::size_t questions = 0;
    const std::size_t peak =
        peakDuring([&] { questions = ear::Bank::decode(document).exercises[0].questions.size(); });
    EXPECT_EQ(questions, 12000u);
    EXPECT_LT(peak, bytesPerFileByte * document.size() + mebibyte);
}

TEST(BoundedParsing, TwentyThousandChordsAreRefusedWithBoundedMemory) {
    // The chords of one question already weigh more in memory than the bound lets a file of
    // this size use, so the parser stops before the sound is even judged.
    Json question{{"id", "p"},
                  {"category", "progression"},
                  {"reference", {60}},
                  {"answer", "a"},
                  {"options", Json::array()},
                  {"hint", ""},
                  {"label", ""},
                  {"referenceDisplay", ""},
                  {"answerDisplay", ""},
                  {"chords", std::vector<std::vector<int>>(20000, {60, 64, 67, 71})}};
    // A catalog in its own format, holding the one question under banks.progression.
    const std::string document = Json{
        {"schemaVersion", 1},
        {"webSnapshot", "s"},
        {"categories", Json::array()},
        {"banks", {{"progression", {question}}}},
        {"filters", Json::object()}}.dump();
    const std::size_t peak =
        peakDuring([&] { EXPECT_THROW(ear::Catalog::decode(document), ear::CatalogDecodingError); });
    EXPECT_LT(peak, bytesPerFileByte * document.size() + mebibyte);
}

TEST(BoundedParsing, TheShippedCatalogStillLoads) {
    // load takes the bundle directory, not a file.
    EXPECT_NO_THROW(ear::Catalog::load(std::filesystem::path(HARKWELL_SOURCE_DIR) /
                                       "EarTrainingCore_EarTrainingCore.bundle"));
}

// A sound the renderer would refuse fails the catalog's load, named by its place.
TEST(BoundedParsing, CatalogSoundsTheRendererRefusesAreLoadErrors) {
    // Catalog errors name their place in dotted form, such as banks.progression[0].chords, not as
    // a JSON Pointer.
    const auto catalogWith = [](const Json& question) {
        return Json{{"schemaVersion", 1},
                    {"webSnapshot", "s"},
                    {"categories", Json::array()},
                    {"banks", {{"progression", {question}}}},
                    {"filters", Json::object()}}
            .dump();
    };
    // The base question has a reference but no sound of its own; each case adds or removes what
    // makes the sound.
    Json question{{"id", "p"},     {"category", "progression"}, {"reference", {60}},
                  {"answer", "a"}, {"options", Json::array()},  {"hint", ""},
                  {"label", ""},   {"referenceDisplay", ""},    {"answerDisplay", ""}};
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* message;
    } cases[] = {
        {"101 chords",
         [](Json& q) {
             q["chords"] = std::vector<std::vector<int>>(101, {60, 64, 67});
         },
         "banks.progression[0].chords: 101 chords last longer than the 60 s a sound may; at most 100 fit"},
        {"no reference",
         [](Json& q) {
             q["chords"] = {{60}};
             q.erase("reference");
         },
         "banks.progression[0].reference: no notes to play"},
        {"tone of a day",
         [](Json& q) {
             q["category"] = "frequency";
             q["frequency"] = 440;
             q["duration"] = 86400;
         },
         "banks.progression[0].duration: 86400 s is not a tone length above 0 and up to 60 s"},
        {"eq band beyond half the rate",
         [](Json& q) {
             q["category"] = "eq";
             // The message says both ends are excluded, so 22050 Hz itself is refused.
             q["frequency"] = 22050;
         },
         "banks.progression[0].frequency: 22050 Hz is not a frequency between 0 and 22050 Hz (both "
         "excluded)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json broken = question;
        c.change(broken);
        try {
            ear::Catalog::decode(catalogWith(broken));
            ADD_FAILURE() << "loaded";
        } catch (const ear::CatalogDecodingError& error) {
            // The whole message is compared, place and sentence together.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
