// An archive open for reading: its header checked and its table read from the file, with
// what the run is told about them.
#pragma once
#include <cstdio>
#include <vector>

#include "arc/container.h"
#include "engine/run_context.h"

// The archive being read: its stream and size, what the header check found, and how its
// entries are read.
struct ArcFile {
  std::FILE* stream = nullptr;
  uint64_t fileSize = 0;
  // The run's platform, or the one the magic shows when their byte orders differ.
  Platform platform = Platform::Unset;
  // "-alwayscomp": no entry is taken to be stored as is, whatever its sizes.
  bool alwaysCompressed = false;
  bool hasSfhPrefix = false;
  // Big-endian, and no option named the platform or the stream kind: the stored streams
  // tell PS3 from Xbox (ReadArchiveTable).
  bool consoleToTell = false;
  uint32_t version = 0;
  uint32_t entryCount = 0;  // as the header states it
  uint64_t tableOffset = 0;
};

// What a big-endian archive is taken for when nothing tells which console it is for.
constexpr const char* kAssumingXboxMessage =
    "PC or 3DS platform was defined, but this is a console ARC. Assuming it's xbox. Errors will occur if this is a "
    "PS3 ARC.\n";

// Checks the magic (skipping an SFH prefix) and sets the archive's platform, correcting the
// run's when the byte order differs.
bool ReadArcHeader(ArcFile& archive, const RunContext& run);
// Reads the entry table (at most kMaxArcEntries rows); each entry is named and, when asked,
// stage-renamed.
std::vector<ArcEntry> ReadArcEntries(ArcFile& archive, const RunContext& run);
