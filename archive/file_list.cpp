/*
 * Defines the shared row table and the packing order, cleared together because the order indexes
 * the rows.
 */
#include "archive/file_list.h"

std::vector<FileRow> FileRows;
std::vector<std::size_t> FileOrder;

void ClearFileList() {
  FileRows.clear();
  FileOrder.clear();
}

std::string LastExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}
