// What a run hands to the steps of its action: what they read and what they print through.
#pragma once
#include "archive/registry.h"
#include "common/log.h"

struct RunContext {
  const TypeRegistry& types;
  Log& log;
};
