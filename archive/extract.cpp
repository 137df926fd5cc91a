#include "archive/extract.h"

#include <algorithm>
#include <string_view>

#include "archive/check.h"
#include "archive/conversion.h"
#include "archive/entry_content.h"
#include "archive/file_order.h"
#include "archive/payload.h"
#include "archive/stage.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/text.h"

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
  int written = 0, expanded = 0, copied = 0, failed = 0;
};

enum class EntryOutcome { Written, Skipped, Failed, Stop };

std::string OutputPathFor(const ArcEntry& entry, const std::string& folder) {
  return folder + "\\" + entry.path + "." + entry.namePart;
}

// A link below the output folder would send the file elsewhere; a FIFO would block.
const char* DiskProblem(const ArcEntry& entry, const std::string& folder, const std::string& outputPath) {
  if (LinkOnTheWay(folder, entry.path + "." + entry.namePart))
    return "a link on its path inside the output folder would be written through";
  if (PathExists(outputPath) && !IsRegularFile(outputPath)) return "something that is not a plain file has its name";
  return nullptr;
}

// Reads, expands, converts and writes one entry.
EntryOutcome ExtractEntry(ArcFile& archive, const ArcEntry& entry, const std::string& folder, EntryBuffers& buffers,
                          ExtractionCompanions& companions, ExtractCounts& counts) {
  const std::string outputPath = OutputPathFor(entry, folder);

  if (const char* problem = EntryPathProblem(entry.path)) {
    LogPrintf("Error: Skipping %s: %s.\n", EscapeControlCharacters(entry.path).c_str(), problem);
    return EntryOutcome::Skipped;
  }
  if (outputPath.size() > kMaxPathLength) {
    LogPrintf("Error: Skipping %s: the output path is longer than %i characters.\n", outputPath.c_str(),
              int(kMaxPathLength));
    return EntryOutcome::Skipped;
  }
  if (const char* problem = DiskProblem(entry, folder, outputPath)) {
    LogPrintf("Error: Skipping %s: %s.\n", outputPath.c_str(), problem);
    return EntryOutcome::Skipped;
  }
  // Expanded before the file is opened, so that a failure leaves an existing file as it was.
  EntryContent content;
  if (!ReadEntryContent(archive, entry, outputPath, buffers, content, "; the file was not written."))
    return EntryOutcome::Skipped;
  if (!content.expandedCleanly) {
    ++counts.failed;
    return EntryOutcome::Failed;
  }

  MakeParentFolders(outputPath);
  std::FILE* output = OpenFile(outputPath, "wb");
  if (!output) {
    LogPrintf("Error: Couldn't open %s for writing.\n", outputPath.c_str());
    return EntryOutcome::Stop;
  }
  if (content.raw)
    ++counts.copied;
  else
    ++counts.expanded;

  ConvertExtractedEntry(entry, entry.namePart, folder, content.data, entry.realSize, companions);
  if (!WriteAndClose(output, content.data, entry.realSize)) {
    // A full disk fails every later entry too.
    LogPrintf("Error: Couldn't write %s.\n", outputPath.c_str());
    return EntryOutcome::Stop;
  }
  LogPrintf("Wrote %s (%s)\n", outputPath.c_str(), content.raw ? "copied" : "uncompressed");
  ++counts.written;
  return EntryOutcome::Written;
}

// Whether the disk of the output folder can take every entry that will be written.
bool FitsOnTheDisk(const ArcFile& archive, const std::string& folder) {
  uint64_t needed = 0;
  for (const ArcEntry& entry : ArcEntries)
    if (!EntryPathProblem(entry.path) && OutputPathFor(entry, folder).size() <= kMaxPathLength &&
        RecordDataIsReadable(archive, entry))
      needed += entry.realSize;
  uint64_t available = 0;
  if (!FreeSpaceFor(folder, available) || needed <= available) return true;
  LogPrintf("Error: The archive's files need %llu bytes, but the disk of %s has only %llu bytes free. Nothing was "
            "extracted.\n",
            static_cast<unsigned long long>(needed), folder.c_str(), static_cast<unsigned long long>(available));
  return false;
}

}  // namespace

bool HasControlCharacter(const std::string& path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string EscapeControlCharacters(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? FormatText("\\x%02X", byte) : std::string(1, c);
  }
  return shown;
}

const char* EntryPathProblem(const std::string& path) {
  // First, so that no other check's message shows the raw bytes.
  if (HasControlCharacter(path)) return "its path holds control characters";
  if (!IsContainedEntryPath(path)) return "its path leaves the output folder";
  if (!WindowsCanHoldEntryPath(path)) return "its path has a name Windows does not allow";
  return nullptr;
}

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

bool ExtractEntries(ArcFile& archive, std::FILE* orderFile) {
  SettleCompressionKind();
  std::string folder = OutputFolderFor(RunSettings.archiveName, RunSettings.extractIntoArchiveFolder);
  if (RunSettings.renameStage) RenameStageNumber(folder, 0);
  if (!FitsOnTheDisk(archive, folder)) return false;

  ExtractCounts counts;
  EntryBuffers buffers;
  ExtractionCompanions companions;
  for (const ArcEntry& entry : ArcEntries) {
    const EntryOutcome outcome = ExtractEntry(archive, entry, folder, buffers, companions, counts);
    if (outcome == EntryOutcome::Stop) break;
    // Only a file that is there is listed, so that repacking never reaches for another.
    if (outcome == EntryOutcome::Written && orderFile) WriteFileOrderLine(orderFile, entry.path, entry.namePart);
  }

  LogPrintf("Process complete.\n");
  LogPrintf("Extracted %i files. %i were compressed and %i uncompressed.\n", counts.written, counts.expanded,
            counts.copied);
  if (counts.failed) LogPrintf("%i files failed to uncompress and were not written.\n", counts.failed);
  if (ArcEntries.size() == kMaxArcEntries)
    LogPrintf("Entry limit #%i reached. There's probably unextracted files from the archive.\n", int(kMaxArcEntries));
  return true;
}

void WriteVerboseListing() {
  const std::string listingName = RunSettings.archiveName + ".verbose.txt";
  std::FILE* listing = OpenFile(listingName, "wb");
  if (!listing) {
    LogPrintf("Error: Couldn't open %s for writing.\n", listingName.c_str());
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
  bool extracted = false;
  if (ReadArcHeader(archive)) {
    ReadArcEntries(archive);
    if (RunSettings.action == Action::List)
      WriteVerboseListing();
    else if (RunSettings.action == Action::Test)
      CheckEntries(archive);
    else
      extracted = ExtractEntries(archive, orderFile);
  }
  std::fclose(stream);
  if (orderFile) {
    if (extracted) LogPrintf("Wrote file order to %s.\n", RunSettings.fileOrderPath.c_str());
    std::fclose(orderFile);
  }
}
