// SPDX-License-Identifier: MIT
// The intervals bank (bank format 2): harmonic, ascending and descending intervals.
#pragma once

#include <string>

#include "Records.hpp"

namespace catalog {

Json intervalsBank();

// A bank as its file holds it: indented, but each question on one line of its own, so that the
// file stays small enough to read at a glance and to diff question by question.
std::string bankText(const Json& bank);

}  // namespace catalog
