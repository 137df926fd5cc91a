// The name part of an entry: its extension from the registry, or its hash text.
#pragma once
#include <string>

#include "archive/container.h"
#include "archive/registry.h"

std::string EntryNamePart(const ArcEntry& entry, const TypeRegistry& types);
