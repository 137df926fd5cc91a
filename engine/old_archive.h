// The archive a pack replaces, read for what packing the folder takes from it.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "arc/container.h"
#include "engine/archive_facts.h"
#include "engine/run_context.h"

struct OldArchive {
  std::string name;
  // Its platform and compression kind as its byte order and streams show them, its
  // version, and its XMem window when a stream tells it.
  ArchiveFacts facts;
  std::vector<RecordName> order;  // its entries in table order, by their names as files have them
  std::unordered_map<std::string, std::vector<uint32_t>> typesOfPath;  // the type hashes under each path
};

// Reads the header and table of archiveName (and one stream, for the XMem window) under the
// options, printing nothing; none when there is no archive of that name or it can't be read.
std::optional<OldArchive> ReadOldArchive(const std::string& archiveName, const RunContext& run);
