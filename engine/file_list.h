// The creation file list: rows made by the folder walk or the file-order reader, and the
// order in which files are packed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/log.h"

struct FileRow {
  std::string relativePath;  // backslash separators, extension included
  bool valid = false;
  uint64_t size = 0;
  bool folder = false;
};

struct FileList {
  std::vector<FileRow> rows;
  std::vector<std::size_t> order;  // indices into rows
  // More files were found than an archive can hold; the walk or the read stopped there.
  bool tooManyFiles = false;

  // Adds a file to the order; false once there are more than an archive can hold.
  bool AddToOrder(std::size_t row);
};

// The text after the last "." of a path; empty when there is none.
std::string LastExtension(const std::string& path);

// Packing never follows a link (a linked folder could hold the folder itself) and reads
// only plain files (a FIFO would block); these say so for a file that is passed over.
void WarnLinkNotPacked(const std::string& path, Log& log);
void WarnSpecialFileNotPacked(const std::string& path, Log& log);
