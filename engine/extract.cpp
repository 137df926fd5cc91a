/*
 * Opens an archive, reads its table, narrows it to the chosen entries, then lists, tests or
 * extracts them. An OpenedArchive carries the data: OpenArchive fills it from the stream, Select
 * trims its table, and the action uses it while the stream is still open. The order file is
 * finished before the folder's record is written, because its success decides an option passed to
 * the record.
 */
#include "engine/extract.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "arc/payload.h"
#include "arc/stage.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/text.h"
#include "engine/archive_table.h"
#include "engine/check.h"
#include "engine/conversion.h"
#include "engine/entry_content.h"
#include "engine/extract_entries.h"
#include "engine/file_order.h"
#include "engine/folder_record.h"
#include "engine/listing.h"

// With intoArchiveFolder the name loses its last extension: "mods\a.arc" gives "mods\a". Without
// it the folder holding the archive is returned: "mods", or "." for a bare "a.arc". Only the first
// 260 characters of the name count.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder) {
  const std::string name = archiveName.substr(0, 260);
  const std::size_t dot = name.rfind('.');
  if (intoArchiveFolder) return dot == std::string::npos ? name : name.substr(0, dot);
  const std::size_t searchEnd = dot == std::string::npos ? name.size() : dot;
  // For a name such as ".arc" searchEnd is 0, and searchEnd - 1 would wrap round and search the
  // whole name.
  const std::size_t separator = searchEnd == 0 ? std::string::npos : name.find_last_of("\\/", searchEnd - 1);
  return separator == std::string::npos ? "." : name.substr(0, separator);
}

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
    run.log.Error("%s", kCouldNotOpenForWriting.Fill(listingName).c_str());
    return;
  }
  run.log.ResultPrintf("Wrote %s.\n", listingName.c_str());
}

void ReadArchive(const RunContext& run) {
  // Without patterns Select hands the table back whole, so this overload handles every entry.
  EntrySelection everything;
  ReadArchive(run, everything);
}

void ReadArchive(const RunContext& run, EntrySelection& selection) {
  const RunOptions& options = run.options;
  std::FILE* stream = OpenFileToRead(options.archiveName);
  if (!stream) {
    run.log.Error("Couldn't open %s for reading.\n", options.archiveName.c_str());
    return;
  }
  // Opened before the archive's table is read, so an order file that can't be opened ends the run
  // before anything is extracted.
  std::optional<FileOrderOutput> orderFile;
  if (options.useFileOrderText && options.action == Action::Extract) {
    std::string orderPath = options.fileOrderPath;
    if (options.renameStage) RenameStageNumber(orderPath, 0, options);
    orderFile.emplace(orderPath);
    if (!orderFile->IsOpen()) {
      run.log.Error("%s", kCouldNotOpenForWriting.Fill(orderPath).c_str());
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
  // An empty table counts as chosen when there are no patterns; only a selection that matched
  // nothing stops here.
  const bool chosen = read && (!selective || !opened.table.empty());
  if (read && !chosen)
    run.log.Printf("No entry of %s matches the names given; nothing was done with it.\n", options.archiveName.c_str());
  if (chosen) {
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
  // The actions above read entries through this stream, so it closes only after them. Below, only
  // the platform and version of opened.file are used.
  std::fclose(stream);
  // These options go into the folder's record. The order text is switched on again only once
  // Finish has succeeded.
  RunOptions made = opened.options;
  made.useFileOrderText = false;
  if (orderFile && extracted) {
    made.useFileOrderText = orderFile->Finish(orderLines);
    if (made.useFileOrderText && selective)
      run.log.ResultPrintf("Wrote file order to %s. It lists the selected files only.\n", orderFile->Path().c_str());
    else if (made.useFileOrderText)
      run.log.ResultPrintf("Wrote file order to %s.\n", orderFile->Path().c_str());
    else
      run.log.Error("Couldn't write %s. An older file of that name is left as it was.\n", orderFile->Path().c_str());
  }
  // An order file of some of the entries must not steer a pack of the folder, which would
  // then leave out every entry it does not list: the folder is walked instead.
  if (selective) made.useFileOrderText = false;
  kept.PrintSummary(run.log);
  // Beside the archive there is no folder of its own to describe.
  if (!extracted || (!options.extractIntoArchiveFolder && options.outputName.empty())) return;
  const std::string folder = ExtractionFolderFor(options);
  const ArchiveFacts facts = {opened.file.platform, CompressionKindFor(opened.options), opened.options.xmemMagic,
                              int32_t(opened.file.version)};
  // The folder may not exist yet, for instance when every entry was skipped.
  MakeParentFolders(folder + "\\" + kFolderRecordName);
  if (!WriteFolderRecord(folder, options.archiveName, facts, made, selective, recorded))
    run.log.Error("Couldn't write %s\\%s.\n", folder.c_str(), kFolderRecordName);
}

// The caller keeps ownership of the stream and closes it, also after false. On false the options
// and table in opened are left untouched.
bool OpenArchive(std::FILE* stream, const RunContext& run, OpenedArchive& opened) {
  opened.file.stream = stream;
  opened.file.alwaysCompressed = run.options.alwaysCompress;
  std::optional<ArchiveTable> read = ReadArchiveTable(opened.file, run);
  if (!read) return false;
  opened.options = read->options;
  opened.table = std::move(read->entries);
  return true;
}

// ExtractEntries and the folder's record both get their folder here, so a change to the naming
// reaches both. Stage renaming applies only to a folder derived from the archive's name.
std::string ExtractionFolderFor(const RunOptions& options) {
  // A folder the user names is taken as it is.
  if (!options.outputName.empty()) return WithoutTrailingSeparators(options.outputName);
  std::string folder = OutputFolderFor(options.archiveName, options.extractIntoArchiveFolder);
  if (options.renameStage) RenameStageNumber(folder, 0, options);
  return folder;
}
