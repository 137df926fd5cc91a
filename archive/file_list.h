// The creation file list: rows shared by the folder walk and the file-order reader,
// and the order in which files are packed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kMaxFileRows = 20000;

struct FileRow {
  std::string relativePath;  // backslash separators, extension included
  bool valid = false;
  uint64_t size = 0;
  bool folder = false;
};

extern std::vector<FileRow> FileRows;
extern std::vector<std::size_t> FileOrder;  // indices into FileRows

void ClearFileList();

// The text after the last "." of a path; empty when there is none.
std::string LastExtension(const std::string& path);

// Packing never follows a link (a linked folder could hold the folder itself) and reads
// only plain files (a FIFO would block); these say so for a file that is passed over.
void WarnLinkNotPacked(const std::string& path);
void WarnSpecialFileNotPacked(const std::string& path);
