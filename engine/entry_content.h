// Reading one entry's stored bytes and expanding them in memory.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "arc/payload.h"
#include "common/conversion_output.h"
#include "engine/arc_file.h"

// A buffer kept from entry to entry: a fresh allocation per entry costs a page fault
// for every 4 KB of every file extracted.
class EntryBuffer {
 public:
  // Room for size bytes with unspecified contents, or nullptr when memory runs out.
  uint8_t* Reserve(std::size_t size);
  // Lets go of the memory when it is more than that.
  void ReleaseAbove(std::size_t size);

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

struct EntryBuffers {
  EntryBuffer stored, content;
};

// What one worker reads, expands and compresses entries with, for the run's compression kind.
struct EntryWorker {
  explicit EntryWorker(const RunOptions& options) : codec(CompressionKindFor(options), options.xmemMagic) {}
  EntryBuffers buffers;  // an entry's stored data and its expansion
  PayloadCodec codec;
  std::vector<uint8_t> stream;  // a stream being packed, before it is copied out
};
// One for each worker; a deque, as a worker's codec is made in place and never moved.
std::deque<EntryWorker> EntryWorkersFor(const RunOptions& options, int workers);

// The memory entries being read and expanded by workers may hold at once, and what one
// entry holds.
constexpr uint64_t kEntryBytesInFlight = 256ull << 20;
inline uint64_t EntryBytes(const ArcEntry& entry) { return uint64_t(entry.compressedSize) + entry.realSize; }

struct EntryContent {
  const uint8_t* data = nullptr;    // realSize bytes
  const uint8_t* stored = nullptr;  // the stored bytes it came from, compressedSize of them
  bool raw = false;                 // stored as is, not expanded
  bool expandedCleanly = true;      // false when expansion failed; data is then not to be used
};

// Where the entry's stored bytes begin in the archive file.
uint64_t DataPosition(const ArcFile& archive, const ArcEntry& entry);
// Stored as is: the stored size is the real size (and "-alwayscomp" is off).
bool IsStoredRaw(const ArcFile& archive, const ArcEntry& entry);
// Whether the record's data can be read at all: it lies inside the archive, and a
// compressed entry's real size is one its stored bytes could give.
bool RecordDataIsReadable(const ArcFile& archive, const ArcEntry& entry);

// Reads the entry's stored bytes and, unless it is raw, expands them with the worker's codec.
// Problems are added to messages as "Error: " lines naming the entry by `name`; failureNote
// ends the line of a failed expansion. False when there is no content at all (data outside
// the archive, an impossible size, no memory, a failed read); an expansion failure still
// gives content. A stream that goes on past the real size keeps its first real-size bytes
// with a warning and counts as clean. Stored bytes the content does not come from (after the
// stream's end, or of an empty file that are no empty stream) get a warning; packing's own
// padding does not. An empty file is empty whatever its stored bytes hold.
// Beside other workers memory may run out where one thread's would not, so when the entry is
// not read alone a lack of memory throws std::bad_alloc, for the entry to be read again alone.
bool ReadEntryContent(const ArcFile& archive, const ArcEntry& entry, const std::string& name, EntryWorker& worker,
                      bool alone, EntryContent& content, Diagnostics& messages, const char* failureNote = "");
