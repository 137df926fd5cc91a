// Extracting and listing archives.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "common/kept_edits.h"
#include "engine/arc_file.h"
#include "engine/entry_selection.h"

// Opens archiveName, reads its table and extracts it, writes its listing or tests it: every
// entry, or those the selection chooses. An archive extracted into a folder of its own gets
// the folder's record (.brindle).
void ReadArchive(const RunContext& run, EntrySelection& selection);
void ReadArchive(const RunContext& run);

// An archive opened for reading: its header checked and its table read, with the options
// it turned out to need.
struct OpenedArchive {
  ArcFile file;
  RunOptions options;
  std::vector<ArcEntry> table;
};
// Reads the header and table of the archive open on stream; false when it is no archive.
bool OpenArchive(std::FILE* stream, const RunContext& run, OpenedArchive& opened);
// The folder an extraction under these options writes into, stage renaming included.
std::string ExtractionFolderFor(const RunOptions& options);
void WriteVerboseListing(const std::vector<ArcEntry>& table, const RunContext& run);

// The folder an archive is extracted into.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder);
