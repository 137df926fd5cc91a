// The files of a folder with their bytes, for comparing what packing and extracting gave.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

// The files a pack takes: all but the record of how the folder was made.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FolderContents(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root))
    if (item.is_regular_file() && item.path().filename() != ".brindle")
      files.emplace_back(std::filesystem::relative(item.path(), root).generic_string(), ReadBytes(item));
  std::sort(files.begin(), files.end());
  return files;
}
