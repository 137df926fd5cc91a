// Packing a folder (or the files of an order file) into an archive.
#pragma once
#include <cstdint>
#include <vector>

#include "archive/file_list.h"

void CreateArchive();
// Walks packFolderName, filling the file list and the order list.
void ScanFolder();
// Reads a listed file whole; updates the row's size when the file changed.
bool ReadPackFile(FileRow& row, std::vector<uint8_t>& contents);
// The record's path field: the relative path up to its last "." among the first 64
// characters; empty when there is none or it is the first character.
std::string ArcPathField(const std::string& relativePath);
