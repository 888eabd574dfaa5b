// SPDX-License-Identifier: MIT
#include "BoundedJson.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "EarTrainingCore/InputBounds.hpp"
#include "StrictJsonReader.hpp"

namespace ear::detail {

namespace {

// What one parsed value costs in nlohmann's document, roughly as its allocations weigh:
// the value itself with an array slot's growth slack, a map node per object member, and
// the heap block of a string too long for the in-place buffer.
constexpr std::size_t valueCost = 32;
constexpr std::size_t containerCost = 48;
constexpr std::size_t memberCost = 64;
constexpr std::size_t inPlaceStringBytes = 15;

std::size_t stringCost(std::size_t length) { return length > inPlaceStringBytes ? length + 1 + 16 : 0; }

class BoundedBuilder {
public:
    BoundedBuilder(const JsonBounds& bounds, std::span<const StreamedArray> streamed)
        : bounds_(bounds), streamed_(streamed) {
        // Frames never move: a streamed array's pending element is written through a pointer.
        frames_.reserve(bounds.maximumDepth + 1);
    }

    Json take() { return std::move(root_); }

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool b) { return value(Json(b)); }
    bool number_integer(Json::number_integer_t n) { return value(Json(n)); }
    bool number_unsigned(Json::number_unsigned_t n) { return value(Json(n)); }
    bool number_float(Json::number_float_t n, const std::string& literal) {
        // An integer literal just below -2^63 is kept as a double and rounds onto exactly
        // -2^63, which would then pass as the smallest int64; moved one step further down,
        // the range checks see it as out of range, as the literal is.
        constexpr double int64Minimum = -9223372036854775808.0;
        if (n == int64Minimum && literal.find_first_of(".eE") == std::string::npos) {
            n = std::nextafter(n, -std::numeric_limits<double>::infinity());
        }
        return value(Json(n));
    }
    bool string(std::string& text) {
        const std::size_t cost = stringCost(text.size());
        return value(Json(std::move(text)), cost);
    }
    bool start_object() { return open(Json::object()); }
    bool start_array() { return open(Json::array()); }
    bool key(std::string& name) {
        Frame& frame = frames_.back();
        charge(memberCost + stringCost(name.size()));
        // One lookup both finds a repeated key and makes the member's place.
        const auto [member, added] =
            frame.value->get_ref<Json::object_t&>().emplace(std::move(name), nullptr);
        frame.token = &member->first;
        frame.hasToken = true;
        if (!added) fail("the key \"" + *frame.token + "\" appears twice in one object");
        frame.member = &member->second;
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // An array about to be read: the repeated member, when the last one read was written the
    // same, is skipped.
    ArrayPlan arrayStarts(std::string_view rest) {
        if (!atRepeatedMember()) return {};
        if (!remembered_.empty() && rest.starts_with(remembered_)) {
            count(rememberedValues_ - 1);
            value(Json(Json::value_t::discarded));
            return {remembered_.size(), false};
        }
        valuesBeforeRemembered_ = values_;
        return {0, true};
    }
    void arrayRead(std::string_view text) {
        remembered_ = text;
        rememberedValues_ = values_ - valuesBeforeRemembered_;
    }

    [[noreturn]] void malformed(const std::string& sentence) const {
        fail("is not valid JSON (" + sentence + ")", true);
    }

private:
    struct Frame {
        Json* value = nullptr;
        const StreamedArray* stream = nullptr;  // elements go to it, not into *value
        const std::string* token = nullptr;     // the key being read (objects), in the map
        Json* member = nullptr;                 // its place in the object
        bool hasToken = false;
        std::size_t count = 0;  // elements so far (arrays)
        Json pending;           // a streamed array's element while it is being built
        std::size_t chargeBeforePending = 0;

        // Where the parser stands inside this container, if anywhere yet.
        bool hasPosition() const { return value->is_array() || hasToken; }
        std::string position() const { return value->is_array() ? std::to_string(count) : *token; }
    };

    [[noreturn]] void fail(const std::string& sentence, bool malformed = false) const {
        throw BoundedJsonError(here(), sentence, malformed);
    }

    // Where the parser stands within the outermost `depth` containers. Built only when
    // needed: for an error or a streamed array.
    JsonLocation locationWithin(std::size_t depth) const {
        JsonLocation location;
        for (std::size_t i = 0; i < depth; ++i) {
            if (frames_[i].hasPosition()) location.push_back(frames_[i].position());
        }
        return location;
    }
    JsonLocation here() const { return locationWithin(frames_.size()); }

    // The location of the container about to open, compared with each pattern without
    // building it; most containers are no streamed array.
    const StreamedArray* streamForNewArray() const {
        for (const StreamedArray& candidate : streamed_) {
            if (candidate.path.size() != frames_.size()) continue;
            bool matches = true;
            for (std::size_t i = 0; i < frames_.size() && matches; ++i) {
                const Frame& frame = frames_[i];
                const std::string_view wanted = candidate.path[i];
                if (!frame.hasPosition()) {
                    matches = false;
                } else if (wanted != "*") {
                    matches = frame.value->is_array() ? wanted == std::to_string(frame.count)
                                                      : wanted == *frame.token;
                }
            }
            if (matches) return &candidate;
        }
        return nullptr;
    }

    void charge(std::size_t bytes) {
        used_ += bytes;
        if (used_ > bounds_.maximumDocumentBytes) {
            fail("makes the document larger than " + std::to_string(bounds_.maximumDocumentBytes) +
                 " bytes in memory, more than a file of this size can need");
        }
    }

    void count(std::size_t values = 1) {
        values_ += values;
        if (values_ > bounds_.maximumValues) {
            fail("is one value more than the " + std::to_string(bounds_.maximumValues) + " a file may hold");
        }
    }

    // The parser stands at the repeated member of a streamed array's element.
    bool atRepeatedMember() const {
        if (frames_.size() < 2) return false;
        const Frame& element = frames_.back();
        const Frame& array = frames_[frames_.size() - 2];
        return array.stream != nullptr && !array.stream->repeatedMember.empty() &&
               element.value->is_object() && element.hasToken &&
               *element.token == array.stream->repeatedMember;
    }

    // Places a complete value (a scalar, or an empty container about to be filled) where the
    // parser stands, and returns where it now lives.
    Json* place(Json&& v, std::size_t cost) {
        const std::size_t before = used_;
        count();
        charge(valueCost + cost);
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& top = frames_.back();
        if (top.value->is_array()) {
            if (top.stream != nullptr) {
                top.chargeBeforePending = before;
                top.pending = std::move(v);
                return &top.pending;
            }
            top.value->push_back(std::move(v));
            return &top.value->back();
        }
        *top.member = std::move(v);
        return top.member;
    }

    // A streamed array's element is complete: hand it over and forget what it cost.
    void deliver(Frame& array) {
        // The array is the innermost container: its location is where its parent stands.
        array.stream->element(locationWithin(frames_.size() - 1), array.count, std::move(array.pending));
        array.pending = nullptr;
        used_ = array.chargeBeforePending;
    }

    void advance() {
        Frame& top = frames_.back();
        if (top.value->is_array()) {
            if (top.stream != nullptr) deliver(top);
            ++top.count;
        } else {
            top.hasToken = false;
        }
    }

    bool value(Json&& v, std::size_t cost = 0) {
        place(std::move(v), cost);
        if (!frames_.empty()) advance();
        return true;
    }

    bool open(Json&& container) {
        if (frames_.size() >= bounds_.maximumDepth) {
            fail("nests deeper than " + std::to_string(bounds_.maximumDepth) + " levels");
        }
        const bool isArray = container.is_array();
        const StreamedArray* stream = isArray ? streamForNewArray() : nullptr;
        if (stream != nullptr && stream->started) stream->started(here());
        Frame frame;
        frame.value = place(std::move(container), containerCost);
        frame.stream = stream;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        frames_.pop_back();
        if (!frames_.empty()) advance();
        return true;
    }

    JsonBounds bounds_;
    std::span<const StreamedArray> streamed_;
    std::vector<Frame> frames_;
    Json root_;
    std::size_t used_ = 0;
    std::size_t values_ = 0;
    // The text of the last repeated member read, and the values it holds.
    std::string_view remembered_;
    std::size_t rememberedValues_ = 0;
    std::size_t valuesBeforeRemembered_ = 0;
};

}  // namespace

std::string jsonPointer(const JsonLocation& location) {
    std::string pointer;
    for (const std::string& token : location) {
        pointer += '/';
        for (char c : token) {
            if (c == '~') {
                pointer += "~0";
            } else if (c == '/') {
                pointer += "~1";
            } else {
                pointer += c;
            }
        }
    }
    return pointer;
}

JsonBounds boundsForFileOf(std::size_t bytes) {
    return {InputBounds::maximumDepth, InputBounds::maximumValues,
            bytes * InputBounds::documentBytesPerFileByte + InputBounds::documentAllowanceBytes};
}

Json parseBounded(std::string_view text, const JsonBounds& bounds, std::span<const StreamedArray> streamed) {
    BoundedBuilder builder(bounds, streamed);
    StrictJsonReader<BoundedBuilder>(text, builder).read();
    return builder.take();
}

}  // namespace ear::detail
