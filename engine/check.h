// Testing an archive: every entry is expanded in memory and nothing is written.
#pragma once
#include <vector>

#include "engine/arc_file.h"

// Expands the entries on the run's workers and prints, in table order, an "Error: " line
// for each that could not be extracted cleanly, then a closing line with the count.
void CheckEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunContext& run);
