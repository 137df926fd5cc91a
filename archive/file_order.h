// The file-order text file: one "path.namepart" line per entry, CR LF ended.
#pragma once
#include <cstdio>
#include <string>

void WriteFileOrderLine(std::FILE* stream, const std::string& path, const std::string& namePart);
// Fills the creation file list from the lines, in order.
void ReadFileOrderList(std::FILE* stream);
