// Testing an archive: every entry is expanded in memory and nothing is written.
#pragma once
#include <vector>

#include "archive/container.h"

// Prints an "Error: " line for each entry that could not be extracted cleanly, then a
// closing line with the count.
void CheckEntries(ArcFile& archive, const std::vector<ArcEntry>& table);
