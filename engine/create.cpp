#include "engine/create.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "arc/container.h"
#include "arc/payload.h"
#include "arc/registry.h"
#include "common/content_hash.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/portability.h"
#include "common/progress_line.h"
#include "common/text.h"
#include "engine/archive_writer.h"
#include "engine/conversion.h"
#include "engine/entry_content.h"
#include "engine/file_order.h"
#include "engine/folder_record.h"
#include "engine/folder_scan.h"
#include "engine/unchanged_entries.h"

namespace {

// The memory packing may hold in files read and payloads not yet written: room for every
// core of a large machine on files of several megabytes, each charged itself and its stream.
constexpr uint64_t kPackingBytesInFlight = 256ull << 20;
// How far ahead of the writing files are started, the largest first, charged as above: far
// enough that the last large files start well before the end, near enough that the results
// made ahead of the writing leave the budget room for the workers.
constexpr uint64_t kPackingLookahead = 2 * kPackingBytesInFlight;
// The largest stream buffer a worker keeps for its next file.
constexpr std::size_t kKeptStreamBytes = 1 << 20;

bool IsCompanionExtension(const std::string& extension) {
  for (const char* companion : {"tga", "txt", "dds", "xml"})
    if (EqualsNoCase(extension, companion)) return true;
  return false;
}

void DropCompanionFiles(FileList& list) {
  std::vector<std::size_t> kept;
  for (std::size_t index : list.order)
    if (IsCompanionExtension(LastExtension(list.rows[index].relativePath)))
      list.rows[index].valid = false;
    else
      kept.push_back(index);
  list.order.swap(kept);
}

std::string HashTextFor(const std::string& relativePath, const RunContext& run) {
  const std::string extension = LastExtension(relativePath);
  return run.options.game != Game::None ? run.types.HashTextForExtension(extension) : extension;
}

// The type of each file kept, and whether it was known: from the extension through the
// loaded table, else that of the one entry of the old archive under the same path.
struct FileType {
  uint32_t typeHash = 0;
  bool fromOldArchive = false;
  bool unknown = false;  // neither: stored under the hash the extension's text reads as
};

// Every table, loaded only when a file's extension names no type in the run's: of several
// old entries under one path, the one whose type some table names by the extension is the file's.
class AllTypes {
 public:
  const TypeRegistry& Get() {
    if (!loaded_) {
      Log quiet(Log::Quiet::Yes);
      types_.Load(Game::AllExtensions, quiet);
      loaded_ = true;
    }
    return types_;
  }

 private:
  TypeRegistry types_;
  bool loaded_ = false;
};

std::optional<uint32_t> OldTypeFor(const std::string& extension, const std::vector<uint32_t>& oldTypes,
                                   AllTypes& allTypes) {
  if (oldTypes.size() == 1) return oldTypes[0];
  std::optional<uint32_t> named;
  for (const uint32_t type : oldTypes) {
    std::string name = HashText(type);
    allTypes.Get().ExtensionForHash(name);
    if (name != extension) continue;
    if (named) return std::nullopt;
    named = type;
  }
  return named;
}

FileType TypeFor(const std::string& relativePath, const std::string& pathField, const RunContext& run,
                 const OldArchive* oldArchive, AllTypes& allTypes) {
  const std::string hashText = HashTextFor(relativePath, run);
  if (IsHashText(hashText)) return {HashFromText(hashText), false, false};
  if (oldArchive) {
    const auto found = oldArchive->typesOfPath.find(pathField);
    if (found != oldArchive->typesOfPath.end())
      if (const std::optional<uint32_t> type = OldTypeFor(LastExtension(relativePath), found->second, allTypes))
        return {*type, true, false};
  }
  return {HashFromText(hashText), false, true};
}

// Files a record can't describe are refused here, before the entry count is fixed,
// rather than stored under an empty name or with a wrapped size, or as a second entry
// that no reader could tell from the first. Gives the record name of each file kept, in
// order, and its type.
std::vector<RecordName> DropUnpackableFiles(FileList& list, const RunContext& run, const OldArchive* oldArchive,
                                            std::vector<FileType>& types) {
  std::vector<std::size_t> kept;
  std::vector<RecordName> names;
  std::unordered_map<RecordName, std::size_t, RecordNameHash> recordNames;  // to the row that took the name
  recordNames.reserve(list.order.size());
  AllTypes allTypes;
  for (std::size_t index : list.order) {
    const FileRow& row = list.rows[index];
    if (!row.valid || row.folder) continue;
    std::string pathField = ArcPathField(row.relativePath);
    if (pathField.empty()) {
      run.log.Error(
          "%s has no extension within its first 64 characters, so it can't be named in an archive. "
          "Skipping file.\n",
          row.relativePath.c_str());
      continue;
    }
    if (row.size > kMaxRealSize) {
      run.log.Error("%s is larger than %u bytes, the most an archive entry can hold. Skipping file.\n",
                    row.relativePath.c_str(), kMaxRealSize);
      continue;
    }
    const FileType type = TypeFor(row.relativePath, pathField, run, oldArchive, allTypes);
    RecordName name{std::move(pathField), type.typeHash};
    const auto [taken, added] = recordNames.try_emplace(name, index);
    if (!added) {
      run.log.Error("%s would have the same name and type in the archive as %s. Skipping file.\n",
                    row.relativePath.c_str(), list.rows[taken->second].relativePath.c_str());
      continue;
    }
    kept.push_back(index);
    names.push_back(std::move(name));
    types.push_back(type);
  }
  list.order.swap(kept);
  return names;
}

// Puts the files the old archive holds first, in its order; the others follow in the order
// they had. True when that changed the order.
bool TakeOldOrder(FileList& list, std::vector<RecordName>& names, std::vector<FileType>& types,
                  const OldArchive& oldArchive) {
  std::unordered_map<RecordName, std::size_t, RecordNameHash> oldPosition;
  for (std::size_t i = 0; i < oldArchive.order.size(); ++i) oldPosition.try_emplace(oldArchive.order[i], i);
  std::vector<std::size_t> positions(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = oldPosition.find(names[i]);
    positions[i] = found == oldPosition.end() ? oldArchive.order.size() : found->second;
  }
  std::vector<std::size_t> files(names.size());
  for (std::size_t i = 0; i < files.size(); ++i) files[i] = i;
  std::stable_sort(files.begin(), files.end(),
                   [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
  if (std::is_sorted(files.begin(), files.end())) return false;
  std::vector<std::size_t> order;
  std::vector<RecordName> orderedNames;
  std::vector<FileType> orderedTypes;
  for (std::size_t file : files) {
    order.push_back(list.order[file]);
    orderedNames.push_back(std::move(names[file]));
    orderedTypes.push_back(types[file]);
  }
  list.order.swap(order);
  names.swap(orderedNames);
  types.swap(orderedTypes);
  return true;
}

// A folder extracted from some entries of an archive replaces it only with all of them,
// so that packing never drops the entries that were not extracted. True, after the error,
// when some have no file.
bool LeavesEntriesOut(const std::vector<RecordName>& names, const PackingSources& sources, const RunContext& run) {
  const std::unordered_set<RecordName, RecordNameHash> packed(names.begin(), names.end());
  int missing = 0;
  for (const RecordName& entry : sources.archiveEntries) missing += !packed.count(entry);
  if (missing == 0) return false;
  const std::string& folder = run.options.packFolderName;
  run.log.Error(
      "%s was extracted from some of the entries of %s; packing it would leave out %i entries that have no "
      "file in it. Nothing was packed. Extract the whole archive into it first (edited files are kept), then pack.\n",
      folder.c_str(), PackedArchiveName(folder, run.options).c_str(), missing);
  return true;
}

// What was taken from where, one line for each source.
void PrintTakenFacts(const PackingSources& sources, bool orderTaken, int typesTaken, const RunContext& run) {
  std::vector<std::string> fromArchive = sources.takenFromArchive;
  if (orderTaken) fromArchive.push_back("order");
  if (typesTaken) fromArchive.push_back(FormatText("the types of %i files", typesTaken));
  if (!fromArchive.empty())
    run.log.Printf("%s taken from %s.\n", ListOfTaken(fromArchive).c_str(), sources.oldArchive->name.c_str());
  if (!sources.takenFromRecord.empty())
    run.log.Printf("%s taken from %s.\n", ListOfTaken(sources.takenFromRecord).c_str(), sources.recordPath.c_str());
}

// One file as a worker leaves it for the writer.
struct PackedFile {
  Diagnostics messages;     // printed, in order, before the file's own line
  bool failed = false;      // the file could not be packed: packing stops
  bool compressed = false;  // stored compressed, not as it is
  bool kept = false;        // the stored data is the old archive's, copied from there
  WrittenEntry entry;       // named when it is written
  ContentHash fileHash, storedHash;

  void Keep(const KeptEntry& old) {
    kept = true;
    compressed = old.compressed;
    fileHash = old.fileHash;
    storedHash = old.storedHash;
    entry.realSize = old.realSize;
    entry.flags = old.flags;
    entry.kept = old.stored;
    std::vector<uint8_t>().swap(entry.bytes);
  }
};

// What a worker packs with, kept from file to file.
// Stores the contents raw or compressed by the packing rules. The stream is made in the
// worker's own buffer, kept from file to file, and only its bytes are copied out. A codec
// short of memory beside other workers throws std::bad_alloc, for the file to be packed again
// alone, where it gets what one thread would.
void StorePayload(PackedFile& file, std::vector<uint8_t>& contents, const std::string& fullPath, PayloadCodec& codec,
                  std::vector<uint8_t>& stream, const RunOptions& options, bool alone) {
  if (options.compress) {
    const CodecResult result = codec.Compress(contents.data(), contents.size(), stream);
    if (result.status == CodecStatus::OutOfMemory) OutOfMemoryUnlessAlone(alone);
    if (result.status != CodecStatus::Ok) {
      file.messages.Error("Couldn't compress %s. It is stored uncompressed.\n", fullPath.c_str());
    } else if (options.alwaysCompress || result.length < contents.size()) {
      const bool sameSize = result.length == contents.size();
      // Let go of the file before the stream is copied out, so that the worker never holds
      // the file, its stream and the copy at once.
      std::vector<uint8_t>().swap(contents);
      std::vector<uint8_t>& bytes = file.entry.bytes;
      bytes.reserve(result.length + (sameSize ? kSameSizePadding : 0));
      bytes.assign(stream.begin(), stream.begin() + result.length);
      if (sameSize) {
        file.messages.Warning("Compressed size and real size is the same for %s.\n", fullPath.c_str());
        bytes.insert(bytes.end(), kSameSizePadding, 0);
      }
      file.compressed = true;
      return;
    }
  }
  file.entry.bytes.swap(contents);
}

// Reads a listed file and stores it, keeping the old entry's stored data when the file did
// not change; runs on a worker with the worker's codec and buffers.
PackedFile PackFile(const RunContext& run, const std::string& relativePath, const RecordName& name, EntryWorker& worker,
                    bool alone, UnchangedEntries* unchanged) {
  const std::string fullPath = run.options.packFolderName + "\\" + relativePath;
  PackedFile file;
  file.entry.flags = kPackedEntryFlags;
  KeptEntry kept;
  if (unchanged && unchanged->Keep(name, fullPath, worker.codec, worker.buffers, kept)) {
    file.Keep(kept);
  } else {
    std::vector<uint8_t> contents;
    if (!ReadPackFile(fullPath, contents, file.messages)) {
      file.failed = true;
      return file;
    }
    if (contents.size() > kMaxRealSize) {
      file.messages.Error("%s is larger than %u bytes, the most an archive entry can hold.\n", fullPath.c_str(),
                          kMaxRealSize);
      file.failed = true;
      return file;
    }
    file.entry.realSize = static_cast<uint32_t>(contents.size());
    file.fileHash = HashOfBytes(contents.data(), contents.size());
    StorePayload(file, contents, fullPath, worker.codec, worker.stream, run.options, alone);
    file.storedHash = file.compressed ? HashOfBytes(file.entry.bytes.data(), file.entry.bytes.size()) : file.fileHash;
    // Stored raw as compressing did not pay: the old entry may hold these very bytes raw.
    if (unchanged && run.options.compress && !file.compressed &&
        unchanged->KeepRaw(name, file.entry.bytes, worker.buffers, kept))
      file.Keep(kept);
  }
  // Every worker keeping buffers of its largest file would hold as much again as the files
  // in flight; compressing a large file takes far longer than allocating for it, and XMem
  // any file.
  if (worker.codec.Kind() == CompressionKind::XMem || worker.stream.size() > kKeptStreamBytes)
    std::vector<uint8_t>().swap(worker.stream);
  worker.buffers.stored.ReleaseAbove(kKeptStreamBytes);
  worker.buffers.content.ReleaseAbove(kKeptStreamBytes);
  return file;
}

// The stored data of the old archive the first files are expected to keep, in order: up to the
// first without an entry of its name, type and size.
std::vector<StoredRange> ExpectedRanges(const FileList& list, const std::vector<RecordName>& names,
                                        const UnchangedEntries& oldArchive) {
  std::vector<StoredRange> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<StoredRange> range = oldArchive.ExpectedRange(names[i], list.rows[list.order[i]].size);
    if (!range) break;
    expected.push_back(*range);
  }
  return expected;
}

// kept is negative when no old archive was read.
void PrintClosingLines(const std::string& archiveName, int files, int compressed, int raw, int kept,
                       const ConversionCounters& counts, const RunContext& run) {
  if (compressed == 0)
    run.log.ResultPrintf("%s created with %i files. No files compressed.\n", archiveName.c_str(), files);
  else if (raw == 0)
    run.log.ResultPrintf("%s created with %i files. All files compressed.\n", archiveName.c_str(), files);
  else
    run.log.ResultPrintf("%s created with %i files. %i were compressed, and %i not compressed.\n", archiveName.c_str(),
                         files, compressed, raw);
  if (kept >= 0) run.log.ResultPrintf("%i unchanged files kept their stored data.\n", kept);
  if (run.options.useFileOrderText) run.log.ResultPrintf("Used file order from text file.\n");

  PrintConversionCounts(counts, run.options.platform, run.log);
}

bool BuildFileList(FileList& list, const RunContext& run) {
  const RunOptions& options = run.options;
  if (!options.useFileOrderText) {
    list = ScanFolder(options.packFolderName, WorkerCount(options.workers), run.log);
    DropCompanionFiles(list);
  } else {
    std::FILE* orderFile = OpenFileToRead(options.fileOrderPath);
    if (!orderFile) {
      run.log.Error("Couldn't open %s for reading.\n", options.fileOrderPath.c_str());
      return false;
    }
    list = ReadFileOrderList(orderFile, options.packFolderName, run.log);
    std::fclose(orderFile);
  }
  if (list.tooManyFiles) {
    run.log.Error("%s holds more than %i files, the most an archive can hold. Nothing was packed.\n",
                  options.useFileOrderText ? options.fileOrderPath.c_str() : options.packFolderName.c_str(),
                  int(kMaxArcEntries));
    return false;
  }
  return true;
}

}  // namespace

bool ReadPackFile(const std::string& fullPath, std::vector<uint8_t>& contents, Diagnostics& messages) {
  if (ReadWholeFile(fullPath, contents, Links::Refuse)) return true;
  messages.Error("Couldn't open %s for reading.\n", fullPath.c_str());
  return false;
}

std::string PackedArchiveName(const std::string& packFolder, const RunOptions& options) {
  return options.outputName.empty() ? packFolder + ".arc" : options.outputName;
}

std::string ArcPathField(const std::string& relativePath) {
  const std::size_t dot = relativePath.substr(0, kArcPathSize).rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return relativePath.substr(0, dot);
}

void CreateArchive(const RunContext& run, const PackingSources& sources) {
  const RunOptions& options = run.options;
  const Platform platform = options.platform;
  if (platform != Platform::Pc && platform != Platform::Xbox && platform != Platform::Ps3 &&
      platform != Platform::ThreeDs) {
    run.log.Error("No platform for packing %s: give -pc, -ps3, -xbox or -3ds, or set one in brindle.ini.\n",
                  options.packFolderName.c_str());
    return;
  }
  // Checked first, so that an existing archive of the name is never replaced by an empty one.
  if (!IsFolder(options.packFolderName)) {
    run.log.Error(PathExists(options.packFolderName) ? "%s is not a folder.\n" : "%s does not exist.\n",
                  options.packFolderName.c_str());
    return;
  }
  FileList list;
  if (!BuildFileList(list, run)) return;
  const ConversionCounters conversions = TryToConvertFiles(list, options.packFolderName, run);
  std::vector<FileType> types;
  std::vector<RecordName> names = DropUnpackableFiles(list, run, sources.oldArchive, types);
  if (LeavesEntriesOut(names, sources, run)) return;
  const bool orderTaken =
      sources.oldArchive && !options.useFileOrderText && TakeOldOrder(list, names, types, *sources.oldArchive);
  int typesTaken = 0;
  for (const FileType& type : types) typesTaken += type.fromOldArchive;
  // An order file read wrong (or written on a full disk) must not replace a good archive.
  if (options.useFileOrderText && list.order.empty()) {
    run.log.Error("%s names no file that can be packed. Nothing was packed.\n", options.fileOrderPath.c_str());
    return;
  }

  const std::size_t count = list.order.size();
  const uint32_t dataStart = DataStartFor(count, platform);
  const std::string archiveName = PackedArchiveName(options.packFolderName, options);
  if (archiveName.size() > kMaxPathLength) {
    run.log.Error("The archive name %s is longer than %i characters.\n", archiveName.c_str(), int(kMaxPathLength));
    return;
  }
  // The new archive is written beside the old one, under this run's own name, and replaces
  // it only when complete.
  const std::string temporaryName = TemporaryNameFor(archiveName);
  // Read before anything is written; the old archive is only ever read.
  std::unique_ptr<UnchangedEntries> unchanged;
  if (options.keepUnchangedData)
    unchanged = std::make_unique<UnchangedEntries>(archiveName, options,
                                                   sources.recorded.Empty() ? nullptr : &sources.recorded);
  std::FILE* archive = CreateTemporaryFor(archiveName);
  if (!archive) {
    run.log.Error("%s", kCouldNotOpenForWriting.Fill(archiveName).c_str());
    return;
  }

  UnchangedEntries* oldArchive = unchanged && unchanged->ArchiveRead() ? unchanged.get() : nullptr;
  const bool oldArchiveRead = oldArchive != nullptr;
  ArchiveWriter writer(archive, count, dataStart, platform, options.archiveVersion, oldArchive,
                       oldArchive ? ExpectedRanges(list, names, *oldArchive) : std::vector<StoredRange>());
  PrintTakenFacts(sources, orderTaken, typesTaken, run);
  run.log.Printf("Processing files for archive.\n");

  const int workers = WorkerCount(options.workers);
  // A deque, as a worker's codec is made in place and never moved.
  std::deque<EntryWorker> packingWorkers = EntryWorkersFor(options, workers);
  // Sizes as listed: a file read while packing holds itself and its stream.
  std::vector<uint64_t> sizes;
  for (std::size_t index : list.order) sizes.push_back(2 * list.rows[index].size);

  int compressedFiles = 0, rawFiles = 0, keptFiles = 0;
  std::vector<RecordedEntry> recorded;  // for the folder's record, in table order
  bool complete = true;
  OrderedWork<PackedFile> work;
  work.bytesOf = [&](std::size_t i) { return sizes[i]; };
  work.bytesHeld = [](const PackedFile& file) { return uint64_t(file.entry.bytes.capacity()); };
  work.lookahead = kPackingLookahead;
  work.produce = [&](std::size_t i, int worker, bool alone) {
    return PackFile(run, list.rows[list.order[i]].relativePath, names[i], packingWorkers[worker], alone, oldArchive);
  };
  work.goingAlone = [&] { KeepOnlyTheFirstWorker(packingWorkers); };
  ProgressLine progress(run.log, "packing", archiveName, count);
  work.finish = [&](std::size_t i, PackedFile& file) {
    progress.Advance();
    const std::string& relativePath = list.rows[list.order[i]].relativePath;
    const std::string fullPath = options.packFolderName + "\\" + relativePath;
    file.entry.pathField = names[i].pathField;
    file.entry.typeHash = names[i].typeHash;
    if (types[i].unknown)
      run.log.Warning("No type hash is known for the extension of %s. It is stored with type hash %08X.\n",
                      relativePath.c_str(), names[i].typeHash);
    file.messages.Print(run.log);
    if (file.failed) return complete = false;
    if (!writer.Fits(file.entry.StoredSize())) {
      run.log.Error("%s makes the archive larger than 4 GB, which its offsets can't address.\n", fullPath.c_str());
      return complete = false;
    }
    keptFiles += file.kept;
    if (file.compressed) {
      ++compressedFiles;
      run.log.Printf("%s (compressed)\n", fullPath.c_str());
    } else {
      ++rawFiles;
      run.log.Printf("%s (copied)\n", fullPath.c_str());
    }
    const RecordedEntry written{names[i], file.entry.realSize, file.fileHash, file.entry.StoredSize(), file.storedHash};
    if (CanBeRecorded(written.name)) recorded.push_back(written);
    writer.Add(i, file.entry);
    return true;
  };
  RunInOrder(count, workers, kPackingBytesInFlight, work);
  progress.Finish();
  if (!complete) {
    writer.Abandon();
    std::fclose(archive);
    RemoveFile(temporaryName);
    return;
  }

  run.log.Printf("Writing files to archive.\n");
  // The archive is closed whether or not the table could be written.
  const bool tableWritten = writer.Finish();
  const bool closed = std::fclose(archive) == 0;
  // Closed before the new archive takes its name, which Windows refuses an open file.
  unchanged.reset();
  // Fails, too, when another run took the temporary file away.
  if (!tableWritten || !closed || !PutInPlace(temporaryName, archiveName)) {
    RemoveFile(temporaryName);
    run.log.Error("Couldn't write %s.\n", archiveName.c_str());
    return;
  }
  PrintClosingLines(archiveName, int(count), compressedFiles, rawFiles, oldArchiveRead ? keptFiles : -1, conversions,
                    run);
  // The folder's record now describes the archive just made.
  if (!sources.recordPath.empty() &&
      !WriteFolderRecord(options.packFolderName, archiveName, FactsOf(options), options, false, recorded))
    run.log.Error("Couldn't write %s.\n", sources.recordPath.c_str());
}
