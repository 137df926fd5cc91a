// Packing a folder (or the files of an order file) into an archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/file_list.h"
#include "archive/run_context.h"
#include "common/conversion_output.h"

void CreateArchive(const RunContext& run);
// Walks the pack folder: its files in the order they are packed. The folders are listed on
// up to `workers` threads ahead of the walk; the list and its messages don't depend on it.
FileList ScanFolder(const std::string& packFolder, int workers, Log& log);
// Reads a listed file whole; the error line goes to messages when it can't be read.
bool ReadPackFile(const std::string& fullPath, std::vector<uint8_t>& contents, Diagnostics& messages);
// The record's path field: the relative path up to its last "." among the first 64
// characters; empty when there is none or it is the first character.
std::string ArcPathField(const std::string& relativePath);
