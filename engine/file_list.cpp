/*
 * Keeps the packing order within what an archive can hold, and words the shared warnings for files
 * that are passed over.
 */
#include "engine/file_list.h"

#include "arc/container.h"

bool FileList::AddToOrder(std::size_t row) {
  order.push_back(row);
  // The row is added before the test, so the one that crosses the limit stays in the order.
  tooManyFiles = order.size() > kMaxArcEntries;
  return !tooManyFiles;
}

std::string LastExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void WarnLinkNotPacked(const std::string& path, Log& log) {
  log.Warning("%s is a link; it is not packed.\n", path.c_str());
}

void WarnSpecialFileNotPacked(const std::string& path, Log& log) {
  log.Warning("%s is not a plain file; it is not packed.\n", path.c_str());
}
