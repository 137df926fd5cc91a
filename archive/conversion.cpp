/*
 * Finds the row of the format table that fits an entry being extracted or a listed file about to
 * be packed, and runs that row's export or import. On extraction, exporting and writing are
 * separate steps: the result is written only once all its paths are claimed for the entry. On
 * packing, each file is opened for its first bytes, matched to a row and imported, and successes
 * are counted by row.
 */
#include "archive/conversion.h"

#include <new>

#include "archive/file_list.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"

namespace {

// Paths compared as the file systems the archives come from compare them.
std::string FoldPath(std::string path) {
  // Only ASCII letters are folded and other bytes stay as they are: "Dir/A.TXT" and "dir\a.txt"
  // both become "dir\a.txt".
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return path;
}

// Every file the conversion writes or removes.
std::vector<std::string> PathsOf(const ConversionResult& result) {
  std::vector<std::string> paths;
  for (const ConvertedFile& file : result.files) paths.push_back(result.PathOf(file));
  return paths;
}

}  // namespace

// Checks all paths before recording one, so a refused conversion leaves no claims behind. An entry
// may claim its own paths again.
bool ExtractionCompanions::Claim(const std::vector<std::string>& paths, const std::string& entryName) {
  for (const std::string& path : paths) {
    const auto writer = writers_.find(FoldPath(path));
    if (writer != writers_.end() && writer->second != entryName) {
      LogPrintf("Error: %s is not converted: %s was already written for %s in this run.\n", entryName.c_str(),
                path.c_str(), writer->second.c_str());
      return false;
    }
  }
  // A path already present can only belong to this same entry here, and emplace leaves it as it
  // is.
  for (const std::string& path : paths) writers_.emplace(FoldPath(path), entryName);
  return true;
}

ConversionResult ExportExtractedEntry(const ArcEntry& entry, const std::string& namePart, const std::string& folder,
                                      const uint8_t* content, uint32_t realSize, const ConvertOptions& options,
                                      const RunSettingsRecord& switches) {
  FormatUse use = FormatUse::None;
  const FormatRow* row =
      FindFormat({ConversionPass::Extraction, namePart, content, realSize, options.platform, &switches}, use);
  // A row can also match for a use other than export; that gives an empty result, as no match
  // does.
  if (!row || use != FormatUse::Export) return {};
  return row->exportFiles({folder, entry.path, namePart, content, realSize, options});
}

void WriteExtractedConversion(const ConversionResult& result, const std::string& entryName,
                              ExtractionCompanions& companions) {
  if (companions.Claim(PathsOf(result), entryName)) WriteConversion(result);
}

void SplitAtFirstDot(const std::string& relativePath, std::string& base, std::string& extension) {
  const std::size_t dot = relativePath.find('.');
  // Without a dot, find gives npos and substr takes the whole path as the base.
  base = relativePath.substr(0, dot);
  extension.clear();
  if (dot == std::string::npos) return;
  for (std::size_t i = dot + 1; i < relativePath.size(); ++i)
    if (relativePath[i] != '.') extension += relativePath[i];
}

ConversionCounters TryToConvertFiles(const FileList& list, const std::string& packFolder) {
  const std::vector<FormatRow>& table = FormatTable();
  ConversionCounters counts(table.size(), 0);
  const ConvertOptions options = ConvertOptionsOf(RunSettings);
  for (std::size_t index : list.order) {
    const FileRow& row = list.rows[index];
    if (!row.valid || row.folder) continue;
    std::string base, extension;
    SplitAtFirstDot(row.relativePath, base, extension);
    const std::string baseName = packFolder + "\\" + base;
    const std::string fullPath = baseName + "." + extension;

    std::FILE* file = OpenFile(fullPath, "rb");
    if (!file) {
      LogPrintf("Warning: Could not open %s for reading during TryToConvertFiles()\n", fullPath.c_str());
      continue;
    }
    // A file of two bytes gives magicSize 2 and leaves the last two bytes zero, so the size must
    // go along with the array.
    uint8_t magic[4] = {};
    const std::size_t magicSize = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);

    FormatUse use = FormatUse::None;
    const FormatRow* format =
        FindFormat({ConversionPass::Packing, extension, magic, magicSize, options.platform, &RunSettings}, use);
    if (!format || use != FormatUse::Import) continue;
    // Running out of memory costs only this file its conversion: it is not counted, and the loop
    // goes on.
    try {
      // The row's distance from the table's start is its counter's index, so format must point
      // into this same table.
      if (ImportWithRow(*format, baseName, fullPath, options)) ++counts[std::size_t(format - table.data())];
    } catch (const std::bad_alloc&) {
      LogPrintf("Error: Not enough memory to convert %s.\n", fullPath.c_str());
    }
  }
  return counts;
}
