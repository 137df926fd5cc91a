#include "archive/entry_content.h"

#include <cstring>
#include <new>

#include "archive/payload.h"
#include "common/fs.h"
#include "common/log.h"

namespace {

// No codec we read can expand a stream more than about a thousandfold; a real size far
// beyond that marks a corrupt record, not a payload worth allocating for.
bool RealSizeIsPlausible(const ArcEntry& entry) {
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
    case -5:
      return " Buffer error.";
    default:
      return "";
  }
}

}  // namespace

uint8_t* EntryBuffer::Reserve(std::size_t size) {
  if (!data_ || size > capacity_) {
    data_.reset();
    data_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    capacity_ = data_ ? size : 0;
  }
  return data_.get();
}

bool ReadEntryContent(ArcFile& archive, const ArcEntry& entry, const std::string& name, EntryBuffers& buffers,
                      EntryContent& content) {
  const uint64_t position = uint64_t(entry.offset) + (archive.hasSfhPrefix ? kSfhPrefixSize : 0);
  if (position + entry.compressedSize > archive.fileSize) {
    LogPrintf("Error: Skipping %s: its data runs past the end of the archive. Offset: %i\n", name.c_str(),
              int(position));
    return false;
  }
  content.raw = !RunSettings.alwaysCompress && entry.compressedSize == entry.realSize;
  if (!content.raw && !RealSizeIsPlausible(entry)) {
    LogPrintf("Error: Skipping %s: its real size of %u bytes can't come from %u stored bytes. Offset: %i\n",
              name.c_str(), entry.realSize, entry.compressedSize, int(position));
    return false;
  }

  const bool xmem = RunSettings.compressionKind == CompressionKind::XMem;
  const std::size_t slack = !content.raw && xmem ? kXMemReadSlack : 0;
  uint8_t* stored = buffers.stored.Reserve(entry.compressedSize + slack);
  uint8_t* expanded = content.raw ? nullptr : buffers.content.Reserve(entry.realSize);
  if (!stored || (!content.raw && !expanded)) {
    LogPrintf("Error: Not enough memory to extract %s.\n", name.c_str());
    return false;
  }
  std::memset(stored + entry.compressedSize, 0, slack);
  SeekFile(archive.stream, position);
  if (std::fread(stored, 1, entry.compressedSize, archive.stream) != entry.compressedSize) {
    LogPrintf("Error: Couldn't read the data of %s. Offset: %i\n", name.c_str(), int(position));
    return false;
  }
  if (content.raw) {
    content.data = stored;
    return true;
  }

  std::memset(expanded, 0, entry.realSize);
  const int result = DecompressPayload(stored, entry.compressedSize, expanded, entry.realSize);
  // An XMem stream that ends before the real size is as damaged as one that fails.
  content.expandedCleanly = xmem ? result == int64_t(entry.realSize) : result == 0;
  if (!content.expandedCleanly)
    LogPrintf("Error: Failed to uncompress %s.%s Offset: %i\n", name.c_str(), xmem ? "" : ZlibErrorText(result),
              int(position));
  content.data = expanded;
  return true;
}
