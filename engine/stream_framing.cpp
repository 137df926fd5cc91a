#include "engine/stream_framing.h"

#include "common/byte_reader.h"
#include "common/fs.h"
#include "engine/entry_content.h"

namespace {

constexpr uint32_t kXMemFrameSize = 32768;
constexpr uint8_t kXMemFinalChunkMark = 0xFF;
constexpr std::size_t kXMemFinalHeaderSize = 5;
constexpr std::size_t kXMemChunkHeaderSize = 2;

// Compression method 8 (deflate) with a window of at most 32 KB, no preset dictionary, and
// the check bits that make the two bytes a multiple of 31.
bool IsZlibHeader(uint8_t method, uint8_t flags) {
  return (method & 0x0F) == 8 && (method >> 4) <= 7 && (flags & 0x20) == 0 && (method << 8 | flags) % 31 == 0;
}

// Every chunk but the last decodes to a whole frame behind a two-byte length; the last, behind
// 0xFF, its decoded and stored lengths, decodes to what is left. A stream framed so can't run
// past its stored bytes.
bool HasXMemFraming(const ArcFile& archive, uint64_t position, const ArcEntry& entry) {
  uint64_t at = 0;
  uint32_t left = entry.realSize;
  while (left != 0) {
    uint8_t header[kXMemFinalHeaderSize] = {};
    const uint64_t stored = entry.compressedSize - at;
    const std::size_t got = stored < sizeof header ? std::size_t(stored) : sizeof header;
    if (!ReadAt(archive.stream, position + at, header, got)) return false;
    ByteReader reader(header, got, true);
    if (header[0] == kXMemFinalChunkMark) {
      reader.Skip(1);
      const uint16_t decoded = reader.U16();
      const uint16_t length = reader.U16();
      return !reader.Failed() && decoded == left && at + kXMemFinalHeaderSize + length <= entry.compressedSize;
    }
    const uint16_t length = reader.U16();
    if (reader.Failed() || length == 0 || left <= kXMemFrameSize) return false;
    at += kXMemChunkHeaderSize + length;
    if (at >= entry.compressedSize) return false;
    left -= kXMemFrameSize;
  }
  return false;
}

}  // namespace

StreamFraming FramingOfStoredStream(const ArcFile& archive, const ArcEntry& entry) {
  const uint64_t position = DataPosition(archive, entry);
  if (position + entry.compressedSize > archive.fileSize) return StreamFraming::Neither;
  // XMem first: its framing is checked through the whole stream, a zlib header is two bytes
  // that a chunk length can also spell.
  if (HasXMemFraming(archive, position, entry)) return StreamFraming::XMem;
  uint8_t header[2] = {};
  if (entry.compressedSize >= sizeof header && ReadAt(archive.stream, position, header, sizeof header) &&
      IsZlibHeader(header[0], header[1]))
    return StreamFraming::Zlib;
  return StreamFraming::Neither;
}
