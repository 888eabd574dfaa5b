// SPDX-License-Identifier: MIT
// The equalisation levels bank (bank format 2): graded levels of band-and-direction questions.
#pragma once

#include "Records.hpp"

namespace catalog {

Json eqLevelsBank();

}  // namespace catalog
