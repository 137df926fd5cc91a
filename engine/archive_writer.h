// Streams a new archive to its file: the header and table area is reserved first and filled
// in once every entry's stored data is written.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "engine/unchanged_entries.h"

// One entry as the writer takes it.
struct WrittenEntry {
  std::string pathField;
  uint32_t typeHash = 0;
  uint32_t realSize = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> bytes;       // the stored data made for this archive, or
  std::optional<StoredRange> kept;  // where the old archive holds it
  uint32_t StoredSize() const { return kept ? kept->size : static_cast<uint32_t>(bytes.size()); }
};

// The stored data is written on a thread of the writer's own, so that taking the workers'
// results in order and writing them overlap. Kept data is copied from the old archive,
// entries that lie end to end there in one go. The data the first entries are expected to
// keep is copied ahead, before those entries are even compared, so that the writing never
// waits behind a large file being compared; should an entry turn out otherwise, the writer
// goes back to its place and goes on from there with what it is given.
class ArchiveWriter {
 public:
  // expected: the stored data the first entries are expected to keep, one for each, in order.
  ArchiveWriter(std::FILE* stream, std::size_t count, uint32_t dataStart, Platform platform, int32_t version,
                UnchangedEntries* oldArchive, std::vector<StoredRange> expected);
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  ~ArchiveWriter();

  // Checked before the entry is added, so that no offset wraps.
  bool Fits(std::size_t storedSize) const { return uint64_t(offset_) + storedSize <= UINT32_MAX; }

  // Records the entry in the table and writes its stored data; entries come in index order.
  void Add(std::size_t index, WrittenEntry& entry);

  // The archive will not be finished: nothing more is copied ahead. Returns once the writing
  // thread has stopped.
  void Abandon();

  // Writes the table over the reserved space; true when every write succeeded.
  bool Finish();

 private:
  struct Payload {
    std::vector<uint8_t> bytes;
    std::optional<StoredRange> kept;
  };

  void Drain();
  void Run();
  void CopyExpected();
  void WriteQueued();
  void Write(const Payload& payload);
  void WriteGathered();
  void CopyKept();
  void Written(uint64_t size);
  void WriteBytes(const void* data, std::size_t size);

  std::FILE* stream_;
  UnchangedEntries* oldArchive_;  // where kept data is copied from
  std::vector<StoredRange> expected_;
  std::vector<uint8_t> header_;
  Platform platform_;

  // The calling thread's.
  uint32_t offset_;               // where the next entry's data goes
  bool expectationsHeld_ = true;  // every entry added so far kept what it was expected to

  // The writing thread's.
  std::vector<uint8_t> gathered_;
  uint64_t keptAt_ = 0, keptSize_ = 0;                         // kept data not yet copied, end to end
  uint64_t writtenEnd_ = 0, handedToDisk_ = 0, furthest_ = 0;  // positions in the archive
  bool written_ = true;

  std::mutex mutex_;
  std::condition_variable queued_, room_;
  std::deque<Payload> queue_;
  std::size_t queuedBytes_ = 0;
  std::optional<uint32_t> goBackTo_;  // the first entry that did not keep what was expected
  bool ended_ = false, abandoned_ = false;
  std::thread thread_;
};
