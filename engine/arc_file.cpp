/*
 * Reads an ARC file's header and then its entry table. ReadArcHeader has to succeed first, because
 * ReadArcEntries relies on the file size, platform, entry count and table offset it stores in the
 * ArcFile. The platform starts as the one in the options and is corrected where the header's byte
 * order contradicts it; the corrected value then decides where the table starts and how its
 * records are decoded.
 */
#include "engine/arc_file.h"

#include <algorithm>

#include "arc/naming.h"
#include "arc/stage.h"
#include "common/fs.h"
#include "common/log.h"

namespace {

// Little-endian for Pc; the 3DS table is read with the console byte order.
bool TableIsBigEndian(Platform platform) { return platform != Platform::Pc; }

}  // namespace

bool ReadArcHeader(ArcFile& archive, const RunContext& run) {
  archive.fileSize = FileLength(archive.stream);
  uint8_t bytes[kArcHeaderBytes] = {};
  const std::size_t available = static_cast<std::size_t>(std::min<uint64_t>(archive.fileSize, kArcHeaderBytes));
  // A file shorter than a full header is decoded from the bytes it has, and a failed read as no
  // bytes at all; the decoder's status tells the cases apart below.
  const ArcHeader header =
      DecodeArcHeader(std::span<const uint8_t>(bytes, ReadAt(archive.stream, 0, bytes, available) ? available : 0));

  archive.hasSfhPrefix = header.hasSfhPrefix;
  if (archive.hasSfhPrefix) run.log.Printf("SFH header detected. These files are not correctly supported.\n");
  if (header.status == ArcHeaderStatus::NotAnArchive) {
    run.log.Error("Couldn't detect this as valid ARC file.\n");
    return false;
  }

  archive.platform = run.options.platform;
  // A reference, so the corrections below change the archive's platform and leave the options as
  // given.
  Platform& platform = archive.platform;
  if (!header.bigEndian) {
    if (platform == Platform::Pc || platform == Platform::ThreeDs) {
      run.log.Printf("Little endian ARC detected.\n");
    } else {
      run.log.Printf(
          "Xbox or ps3, but this is a PC or 3DS ARC. Assuming it's PC. Errors will occur if this is a 3DS ARC.\n");
      platform = Platform::Pc;
    }
  } else if (platform == Platform::Xbox || platform == Platform::Ps3) {
    run.log.Printf("Big endian ARC detected.\n");
  } else {
    // Read as Xbox until the streams say otherwise; their message comes once they are known.
    // A PC or 3DS option says nothing about which console; only a stream kind given outright does.
    archive.consoleToTell = !run.options.compressionKindGiven;
    if (!archive.consoleToTell) run.log.Printf("%s", kAssumingXboxMessage);
    platform = Platform::Xbox;
  }

  if (header.status == ArcHeaderStatus::CutShort) {
    run.log.Error("The ARC header is cut short.\n");
    return false;
  }
  archive.version = header.version;
  archive.entryCount = header.entryCount;
  archive.tableOffset = header.tableOffset;
  // Only a little-endian header with the 3DS option gets here as ThreeDs, since a big-endian one
  // has been switched to Xbox.
  if (platform == Platform::ThreeDs) archive.tableOffset += 4;
  return true;
}

std::vector<ArcEntry> ReadArcEntries(ArcFile& archive, const RunContext& run) {
  // Never read more records than the header claims, the table can hold, or the file has.
  std::size_t wanted = archive.entryCount < kMaxArcEntries ? archive.entryCount : kMaxArcEntries;
  // The comparison keeps the unsigned subtraction from wrapping when the table offset lies past
  // the end of the file. The division drops a partial last record.
  const uint64_t available =
      archive.fileSize > archive.tableOffset ? (archive.fileSize - archive.tableOffset) / kArcRecordSize : 0;
  if (available < wanted) {
    run.log.Error("The entry table is cut short: only %i of %i entries are in the file.\n", int(available),
                  int(archive.entryCount));
    // A short table is not fatal: the whole records present are still read.
    wanted = static_cast<std::size_t>(available);
  }
  std::vector<uint8_t> table(wanted * kArcRecordSize);
  if (!ReadAt(archive.stream, archive.tableOffset, table.data(), table.size())) {
    run.log.Error("Couldn't read the entry table.\n");
    return {};
  }

  std::vector<ArcEntry> entries = DecodeArcTable(table, TableIsBigEndian(archive.platform));
  for (ArcEntry& entry : entries) {
    // Set before the renaming, which takes the name part along with the path.
    entry.namePart = EntryNamePart(entry, run.types, run.options.extensionCorrection);
    if (run.options.renameStage) RenameStageInEntryPath(entry.path, entry.namePart, run.options);
  }
  // Reported whenever the limit is met exactly, even if the header claimed no more than that.
  if (entries.size() == kMaxArcEntries) run.log.Error("Entry limit of %i reached!\n", int(kMaxArcEntries));
  return entries;
}
