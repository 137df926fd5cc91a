// ".brindle" in an extracted folder: the archive it came from and the options that shaped
// it, so that the folder packs back the same way with no options given.
#pragma once
#include <string>
#include <vector>

#include "common/log.h"
#include "common/settings.h"
#include "engine/archive_facts.h"
#include "engine/recorded_entries.h"

// A dot-name, which the folder walk never packs.
constexpr const char* kFolderRecordName = ".brindle";

struct FolderRecord {
  std::string archiveName;  // the archive's file name, without its folders
  ArchiveFacts facts;
  // The options that shaped the folder, as command-line words: the game table, the
  // conversions and their TEX layout, the naming options, the order file.
  std::vector<std::string> optionWords;
  // Extracted with names choosing some of the archive's entries: the folder may lack others.
  bool someEntries = false;
  RecordedEntries entries;
};

// Writes folder\.brindle in place for a folder made from (or packed into) the archive of that
// name and facts under these options, from some of its entries or all, with what it says of
// the entries, in table order; false when it could not be written.
bool WriteFolderRecord(const std::string& folder, const std::string& archiveName, const ArchiveFacts& facts,
                       const RunOptions& options, bool someEntries, const std::vector<RecordedEntry>& entries);

enum class RecordRead { Absent, Read, Bad };
// Reads folder\.brindle. Its contents are checked as any outside input: a bad line is an
// "Error: " naming the file and line and makes the record Bad; an unknown key is warned of
// and passed over.
RecordRead ReadFolderRecord(const std::string& folder, FolderRecord& record, Log& log);
