// The name part of an entry: its extension from the registry, or its hash text.
#pragma once
#include <string>

#include "arc/container.h"
#include "arc/registry.h"

// Without extension correction it is always the hash text.
std::string EntryNamePart(const ArcEntry& entry, const TypeRegistry& types, bool extensionCorrection);
