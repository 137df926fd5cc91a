#include "archive/create.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "archive/container.h"
#include "archive/conversion.h"
#include "archive/file_order.h"
#include "archive/payload.h"
#include "archive/registry.h"
#include "archive/unchanged_entries.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/portability.h"

namespace {

// The memory packing may hold in files read and payloads not yet written.
constexpr uint64_t kPackingBytesInFlight = 128ull << 20;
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

uint32_t TypeHashFor(const std::string& relativePath, const RunContext& run) {
  const std::string hashText = HashTextFor(relativePath, run);
  if (!IsHashText(hashText))
    run.log.Printf("Warning: No type hash is known for the extension of %s. It is stored with type hash %08X.\n",
                   relativePath.c_str(), HashFromText(hashText));
  return HashFromText(hashText);
}

// Files a record can't describe are refused here, before the entry count is fixed,
// rather than stored under an empty name or with a wrapped size, or as a second entry
// that no reader could tell from the first.
void DropUnpackableFiles(FileList& list, const RunContext& run) {
  std::vector<std::size_t> kept;
  std::map<std::pair<std::string, uint32_t>, std::string> recordNames;
  for (std::size_t index : list.order) {
    const FileRow& row = list.rows[index];
    if (!row.valid || row.folder) continue;
    if (ArcPathField(row.relativePath).empty()) {
      run.log.Printf(
          "Error: %s has no extension within its first 64 characters, so it can't be named in an archive. "
          "Skipping file.\n",
          row.relativePath.c_str());
      continue;
    }
    if (row.size > kMaxRealSize) {
      run.log.Printf("Error: %s is larger than %u bytes, the most an archive entry can hold. Skipping file.\n",
                     row.relativePath.c_str(), kMaxRealSize);
      continue;
    }
    const auto [taken, added] = recordNames.try_emplace(
        {ArcPathField(row.relativePath), HashFromText(HashTextFor(row.relativePath, run))}, row.relativePath);
    if (!added) {
      run.log.Printf("Error: %s would have the same name and type in the archive as %s. Skipping file.\n",
                     row.relativePath.c_str(), taken->second.c_str());
      continue;
    }
    kept.push_back(index);
  }
  list.order.swap(kept);
}

// An entry's stored form as the archive writer takes it.
struct StoredData {
  std::vector<uint8_t> bytes;
  uint32_t flags = 0;
  bool compressed = false;
};

// One file as a worker leaves it for the writer.
struct PackedFile {
  Diagnostics messages;  // printed, in order, before the file's own line
  bool failed = false;   // the file could not be packed: packing stops
  uint32_t realSize = 0;
  StoredData stored{{}, kPackedEntryFlags, false};
  std::optional<KeptEntry> kept;  // the stored data is the old archive's, copied from there

  uint32_t StoredSize() const { return kept ? kept->storedSize : static_cast<uint32_t>(stored.bytes.size()); }
  bool Compressed() const { return kept ? kept->compressed : stored.compressed; }
};

// What a worker packs with, kept from file to file.
struct PackingWorker {
  PackingWorker(const RunOptions& options) : codec(CompressionKindFor(options), options.xmemMagic) {}
  PayloadCodec codec;
  std::vector<uint8_t> stream;  // a compressed stream, before it is copied out
  EntryBuffers oldEntry;        // an old entry's stored data and its expansion
};

// Stores the contents raw or compressed by the packing rules. The stream is made in the
// worker's own buffer, kept from file to file, and only its bytes are copied out.
void StorePayload(PackedFile& file, std::vector<uint8_t>& contents, const std::string& fullPath, PayloadCodec& codec,
                  std::vector<uint8_t>& stream, const RunOptions& options) {
  if (options.compress) {
    const CodecResult result = codec.Compress(contents.data(), contents.size(), stream);
    if (result.status != CodecStatus::Ok) {
      file.messages.Add("Error: Couldn't compress %s. It is stored uncompressed.\n", fullPath.c_str());
    } else if (options.alwaysCompress || result.length < contents.size()) {
      const bool sameSize = result.length == contents.size();
      // Let go of the file before the stream is copied out, so that the worker never holds
      // the file, its stream and the copy at once.
      std::vector<uint8_t>().swap(contents);
      file.stored.bytes.reserve(result.length + (sameSize ? 4 : 0));
      file.stored.bytes.assign(stream.begin(), stream.begin() + result.length);
      if (sameSize) {
        file.messages.Add("Warning: Compressed size and real size is the same for %s.\n", fullPath.c_str());
        file.stored.bytes.insert(file.stored.bytes.end(), 4, 0);
      }
      file.stored.compressed = true;
      return;
    }
  }
  file.stored.bytes.swap(contents);
}

// Reads a listed file and stores it, keeping the old entry's stored data when the file did
// not change; runs on a worker with the worker's codec and buffers.
PackedFile PackFile(const RunContext& run, const std::string& relativePath, PackingWorker& worker,
                    UnchangedEntries* unchanged) {
  const std::string fullPath = run.options.packFolderName + "\\" + relativePath;
  PackedFile file;
  KeptEntry kept;
  const std::string pathField = ArcPathField(relativePath);
  const uint32_t typeHash = unchanged ? HashFromText(HashTextFor(relativePath, run)) : 0;
  if (unchanged && unchanged->Keep(pathField, typeHash, fullPath, worker.codec, worker.oldEntry, kept)) {
    file.realSize = kept.realSize;
    file.kept = kept;
  } else {
    std::vector<uint8_t> contents;
    if (!ReadPackFile(fullPath, contents, file.messages)) {
      file.failed = true;
      return file;
    }
    if (contents.size() > kMaxRealSize) {
      file.messages.Add("Error: %s is larger than %u bytes, the most an archive entry can hold.\n", fullPath.c_str(),
                        kMaxRealSize);
      file.failed = true;
      return file;
    }
    file.realSize = static_cast<uint32_t>(contents.size());
    StorePayload(file, contents, fullPath, worker.codec, worker.stream, run.options);
    // Stored raw as compressing did not pay: the old entry may hold these very bytes raw.
    if (unchanged && run.options.compress && !file.stored.compressed &&
        unchanged->KeepRaw(pathField, typeHash, file.stored.bytes, worker.oldEntry, kept)) {
      file.kept = kept;
      std::vector<uint8_t>().swap(file.stored.bytes);
    }
  }
  // Every worker keeping buffers of its largest file would hold as much again as the files
  // in flight; compressing a large file takes far longer than allocating for it, and XMem
  // any file.
  if (worker.codec.Kind() == CompressionKind::XMem || worker.stream.size() > kKeptStreamBytes)
    std::vector<uint8_t>().swap(worker.stream);
  worker.oldEntry.stored.ReleaseAbove(kKeptStreamBytes);
  worker.oldEntry.content.ReleaseAbove(kKeptStreamBytes);
  return file;
}

// kept is negative when no old archive was read.
void PrintClosingLines(const std::string& archiveName, int files, int compressed, int raw, int kept,
                       const ConversionCounters& counts, const RunContext& run) {
  if (compressed == 0)
    run.log.Printf("%s created with %i files. No files compressed.\n", archiveName.c_str(), files);
  else if (raw == 0)
    run.log.Printf("%s created with %i files. All files compressed.\n", archiveName.c_str(), files);
  else
    run.log.Printf("%s created with %i files. %i were compressed, and %i not compressed.\n", archiveName.c_str(), files,
                   compressed, raw);
  if (kept >= 0) run.log.Printf("%i unchanged files kept their stored data.\n", kept);
  if (run.options.useFileOrderText) run.log.Printf("Used file order from text file.\n");

  PrintConversionCounts(counts, run.options.platform, run.log);
}

bool BuildFileList(FileList& list, const RunContext& run) {
  const RunOptions& options = run.options;
  if (!options.useFileOrderText) {
    list = ScanFolder(options.packFolderName, WorkerCount(options.workers), run.log);
    DropCompanionFiles(list);
  } else {
    std::FILE* orderFile = OpenFile(options.fileOrderPath, "rb");
    if (!orderFile) {
      run.log.Printf("Error: Couldn't open %s for reading.\n", options.fileOrderPath.c_str());
      return false;
    }
    list = ReadFileOrderList(orderFile, options.packFolderName, run.log);
    std::fclose(orderFile);
  }
  if (list.tooManyFiles) {
    run.log.Printf("Error: %s holds more than %i files, the most an archive can hold. Nothing was packed.\n",
                   options.useFileOrderText ? options.fileOrderPath.c_str() : options.packFolderName.c_str(),
                   int(kMaxArcEntries));
    return false;
  }
  return true;
}

bool WriteAll(std::FILE* stream, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stream) == size;
}

// The archive as the writer streams it: the header and table area is reserved first and
// filled in once every payload is written. The payloads are written on a thread of the
// writer's own, so that taking the workers' results in order and writing them overlap. A
// kept entry's stored data is copied from the old archive, entries that lie end to end there
// in one go.
class ArchiveWriter {
 public:
  ArchiveWriter(std::FILE* stream, std::size_t count, uint32_t dataStart, Platform platform, int32_t version,
                UnchangedEntries* oldArchive)
      : stream_(stream),
        oldArchive_(oldArchive),
        header_(dataStart, 0),
        writtenEnd_(dataStart),
        handedToDisk_(dataStart),
        offset_(dataStart),
        platform_(platform) {
    EncodeArcHeader(header_.data(), platform, static_cast<uint16_t>(version), static_cast<uint16_t>(count));
    written_ = WriteAll(stream_, header_.data(), header_.size());
    // Where no thread can be started, Add writes on the calling thread.
    try {
      thread_ = std::thread(&ArchiveWriter::WriteQueued, this);
    } catch (const std::system_error&) {
    }
  }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  ~ArchiveWriter() { Drain(); }

  // Checked before the payload is added, so that no offset wraps.
  bool Fits(std::size_t storedSize) const { return uint64_t(offset_) + storedSize <= UINT32_MAX; }

  // Takes the file's stored bytes.
  void Add(std::size_t index, const std::string& relativePath, uint32_t typeHash, PackedFile& file) {
    const uint32_t storedSize = file.StoredSize();
    EncodeArcRecord(header_.data() + kArcHeaderSize + kArcRecordSize * index, ArcPathField(relativePath), typeHash,
                    storedSize, file.realSize, offset_, platform_, file.kept ? file.kept->flags : file.stored.flags);
    offset_ += storedSize;
    Payload payload;
    if (file.kept) {
      payload.keptAt = file.kept->position;
      payload.keptSize = storedSize;
    } else {
      payload.bytes = std::move(file.stored.bytes);
    }
    if (!thread_.joinable()) return Write(payload);
    // What a kept entry waits with is a position, not its bytes.
    const std::size_t bytes = payload.bytes.size();
    std::unique_lock<std::mutex> lock(mutex_);
    // Payloads waiting here are no longer counted by the workers' budget: only a few may wait.
    room_.wait(lock, [&] { return queuedBytes_ == 0 || queuedBytes_ + bytes <= kQueuedBytes; });
    queuedBytes_ += bytes;
    queue_.push_back(std::move(payload));
    queued_.notify_one();
  }

  // Returns once every payload added is written (or failed to be).
  void Drain() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      queued_.notify_one();
    }
    thread_.join();
  }

  // Writes the table over the reserved space; true when every write succeeded.
  bool Finish() {
    Drain();
    WriteGathered();
    CopyKept();
    written_ = written_ && SeekFile(stream_, 0) && WriteAll(stream_, header_.data(), header_.size());
    return written_;
  }

 private:
  // Most payloads are a few kilobytes, and every write costs a call into the system: small
  // ones are gathered and written a megabyte at a time, and kept ones copied so.
  static constexpr std::size_t kGatheredBytes = 1 << 20;
  static constexpr std::size_t kQueuedBytes = 4 * kGatheredBytes;
  static constexpr uint64_t kHandedToDiskBytes = 8 * kGatheredBytes;

  struct Payload {
    std::vector<uint8_t> bytes;
    uint64_t keptAt = 0;  // with keptSize: where a kept entry's stored data lies in the old archive
    uint32_t keptSize = 0;
  };

  void WriteQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return ended_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Payload payload = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Write(payload);
      const std::size_t size = payload.bytes.size();
      std::vector<uint8_t>().swap(payload.bytes);
      lock.lock();
      queuedBytes_ -= size;
      room_.notify_one();
    }
  }

  void Write(const Payload& payload) {
    if (payload.keptSize != 0) {
      WriteGathered();
      if (keptSize_ != 0 && payload.keptAt != keptAt_ + keptSize_) CopyKept();
      if (keptSize_ == 0) keptAt_ = payload.keptAt;
      keptSize_ += payload.keptSize;
      if (keptSize_ >= kGatheredBytes) CopyKept();
      return;
    }
    CopyKept();
    const std::size_t size = payload.bytes.size();
    if (gathered_.size() + size > kGatheredBytes) WriteGathered();
    if (size >= kGatheredBytes) {
      written_ = written_ && WriteAll(stream_, payload.bytes.data(), size);
      Written(size);
    } else
      gathered_.insert(gathered_.end(), payload.bytes.begin(), payload.bytes.end());
  }

  void WriteGathered() {
    written_ = written_ && WriteAll(stream_, gathered_.data(), gathered_.size());
    Written(gathered_.size());
    gathered_.clear();
  }

  void CopyKept() {
    if (keptSize_ == 0) return;
    written_ = written_ && oldArchive_ && oldArchive_->CopyStoredData(keptAt_, keptSize_, stream_);
    Written(keptSize_);
    keptSize_ = 0;
  }

  // The archive is handed to the disk as it is written rather than left to pile up in memory
  // and be flushed all at once by the rename that puts it in place (which ext4 does, within
  // the rename, when it replaces a file).
  void Written(uint64_t size) {
    writtenEnd_ += size;
    if (writtenEnd_ - handedToDisk_ < kHandedToDiskBytes) return;
    StartWritingToDisk(stream_, handedToDisk_, writtenEnd_ - handedToDisk_);
    handedToDisk_ = writtenEnd_;
  }

  std::FILE* stream_;
  UnchangedEntries* oldArchive_;  // where kept entries are copied from
  std::vector<uint8_t> header_;
  std::vector<uint8_t> gathered_;
  uint64_t keptAt_ = 0, keptSize_ = 0;  // kept stored data not yet copied, end to end
  uint64_t writtenEnd_, handedToDisk_;  // positions in the archive
  uint32_t offset_;
  Platform platform_;
  bool written_ = true;  // by the writing thread while it runs
  std::mutex mutex_;
  std::condition_variable queued_, room_;
  std::deque<Payload> queue_;
  std::size_t queuedBytes_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace

bool ReadPackFile(const std::string& fullPath, std::vector<uint8_t>& contents, Diagnostics& messages) {
  if (ReadWholeFile(fullPath, contents)) return true;
  messages.Add("Error: Couldn't open %s for reading.\n", fullPath.c_str());
  return false;
}

std::string ArcPathField(const std::string& relativePath) {
  const std::size_t dot = relativePath.substr(0, kArcPathSize).rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return relativePath.substr(0, dot);
}

void CreateArchive(const RunContext& run) {
  const RunOptions& options = run.options;
  const Platform platform = options.platform;
  if (platform != Platform::Pc && platform != Platform::Xbox && platform != Platform::Ps3 &&
      platform != Platform::ThreeDs) {
    run.log.Printf("Error: Invalid platform defined.\n");
    return;
  }
  // Checked first, so that an existing archive of the name is never replaced by an empty one.
  if (!IsFolder(options.packFolderName)) {
    run.log.Printf(PathExists(options.packFolderName) ? "Error: %s is not a folder.\n" : "Error: %s does not exist.\n",
                   options.packFolderName.c_str());
    return;
  }
  FileList list;
  if (!BuildFileList(list, run)) return;
  const ConversionCounters conversions = TryToConvertFiles(list, options.packFolderName, run);
  DropUnpackableFiles(list, run);

  const std::size_t count = list.order.size();
  const uint32_t dataStart = DataStartFor(count, platform);
  const std::string archiveName = options.packFolderName + ".arc";
  if (archiveName.size() > kMaxPathLength) {
    run.log.Printf("Error: The archive name %s is longer than %i characters.\n", archiveName.c_str(),
                   int(kMaxPathLength));
    return;
  }
  // The new archive is written beside the old one and replaces it only when complete.
  const std::string temporaryName = TemporaryNameFor(archiveName);
  // One left by a run that was stopped; removed rather than written through, as it may be a link.
  if (!IsFolder(temporaryName)) RemoveFile(temporaryName);
  // Read before anything is written; the old archive is only ever read.
  std::unique_ptr<UnchangedEntries> unchanged;
  if (options.keepUnchangedData)
    unchanged = std::make_unique<UnchangedEntries>(archiveName, options);
  std::FILE* archive = OpenFile(temporaryName, "wb");
  if (!archive) {
    run.log.Printf("Error: Couldn't open %s for writing.\n", archiveName.c_str());
    return;
  }

  UnchangedEntries* oldArchive = unchanged && unchanged->ArchiveRead() ? unchanged.get() : nullptr;
  const bool oldArchiveRead = oldArchive != nullptr;
  ArchiveWriter writer(archive, count, dataStart, platform, options.archiveVersion, oldArchive);
  run.log.Printf("Processing files for archive.\n");

  const int workers = WorkerCount(options.workers);
  // A deque, as a worker's codec is made in place and never moved.
  std::deque<PackingWorker> packingWorkers;
  for (int i = 0; i < workers; ++i) packingWorkers.emplace_back(options);
  // Sizes as listed: a file read while packing holds itself and its stream.
  std::vector<uint64_t> sizes;
  for (std::size_t index : list.order) sizes.push_back(2 * list.rows[index].size);

  int compressedFiles = 0, rawFiles = 0, keptFiles = 0;
  bool complete = true;
  OrderedWork<PackedFile> work;
  work.bytesOf = [&](std::size_t i) { return sizes[i]; };
  work.bytesHeld = [](const PackedFile& file) { return uint64_t(file.stored.bytes.capacity()); };
  work.produce = [&](std::size_t i, int worker, bool) {
    return PackFile(run, list.rows[list.order[i]].relativePath, packingWorkers[worker], oldArchive);
  };
  work.finish = [&](std::size_t i, PackedFile& file) {
    const std::string& relativePath = list.rows[list.order[i]].relativePath;
    const std::string fullPath = options.packFolderName + "\\" + relativePath;
    const uint32_t typeHash = TypeHashFor(relativePath, run);
    file.messages.Print(run.log);
    if (file.failed) return complete = false;
    if (!writer.Fits(file.StoredSize())) {
      run.log.Printf("Error: %s makes the archive larger than 4 GB, which its offsets can't address.\n",
                     fullPath.c_str());
      return complete = false;
    }
    keptFiles += file.kept.has_value();
    if (file.Compressed()) {
      ++compressedFiles;
      run.log.Printf("%s (compressed)\n", fullPath.c_str());
    } else {
      ++rawFiles;
      run.log.Printf("%s (copied)\n", fullPath.c_str());
    }
    writer.Add(i, relativePath, typeHash, file);
    return true;
  };
  RunInOrder(count, workers, kPackingBytesInFlight, work);
  if (!complete) {
    writer.Drain();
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
  if (!tableWritten || !closed || !RenameReplacing(temporaryName, archiveName)) {
    RemoveFile(temporaryName);
    run.log.Printf("Error: Couldn't write %s.\n", archiveName.c_str());
    return;
  }
  PrintClosingLines(archiveName, int(count), compressedFiles, rawFiles, oldArchiveRead ? keptFiles : -1, conversions,
                    run);
}
