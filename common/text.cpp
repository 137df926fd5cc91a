/*
 * Splits and trims key and value text, reads hex digits and formats printf-style output into
 * strings of exactly the needed length.
 */
#include "common/text.h"

#include <cstdarg>
#include <cstdio>

void SplitKeyValue(std::string& text, std::string& value) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    value.clear();
    return;
  }
  // Must come before the resize, which drops these characters from text. "a=b=c" gives the key "a"
  // and the value "b=c".
  value = text.substr(equals + 1);
  text.resize(equals);
}

void TrimLeadingBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

std::string FormatText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatTextList(format, args);
  va_end(args);
  return text;
}

std::string FormatTextList(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  // This pass only measures, and it uses up its argument list, so it gets a copy and args stays
  // fresh for the second pass.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
