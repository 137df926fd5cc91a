// Reading an archive's header and table, with the platform and stream kind they show.
#pragma once
#include <optional>
#include <vector>

#include "engine/arc_file.h"

struct ArchiveTable {
  // The run's options for this archive: its platform, and the stream kind that goes with it
  // unless an option named one.
  RunOptions options;
  std::vector<ArcEntry> entries;
};

// Checks the header of the opened archive and reads its table. A big-endian archive for
// which no option named the platform or the stream kind is taken for PS3 or Xbox by its
// first stored stream that is not raw (a zlib header, or XMem chunk framing); for Xbox, as
// the header check assumes, when there is none or it is neither. Nothing when the header is
// not an archive's.
std::optional<ArchiveTable> ReadArchiveTable(ArcFile& archive, const RunContext& run);
