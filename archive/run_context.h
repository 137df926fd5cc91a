// What a run hands to the steps of its action: what they read and what they print through.
#pragma once
#include "archive/registry.h"

struct RunContext {
  const TypeRegistry& types;
};
