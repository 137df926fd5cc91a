#include "archive/extract.h"

#include <algorithm>
#include <string_view>

#include "archive/check.h"
#include "archive/conversion.h"
#include "archive/entry_content.h"
#include "archive/payload.h"
#include "archive/stage.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows takes the part before the first dot, less trailing blanks, for the device; it also
// counts COM and LPT with a superscript 1, 2 or 3 among them.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (EqualsNoCase(stem, device)) return true;
  if (stem.size() < 4 || (!EqualsNoCase(stem.substr(0, 3), "COM") && !EqualsNoCase(stem.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

struct ExtractCounts {
  int written = 0, expanded = 0, copied = 0;
};

// Reads, expands, converts and writes one entry; false when extraction must stop.
bool ExtractEntry(ArcFile& archive, const ArcEntry& entry, const std::string& folder, EntryBuffers& buffers,
                  ExtractionCompanions& companions, ExtractCounts& counts) {
  const std::string outputPath = folder + "\\" + entry.path + "." + entry.namePart;

  if (!IsContainedEntryPath(entry.path)) {
    LogPrintf("Error: Skipping %s: its path leaves the output folder.\n", entry.path.c_str());
    return true;
  }
  if (!WindowsCanHoldEntryPath(entry.path)) {
    LogPrintf("Error: Skipping %s: its path has a name Windows does not allow.\n", entry.path.c_str());
    return true;
  }
  if (outputPath.size() > kMaxPathLength) {
    LogPrintf("Error: Skipping %s: the output path is longer than %i characters.\n", outputPath.c_str(),
              int(kMaxPathLength));
    return true;
  }
  EntryContent content;
  if (!ReadEntryContent(archive, entry, outputPath, buffers, content)) return true;

  MakeParentFolders(outputPath);
  std::FILE* output = OpenFile(outputPath, "wb");
  if (!output) {
    LogPrintf("Error: Couldn't open %s for writing.\n", outputPath.c_str());
    return false;
  }
  if (content.raw)
    ++counts.copied;
  else
    ++counts.expanded;

  ConvertExtractedEntry(entry, entry.namePart, folder, content.data, entry.realSize, companions);
  const bool written = std::fwrite(content.data, 1, entry.realSize, output) == entry.realSize;
  if (std::fclose(output) != 0 || !written) {
    // A full disk fails every later entry too.
    LogPrintf("Error: Couldn't write %s.\n", outputPath.c_str());
    return false;
  }
  LogPrintf("Wrote %s (%s)\n", outputPath.c_str(), content.raw ? "copied" : "uncompressed");
  ++counts.written;
  return true;
}

}  // namespace

bool IsContainedEntryPath(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool WindowsCanHoldEntryPath(const std::string& path) {
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    const std::string_view name = std::string_view(path).substr(start, end - start);
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return false;
    if (IsDeviceName(name) || name.find_first_of("<>:\"|?*") != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder) {
  const std::string name = archiveName.substr(0, 260);
  const std::size_t dot = name.rfind('.');
  if (intoArchiveFolder) return dot == std::string::npos ? name : name.substr(0, dot);
  const std::size_t searchEnd = dot == std::string::npos ? name.size() : dot;
  const std::size_t separator = searchEnd == 0 ? std::string::npos : name.find_last_of("\\/", searchEnd - 1);
  return separator == std::string::npos ? "." : name.substr(0, separator);
}

void ExtractEntries(ArcFile& archive) {
  SettleCompressionKind();
  std::string folder = OutputFolderFor(RunSettings.archiveName, RunSettings.extractIntoArchiveFolder);
  if (RunSettings.renameStage) RenameStageNumber(folder, 0);

  ExtractCounts counts;
  EntryBuffers buffers;
  ExtractionCompanions companions;
  for (const ArcEntry& entry : ArcEntries)
    if (!ExtractEntry(archive, entry, folder, buffers, companions, counts)) break;

  LogPrintf("Process complete.\n");
  LogPrintf("Extracted %i files. %i were compressed and %i uncompressed.\n", counts.written, counts.expanded,
            counts.copied);
  if (ArcEntries.size() == kMaxArcEntries)
    LogPrintf("Entry limit #%i reached. There's probably unextracted files from the archive.\n", int(kMaxArcEntries));
}

void WriteVerboseListing() {
  const std::string listingName = RunSettings.archiveName + ".verbose.txt";
  std::FILE* listing = OpenFile(listingName, "wb");
  if (!listing) {
    LogPrintf("Error: Couldn't open %s for writing.", listingName.c_str());
    return;
  }
  for (const ArcEntry& entry : ArcEntries) {
    std::fprintf(listing,
                 "Path=%s\r\n  filenameHash=%i\r\n  correctExt=%s\r\n  compressedSize=%i\r\n  offset=%i\r\n"
                 "  flags=%i\r\n  realSize=%i\r\n  unknownFlag=%i\r\n",
                 entry.path.c_str(), int(entry.typeHash), entry.namePart.c_str(), int(entry.compressedSize),
                 int(entry.offset), int(entry.sizeWord), int(entry.realSize), int(entry.flags));
  }
  LogPrintf("Wrote %s.\n", listingName.c_str());
  std::fclose(listing);
}

void ReadArchive() {
  std::FILE* stream = OpenFile(RunSettings.archiveName, "rb");
  if (!stream) {
    LogPrintf("Error: Couldn't open %s for reading.\n", RunSettings.archiveName.c_str());
    return;
  }
  std::FILE* orderFile = nullptr;
  if (RunSettings.useFileOrderText && RunSettings.action == Action::Extract) {
    if (RunSettings.renameStage) RenameStageNumber(RunSettings.fileOrderPath, 0);
    orderFile = OpenFile(RunSettings.fileOrderPath, "wb");
    if (!orderFile) {
      LogPrintf("Error: Couldn't open %s for writing.\n", RunSettings.fileOrderPath.c_str());
      std::fclose(stream);
      return;
    }
  }

  ArcFile archive;
  archive.stream = stream;
  const bool readable = ReadArcHeader(archive);
  if (readable) {
    ReadArcEntries(archive, orderFile);
    if (RunSettings.action == Action::List)
      WriteVerboseListing();
    else if (RunSettings.action == Action::Test)
      CheckEntries(archive);
    else
      ExtractEntries(archive);
  }
  std::fclose(stream);
  if (orderFile) {
    if (readable) LogPrintf("Wrote file order to %s.\n", RunSettings.fileOrderPath.c_str());
    std::fclose(orderFile);
  }
}
