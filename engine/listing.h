// Listing an archive on the console: a line for each entry and a total, or the archive as
// JSON on standard output for scripts ("-json").
#pragma once
#include <string>
#include <vector>

#include "engine/arc_file.h"

// The archive's entries as extraction names them, under the run's options for it.
void PrintListing(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunContext& run);

// The archive as a JSON document: its name, platform and version, and each entry with the
// fields of the verbose listing (their values unsigned, as the record holds them), its name
// as extraction gives it and its kind of data (raw, zlib or xmem).
std::string ArchiveJson(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunOptions& options);
