/*
 * Shows an archive's table as aligned text or as JSON, depending on listAsJson. The text form goes
 * through the table twice, first to add up the totals and find the column widths, then to print.
 * Both forms take the compression kind from the run's options and let KindOf replace it with "raw"
 * for an entry stored as it is.
 */
#include "engine/listing.h"

#include <algorithm>

#include "arc/entry_paths.h"
#include "arc/named_values.h"
#include "arc/payload.h"
#include "common/json.h"
#include "common/text.h"
#include "engine/entry_content.h"
#include "engine/extract.h"

namespace {

std::string EntryName(const ArcEntry& entry) { return entry.path + "." + entry.namePart; }

const char* KindOf(const ArcFile& archive, const ArcEntry& entry, CompressionKind kind) {
  return IsStoredRaw(archive, entry) ? "raw" : NameOf(kCompressionKindNames, kind);
}

std::string RightAligned(const std::string& text, std::size_t width) {
  // std::min keeps the unsigned subtraction from wrapping when the text is wider than the column:
  // with width 4 and "12345" it is 4 - 4, so no blanks are added and nothing is cut off.
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

}  // namespace

void PrintListing(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunContext& run) {
  if (run.options.listAsJson) return run.log.WriteData(ArchiveJson(archive, table, run.options));
  const CompressionKind kind = CompressionKindFor(run.options);
  // Sizes are 32-bit; their totals are not.
  uint64_t realTotal = 0, storedTotal = 0;
  // Starting from the lengths of "Size" and "Stored" keeps the headings in line when all the
  // numbers are shorter.
  std::size_t sizeWidth = 4, storedWidth = 6;  // the headings
  for (const ArcEntry& entry : table) {
    realTotal += entry.realSize;
    storedTotal += entry.compressedSize;
    sizeWidth = std::max(sizeWidth, GroupedDigits(entry.realSize).size());
    storedWidth = std::max(storedWidth, GroupedDigits(entry.compressedSize).size());
  }
  run.log.ResultPrintf("%s  %s  Kind  Type      Name\n", RightAligned("Size", sizeWidth).c_str(),
                       RightAligned("Stored", storedWidth).c_str());
  for (const ArcEntry& entry : table)
    run.log.ResultPrintf("%s  %s  %-4s  %08X  %s\n", RightAligned(GroupedDigits(entry.realSize), sizeWidth).c_str(),
                         RightAligned(GroupedDigits(entry.compressedSize), storedWidth).c_str(),
                         KindOf(archive, entry, kind), unsigned(entry.typeHash),
                         EscapeControlCharacters(EntryName(entry)).c_str());
  run.log.ResultPrintf("Total: %zu files, %s bytes, %s stored.\n", table.size(), GroupedDigits(realTotal).c_str(),
                       GroupedDigits(storedTotal).c_str());
}

std::string ArchiveJson(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunOptions& options) {
  const CompressionKind kind = CompressionKindFor(options);
  std::string json = "{\n  \"archive\": " + JsonString(options.archiveName) + ",\n  \"platform\": \"" +
                     NameOf(kPlatformNames, archive.platform) +
                     "\",\n  \"version\": " + std::to_string(archive.version) + ",\n  \"entries\": [";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ArcEntry& entry = table[i];
    // The comma goes before each entry but the first, so none is left after the last. Several keys
    // differ from their fields: filenameHash holds typeHash, correctExt holds namePart, flags
    // holds sizeWord and unknownFlag holds flags. A program that reads this output depends on the
    // keys, so renaming a field must not change them.
    json += FormatText(
        "%s\n    {\"name\": %s, \"path\": %s, \"filenameHash\": %u, \"correctExt\": %s, \"compressedSize\": %u, "
        "\"offset\": %u, \"flags\": %u, \"realSize\": %u, \"unknownFlag\": %u, \"kind\": \"%s\"}",
        i ? "," : "", JsonString(EntryName(entry)).c_str(), JsonString(entry.path).c_str(), entry.typeHash,
        JsonString(entry.namePart).c_str(), entry.compressedSize, entry.offset, entry.sizeWord, entry.realSize,
        entry.flags, KindOf(archive, entry, kind));
  }
  // With no entries the bracket closes on the same line, giving "entries": [].
  return json + (table.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
