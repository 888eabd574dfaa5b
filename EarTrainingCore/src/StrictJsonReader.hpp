// SPDX-License-Identifier: MIT
// A strict JSON reader (RFC 8259) that hands each value to a handler as it is read, with the
// event names of nlohmann's SAX interface. It exists for speed: nlohmann's lexer fetches and
// records one character at a time, which alone cost more than the time allowed for loading
// twenty large banks; this one copies plain runs of a string at once and makes a number from
// its text in one call. It accepts exactly what nlohmann's parser accepts (a leading UTF-8
// byte order mark included) and reads numbers as it does: an integer that fits in 64 bits is
// an integer (unsigned when not negative), any other number a double, and a number too large
// for a double is an error.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace ear::detail {

// What the handler asks of an array about to be read: skip it (`skip` bytes, the array's whole
// text, which the handler has already seen and stands in for itself), or read it and hand
// back its text afterwards (`remember`), or just read it.
struct ArrayPlan {
    std::size_t skip = 0;
    bool remember = false;
};

// Handler: null(), boolean(bool), number_integer(std::int64_t), number_unsigned(std::uint64_t),
// number_float(double, const std::string& literal), string(std::string&), key(std::string&),
// start_object(), end_object(), start_array(), end_array(), each returning nothing;
// ArrayPlan arrayStarts(std::string_view rest) before an array value (the text from its '['
// on) and arrayRead(std::string_view text) after one it asked to remember; and
// [[noreturn]] malformed(const std::string& sentence) for text that is not JSON. The handler
// bounds the nesting depth (by throwing); the reader stops at its own, far deeper, limit too.
template <typename Handler>
class StrictJsonReader {
public:
    StrictJsonReader(std::string_view text, Handler& handler)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

    void read() {
        if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") at_ += 3;
        skipSpace();
        value(0);
        skipSpace();
        if (at_ != end_) fail("unexpected text after the value");
    }

private:
    static constexpr std::size_t ownDepthLimit = 512;

    [[noreturn]] void fail(const std::string& what) const {
        // Line and column (in bytes, from 1) of the byte the reader stopped at, as editors count.
        std::size_t line = 1;
        const char* lineStart = begin_;
        for (const char* c = begin_; c < at_; ++c) {
            if (*c == '\n') {
                ++line;
                lineStart = c + 1;
            }
        }
        const std::size_t column = static_cast<std::size_t>(at_ - lineStart) + 1;
        handler_.malformed("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                           what);
    }

    static std::string shown(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
        static constexpr char hex[] = "0123456789ABCDEF";
        return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    void expectAfter(char wanted, const char* what) {
        skipSpace();
        if (at_ == end_ || *at_ != wanted) fail(unexpected() + "; expected " + what);
        ++at_;
    }

    std::string unexpected() const {
        return at_ == end_ ? std::string("unexpected end of the text") : "unexpected " + shown(*at_);
    }

    void value(std::size_t depth) {
        if (at_ == end_) fail(unexpected() + "; expected a value");
        switch (*at_) {
        case '{': object(depth + 1); return;
        case '[': {
            // The handler may know this array already, written byte for byte the same.
            const char* start = at_;
            const ArrayPlan plan =
                handler_.arrayStarts(std::string_view(start, static_cast<std::size_t>(end_ - start)));
            if (plan.skip > 0) {
                at_ += plan.skip;
                return;
            }
            array(depth + 1);
            if (plan.remember)
                handler_.arrayRead(std::string_view(start, static_cast<std::size_t>(at_ - start)));
            return;
        }
        case '"': {
            ++at_;
            readString(text_);
            handler_.string(text_);
            return;
        }
        case 't':
            literal("true");
            handler_.boolean(true);
            return;
        case 'f':
            literal("false");
            handler_.boolean(false);
            return;
        case 'n':
            literal("null");
            handler_.null();
            return;
        default:
            if (*at_ == '-' || (*at_ >= '0' && *at_ <= '9')) {
                number();
                return;
            }
            fail(unexpected() + "; expected a value");
        }
    }

    void literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word) {
            // Stop at the first byte that differs.
            std::size_t same = 0;
            while (at_ + same != end_ && same < word.size() && at_[same] == word[same]) ++same;
            at_ += same;
            fail(unexpected() + " in the literal " + std::string(word));
        }
        at_ += word.size();
    }

    void object(std::size_t depth) {
        if (depth > ownDepthLimit) fail("nests too deeply");
        ++at_;
        handler_.start_object();
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            handler_.end_object();
            return;
        }
        for (;;) {
            skipSpace();
            if (at_ == end_ || *at_ != '"') fail(unexpected() + "; expected a key in double quotes");
            ++at_;
            readString(text_);
            handler_.key(text_);
            expectAfter(':', "':'");
            skipSpace();
            value(depth);
            skipSpace();
            if (at_ != end_ && *at_ == ',') {
                ++at_;
                continue;
            }
            if (at_ != end_ && *at_ == '}') {
                ++at_;
                handler_.end_object();
                return;
            }
            fail(unexpected() + "; expected ',' or '}'");
        }
    }

    void array(std::size_t depth) {
        if (depth > ownDepthLimit) fail("nests too deeply");
        ++at_;
        handler_.start_array();
        skipSpace();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            handler_.end_array();
            return;
        }
        for (;;) {
            skipSpace();
            value(depth);
            skipSpace();
            if (at_ != end_ && *at_ == ',') {
                ++at_;
                continue;
            }
            if (at_ != end_ && *at_ == ']') {
                ++at_;
                handler_.end_array();
                return;
            }
            fail(unexpected() + "; expected ',' or ']'");
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void number() {
        const char* start = at_;
        bool integral = true;
        if (*at_ == '-') ++at_;
        if (at_ == end_ || !isDigit(*at_)) fail(unexpected() + " in a number; expected a digit");
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ != end_ && isDigit(*at_)) ++at_;
        }
        if (at_ != end_ && *at_ == '.') {
            integral = false;
            ++at_;
            if (at_ == end_ || !isDigit(*at_))
                fail(unexpected() + " in a number; expected a digit after '.'");
            while (at_ != end_ && isDigit(*at_)) ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integral = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !isDigit(*at_))
                fail(unexpected() + " in a number; expected a digit in the exponent");
            while (at_ != end_ && isDigit(*at_)) ++at_;
        }
        const std::string_view literal(start, static_cast<std::size_t>(at_ - start));
        if (integral) {
            if (*start == '-') {
                std::int64_t n = 0;
                if (std::from_chars(literal.begin(), literal.end(), n).ec == std::errc()) {
                    handler_.number_integer(n);
                    return;
                }
            } else {
                std::uint64_t n = 0;
                if (std::from_chars(literal.begin(), literal.end(), n).ec == std::errc()) {
                    handler_.number_unsigned(n);
                    return;
                }
            }
        }
        double n = 0;
        const auto result = std::from_chars(literal.begin(), literal.end(), n);
        if (result.ec == std::errc::result_out_of_range) {
            if (tooLarge(literal)) {
                at_ = start;
                fail("the number " + std::string(literal) + " is too large");
            }
            n = *start == '-' ? -0.0 : 0.0;  // too small for a double: it is zero
        } else if (result.ec != std::errc() || result.ptr != literal.end()) {
            at_ = start;
            fail("the number " + std::string(literal) + " cannot be read");
        }
        const std::string text(literal);
        handler_.number_float(n, text);
    }

    // Whether a number a double cannot hold is beyond its largest rather than below its
    // smallest magnitude: by the decimal exponent of its first significant digit.
    static bool tooLarge(std::string_view literal) {
        std::size_t i = literal.front() == '-' ? 1 : 0;
        std::int64_t exponent = 0;  // of the first significant digit
        bool found = false;
        std::int64_t integerDigits = 0;
        for (; i < literal.size() && isDigit(literal[i]); ++i) {
            if (!found && literal[i] != '0') found = true;
            if (found) ++integerDigits;
        }
        if (found) {
            exponent = integerDigits - 1;
        } else if (i < literal.size() && literal[i] == '.') {
            std::int64_t position = -1;
            for (++i; i < literal.size() && isDigit(literal[i]); ++i, --position) {
                if (literal[i] != '0') {
                    found = true;
                    exponent = position;
                    break;
                }
            }
        }
        while (i < literal.size() && literal[i] != 'e' && literal[i] != 'E') ++i;
        if (i < literal.size()) {
            ++i;
            const bool negative = literal[i] == '-';
            if (literal[i] == '+' || literal[i] == '-') ++i;
            std::int64_t written = 0;
            for (; i < literal.size(); ++i)
                written = std::min<std::int64_t>(written * 10 + (literal[i] - '0'), 1'000'000'000);
            exponent += negative ? -written : written;
        }
        return found && exponent > 0;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    std::uint32_t hexQuad() {
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = at_ == end_ ? -1 : hexValue(*at_);
            if (digit < 0) fail(unexpected() + " in a \\u escape; expected a hexadecimal digit");
            code = code * 16 + static_cast<std::uint32_t>(digit);
            ++at_;
        }
        return code;
    }

    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    void escape(std::string& out) {
        ++at_;  // the backslash
        if (at_ == end_) fail(unexpected() + "; expected an escaped character");
        const char c = *at_++;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: --at_; fail(unexpected() + " after a backslash; expected one of \"\\/bfnrtu");
        }
        std::uint32_t code = hexQuad();
        if (code >= 0xDC00 && code <= 0xDFFF)
            fail("a \\u escape of a low surrogate without a high one before it");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u')
                fail("a high surrogate must be followed by \\u and a low one");
            at_ += 2;
            const std::uint32_t low = hexQuad();
            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate must be followed by a low one");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    // Checks one UTF-8 sequence of two to four bytes at the reader and steps over it: well formed
    // (RFC 3629: no overlong forms, no surrogates, nothing beyond U+10FFFF).
    void multibyte() {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
        const unsigned char lead = byte(0);
        std::ptrdiff_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            fail("the text is not UTF-8 (" + shown(static_cast<char>(lead)) + " cannot begin a character)");
        }
        if (end_ - at_ < length) {
            at_ = end_;
            fail("the text is not UTF-8 (a character is cut short)");
        }
        for (std::ptrdiff_t i = 1; i < length; ++i) {
            const unsigned char next = byte(i);
            const bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits) {
                at_ += i;
                fail("the text is not UTF-8 (" + shown(static_cast<char>(next)) + " inside a character)");
            }
        }
        at_ += length;
    }

    // After the opening quote; leaves the reader after the closing one. Text between escapes is
    // copied in one piece, checked as it is scanned.
    void readString(std::string& out) {
        out.clear();
        for (;;) {
            const char* run = at_;
            for (;;) {
                while (at_ != end_) {
                    const auto c = static_cast<unsigned char>(*at_);
                    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                    ++at_;
                }
                if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x80) break;
                multibyte();
            }
            out.append(run, static_cast<std::size_t>(at_ - run));
            if (at_ == end_) fail(unexpected() + "; expected '\"' to close the string");
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                return;
            }
            if (c == '\\') {
                escape(out);
            } else {
                fail("a control character (" + shown(*at_) + ") must be escaped in a string");
            }
        }
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    Handler& handler_;
    std::string text_;  // the string being read, handed to the handler to take
};

}  // namespace ear::detail
