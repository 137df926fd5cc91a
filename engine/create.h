// Packing a folder (or the files of an order file) into an archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/conversion_output.h"
#include "engine/file_list.h"
#include "engine/old_archive.h"
#include "engine/recorded_entries.h"
#include "engine/run_context.h"

// What packing takes beyond the options: the archive it replaces, and what was taken from it
// and from the folder's record, for the lines that say so.
struct PackingSources {
  const OldArchive* oldArchive = nullptr;  // none under "-fresh", or when there is no archive to replace
  std::vector<std::string> takenFromArchive, takenFromRecord;
  std::string recordPath;  // the folder's record, refreshed once packed; empty when it has none
  // What the record says of the entries, when it speaks of stored data of the compression kind
  // (and XMem window) packing writes.
  RecordedEntries recorded;
  // The entries of the archive replaced, when the record says the folder was extracted from
  // some of them: each must have its file, or nothing is packed.
  std::vector<RecordName> archiveEntries;
};

// Packs packFolderName into its archive. Files the old archive holds keep its order (unless
// an order file gives one), and a file whose extension names no type takes the type of the
// one old entry under its path.
void CreateArchive(const RunContext& run, const PackingSources& sources = {});
// The archive a pack of the folder writes: the one "-o" names, else the folder's name and ".arc".
std::string PackedArchiveName(const std::string& packFolder, const RunOptions& options);
// Reads a listed file whole; the error line goes to messages when it can't be read.
bool ReadPackFile(const std::string& fullPath, std::vector<uint8_t>& contents, Diagnostics& messages);
// The record's path field: the relative path up to its last "." among the first 64
// characters; empty when there is none or it is the first character.
std::string ArcPathField(const std::string& relativePath);
