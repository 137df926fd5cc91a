/*
 * Encodes and decodes the fixed-size parts of an ARC archive: the header, the entry records and
 * the size word in each record. A reader decodes the header first, because its magic gives the
 * byte order DecodeArcTable needs and its tableOffset tells where the records begin. The functions
 * keep no state and work on buffers the caller owns.
 */
#include "arc/container.h"

#include <cstring>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/portability.h"

namespace {

constexpr uint32_t kLittleEndianMagic = 0x00435241;  // "ARC\0" read little-endian
constexpr uint32_t kBigEndianMagic = 0x41524300;     // "\0CRA" read little-endian
constexpr uint32_t kSfhMagic = 0x48465300;           // "\0SFH" read little-endian

}  // namespace

// The byte order also decides the bit layout: flags take the low three bits in big-endian packing,
// the top three otherwise. Size 100 with flags 2 gives 0x322 or 0x40000064. A size above
// kMaxRealSize loses its high bits.
uint32_t PackSizeWord(uint32_t realSize, uint32_t flags, bool bigEndianPacking) {
  return bigEndianPacking ? realSize << 3 | (flags & 7) : (realSize & 0x1FFFFFFF) | flags << 29;
}

void UnpackSizeWord(uint32_t sizeWord, bool bigEndianPacking, uint32_t& realSize, uint32_t& flags) {
  realSize = bigEndianPacking ? sizeWord >> 3 : sizeWord & 0x1FFFFFFF;
  flags = bigEndianPacking ? sizeWord & 7 : sizeWord >> 29;
}

// On PS3 the data follows the table directly; elsewhere the start is rounded up to a multiple of
// kDataAlignment. 409 entries end at 32728 and give 32768; 410 end at 32808 and give 65536.
uint32_t DataStartFor(std::size_t entryCount, Platform platform) {
  const uint32_t tableEnd = static_cast<uint32_t>(kArcHeaderSize + kArcRecordSize * entryCount);
  if (platform == Platform::Ps3) return tableEnd;
  return (tableEnd + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

void EncodeArcHeader(uint8_t* header, Platform platform, uint16_t version, uint16_t count) {
  const bool littleEndianMagic = platform == Platform::Pc || platform == Platform::ThreeDs;
  std::memcpy(header, littleEndianMagic ? "ARC\0" : "\0CRA", 4);
  const bool bigEndian = platform != Platform::Pc;
  StoreU16(header + 4, version, bigEndian);
  StoreU16(header + 6, count, bigEndian);
}

void EncodeArcRecord(uint8_t* record, const std::string& pathField, uint32_t typeHash, uint32_t compressedSize,
                     uint32_t realSize, uint32_t offset, Platform platform, uint32_t flags) {
  const bool bigEndian = platform != Platform::Pc;
  std::memset(record, 0, kArcRecordSize);
  // A path of 64 bytes or more is cut to 63, so the cleared record still ends it with a zero.
  std::memcpy(record, pathField.data(), pathField.size() < kArcPathSize ? pathField.size() : kArcPathSize - 1);
  StoreU32(record + 64, typeHash, bigEndian);
  StoreU32(record + 68, compressedSize, bigEndian);
  StoreU32(record + 72, PackSizeWord(realSize, flags, bigEndian), bigEndian);
  StoreU32(record + 76, offset, bigEndian);
}

// The status stays NotAnArchive until a magic matches; bytes that end after it but before the
// count give CutShort.
ArcHeader DecodeArcHeader(std::span<const uint8_t> bytes) {
  ArcHeader header;
  ByteReader reader(bytes.data(), bytes.size());
  uint32_t magic = reader.U32();
  header.hasSfhPrefix = !reader.Failed() && magic == kSfhMagic;
  if (header.hasSfhPrefix) {
    reader.Seek(kSfhPrefixSize);
    magic = reader.U32();
  }
  if (reader.Failed() || (magic != kLittleEndianMagic && magic != kBigEndianMagic)) return header;
  header.bigEndian = magic == kBigEndianMagic;
  // The byte order is known only once the magic is read, so version and count need a second
  // reader, starting just past it.
  ByteReader fields(bytes.data() + reader.Position(), bytes.size() - reader.Position(), header.bigEndian);
  header.version = fields.U16();
  header.entryCount = fields.U16();
  header.status = fields.Failed() ? ArcHeaderStatus::CutShort : ArcHeaderStatus::Archive;
  header.tableOffset = (header.hasSfhPrefix ? kSfhPrefixSize : 0) + kArcHeaderSize;
  return header;
}

std::vector<ArcEntry> DecodeArcTable(std::span<const uint8_t> table, bool bigEndian) {
  // The division drops a partial record at the end, which keeps the reads below inside the table.
  const std::size_t count = table.size() / kArcRecordSize;
  std::vector<ArcEntry> entries(count);
  ByteReader reader(table.data(), table.size(), bigEndian);
  for (ArcEntry& entry : entries) {
    const uint8_t* pathBytes = reader.Span(kArcPathSize);
    // A path that fills its field has no zero after it; its length is then the full 64 bytes.
    const void* terminator = std::memchr(pathBytes, 0, kArcPathSize);
    entry.pathField.assign(reinterpret_cast<const char*>(pathBytes),
                           terminator ? static_cast<const uint8_t*>(terminator) - pathBytes : kArcPathSize);
    entry.path = ProgramNameFromBytes(entry.pathField);
    entry.typeHash = reader.U32();
    entry.compressedSize = reader.U32();
    entry.sizeWord = reader.U32();
    entry.offset = reader.U32();
    UnpackSizeWord(entry.sizeWord, bigEndian, entry.realSize, entry.flags);
  }
  return entries;
}
