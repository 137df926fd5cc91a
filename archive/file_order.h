// The file-order text file: one "path.namepart" line per entry, CR LF ended.
#pragma once
#include <cstdio>
#include <string>

#include "archive/file_list.h"

void WriteFileOrderLine(std::FILE* stream, const std::string& path, const std::string& namePart);
// The files the lines name inside the pack folder, in line order.
FileList ReadFileOrderList(std::FILE* stream, const std::string& packFolder, Log& log);
