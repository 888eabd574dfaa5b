// SPDX-License-Identifier: MIT
// Reading a question file whole, but only a regular file of bounded size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "EarTrainingCore/InputBounds.hpp"

namespace ear::detail {

// "cannot read <file>: <reason>".
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind and size are settled before any byte is read: a FIFO or a device in place of the
// file would block or feed without end, and a huge file would burn memory before the decoder
// refused it.
std::string readBoundedFile(const std::filesystem::path& file,
                            std::uintmax_t maximumBytes = InputBounds::maximumFileBytes);

}  // namespace ear::detail
