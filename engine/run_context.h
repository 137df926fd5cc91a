// What a run hands to the steps of its action: what they read and what they print through.
#pragma once
#include <brindle/options.h>

#include "arc/registry.h"
#include "common/log.h"
#include "common/settings.h"

// Workers may read the options and the registry side by side; only the calling thread
// prints through the log (workers collect their lines in Diagnostics).
struct RunContext {
  const RunOptions& options;
  const TypeRegistry& types;
  Log& log;
  // The free space of an output folder's disk; none: the disk's own figure.
  const brindle::FreeSpaceFunction* freeSpace = nullptr;

  // The same run under options a step has derived from these.
  RunContext With(const RunOptions& derived) const { return {derived, types, log, freeSpace}; }
};
