/*
 * Opens an archive, narrows its table to the chosen entries and lists, tests or extracts them.
 * ReadArchive drives this: OpenArchive fills an OpenedArchive with the table and the options the
 * archive needs, the action runs under those options, and after an extraction the order file and
 * the folder record are written. The other functions work on text alone: they refuse or normalise
 * entry paths, escape names for display and derive the output folder from the archive's name.
 */
#include "archive/extract.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "archive/archive_table.h"
#include "archive/check.h"
#include "archive/conversion.h"
#include "archive/entry_content.h"
#include "archive/file_order.h"
#include "archive/folder_record.h"
#include "archive/listing.h"
#include "archive/payload.h"
#include "archive/stage.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/text.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows takes the part before the first dot, less trailing blanks, for the device; it also
// counts COM and LPT with a digit 0 or a superscript 1, 2 or 3 among them.
bool IsDeviceName(std::string_view name) {
  // Without a dot, find gives npos and substr takes the whole name. "con .tar.gz" leaves "con ",
  // then "con", and so counts as a device.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (EqualsNoCase(stem, device)) return true;
  if (stem.size() < 4 || (!EqualsNoCase(stem.substr(0, 3), "COM") && !EqualsNoCase(stem.substr(0, 3), "LPT")))
    return false;
  // The size test above leaves at least one byte here. "COM1" gives "1" and is a device; "COM10"
  // gives "10" and matches neither test below.
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // The superscripts take two bytes each in UTF-8, so the one-byte digit test can't see them.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Characters a console acts on rather than shows: the C0 and C1 controls, DEL, and the
// bidirectional overrides and isolates, which reorder the text after them.
bool IsConsoleControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Judges decoded characters, not bytes: C2 85 is U+0085 and counts, while a lone byte 85 starts no
// character and is stepped over. EscapeControlCharacters does show such a byte as \x85.
bool HasControlCharacter(const std::string& path) {
  for (std::size_t at = 0; at < path.size();) {
    uint32_t c = 0;
    const std::size_t length = Utf8CharacterAt(path, at, c);
    if (length && IsConsoleControl(c)) return true;
    at += length ? length : 1;
  }
  return false;
}

// U+202E, stored as E2 80 AE, comes out as \xE2\x80\xAE. A backslash already in the text is not
// doubled, so the result is for display and can't be turned back reliably.
std::string EscapeControlCharacters(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const std::size_t length = Utf8CharacterAt(text, at, c);
    if (length && !IsConsoleControl(c)) {
      shown.append(text, at, length);
    } else {
      // A character's every byte, or the one byte that starts no character.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
        shown += FormatText("\\x%02X", static_cast<unsigned char>(text[at + i]));
    }
    at += length ? length : 1;
  }
  return shown;
}

// The first problem found is returned, as a string literal that the caller need not free.
const char* EntryPathProblem(const std::string& path) {
  // First, so that no other check's message shows the raw bytes.
  if (HasControlCharacter(path)) return "its path holds control characters";
  if (!IsContainedEntryPath(path)) return "its path leaves the output folder";
  if (!WindowsCanHoldEntryPath(path)) return "its path has a name Windows does not allow";
  return nullptr;
}

// Looks at the text only; links on the disk are not its concern. A name must be exactly ".." to be
// refused: "a..b" passes, but "a\..\b" fails although it would end up inside the folder.
bool IsContainedEntryPath(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  // Refuses "C:name" as well as "C:\name", since the first is relative to a drive's current
  // folder.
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

// "a/./b//c" becomes "a\b\c". A ".." is kept as a name, so this does not replace
// IsContainedEntryPath.
std::string NormalisedEntryPath(const std::string& path) {
  std::string normalised;
  for (std::size_t start = 0; start <= path.size();) {
    // The min turns npos into the path's size. Without it, end + 1 would wrap to 0 and the loop
    // would start over for ever.
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    const std::string_view name = std::string_view(path).substr(start, end - start);
    if (!name.empty() && name != ".") {
      if (!normalised.empty()) normalised += '\\';
      normalised += name;
    }
    start = end + 1;
  }
  return normalised;
}

// Folds A to Z only, byte by byte, which leaves the bytes of longer UTF-8 characters untouched.
// "Tex/./A" and "tex\a" both give "tex\a".
std::string SameFileKey(const std::string& path) {
  std::string key = NormalisedEntryPath(path);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

// A backslash is an ordinary character in a file name outside Windows, but packed it would split
// one name into two.
const char* FolderItemNameProblem(const std::string& name) {
  if (name.find('\\') != std::string::npos) return "holds a backslash, which separates folders in an archive";
  if (HasControlCharacter(name)) return "holds control characters";
  return nullptr;
}

// Each name between separators is tested, folders included, so "aux\x" fails on its first name.
// "." and ".." fail too, as they end in a dot; empty names pass.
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

// For "games\data.arc" the result is "games\data" into the archive's folder and "games" beside it;
// plain "data.arc" gives "." beside it. Only the first 260 bytes of the name are considered.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder) {
  const std::string name = archiveName.substr(0, 260);
  const std::size_t dot = name.rfind('.');
  if (intoArchiveFolder) return dot == std::string::npos ? name : name.substr(0, dot);
  const std::size_t searchEnd = dot == std::string::npos ? name.size() : dot;
  // find_last_of includes the position it is given, hence the - 1; a searchEnd of 0 is handled
  // apart because it would wrap to npos and search the whole name.
  const std::size_t separator = searchEnd == 0 ? std::string::npos : name.find_last_of("\\/", searchEnd - 1);
  return separator == std::string::npos ? "." : name.substr(0, separator);
}

// The labels don't match the fields: filenameHash shows typeHash, correctExt namePart, flags
// sizeWord, and unknownFlag flags. Numbers are printed as signed, so 0xFFFFFFFF appears as -1.
void WriteVerboseListing(const std::vector<ArcEntry>& table, const RunContext& run) {
  const std::string listingName = run.options.archiveName + ".verbose.txt";
  std::string listing;
  for (const ArcEntry& entry : table) {
    listing += FormatText(
        "Path=%s\r\n  filenameHash=%i\r\n  correctExt=%s\r\n  compressedSize=%i\r\n  offset=%i\r\n"
        "  flags=%i\r\n  realSize=%i\r\n  unknownFlag=%i\r\n",
        entry.path.c_str(), int(entry.typeHash), entry.namePart.c_str(), int(entry.compressedSize), int(entry.offset),
        int(entry.sizeWord), int(entry.realSize), int(entry.flags));
  }
  if (!ReplaceFileContents(listingName, listing.data(), listing.size())) {
    run.log.Printf("Error: Couldn't open %s for writing.\n", listingName.c_str());
    return;
  }
  run.log.ResultPrintf("Wrote %s.\n", listingName.c_str());
}

void ReadArchive(const RunContext& run) {
  EntrySelection everything;
  ReadArchive(run, everything);
}

void ReadArchive(const RunContext& run, EntrySelection& selection) {
  const RunOptions& options = run.options;
  std::FILE* stream = OpenFileToRead(options.archiveName);
  if (!stream) {
    run.log.Printf("Error: Couldn't open %s for reading.\n", options.archiveName.c_str());
    return;
  }
  // Opened before the table is read, so that an order path that can't be written ends the run
  // before any file is extracted.
  std::optional<FileOrderOutput> orderFile;
  if (options.useFileOrderText && options.action == Action::Extract) {
    std::string orderPath = options.fileOrderPath;
    if (options.renameStage) RenameStageNumber(orderPath, 0, options);
    orderFile.emplace(orderPath);
    if (!orderFile->IsOpen()) {
      run.log.Printf("Error: Couldn't open %s for writing.\n", orderPath.c_str());
      std::fclose(stream);
      return;
    }
  }

  OpenedArchive opened;
  bool extracted = false;
  std::string orderLines;
  std::vector<RecordedEntry> recorded;
  KeptEdits kept(options.overwriteEdits, "the archive");
  const bool selective = selection.Chooses();
  const bool read = OpenArchive(stream, run, opened);
  if (read) opened.table = selection.Select(std::move(opened.table), options.archiveName);
  // An archive with no entries still counts as chosen when no names were given; only a selection
  // that matches nothing stops here.
  const bool chosen = read && (!selective || !opened.table.empty());
  if (read && !chosen)
    run.log.Printf("No entry of %s matches the names given; nothing was done with it.\n", options.archiveName.c_str());
  if (chosen) {
    // The action runs with the options the archive turned out to need, not with those the user
    // gave.
    const RunContext inArchive = run.With(opened.options);
    if (options.action == Action::List) {
      PrintListing(opened.file, opened.table, inArchive);
      WriteVerboseListing(opened.table, inArchive);
    } else if (options.action == Action::Test) {
      CheckEntries(opened.file, opened.table, inArchive);
    } else {
      extracted =
          ExtractEntries(opened.file, opened.table, orderFile ? &orderLines : nullptr, kept, recorded, inArchive);
    }
  }
  // opened.file.stream dangles from here on; the code below uses only the other fields of
  // opened.file.
  std::fclose(stream);
  // These options go into the folder record. They name an order file only once Finish has
  // succeeded, so a failed or absent one is not relied on later.
  RunOptions made = opened.options;
  made.useFileOrderText = false;
  if (orderFile && extracted) {
    made.useFileOrderText = orderFile->Finish(orderLines);
    if (made.useFileOrderText && selective)
      run.log.ResultPrintf("Wrote file order to %s. It lists the selected files only.\n", orderFile->Path().c_str());
    else if (made.useFileOrderText)
      run.log.ResultPrintf("Wrote file order to %s.\n", orderFile->Path().c_str());
    else
      run.log.Printf("Error: Couldn't write %s. An older file of that name is left as it was.\n",
                     orderFile->Path().c_str());
  }
  // An order file of some of the entries must not steer a pack of the folder, which would
  // then leave out every entry it does not list: the folder is walked instead.
  if (selective) made.useFileOrderText = false;
  // Printed before the return below, so that kept edits are reported even when no folder record
  // follows.
  kept.PrintSummary(run.log);
  // Beside the archive there is no folder of its own to describe.
  if (!extracted || (!options.extractIntoArchiveFolder && options.outputName.empty())) return;
  const std::string folder = ExtractionFolderFor(options);
  const ArchiveFacts facts = {opened.file.platform, CompressionKindFor(opened.options), opened.options.xmemMagic,
                              int32_t(opened.file.version)};
  // MakeParentFolders takes a file's path and makes the folders above it. The folder may not exist
  // yet if every entry was skipped.
  MakeParentFolders(folder + "\\" + kFolderRecordName);
  if (!WriteFolderRecord(folder, options.archiveName, facts, made, selective, recorded))
    run.log.Printf("Error: Couldn't write %s\\%s.\n", folder.c_str(), kFolderRecordName);
}

// The stream stays the caller's to close, whatever the result. On false, options and table are
// left untouched, though file has already been changed.
bool OpenArchive(std::FILE* stream, const RunContext& run, OpenedArchive& opened) {
  opened.file.stream = stream;
  opened.file.alwaysCompressed = run.options.alwaysCompress;
  std::optional<ArchiveTable> read = ReadArchiveTable(opened.file, run);
  if (!read) return false;
  opened.options = read->options;
  opened.table = std::move(read->entries);
  return true;
}

// ReadArchive puts the folder record where this says, so it must agree with where the entries are
// written. Stage renaming applies to a derived folder only.
std::string ExtractionFolderFor(const RunOptions& options) {
  // A folder the user names is taken as it is.
  if (!options.outputName.empty()) return WithoutTrailingSeparators(options.outputName);
  std::string folder = OutputFolderFor(options.archiveName, options.extractIntoArchiveFolder);
  if (options.renameStage) RenameStageNumber(folder, 0, options);
  return folder;
}
