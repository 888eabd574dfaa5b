// SPDX-License-Identifier: MIT
// The bounded parser's own JSON reader: it accepts what nlohmann's parser accepts and reads the
// same values, names where a text stops being JSON, and skips a streamed element's repeated
// member only when it is written the same, counting its values all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BoundedJson.hpp"

namespace {

using ear::detail::BoundedJsonError;
using ear::detail::Json;
using ear::detail::JsonBounds;
using ear::detail::StreamedArray;

// Tests the bounded JSON reader against nlohmann's parser and against its own bounds. parse wraps
// parseBounded with bounds generous enough not to interfere, plus optional streamed arrays. The
// first test requires each text to be read by both parsers to equal values of equal type, or
// refused by both. When the bounded reader refuses, it must throw a BoundedJsonError marked
// malformed. The other tests check how a fault names its line, column and path, and how a streamed
// list skips a repeated member while still counting its values against maximumValues.
constexpr JsonBounds roomy{64, 1'000'000, 64u * 1024u * 1024u};

Json parse(const std::string& text, const JsonBounds& bounds = roomy,
           std::span<const StreamedArray> streamed = {}) {
    return ear::detail::parseBounded(text, bounds, streamed);
}

TEST(JsonReading, AcceptsAndRefusesWhatNlohmannDoesWithTheSameValues) {
    const std::vector<std::string> texts = {
        // accepted
        "0", "-0", "1", "-1", "9223372036854775807", "-9223372036854775808", "18446744073709551615",
        "18446744073709551616", "-92233720368547758090", "1.5", "-0.25", "1e3", "1E+3", "2.5e-3", "1e308",
        "1e-400", "123456789012345678901234567890", "true", "false", "null", " \t\r\n[ 1 , 2 ]\n", "[]", "{}",
        R"({"a":{"b":[1,{"c":null}]},"d":"e"})", R"("plain")", R"("\"\\\/\b\f\n\r\t")",
        R"("\u0041\u00e9\u4e2d")", R"("\ud83c\udfb5")", R"("\u0000")", "\"小二度 · 旋律音程\"",
        "\"\xF0\x9F\x8E\xB5\"", "\xEF\xBB\xBF[1]",
        // refused
        "", " ", "[", "]", "[1,]", "[,1]", "[1 2]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "01", "-",
        "1.", ".5", "1e", "1e+", "+1", "0x10", "1e309", "-1e400000", "NaN", "Infinity", "tru", "nul",
        "[true false]", "\"open", "\"a\nb\"", "\"\t\"", R"("\x")", R"("\u12")", R"("\u12G4")", R"("\ud83c")",
        R"("\udfb5")", R"("\ud83c\u0041")", "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\x80\"", "\"\xE4\xB8\"", "\"\xE4\xB8", "[1]x",
        "[1][2]", "// c\n1", "'a'"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        bool nlohmannAccepts = true;
        Json expected;
        try {
            // nlohmann's parser is the reference: any text it throws on counts as one the bounded
            // reader must refuse.
            expected = Json::parse(text);
        } catch (const nlohmann::json::exception&) {
            nlohmannAccepts = false;
        }
        try {
            const Json read = parse(text);
            EXPECT_TRUE(nlohmannAccepts) << "accepted " << read.dump();
            EXPECT_EQ(read, expected);
            // nlohmann compares numbers of different kinds equal when their values match, so the
            // type is compared too. This catches an integer read as a float, or a signed value
            // read as unsigned.
            EXPECT_EQ(read.type(), expected.type());
        } catch (const BoundedJsonError& error) {
            EXPECT_FALSE(nlohmannAccepts) << "refused: " << error.what();
            // Refusing bad text must be marked malformed; the counting test below shows that
            // exceeding a bound is not.
            EXPECT_TRUE(error.malformed()) << error.what();
        }
    }
}

// The location is the path of member names and zero-based array indexes at the fault, so in [1,
// 2,,3] the empty slot after two elements is index 2. Lines and columns count from one, which puts
// the second comma on "  2,,3]" in column 5.
TEST(JsonReading, AFaultNamesItsLineColumnAndPlace) {
    const struct {
        const char* text;
        ear::detail::JsonLocation location;
        const char* sentenceStart;
    } cases[] = {
        {"{\"a\": [1,\n  2,,3]}", {"a", "2"}, "is not valid JSON (line 2, column 5: unexpected ','"},
        {"{\"a\": \"x\x01\"}", {"a"}, "is not valid JSON (line 1, column 9: a control character"},
        {"[1, 2",
         {"2"},
         "is not valid JSON (line 1, column 6: unexpected end of the text; expected ',' or ']')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const BoundedJsonError& error) {
            EXPECT_EQ(error.location(), c.location);
            // rfind at position 0 only matches a prefix, so the message must begin with the
            // expected sentence.
            EXPECT_EQ(std::string(error.what()).rfind(c.sentenceStart, 0), 0u) << error.what();
        }
    }
}

// A list whose elements repeat a member: {"list": [{"o": [...], "n": i}, ...]}.

std::vector<Json> streamedElements(const std::string& text, const JsonBounds& bounds = roomy) {
    // Streams the array under member "list" and hands each element to the callback, which keeps
    // it; "o" names the member that may be skipped when repeated.
    std::vector<Json> elements;
    const StreamedArray list{
        {"list"},
        {},
        [&](const auto&, std::size_t, Json&& element) { elements.push_back(std::move(element)); },
        "o"};
    parse(text, bounds, {&list, 1});
    return elements;
}

// A skipped member comes back as a discarded value, and the comparison is with the last copy
// actually read. Element 3's array is written without a space, so it is read and becomes the text
// element 4 is compared with. Element 5 lacks the member and does not reset that text, so element
// 6 is still skipped. Spacing outside the array, as after element 2's, does not count.
TEST(JsonReading, ARepeatedMemberWrittenTheSameIsSkippedAndOnlyThen) {
    const std::vector<Json> elements = streamedElements(
        R"({"list": [{"o": [1, "x"], "n": 0}, {"o": [1, "x"], "n": 1}, {"o": [1, "x"] , "n": 2},)"
        R"( {"o": [1,"x"], "n": 3}, {"o": [1,"x"], "n": 4}, {"n": 5}, {"o": [1,"x"], "n": 6},)"
        R"( {"p": [1,"x"], "o": {"k": [1]}, "n": 7}]})");
    ASSERT_EQ(elements.size(), 8u);
    const Json list = Json::parse(R"([1, "x"])");
    EXPECT_EQ(elements[0]["o"], list);
    EXPECT_TRUE(elements[1]["o"].is_discarded());
    EXPECT_TRUE(elements[2]["o"].is_discarded());
    EXPECT_EQ(elements[3]["o"], list);  // written otherwise, read again
    EXPECT_TRUE(elements[4]["o"].is_discarded());
    EXPECT_FALSE(elements[5].contains("o"));
    EXPECT_TRUE(elements[6]["o"].is_discarded());
    EXPECT_EQ(elements[7]["p"], list);  // another member is never skipped
    EXPECT_EQ(elements[7]["o"], Json::parse(R"({"k": [1]})"));
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i]["n"], i);
}

// Each element costs five values, so 2 + 3 × 5 = 17 is exactly enough even though two of the "o"
// arrays are skipped. With 16, the reader stops inside the third element's "o", and the error is a
// bound, not malformed text.
TEST(JsonReading, ASkippedMemberStillCountsItsValues) {
    // {"list": [ + 3 elements of 1 (object) + 1 ("o" array) + 3 (its numbers) values ] }
    const std::string text = R"({"list": [{"o": [1, 2, 3]}, {"o": [1, 2, 3]}, {"o": [1, 2, 3]}]})";
    JsonBounds bounds = roomy;
    bounds.maximumValues = 2 + 3 * 5;
    EXPECT_EQ(streamedElements(text, bounds).size(), 3u);
    bounds.maximumValues -= 1;
    try {
        streamedElements(text, bounds);
        ADD_FAILURE() << "accepted";
    } catch (const BoundedJsonError& error) {
        EXPECT_EQ(error.location(), (ear::detail::JsonLocation{"list", "2", "o"}));
        EXPECT_FALSE(error.malformed());
    }
}

}  // namespace
