// Reads what a command printed and the listing it wrote.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tests/test_support.h"

// Lines of the console text, in order.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The entries a listing written by "-l" holds.
inline std::size_t ListedEntries(const std::string& listing) {
  const std::string text = ReadText(listing);
  std::size_t count = 0;
  for (std::size_t at = text.find("Path="); at != std::string::npos; at = text.find("Path=", at + 1)) ++count;
  return count;
}
