#include "engine/extract_entries.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

#include "arc/entry_paths.h"
#include "arc/payload.h"
#include "arc/stage.h"
#include "common/content_hash.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/progress_line.h"
#include "engine/conversion.h"
#include "engine/entry_content.h"
#include "engine/extract.h"
#include "engine/file_order.h"
#include "engine/output_folders.h"
#include "engine/recorded_entries.h"
#include "formats/conversion_writer.h"

namespace {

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
  // The file written: the output itself when it is in place already as a new file (fresh),
  // or the output's temporary name, renamed into place in table order. Empty until the
  // calling thread writes the file.
  std::string writtenPath;
  bool fresh = false;
  bool writeFailed = false;
  ConversionResult conversion;  // the entry's export, made on the worker, its names looked at
  bool exportOutOfMemory = false;
  std::vector<uint8_t> content;  // kept to be written in place
  // What the worker found at the output's name when it wrote nothing for that: a file of the
  // same bytes, or an edit to keep.
  OnDisk onDisk = OnDisk::NotLookedAt;
  // Written in place: what is on the disk at the entry's turn decides, so the calling thread
  // checks it then, before any message of the expansion is printed.
  bool diskCheckLeft = false;
  RecordedEntry recorded;  // the sizes and hashes of the entry's file and stored data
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

// A link below the output folder would send the file elsewhere; a FIFO would block.
constexpr const char* kLinkOnTheWay = "a link on its path inside the output folder would be written through";

// Why what has the output's name can't be written over, or nullptr.
const char* NameProblem(PathKind kind) {
  if (kind == PathKind::Link) return kLinkOnTheWay;
  if (kind == PathKind::Folder || kind == PathKind::Other) return "something that is not a plain file has its name";
  return nullptr;
}

// Why the entry's output can't be written: its folders and then its own name.
const char* DiskProblem(OutputFolders& folders, std::size_t index, const std::string& outputPath) {
  return folders.LinkOnTheWay(index) ? kLinkOnTheWay : NameProblem(KindOfPath(outputPath));
}

// An entry skipped for what has its output's name: that line alone is said of it.
void SkipForName(ExtractedEntry& out, const std::string& outputPath, const char* problem) {
  out = ExtractedEntry();
  out.messages.Error("Skipping %s: %s.\n", outputPath.c_str(), problem);
}

bool IsExtractable(const ArcFile& archive, const ArcEntry& entry, const std::string& folder) {
  return !EntryPathProblem(entry.path) && OutputPathFor(entry, folder).size() <= kMaxPathLength &&
         RecordDataIsReadable(archive, entry);
}

// The free space of the folder's disk, as the run was told it or the disk says; false when
// unknown.
bool AvailableSpace(const RunContext& run, const std::string& folder, uint64_t& bytes) {
  if (!run.freeSpace || !*run.freeSpace) return FreeSpaceFor(folder, bytes);
  const std::optional<uint64_t> told = (*run.freeSpace)(folder);
  if (told) bytes = *told;
  return told.has_value();
}

// Whether the disk of the output folder can take every entry that will be written.
bool FitsOnTheDisk(const ArcFile& archive, const std::vector<ArcEntry>& table, const std::string& folder,
                   const RunContext& run) {
  uint64_t needed = 0;
  for (const ArcEntry& entry : table)
    if (IsExtractable(archive, entry, folder)) needed += entry.realSize;
  uint64_t available = 0;
  if (!AvailableSpace(run, folder, available) || needed <= available) return true;
  run.log.Error(
      "The archive's files need %llu bytes, but the disk of %s has only %llu bytes free. Nothing was "
      "extracted.\n",
      static_cast<unsigned long long>(needed), folder.c_str(), static_cast<unsigned long long>(available));
  return false;
}

// The file an entry writes, the same for every spelling of it.
std::string WrittenFileKey(const ArcEntry& entry) { return SameFileKey(entry.path + "." + entry.namePart); }

// Entries whose files meet (the same name twice, or a file where another entry needs a
// folder, letter case ignored as Windows ignores it) depend on the order their files are
// made in, so such a table is written in place in table order.
bool FilesMeet(const std::vector<ArcEntry>& table) {
  std::unordered_set<std::string> files, folders;
  for (const ArcEntry& entry : table) {
    const std::string path = WrittenFileKey(entry);
    if (!files.insert(path).second) return true;
    for (std::size_t separator = path.find('\\'); separator != std::string::npos;
         separator = path.find('\\', separator + 1))
      folders.insert(path.substr(0, separator));
  }
  for (const std::string& file : files)
    if (folders.count(file)) return true;
  return false;
}

// Writes the content from a worker under the output's temporary name; when direct writes are
// allowed and nothing has the output's name, the file is put in place at once, else in table
// order.
void WriteFromWorker(std::size_t index, const std::string& outputPath, bool direct, const uint8_t* data,
                     std::size_t size, OutputFolders& folders, ExtractedEntry& out) {
  folders.Make(index);
  if (const char* problem = direct ? NameProblem(KindOfPath(outputPath)) : nullptr)
    return SkipForName(out, outputPath, problem);
  std::FILE* file = CreateTemporaryFor(outputPath);
  if (!file) {
    out.messages.Error("%s", kCouldNotOpenForWriting.Fill(outputPath).c_str());
    out.outcome = EntryOutcome::Stop;
    return;
  }
  const std::string temporary = TemporaryNameFor(outputPath);
  if (!WriteAndClose(file, data, size)) {
    RemoveFile(temporary);
    out.writeFailed = true;
    return;
  }
  out.fresh = direct && KindOfPath(outputPath) == PathKind::Missing && RenameReplacing(temporary, outputPath);
  out.writtenPath = out.fresh ? outputPath : temporary;
}

// The calling thread's file for an entry written in place: the output's temporary name, or
// the output itself where that name would pass the path limit (a plain file of its name is
// replaced, never anything else, as the entry's disk check has seen). writtenPath names it.
std::FILE* CreateInPlace(const std::string& outputPath, std::string& writtenPath) {
  const std::string temporary = TemporaryNameFor(outputPath);
  if (temporary.size() <= kMaxPathLength) {
    writtenPath = temporary;
    return CreateTemporaryFor(outputPath);
  }
  writtenPath = outputPath;
  return CreateReplacingLeftover(outputPath);
}

// Reads and expands one entry and, unless it is written in place, writes its file or its
// temporary name. Runs on a worker with its own buffers and codec.
ExtractedEntry ExpandEntry(const ArcFile& archive, std::size_t index, const ArcEntry& entry, const std::string& folder,
                           Placement placement, const ConvertOptions& options, const RunOptions& settings,
                           const KeptEdits& kept, bool alone, EntryWorker& worker, OutputFolders& folders) {
  ExtractedEntry out;
  const std::string outputPath = OutputPathFor(entry, folder);
  if (const char* problem = EntryPathProblem(entry.path)) {
    out.messages.Error("Skipping %s: %s.\n", EscapeControlCharacters(entry.path).c_str(), problem);
    return out;
  }
  if (outputPath.size() > kMaxPathLength) {
    out.messages.Error("Skipping %s: the output path is longer than %i characters.\n", outputPath.c_str(),
                       int(kMaxPathLength));
    return out;
  }
  // Beyond the path limit the temporary name could not be opened everywhere.
  const bool keepContent = placement == Placement::InPlace || TemporaryNameFor(outputPath).size() > kMaxPathLength;
  // A new file is made only where nothing has its name, so a direct write looks at the name
  // only when that fails, or when there is nothing to write.
  const bool nameLookLeft = placement == Placement::Direct && !keepContent;
  out.diskCheckLeft = placement == Placement::InPlace;
  const char* problem = out.diskCheckLeft ? nullptr
                        : nameLookLeft    ? (folders.LinkOnTheWay(index) ? kLinkOnTheWay : nullptr)
                                          : DiskProblem(folders, index, outputPath);
  if (problem) {
    out.messages.Error("Skipping %s: %s.\n", outputPath.c_str(), problem);
    return out;
  }
  // Expanded before any file is opened, so that a failure leaves an existing file as it was.
  EntryContent content;
  const bool read =
      ReadEntryContent(archive, entry, outputPath, worker, alone, content, out.messages, "; the file was not written.");
  if (!read || !content.expandedCleanly) {
    if (const char* nameProblem = nameLookLeft ? NameProblem(KindOfPath(outputPath)) : nullptr)
      SkipForName(out, outputPath, nameProblem);
    else if (read)
      out.outcome = EntryOutcome::Failed;
    return out;
  }
  out.outcome = EntryOutcome::Expanded;
  out.raw = content.raw;
  out.recorded = {{entry.path, entry.typeHash},
                  entry.realSize,
                  HashOfBytes(content.data, entry.realSize),
                  entry.compressedSize,
                  HashOfBytes(content.stored, entry.compressedSize)};
  try {
    out.conversion =
        ExportExtractedEntry(entry, entry.namePart, folder, content.data, entry.realSize, options, settings);
  } catch (const std::bad_alloc&) {
    OutOfMemoryUnlessAlone(alone);
    out.exportOutOfMemory = true;
  }
  // What the workers find at a name stays true until the entry's turn: no other file of the
  // run has it, as no type is named like a companion (txt, xml, dds, tga) and two entries'
  // conversions never share a name (ExtractionCompanions). Only what is below the output
  // folder is read: with a link on the way the entry is skipped.
  if (!folders.LinkOnTheWay(index)) LookAtDisk(out.conversion);
  if (keepContent) {
    out.content.assign(content.data, content.data + entry.realSize);
    return out;
  }
  const OnDisk found = LookAtDisk(outputPath, content.data, entry.realSize);
  if (kept.FateOf(found) == FileFate::Write)
    WriteFromWorker(index, outputPath, placement == Placement::Direct, content.data, entry.realSize, folders, out);
  else
    out.onDisk = found;
  return out;
}

// Writes the content to the file opened in place, or puts the worker's file in place; false,
// after the error, when it could not be written.
bool WriteEntryFile(const std::string& outputPath, std::FILE* output, ExtractedEntry& done, const RunContext& run) {
  const bool contentWritten = !output || WriteAndClose(output, done.content.data(), done.content.size());
  if (contentWritten && !done.writeFailed && (done.fresh || PutInPlace(done.writtenPath, outputPath))) return true;
  if (!done.writtenPath.empty()) RemoveFile(done.writtenPath);
  // A full disk fails every later entry too.
  run.log.Error("Couldn't write %s.\n", outputPath.c_str());
  return false;
}

// Puts an expanded entry's file in place, unless the file there holds its bytes already or
// is an edit to keep; false when extraction must stop. The entry gets its line in recorded.
bool PlaceEntry(std::size_t index, const std::string& outputPath, ExtractedEntry& done, OutputFolders& folders,
                ExtractionCompanions& companions, KeptEdits& kept, ExtractCounts& counts,
                std::vector<RecordedEntry>& recorded, const RunContext& run) {
  // Nothing written by the worker: what it found at the name, or what is there now when the
  // file is written in place.
  const bool leftHere = done.writtenPath.empty() && !done.writeFailed;
  OnDisk found = done.onDisk;
  if (leftHere && found == OnDisk::NotLookedAt)
    found = LookAtDisk(outputPath, done.content.data(), done.content.size());
  const FileFate fate = kept.FateOf(found);
  std::FILE* output = nullptr;
  if (leftHere && fate == FileFate::Write) {
    folders.Make(index);
    output = CreateInPlace(outputPath, done.writtenPath);
    if (!output) {
      run.log.Error("%s", kCouldNotOpenForWriting.Fill(outputPath).c_str());
      return false;
    }
    done.fresh = done.writtenPath == outputPath;
  }
  if (done.raw)
    ++counts.copied;
  else
    ++counts.expanded;

  try {
    if (done.exportOutOfMemory) throw std::bad_alloc();
    WriteExtractedConversion(done.conversion, outputPath, companions, kept, run.log);
  } catch (const std::bad_alloc&) {
    run.log.Error("Not enough memory to convert %s.\n", outputPath.c_str());
  }
  // An edit kept differs from what is recorded, as packing will find.
  if (CanBeRecorded(done.recorded.name)) recorded.push_back(done.recorded);
  if (fate == FileFate::Keep) {
    kept.Keep(outputPath, run.log);
    return true;
  }
  if (fate == FileFate::Write && !WriteEntryFile(outputPath, output, done, run)) return false;
  run.log.Printf("Wrote %s (%s)\n", outputPath.c_str(), done.raw ? "copied" : "uncompressed");
  ++counts.written;
  return true;
}

// Files that meet must be made in table order. A conversion writes companions beside its
// entry from the calling thread, and an entry of a companion's name must not be written
// before it, so with conversions on every file is renamed into place in order; without,
// a worker writes a new file straight away.
Placement PlacementFor(const std::vector<ArcEntry>& table, const RunOptions& s) {
  if (FilesMeet(table)) return Placement::InPlace;
  const bool converting = s.convertTex || s.convertPla || s.convertGmd || s.convertXfs || s.convertLot || s.convertMod;
  return converting ? Placement::Staged : Placement::Direct;
}

}  // namespace

bool ExtractEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, std::string* orderLines,
                    KeptEdits& kept, std::vector<RecordedEntry>& recorded, const RunContext& run) {
  const RunOptions& settings = run.options;
  const std::string folder = ExtractionFolderFor(settings);
  if (!settings.outputName.empty() && PathExists(folder) && !IsFolder(folder)) {
    run.log.Error("%s is not a folder. Nothing was extracted.\n", folder.c_str());
    return false;
  }
  if (!FitsOnTheDisk(archive, table, folder, run)) return false;

  const int workers = WorkerCount(settings.workers);
  std::deque<EntryWorker> entryWorkers = EntryWorkersFor(settings, workers);
  OutputFolders folders(folder, table);
  const Placement placement = PlacementFor(table, settings);

  ExtractCounts counts;
  ExtractionCompanions companions;
  // The output path of the entry that wrote each file, by WrittenFileKey. Two entries of one
  // file are written in place, in table order, so the first one's file is the one kept.
  std::unordered_map<std::string, std::string> writtenBy;
  OrderedWork<ExtractedEntry> work;
  work.bytesOf = [&](std::size_t i) { return EntryBytes(table[i]); };
  const ConvertOptions options = ConvertOptionsOf(settings);
  work.produce = [&](std::size_t i, int worker, bool alone) {
    return ExpandEntry(archive, i, table[i], folder, placement, options, settings, kept, alone, entryWorkers[worker],
                       folders);
  };
  ProgressLine progress(run.log, "extracting", EscapeControlCharacters(settings.archiveName), table.size());
  work.finish = [&](std::size_t i, ExtractedEntry& done) {
    progress.Advance();
    const std::string outputPath = OutputPathFor(table[i], folder);
    const std::string fileKey = WrittenFileKey(table[i]);
    if (const auto first = writtenBy.find(fileKey);
        first != writtenBy.end() && done.outcome == EntryOutcome::Expanded) {
      run.log.Error("Skipping %s: it would write the same file as %s.\n", EscapeControlCharacters(outputPath).c_str(),
                    EscapeControlCharacters(first->second).c_str());
      return true;
    }
    if (const char* problem = done.diskCheckLeft ? DiskProblem(folders, i, outputPath) : nullptr) {
      run.log.Error("Skipping %s: %s.\n", outputPath.c_str(), problem);
      return true;
    }
    done.messages.Print(run.log);
    if (done.outcome == EntryOutcome::Failed) ++counts.failed;
    if (done.outcome == EntryOutcome::Stop) return false;
    if (done.outcome != EntryOutcome::Expanded) return true;
    if (!PlaceEntry(i, outputPath, done, folders, companions, kept, counts, recorded, run)) return false;
    writtenBy.emplace(fileKey, outputPath);
    // Only a file that is there is listed, so that repacking never reaches for another.
    if (orderLines) AppendFileOrderLine(*orderLines, table[i].path, table[i].namePart);
    return true;
  };
  work.goingAlone = [&] { KeepOnlyTheFirstWorker(entryWorkers); };
  // One thread would not have reached these entries: their new files and temporary names go.
  work.abandon = [](ExtractedEntry& done) {
    if (!done.writtenPath.empty()) RemoveFile(done.writtenPath);
  };
  RunInOrder(table.size(), workers, kEntryBytesInFlight, work);
  progress.Finish();

  run.log.ResultPrintf("Process complete.\n");
  run.log.ResultPrintf("Extracted %i files. %i were compressed and %i uncompressed.\n", counts.written, counts.expanded,
                       counts.copied);
  if (counts.failed) run.log.ResultPrintf("%i files failed to uncompress and were not written.\n", counts.failed);
  if (table.size() == kMaxArcEntries)
    run.log.ResultPrintf("Entry limit #%i reached. There's probably unextracted files from the archive.\n",
                         int(kMaxArcEntries));
  return true;
}
