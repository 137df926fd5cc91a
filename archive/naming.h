// The name part of an entry: its extension from the registry, or its hash text.
#pragma once
#include <string>

#include "archive/container.h"

std::string EntryNamePart(const ArcEntry& entry);
