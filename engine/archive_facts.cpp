/*
 * Moves facts about an archive between the run's options and a source that knows them. OpenFactsOf
 * marks what the options leave open, TakeFacts fills those gaps from a source and closes them, and
 * ListOfTaken words what was taken. When several sources are tried with the same OpenFacts, the
 * earliest one to know a fact wins, since a closed fact is skipped.
 */
#include "engine/archive_facts.h"

#include "arc/payload.h"
#include "common/ascii.h"

ArchiveFacts FactsOf(const RunOptions& options) {
  // The header holds the version's low 16 bits.
  return {options.platform, CompressionKindFor(options), options.xmemMagic, int32_t(uint16_t(options.archiveVersion))};
}

OpenFacts OpenFactsOf(const RunOptions& options) {
  // No option asks for the default window, so only "-noxmemmagic" settles it.
  return {options.platform == Platform::Unset, options.compressionKind == CompressionKind::Unset, options.xmemMagic,
          !options.archiveVersionGiven};
}

std::vector<std::string> TakeFacts(const ArchiveFacts& facts, OpenFacts& open, RunOptions& options) {
  std::vector<std::string> taken;
  if (open.platform && facts.platform) {
    options.platform = *facts.platform;
    open.platform = false;
    taken.push_back("platform");
  }
  // Settled before the window, whose test below asks CompressionKindFor about the updated options.
  // The kind is not named in the returned list.
  if (open.kind && facts.kind) {
    options.compressionKind = *facts.kind;
    open.kind = false;
  }
  if (open.window && facts.xmemMagic) {
    options.xmemMagic = *facts.xmemMagic;
    open.window = false;
    if (!options.xmemMagic && CompressionKindFor(options) == CompressionKind::XMem)
      taken.push_back("XMem window 131072");
  }
  if (open.version && facts.version) {
    options.archiveVersion = *facts.version;
    open.version = false;
    // A version equal to the default is settled too, but not named.
    if (options.archiveVersion != RunOptions().archiveVersion)
      taken.push_back("version " + std::to_string(options.archiveVersion));
  }
  return taken;
}

std::string ListOfTaken(const std::vector<std::string>& items) {
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i)
    list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  if (!list.empty()) list[0] = AsciiUpper(list[0]);
  return list;
}
