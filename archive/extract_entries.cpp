#include <memory>
#include <new>
#include <unordered_set>

#include "archive/conversion.h"
#include "archive/entry_content.h"
#include "archive/extract.h"
#include "archive/file_order.h"
#include "archive/payload.h"
#include "archive/stage.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"

namespace {

// The memory extraction may hold in entries expanded and not yet put in place.
constexpr uint64_t kExtractionBytesInFlight = 256ull << 20;

struct ExtractCounts {
  int written = 0, expanded = 0, copied = 0, failed = 0;
};

enum class EntryOutcome { Expanded, Skipped, Failed, Stop };

// One entry as a worker leaves it for the calling thread, which puts the files in place
// in table order.
struct ExtractedEntry {
  Diagnostics messages;  // printed, in order, before anything else of the entry
  EntryOutcome outcome = EntryOutcome::Skipped;
  bool raw = false;
  // The file the worker wrote: the output itself when it did not exist before (fresh), or
  // the output's temporary name, renamed into place in table order. Empty when the calling
  // thread writes the file.
  std::string writtenPath;
  bool fresh = false;
  bool writeFailed = false;
  ConversionResult conversion;  // the entry's export, made on the worker
  bool exportOutOfMemory = false;
  std::vector<uint8_t> content;  // kept to be written in place
  // Written in place: what is on the disk at the entry's turn decides, so the calling thread
  // checks it then, before any message of the expansion is printed.
  bool diskCheckLeft = false;
};

// Where the workers write an entry's file.
enum class Placement {
  InPlace,  // the calling thread writes it, in table order
  Staged,   // under a temporary name, renamed into place in table order
  Direct,   // straight to the output when that is a new file, else staged
};

std::string OutputPathFor(const ArcEntry& entry, const std::string& folder) {
  return folder + "\\" + entry.path + "." + entry.namePart;
}

// What a worker has learnt of the output folders, so that it asks the system once per
// folder: those found to be no link (extraction makes folders, never links), and those made.
struct FolderCache {
  std::unordered_set<std::string> withoutLinks, made;
};

// A link below the output folder would send the file elsewhere; a FIFO would block.
// Sets exists when the output is there already.
const char* DiskProblem(const ArcEntry& entry, const std::string& folder, const std::string& outputPath,
                        FolderCache& cache, bool& exists) {
  if (LinkOnTheWay(folder, entry.path + "." + entry.namePart, &cache.withoutLinks))
    return "a link on its path inside the output folder would be written through";
  exists = PathExists(outputPath);
  if (exists && !IsRegularFile(outputPath)) return "something that is not a plain file has its name";
  return nullptr;
}

bool IsExtractable(const ArcFile& archive, const ArcEntry& entry, const std::string& folder) {
  return !EntryPathProblem(entry.path) && OutputPathFor(entry, folder).size() <= kMaxPathLength &&
         RecordDataIsReadable(archive, entry);
}

// Whether the disk of the output folder can take every entry that will be written.
bool FitsOnTheDisk(const ArcFile& archive, const std::vector<ArcEntry>& table, const std::string& folder) {
  uint64_t needed = 0;
  for (const ArcEntry& entry : table)
    if (IsExtractable(archive, entry, folder)) needed += entry.realSize;
  uint64_t available = 0;
  if (!FreeSpaceFor(folder, available) || needed <= available) return true;
  LogPrintf(
      "Error: The archive's files need %llu bytes, but the disk of %s has only %llu bytes free. Nothing was "
      "extracted.\n",
      static_cast<unsigned long long>(needed), folder.c_str(), static_cast<unsigned long long>(available));
  return false;
}

std::string FoldedPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return path;
}

// Entries whose files meet (the same name twice, or a file where another entry needs a
// folder, letter case ignored as Windows ignores it) depend on the order their files are
// made in, so such a table is written in place in table order.
bool FilesMeet(const std::vector<ArcEntry>& table) {
  std::unordered_set<std::string> files, folders;
  for (const ArcEntry& entry : table) {
    const std::string path = FoldedPath(entry.path + "." + entry.namePart);
    if (!files.insert(path).second) return true;
    for (std::size_t separator = path.find('\\'); separator != std::string::npos;
         separator = path.find('\\', separator + 1))
      folders.insert(path.substr(0, separator));
  }
  for (const std::string& file : files)
    if (folders.count(file)) return true;
  return false;
}

// Writes the content from a worker: to the output when it is a new file and direct writes
// are allowed, else under a temporary name beside it.
void WriteFromWorker(const std::string& outputPath, bool direct, bool exists, const uint8_t* data, std::size_t size,
                     FolderCache& cache, ExtractedEntry& out) {
  if (cache.made.insert(outputPath.substr(0, outputPath.find_last_of("\\/"))).second) MakeParentFolders(outputPath);
  out.fresh = direct && !exists;
  const std::string target = out.fresh ? outputPath : TemporaryNameFor(outputPath);
  // One left by a run that was stopped; removed rather than written through, as it may be a link.
  if (!out.fresh && !IsFolder(target)) RemoveFile(target);
  std::FILE* file = OpenFile(target, "wb");
  if (!file) {
    out.messages.Add("Error: Couldn't open %s for writing.\n", outputPath.c_str());
    out.outcome = EntryOutcome::Stop;
    return;
  }
  if (WriteAndClose(file, data, size)) {
    out.writtenPath = target;
    return;
  }
  RemoveFile(target);
  out.writeFailed = true;
}

// Reads and expands one entry and, unless it is written in place, writes its file under a
// temporary name. Runs on a worker with the worker's archive stream, buffers and codec.
ExtractedEntry ExpandEntry(ArcFile& archive, const ArcEntry& entry, const std::string& folder, Placement placement,
                           const ConvertOptions& options, bool alone, EntryBuffers& buffers, PayloadCodec& codec,
                           FolderCache& cache) {
  ExtractedEntry out;
  const std::string outputPath = OutputPathFor(entry, folder);
  if (const char* problem = EntryPathProblem(entry.path)) {
    out.messages.Add("Error: Skipping %s: %s.\n", EscapeControlCharacters(entry.path).c_str(), problem);
    return out;
  }
  if (outputPath.size() > kMaxPathLength) {
    out.messages.Add("Error: Skipping %s: the output path is longer than %i characters.\n", outputPath.c_str(),
                     int(kMaxPathLength));
    return out;
  }
  bool exists = false;
  out.diskCheckLeft = placement == Placement::InPlace;
  const char* problem = out.diskCheckLeft ? nullptr : DiskProblem(entry, folder, outputPath, cache, exists);
  if (problem) {
    out.messages.Add("Error: Skipping %s: %s.\n", outputPath.c_str(), problem);
    return out;
  }
  // Expanded before any file is opened, so that a failure leaves an existing file as it was.
  EntryContent content;
  if (!ReadEntryContent(archive, entry, outputPath, buffers, codec, content, out.messages,
                        "; the file was not written."))
    return out;
  if (!content.expandedCleanly) {
    out.outcome = EntryOutcome::Failed;
    return out;
  }
  out.outcome = EntryOutcome::Expanded;
  out.raw = content.raw;
  try {
    out.conversion =
        ExportExtractedEntry(entry, entry.namePart, folder, content.data, entry.realSize, options, RunSettings);
  } catch (const std::bad_alloc&) {
    // Beside other workers memory may run out where one thread's would not: the calling
    // thread then goes on alone, and only a conversion that fails there is reported.
    if (!alone) throw;
    out.exportOutOfMemory = true;
  }
  // Beyond the path limit the temporary name could not be opened everywhere.
  const bool inPlace = placement == Placement::InPlace || TemporaryNameFor(outputPath).size() > kMaxPathLength;
  if (!inPlace)
    WriteFromWorker(outputPath, placement == Placement::Direct, exists, content.data, entry.realSize, cache, out);
  if (inPlace) out.content.assign(content.data, content.data + entry.realSize);
  return out;
}

// Puts an expanded entry's file in place; false when extraction must stop.
bool PlaceEntry(const ArcEntry& entry, const std::string& folder, ExtractedEntry& done,
                ExtractionCompanions& companions, ExtractCounts& counts) {
  const std::string outputPath = OutputPathFor(entry, folder);
  std::FILE* output = nullptr;
  if (done.writtenPath.empty() && !done.writeFailed) {
    MakeParentFolders(outputPath);
    output = OpenFile(outputPath, "wb");
    if (!output) {
      LogPrintf("Error: Couldn't open %s for writing.\n", outputPath.c_str());
      return false;
    }
  }
  if (done.raw)
    ++counts.copied;
  else
    ++counts.expanded;

  try {
    if (done.exportOutOfMemory) throw std::bad_alloc();
    WriteExtractedConversion(done.conversion, outputPath, companions);
  } catch (const std::bad_alloc&) {
    LogPrintf("Error: Not enough memory to convert %s.\n", outputPath.c_str());
  }
  const bool written = output ? WriteAndClose(output, done.content.data(), done.content.size())
                              : !done.writeFailed && (done.fresh || RenameReplacing(done.writtenPath, outputPath));
  if (!written) {
    if (!done.fresh && !done.writtenPath.empty()) RemoveFile(done.writtenPath);
    // A full disk fails every later entry too.
    LogPrintf("Error: Couldn't write %s.\n", outputPath.c_str());
    return false;
  }
  LogPrintf("Wrote %s (%s)\n", outputPath.c_str(), done.raw ? "copied" : "uncompressed");
  ++counts.written;
  return true;
}

// A stream of the archive for each worker, as each reads its entries on its own.
std::vector<ArcFile> ArchiveReaders(const ArcFile& archive, int workers) {
  std::vector<ArcFile> readers(1, archive);
  for (int i = 1; i < workers; ++i) {
    ArcFile reader = archive;
    reader.stream = OpenFile(RunSettings.archiveName, "rb");
    if (!reader.stream) break;
    readers.push_back(reader);
  }
  return readers;
}

// Files that meet must be made in table order. A conversion writes companions beside its
// entry from the calling thread, and an entry of a companion's name must not be written
// before it, so with conversions on every file is renamed into place in order; without,
// a worker writes a new file straight away.
Placement PlacementFor(const std::vector<ArcEntry>& table) {
  if (FilesMeet(table)) return Placement::InPlace;
  const RunSettingsRecord& s = RunSettings;
  const bool converting = s.convertTex || s.convertPla || s.convertGmd || s.convertXfs || s.convertLot || s.convertMod;
  return converting ? Placement::Staged : Placement::Direct;
}

}  // namespace

bool ExtractEntries(ArcFile& archive, const std::vector<ArcEntry>& table, std::FILE* orderFile) {
  SettleCompressionKind();
  std::string folder = OutputFolderFor(RunSettings.archiveName, RunSettings.extractIntoArchiveFolder);
  if (RunSettings.renameStage) RenameStageNumber(folder, 0);
  if (!FitsOnTheDisk(archive, table, folder)) return false;

  std::vector<ArcFile> readers = ArchiveReaders(archive, WorkerCount(RunSettings.workers));
  const int workers = int(readers.size());
  std::vector<EntryBuffers> buffers(readers.size());
  std::vector<FolderCache> folderCaches(readers.size());
  std::vector<std::unique_ptr<PayloadCodec>> codecs;
  for (int i = 0; i < workers; ++i)
    codecs.push_back(std::make_unique<PayloadCodec>(RunSettings.compressionKind, RunSettings.xmemMagic));
  const Placement placement = PlacementFor(table);

  ExtractCounts counts;
  ExtractionCompanions companions;
  OrderedWork<ExtractedEntry> work;
  work.bytesOf = [&](std::size_t i) { return uint64_t(table[i].compressedSize) + table[i].realSize; };
  const ConvertOptions options = ConvertOptionsOf(RunSettings);
  work.produce = [&](std::size_t i, int worker, bool alone) {
    return ExpandEntry(readers[worker], table[i], folder, placement, options, alone, buffers[worker], *codecs[worker],
                       folderCaches[worker]);
  };
  FolderCache placingCache;
  work.finish = [&](std::size_t i, ExtractedEntry& done) {
    bool exists = false;
    const std::string outputPath = OutputPathFor(table[i], folder);
    if (const char* problem =
            done.diskCheckLeft ? DiskProblem(table[i], folder, outputPath, placingCache, exists) : nullptr) {
      LogPrintf("Error: Skipping %s: %s.\n", outputPath.c_str(), problem);
      return true;
    }
    done.messages.Print();
    if (done.outcome == EntryOutcome::Failed) ++counts.failed;
    if (done.outcome == EntryOutcome::Stop) return false;
    if (done.outcome != EntryOutcome::Expanded) return true;
    if (!PlaceEntry(table[i], folder, done, companions, counts)) return false;
    // Only a file that is there is listed, so that repacking never reaches for another.
    if (orderFile) WriteFileOrderLine(orderFile, table[i].path, table[i].namePart);
    return true;
  };
  // One thread would not have reached these entries: their new files and temporary names go.
  work.abandon = [](ExtractedEntry& done) {
    if (!done.writtenPath.empty()) RemoveFile(done.writtenPath);
  };
  RunInOrder(table.size(), workers, kExtractionBytesInFlight, work);
  for (std::size_t i = 1; i < readers.size(); ++i) std::fclose(readers[i].stream);

  LogPrintf("Process complete.\n");
  LogPrintf("Extracted %i files. %i were compressed and %i uncompressed.\n", counts.written, counts.expanded,
            counts.copied);
  if (counts.failed) LogPrintf("%i files failed to uncompress and were not written.\n", counts.failed);
  if (table.size() == kMaxArcEntries)
    LogPrintf("Entry limit #%i reached. There's probably unextracted files from the archive.\n", int(kMaxArcEntries));
  return true;
}
