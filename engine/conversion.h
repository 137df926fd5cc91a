// The conversion passes: each extracted entry's export, and the imports that rebuild the
// files of a folder before it is packed. Both choose their converter from FormatTable.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "arc/container.h"
#include "engine/file_list.h"
#include "engine/run_context.h"
#include "formats/format_table.h"

// The companion files the conversions of one extraction have written, and the entry each
// was written for, so that one conversion never replaces another's (a.tex and a.gmd would
// both write a.txt).
class ExtractionCompanions {
 public:
  // Records paths for the entry; false, after an error naming both entries, when another
  // entry's conversion has written one of them.
  bool Claim(const std::vector<std::string>& paths, const std::string& entryName, Log& log);

 private:
  std::unordered_map<std::string, std::string> writers_;  // folded path, entry name
};

// The export of an extracted entry, in memory and touching nothing shared: workers may
// run it side by side. Empty when no row exports the entry.
ConversionResult ExportExtractedEntry(const ArcEntry& entry, const std::string& namePart, const std::string& folder,
                                      const uint8_t* content, uint32_t realSize, const ConvertOptions& options,
                                      const RunOptions& switches);

// Claims the export's files for the entry and writes them with its messages, keeping the
// edits found at their names when they were looked at (LookAtDisk).
void WriteExtractedConversion(const ConversionResult& result, const std::string& entryName,
                              ExtractionCompanions& companions, KeptEdits& kept, Log& log);

// Splits a relative path into base and extension at the last "." of its file name, where
// extraction joined an entry's path and its name part (a.b.tex gives a.b and tex); a name
// without a "." is all base.
void SplitAtExtension(const std::string& relativePath, std::string& base, std::string& extension);

// Rebuilds the listed engine files from their edited companions before packing; the
// successful imports per row of FormatTable.
ConversionCounters TryToConvertFiles(const FileList& list, const std::string& packFolder, const RunContext& run);
