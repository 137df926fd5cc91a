// What an archive is, beyond its entries: what packing a folder back needs to make it alike.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"

// Each fact is known only when its source tells it.
struct ArchiveFacts {
  std::optional<Platform> platform;
  std::optional<CompressionKind> kind;
  std::optional<bool> xmemMagic;  // the XMem window: true for 32768 bytes, false for 131072
  std::optional<int32_t> version;
};

// The facts the options settle: those of the archive they read or write.
ArchiveFacts FactsOf(const RunOptions& options);

// The facts the options leave to the archive being replaced or the folder's record.
struct OpenFacts {
  bool platform = false, kind = false, window = false, version = false;
};
OpenFacts OpenFactsOf(const RunOptions& options);

// Settles the open facts these facts know and marks them settled. Gives those that change
// what packing does, as the echo names them ("platform", "version 7").
std::vector<std::string> TakeFacts(const ArchiveFacts& facts, OpenFacts& open, RunOptions& options);

// "Platform, version 7 and order": the items joined as a sentence begins.
std::string ListOfTaken(const std::vector<std::string>& items);
