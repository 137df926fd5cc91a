// The walk of a pack folder.
#pragma once
#include <string>

#include "common/log.h"
#include "engine/file_list.h"

// Walks the pack folder: its files in the order they are packed. The folders are listed on
// up to `workers` threads ahead of the walk; the list and its messages don't depend on it.
FileList ScanFolder(const std::string& packFolder, int workers, Log& log);
