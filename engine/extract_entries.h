// Extracting the entries of an archive's table on the run's workers.
#pragma once
#include <string>
#include <vector>

#include "common/kept_edits.h"
#include "engine/arc_file.h"

// Extracts every entry of the table on the run's workers; each file written (or kept) gets
// its line in orderLines when given. False when nothing was extracted.
bool ExtractEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, std::string* orderLines,
                    KeptEdits& kept, const RunContext& run);
