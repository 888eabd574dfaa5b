// The seven banks and the home screen's entries.
#pragma once

#include <vector>

#include "Records.hpp"

namespace catalog {

Bank singleBank();
Bank triadBank();
Bank seventhBank();
Bank extendedBank();
Bank progressionBank();
Bank frequencyBank();
Bank eqBank();

std::vector<CategoryEntry> categoryEntries();

}  // namespace catalog
