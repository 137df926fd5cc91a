/*
 * Cuts, formats and decodes strings with no state kept between calls. The splitting and trimming
 * change the caller's string in place, the decoders report bad input through their return value,
 * and FormatText only wraps FormatTextList, which does the printing.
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
  // The value is copied out before the key is cut, since resize discards everything from the "="
  // on.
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
  // The measuring pass uses up the copy, so args is still unread for the printing pass.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The extra byte lets the closing NUL land on the string's own terminator; a failed measurement
  // leaves the text empty.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, uint32_t& codePoint) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  uint32_t smallest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (next & 0x3Fu);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // The smallest value for the length rejects overlong forms: E0 80 80 decodes to 0, below 0x800,
  // and gives 0.
  return codePoint < smallest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string GroupedDigits(uint64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then at
  // 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}
