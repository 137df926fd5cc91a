// The options one name is handled with, once the folder it belongs to has had its say: the
// record of how the folder was made, and for a pack the archive it replaces.
#pragma once
#include <optional>
#include <string>

#include "app/options.h"
#include "arc/registry.h"
#include "common/log.h"
#include "engine/create.h"
#include "engine/old_archive.h"

struct ActionOptions {
  RunOptions options;
  std::optional<TypeRegistry> ownTypes;  // when the folder's record names another game
  std::optional<OldArchive> oldArchive;
  PackingSources sources;  // points into oldArchive: an ActionOptions is never copied
  bool usable = true;      // false when the folder's record is bad

  ActionOptions() = default;
  ActionOptions(const ActionOptions&) = delete;
  ActionOptions& operator=(const ActionOptions&) = delete;
};

// Settles the options for the name, which is to be handled as action: Create packs the
// folder of that name, Auto converts the file. Echoes what the folder's record and the old
// archive changed.
void SettleActionOptions(const std::string& name, Action action, const OptionLayers& layers, const TypeRegistry& types,
                         Log& log, ActionOptions& settled);

// The folder of the nearest record above a file, from its own folder up; empty for none.
std::string FolderWithRecordAbove(const std::string& file);
