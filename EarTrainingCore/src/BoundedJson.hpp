// SPDX-License-Identifier: MIT
// Parsing outside input with bounded cost: depth, value count and memory are checked as the
// parser goes, not after it has built whatever the file asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ear::detail {

using Json = nlohmann::json;

// Where a value sits: object keys and array indices from the root, unescaped.
using JsonLocation = std::vector<std::string>;

// "/exercises/0/questions/12" (RFC 6901: "~" and "/" escaped); "" for the root.
std::string jsonPointer(const JsonLocation& location);

// The document broke a bound or is not JSON; location() is where the parser stood.
class BoundedJsonError : public std::runtime_error {
public:
    BoundedJsonError(JsonLocation location, const std::string& sentence, bool malformed)
        : std::runtime_error(sentence), location_(std::move(location)), malformed_(malformed) {}
    const JsonLocation& location() const noexcept { return location_; }
    // Not JSON at all (rather than JSON beyond a bound).
    bool malformed() const noexcept { return malformed_; }

private:
    JsonLocation location_;
    bool malformed_;
};

// An array whose elements are handed over one by one as each is complete, instead of being
// kept in the document: the bulk of a question file (its questions) never exists twice.
// `path` names the array by its keys from the root, "*" matching any key or index. In the
// returned document such an array is present but empty.
struct StreamedArray {
    std::vector<std::string_view> path;
    // Called at the start of every array the path matches (a fresh list begins).
    std::function<void(const JsonLocation& array)> started;
    std::function<void(const JsonLocation& array, std::size_t index, Json&& element)> element;
    // A member of each element, an array, that files often repeat from element to element (a
    // question's answer list). Written byte for byte as the last one read, it is not parsed
    // again: the element holds a discarded value there instead, for the receiver to take the
    // last one it decoded. It still counts its values towards the bounds.
    std::string_view repeatedMember = {};
};

struct JsonBounds {
    std::size_t maximumDepth;
    std::size_t maximumValues;
    std::size_t maximumDocumentBytes;
};

// The bounds for a file of this many bytes (InputBounds).
JsonBounds boundsForFileOf(std::size_t bytes);

// Parses strictly (no comments, no trailing text, valid UTF-8, no repeated key in an object).
// Throws BoundedJsonError; anything the callbacks throw passes through unchanged.
Json parseBounded(std::string_view text, const JsonBounds& bounds, std::span<const StreamedArray> streamed);

}  // namespace ear::detail
