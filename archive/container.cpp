/*
 * Converts ARC headers and entry tables between their stored bytes and the program's structures.
 * Reading goes in order: ReadArcHeader settles the platform, entry count and table offset in the
 * ArcFile, and ReadArcEntries depends on them to find and decode the records. The Encode functions
 * and DataStartFor serve writing and take the platform from the caller. Both directions share one
 * record layout, so a change to EncodeArcRecord or PackSizeWord needs its counterpart in the
 * reading code.
 */
#include "archive/container.h"

#include <cstring>

#include "archive/naming.h"
#include "archive/payload.h"
#include "archive/stage.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"

namespace {

constexpr uint32_t kLittleEndianMagic = 0x00435241;  // "ARC\0" read little-endian
constexpr uint32_t kBigEndianMagic = 0x41524300;     // "\0CRA" read little-endian
constexpr uint32_t kSfhMagic = 0x48465300;           // "\0SFH" read little-endian

// A short read counts as a failure, while a request for zero bytes succeeds.
bool ReadExactly(std::FILE* stream, void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, stream) == count;
}

// Little-endian for Pc; the 3DS table is read with the console byte order.
bool TableIsBigEndian(Platform platform) { return platform != Platform::Pc; }

}  // namespace

// The size has 29 bits and the flags 3, placed at opposite ends in the two layouts. Size 0x100
// with flags 2 packs to 0x802 for big-endian and 0x40000100 for little-endian. Size bits above the
// 29th are lost.
uint32_t PackSizeWord(uint32_t realSize, uint32_t flags, bool bigEndianPacking) {
  return bigEndianPacking ? realSize << 3 | (flags & 7) : (realSize & 0x1FFFFFFF) | flags << 29;
}

// Undoes PackSizeWord and must be given the same layout choice: 0x802 read as big-endian gives
// size 0x100 and flags 2 again.
void UnpackSizeWord(uint32_t sizeWord, bool bigEndianPacking, uint32_t& realSize, uint32_t& flags) {
  realSize = bigEndianPacking ? sizeWord >> 3 : sizeWord & 0x1FFFFFFF;
  flags = bigEndianPacking ? sizeWord & 7 : sizeWord >> 29;
}

uint32_t DataStartFor(std::size_t entryCount, Platform platform) {
  const uint32_t tableEnd = static_cast<uint32_t>(kArcHeaderSize + kArcRecordSize * entryCount);
  if (platform == Platform::Ps3) return tableEnd;
  // Rounds up to the next multiple of the alignment; adding one less than the alignment leaves an
  // exact multiple where it is.
  return (tableEnd + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

void EncodeArcHeader(uint8_t* header, Platform platform, uint16_t version, uint16_t count) {
  // The magic and the fields are decided separately because 3DS mixes them: it takes the "ARC"
  // magic of PC but stores its version and count big-endian.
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
  // The path is cut to one byte less than its field. Together with the clearing above, this keeps
  // at least one zero after it, which ReadArcEntries looks for as the end.
  std::memcpy(record, pathField.data(), pathField.size() < kArcPathSize ? pathField.size() : kArcPathSize - 1);
  StoreU32(record + 64, typeHash, bigEndian);
  StoreU32(record + 68, compressedSize, bigEndian);
  StoreU32(record + 72, PackSizeWord(realSize, flags, bigEndian), bigEndian);
  StoreU32(record + 76, offset, bigEndian);
}

bool ReadArcHeader(ArcFile& archive, const RunContext& run) {
  std::FILE* stream = archive.stream;
  archive.fileSize = FileLength(stream);

  uint8_t magicBytes[4] = {};
  const bool gotMagic = ReadExactly(stream, magicBytes, 4);
  uint32_t magic = LoadU32(magicBytes, false);
  archive.hasSfhPrefix = gotMagic && magic == kSfhMagic;
  if (archive.hasSfhPrefix) {
    run.log.Printf("SFH header detected. These files are not correctly supported.\n");
    SeekFile(stream, kSfhPrefixSize);
    // A failed read gives 0, which matches neither magic, so a file that ends after the prefix is
    // reported as not valid.
    magic = ReadExactly(stream, magicBytes, 4) ? LoadU32(magicBytes, false) : 0;
  }

  archive.platform = run.options.platform;
  // A reference, so the corrections below change the archive's platform while the run's options
  // stay as given.
  Platform& platform = archive.platform;
  if (gotMagic && magic == kLittleEndianMagic) {
    // PC and 3DS share this magic, so the option decides between them; it is overruled only when
    // it names a big-endian console.
    if (platform == Platform::Pc || platform == Platform::ThreeDs) {
      run.log.Printf("Little endian ARC detected.\n");
    } else {
      run.log.Printf(
          "Xbox or ps3, but this is a PC or 3DS ARC. Assuming it's PC. Errors will occur if this is a 3DS ARC.\n");
      platform = Platform::Pc;
    }
  } else if (gotMagic && magic == kBigEndianMagic) {
    if (platform == Platform::Xbox || platform == Platform::Ps3) {
      run.log.Printf("Big endian ARC detected.\n");
    } else {
      // Read as Xbox until the streams say otherwise; their message comes once they are known.
      // A PC or 3DS option says nothing about which console; only a stream kind given outright does.
      archive.consoleToTell = !run.options.compressionKindGiven;
      if (!archive.consoleToTell) run.log.Printf("%s", kAssumingXboxMessage);
      platform = Platform::Xbox;
    }
  } else {
    run.log.Printf("Error: Couldn't detect this as valid ARC file.\n");
    return false;
  }

  uint8_t fields[4];
  if (!ReadExactly(stream, fields, 4)) {
    run.log.Printf("Error: The ARC header is cut short.\n");
    return false;
  }
  // Worked out only now, because the branches above may have changed the platform and the wrong
  // order would swap the bytes of the version and count.
  const bool bigEndian = IsBigEndianPlatform(platform);
  archive.version = LoadU16(fields, bigEndian);
  archive.entryCount = LoadU16(fields + 2, bigEndian);
  // Counted from the start of the file, so the prefix has to be included.
  archive.tableOffset = (archive.hasSfhPrefix ? kSfhPrefixSize : 0) + kArcHeaderSize;
  if (platform == Platform::ThreeDs) archive.tableOffset += 4;
  return true;
}

std::vector<ArcEntry> ReadArcEntries(ArcFile& archive, const RunContext& run) {
  std::vector<ArcEntry> entries;
  // Never read more records than the header claims, the table can hold, or the file has.
  std::size_t wanted = archive.entryCount < kMaxArcEntries ? archive.entryCount : kMaxArcEntries;
  // The comparison keeps the unsigned subtraction from wrapping when the file ends before the
  // table. The division drops a partial last record.
  const uint64_t available =
      archive.fileSize > archive.tableOffset ? (archive.fileSize - archive.tableOffset) / kArcRecordSize : 0;
  if (available < wanted) {
    run.log.Printf("Error: The entry table is cut short: only %i of %i entries are in the file.\n", int(available),
                   int(archive.entryCount));
    wanted = static_cast<std::size_t>(available);
  }
  std::vector<uint8_t> table(wanted * kArcRecordSize);
  SeekFile(archive.stream, archive.tableOffset);
  // An archive without entries asks for zero bytes here, which succeeds and gives an empty list
  // with no error.
  if (!ReadExactly(archive.stream, table.data(), table.size())) {
    run.log.Printf("Error: Couldn't read the entry table.\n");
    return entries;
  }

  // One flag serves both the reader and UnpackSizeWord, since the order of the bytes and the place
  // of the flags go together.
  const bool bigEndian = TableIsBigEndian(archive.platform);
  ByteReader reader(table, bigEndian);
  entries.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    ArcEntry entry;
    const uint8_t* pathBytes = reader.Span(kArcPathSize);
    // A path that fills its whole field has no zero after it; its length is then the field's size,
    // so the hash behind it is not taken for text.
    const void* terminator = std::memchr(pathBytes, 0, kArcPathSize);
    entry.path = ProgramNameFromBytes(
        std::string_view(reinterpret_cast<const char*>(pathBytes),
                         terminator ? static_cast<const uint8_t*>(terminator) - pathBytes : kArcPathSize));
    // These reads follow the order in which EncodeArcRecord lays the fields out, at 64, 68, 72 and
    // 76, and can't be rearranged.
    entry.typeHash = reader.U32();
    entry.compressedSize = reader.U32();
    entry.sizeWord = reader.U32();
    entry.offset = reader.U32();
    UnpackSizeWord(entry.sizeWord, bigEndian, entry.realSize, entry.flags);

    // Needed before the stage renaming, which uses the name part to decide whether the entry takes
    // part.
    entry.namePart = EntryNamePart(entry, run.types, run.options.extensionCorrection);
    if (run.options.renameStage) RenameStageInEntryPath(entry.path, entry.namePart, run.options);
    entries.push_back(std::move(entry));
  }
  if (entries.size() == kMaxArcEntries) run.log.Printf("Error: Entry limit of %i reached!\n", int(kMaxArcEntries));
  return entries;
}
