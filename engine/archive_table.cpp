#include "engine/archive_table.h"

#include "arc/payload.h"
#include "common/log.h"
#include "engine/entry_content.h"
#include "engine/stream_framing.h"

namespace {

StreamFraming FramingOfFirstStream(const ArcFile& archive, const std::vector<ArcEntry>& entries) {
  for (const ArcEntry& entry : entries)
    if (!IsStoredRaw(archive, entry)) return FramingOfStoredStream(archive, entry);
  return StreamFraming::Neither;
}

// The console the streams show, said so; Xbox, as assumed before, when they show none.
Platform TellConsole(const ArcFile& archive, const std::vector<ArcEntry>& entries, Log& log) {
  switch (FramingOfFirstStream(archive, entries)) {
    case StreamFraming::Zlib:
      log.Printf("Big endian ARC with zlib streams: PS3.\n");
      return Platform::Ps3;
    case StreamFraming::XMem:
      log.Printf("Big endian ARC with XMem streams: Xbox.\n");
      return Platform::Xbox;
    case StreamFraming::Neither:
      break;
  }
  log.Printf("%s", kAssumingXboxMessage);
  return Platform::Xbox;
}

}  // namespace

std::optional<ArchiveTable> ReadArchiveTable(ArcFile& archive, const RunContext& run) {
  if (!ReadArcHeader(archive, run)) return std::nullopt;
  ArchiveTable table;
  table.options = WithArchivePlatform(run.options, archive.platform);
  // Both consoles' tables are read alike, so the table is read before the streams are looked at.
  table.entries = ReadArcEntries(archive, run.With(table.options));
  if (archive.consoleToTell) {
    archive.platform = TellConsole(archive, table.entries, run.log);
    table.options = WithArchivePlatform(run.options, archive.platform);
  }
  return table;
}
