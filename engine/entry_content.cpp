#include "engine/entry_content.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "arc/payload.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/ordered_work.h"

namespace {

// No codec we read can expand a stream more than about a thousandfold; a real size far
// beyond that marks a corrupt record, not a payload worth allocating for.
bool RealSizeIsPlausible(const ArcEntry& entry) {
  return entry.realSize <= uint64_t(entry.compressedSize) * 4096 + (1u << 20);
}

const char* ZlibErrorText(CodecStatus status) {
  switch (status) {
    case CodecStatus::DataError:
      return " Data error.";
    case CodecStatus::OutOfMemory:
      return " Memory error.";
    default:
      return "";
  }
}

// Whether the stored bytes after a stream of streamLength bytes are the padding packing gives
// a stream as long as its file (an empty file's XMem stream is no bytes at all).
bool IsSameSizePadding(const uint8_t* stored, const ArcEntry& entry, std::size_t streamLength) {
  return streamLength == entry.realSize && entry.compressedSize == streamLength + kSameSizePadding &&
         std::all_of(stored + streamLength, stored + entry.compressedSize, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

uint64_t DataPosition(const ArcFile& archive, const ArcEntry& entry) {
  return uint64_t(entry.offset) + (archive.hasSfhPrefix ? kSfhPrefixSize : 0);
}

uint8_t* EntryBuffer::Reserve(std::size_t size) {
  if (!data_ || size > capacity_) {
    data_.reset();
    data_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    capacity_ = data_ ? size : 0;
  }
  return data_.get();
}

void EntryBuffer::ReleaseAbove(std::size_t size) {
  if (capacity_ <= size) return;
  data_.reset();
  capacity_ = 0;
}

std::deque<EntryWorker> EntryWorkersFor(const RunOptions& options, int workers) {
  std::deque<EntryWorker> entryWorkers;
  for (int i = 0; i < workers; ++i) entryWorkers.emplace_back(options);
  return entryWorkers;
}

bool IsStoredRaw(const ArcFile& archive, const ArcEntry& entry) {
  return !archive.alwaysCompressed && entry.compressedSize == entry.realSize;
}

bool RecordDataIsReadable(const ArcFile& archive, const ArcEntry& entry) {
  return DataPosition(archive, entry) + entry.compressedSize <= archive.fileSize &&
         (IsStoredRaw(archive, entry) || RealSizeIsPlausible(entry));
}

bool ReadEntryContent(const ArcFile& archive, const ArcEntry& entry, const std::string& name, EntryWorker& worker,
                      bool alone, EntryContent& content, Diagnostics& messages, const char* failureNote) {
  const uint64_t position = DataPosition(archive, entry);
  if (position + entry.compressedSize > archive.fileSize) {
    messages.Error("Skipping %s: its data runs past the end of the archive. Offset: %i\n", name.c_str(), int(position));
    return false;
  }
  content.raw = IsStoredRaw(archive, entry);
  if (!content.raw && !RealSizeIsPlausible(entry)) {
    messages.Error("Skipping %s: its real size of %u bytes can't come from %u stored bytes. Offset: %i\n", name.c_str(),
                   entry.realSize, entry.compressedSize, int(position));
    return false;
  }

  // Only an empty file stored as nothing needs no codec; stored bytes of an empty file are
  // looked at, and a file of some size from no stored bytes fails as the codec says.
  const bool expand = !content.raw && (entry.compressedSize != 0 || entry.realSize != 0);
  const bool xmem = worker.codec.Kind() == CompressionKind::XMem;
  const std::size_t slack = expand && xmem ? kXMemReadSlack : 0;
  uint8_t* stored = worker.buffers.stored.Reserve(entry.compressedSize + slack);
  uint8_t* expanded = expand ? worker.buffers.content.Reserve(entry.realSize) : nullptr;
  if (!stored || (expand && !expanded)) {
    OutOfMemoryUnlessAlone(alone);
    messages.Error("Not enough memory to extract %s.\n", name.c_str());
    return false;
  }
  std::memset(stored + entry.compressedSize, 0, slack);
  if (!ReadAt(archive.stream, position, stored, entry.compressedSize)) {
    messages.Error("Couldn't read the data of %s. Offset: %i\n", name.c_str(), int(position));
    return false;
  }
  // An empty file needs no codec: its stored bytes are only looked at.
  content.data = expand ? expanded : stored;
  content.stored = stored;
  if (!expand || (entry.realSize == 0 && IsSameSizePadding(stored, entry, 0))) return true;

  const CodecResult result = worker.codec.Expand(stored, entry.compressedSize, expanded, entry.realSize);
  if (result.status == CodecStatus::OutOfMemory) OutOfMemoryUnlessAlone(alone);
  if (entry.realSize == 0 && result.status != CodecStatus::OutOfMemory) {
    if (result.status != CodecStatus::Ok || result.unusedBytes != 0)
      messages.Warning(
          "%s has a real size of 0, but its %u stored bytes are not an empty stream; they are not "
          "used.\n",
          name.c_str(), entry.compressedSize);
    return true;
  }
  if (result.status == CodecStatus::BufferError) {
    messages.Warning("%s expands to more than its real size of %u bytes; only those are kept.\n", name.c_str(),
                     entry.realSize);
    return true;
  }
  content.expandedCleanly = result.status == CodecStatus::Ok;
  if (!content.expandedCleanly)
    messages.Error("Failed to uncompress %s.%s Offset: %i%s\n", name.c_str(), xmem ? "" : ZlibErrorText(result.status),
                   int(position), failureNote);
  else if (result.unusedBytes != 0 && !IsSameSizePadding(stored, entry, entry.compressedSize - result.unusedBytes))
    messages.Warning("%s has %u bytes after the end of its stream; they are not used.\n", name.c_str(),
                     unsigned(result.unusedBytes));
  return true;
}
