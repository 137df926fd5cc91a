/*
 * Finds an entry's bytes in the archive and hands them over raw or expanded. ReadEntryContent
 * checks the record against the archive's length and a size limit, reads its bytes into one buffer
 * and expands compressed ones into a second. RecordDataIsReadable makes the same checks without
 * reading or logging. Both buffers are reused, so content must be used before the next read into
 * them.
 */
#include "archive/entry_content.h"

#include <cstring>
#include <new>

#include "archive/payload.h"
#include "archive/payload_zlib.h"
#include "common/fs.h"
#include "common/log.h"

namespace {

// No codec we read can expand a stream more than about a thousandfold; a real size far
// beyond that marks a corrupt record, not a payload worth allocating for.
bool RealSizeIsPlausible(const ArcEntry& entry) {
  // 100 stored bytes allow 409,600 + 1,048,576 = 1,458,176 real bytes; the constant part gives
  // tiny streams room.
  return entry.realSize <= uint64_t(entry.compressedSize) * 4096 + (1u << 20);
}

const char* ZlibErrorText(int code) {
  switch (code) {
    case -2:
      return " Stream error.";
    case -3:
      return " Data error.";
    case -4:
      return " Memory error.";
    default:
      return "";
  }
}

uint64_t DataPosition(const ArcFile& archive, const ArcEntry& entry) {
  return uint64_t(entry.offset) + (archive.hasSfhPrefix ? kSfhPrefixSize : 0);
}

}  // namespace

// Old bytes are not kept: a larger request frees the block before allocating. Size 0 still gets
// one byte, so nullptr means that memory ran out.
uint8_t* EntryBuffer::Reserve(std::size_t size) {
  if (!data_ || size > capacity_) {
    data_.reset();
    data_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    capacity_ = data_ ? size : 0;
  }
  return data_.get();
}

// With alwaysCompress set, equal sizes prove nothing and the entry still goes through the codec.
bool IsStoredRaw(const ArcEntry& entry) {
  return !RunSettings.alwaysCompress && entry.compressedSize == entry.realSize;
}

bool RecordDataIsReadable(const ArcFile& archive, const ArcEntry& entry) {
  return DataPosition(archive, entry) + entry.compressedSize <= archive.fileSize &&
         (IsStoredRaw(entry) || RealSizeIsPlausible(entry));
}

// True does not mean intact: a failed expansion also returns true, with expandedCleanly false. The
// raw, empty and overlong cases leave that field as the caller passed it.
bool ReadEntryContent(ArcFile& archive, const ArcEntry& entry, const std::string& name, EntryBuffers& buffers,
                      EntryContent& content, const char* failureNote) {
  const uint64_t position = DataPosition(archive, entry);
  if (position + entry.compressedSize > archive.fileSize) {
    LogPrintf("Error: Skipping %s: its data runs past the end of the archive. Offset: %i\n", name.c_str(),
              int(position));
    return false;
  }
  content.raw = IsStoredRaw(entry);
  if (!content.raw && !RealSizeIsPlausible(entry)) {
    LogPrintf("Error: Skipping %s: its real size of %u bytes can't come from %u stored bytes. Offset: %i\n",
              name.c_str(), entry.realSize, entry.compressedSize, int(position));
    return false;
  }

  // An empty file needs no codec, however it is stored.
  const bool expand = !content.raw && entry.realSize != 0;
  const bool xmem = RunSettings.compressionKind == CompressionKind::XMem;
  const std::size_t slack = expand && xmem ? kXMemReadSlack : 0;
  uint8_t* stored = buffers.stored.Reserve(entry.compressedSize + slack);
  uint8_t* expanded = expand ? buffers.content.Reserve(entry.realSize) : nullptr;
  if (!stored || (expand && !expanded)) {
    LogPrintf("Error: Not enough memory to extract %s.\n", name.c_str());
    return false;
  }
  // Zeros after the stream, so that an XMem read beyond its end meets no bytes of an earlier
  // entry.
  std::memset(stored + entry.compressedSize, 0, slack);
  SeekFile(archive.stream, position);
  if (std::fread(stored, 1, entry.compressedSize, archive.stream) != entry.compressedSize) {
    LogPrintf("Error: Couldn't read the data of %s. Offset: %i\n", name.c_str(), int(position));
    return false;
  }
  if (!expand) {
    content.data = stored;
    return true;
  }

  // In a reused buffer, a stream that stops early would otherwise leave an earlier entry's bytes
  // in the tail.
  std::memset(expanded, 0, entry.realSize);
  // The result is a byte count for XMem but a status code for zlib, hence the separate tests
  // below.
  const int result = DecompressPayload(stored, entry.compressedSize, expanded, entry.realSize);
  content.data = expanded;
  if (!xmem && result == kZlibBufferError) {
    LogPrintf("Warning: %s expands to more than its real size of %u bytes; only those are kept.\n", name.c_str(),
              entry.realSize);
    return true;
  }
  // An XMem stream that ends before the real size is as damaged as one that fails.
  content.expandedCleanly = xmem ? result == int64_t(entry.realSize) : result == kZlibOk;
  if (!content.expandedCleanly)
    LogPrintf("Error: Failed to uncompress %s.%s Offset: %i%s\n", name.c_str(), xmem ? "" : ZlibErrorText(result),
              int(position), failureNote);
  return true;
}
