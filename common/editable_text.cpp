/*
 * Loads a small text file and splits it into lines, refusing it before the split when it can't be
 * read or is too large.
 */
#include "common/editable_text.h"

#include <string_view>

#include "common/fs.h"

bool ReadEditableText(const std::string& path, const std::string& shown, std::size_t mostBytes, Links links,
                      std::vector<std::string>& lines, Log& log) {
  std::vector<uint8_t> contents;
  if (!IsRegularFile(path) || !ReadWholeFile(path, contents, links)) {
    log.Error("Couldn't read %s.\n", shown.c_str());
    return false;
  }
  if (contents.size() > mostBytes) {
    log.Error("%s is larger than %i bytes, more than it is meant to hold.\n", shown.c_str(), int(mostBytes));
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  // Cleared only here, so a refused file leaves the caller's lines as they were.
  lines.clear();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // The last line needs no LF: "a\r\nb" gives "a" and "b", and "a\n" gives "a" alone, with no
    // empty line after it.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return true;
}
