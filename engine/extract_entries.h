// Extracting the entries of an archive's table on the run's workers.
#pragma once
#include <string>
#include <vector>

#include "common/kept_edits.h"
#include "engine/arc_file.h"
#include "engine/recorded_entries.h"

// Extracts every entry of the table on the run's workers; each file written (or kept) gets
// its line in orderLines when given, and its sizes and hashes as the archive holds it in
// recorded, in table order. False when nothing was extracted.
bool ExtractEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, std::string* orderLines,
                    KeptEdits& kept, std::vector<RecordedEntry>& recorded, const RunContext& run);
