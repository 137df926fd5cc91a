// Small texts a person may write or edit, read for checking line by line.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/portability.h"

// Reads the file whole and cuts it into its lines (ended by LF or CR LF, the CR dropped).
// False, with an "Error: " naming the file as shown, when it can't be read or holds more
// than mostBytes, which no such text does.
bool ReadEditableText(const std::string& path, const std::string& shown, std::size_t mostBytes, Links links,
                      std::vector<std::string>& lines, Log& log);
