// The ARC container: an 8-byte header, 80-byte entry records, then the stored data.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/settings.h"

constexpr std::size_t kMaxArcEntries = 50000;
constexpr std::size_t kArcHeaderSize = 8;
constexpr std::size_t kArcRecordSize = 80;
constexpr std::size_t kArcPathSize = 64;
constexpr std::size_t kSfhPrefixSize = 16;
constexpr uint32_t kDataAlignment = 32768;
// The size word keeps 29 bits of real size.
constexpr uint32_t kMaxRealSize = 0x1FFFFFFF;

struct ArcEntry {
  // At most 64 bytes in the record, backslash separators, no extension; read as a name
  // (ProgramNameFromBytes) from the record's bytes (pathField).
  std::string path;
  std::string pathField;
  uint32_t typeHash = 0;
  uint32_t compressedSize = 0;
  uint32_t sizeWord = 0;
  uint32_t offset = 0;
  uint32_t flags = 0;
  uint32_t realSize = 0;
  std::string namePart;  // the extension or hash text after the path
};

// What an archive's first bytes say: the magic (after an SFH prefix), the version and the
// entry count, each in the byte order the magic shows.
enum class ArcHeaderStatus { Archive, NotAnArchive, CutShort };
struct ArcHeader {
  ArcHeaderStatus status = ArcHeaderStatus::NotAnArchive;
  bool hasSfhPrefix = false;
  bool bigEndian = false;  // the console magic
  uint32_t version = 0;
  uint32_t entryCount = 0;   // as the header states it
  uint64_t tableOffset = 0;  // where the records begin, before a 3DS table's extra word
};
// The most bytes DecodeArcHeader looks at.
constexpr std::size_t kArcHeaderBytes = kSfhPrefixSize + kArcHeaderSize;
ArcHeader DecodeArcHeader(std::span<const uint8_t> bytes);

// The records in the table's bytes (as many whole records as they hold), in the table's byte
// order; the name part is left for naming to fill.
std::vector<ArcEntry> DecodeArcTable(std::span<const uint8_t> table, bool bigEndian);

// Size word packing by byte order.
uint32_t PackSizeWord(uint32_t realSize, uint32_t flags, bool bigEndianPacking);
void UnpackSizeWord(uint32_t sizeWord, bool bigEndianPacking, uint32_t& realSize, uint32_t& flags);

// What names an entry to a reader: two of the same path field and type hash are one to it.
struct RecordName {
  std::string pathField;
  uint32_t typeHash = 0;
  bool operator==(const RecordName&) const = default;
};
struct RecordNameHash {
  std::size_t operator()(const RecordName& name) const {
    return std::hash<std::string>()(name.pathField) ^ (std::size_t(name.typeHash) * 0x9E3779B97F4A7C15ull);
  }
};

// Where the data area begins for n entries on a platform.
uint32_t DataStartFor(std::size_t entryCount, Platform platform);

// Writes the header (magic, version, count) at the start of a buffer of at least 8 bytes.
void EncodeArcHeader(uint8_t* header, Platform platform, uint16_t version, uint16_t count);
// The size word flags of an entry this packer stores.
constexpr uint32_t kPackedEntryFlags = 2;
// The zero bytes this packer appends to a stream exactly as long as its file, since equal
// sizes would mark the entry as stored raw.
constexpr uint32_t kSameSizePadding = 4;
// Writes one 80-byte record.
void EncodeArcRecord(uint8_t* record, const std::string& pathField, uint32_t typeHash, uint32_t compressedSize,
                     uint32_t realSize, uint32_t offset, Platform platform, uint32_t flags = kPackedEntryFlags);
