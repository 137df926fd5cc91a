/*
 * Breaks a text form into lines, headings and fields and turns their values into numbers.
 * ReadTextLine moves the caller's position through the text, while the other functions each take a
 * single line or value. Number parsing is lenient: unreadable digits give 0 and no error is
 * reported.
 */
#include "common/text_line.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/text.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void CutAtFirstBlankOrTab(std::string& text) {
  const std::size_t blank = text.find_first_of(" \t");
  if (blank != std::string::npos) text.resize(blank);
}

}  // namespace

bool ReadTextLine(std::string_view text, std::size_t& position, std::string& line) {
  line.clear();
  if (position >= text.size()) return false;
  std::size_t end = position;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  std::string_view content = text.substr(position, end - position);
  // The NUL and length cuts shorten only the copy; position still moves by the full line, so the
  // dropped part never returns as a line of its own.
  content = content.substr(0, content.find('\0'));
  line.assign(content.substr(0, kMaxTextLineLength));
  while (end < text.size() && IsLineEnd(text[end])) ++end;
  position = end;
  return true;
}

bool CheckTextFormHeading(const std::string& firstLine, const char* magic, const std::string& textPath,
                          Diagnostics& diagnostics) {
  if (firstLine.compare(0, std::strlen(magic), magic) != 0) {
    diagnostics.Error("Magic is not as expected in %s\n", textPath.c_str());
    return false;
  }
  // "LOT (v1)": the version's digits follow the "v" at the sixth character.
  bool versionFound = false;
  // One digit other than 0 anywhere in the run is enough: v10 passes, while v0 and v00 count as
  // missing.
  if (firstLine.size() > 6 && firstLine[5] == 'v')
    for (std::size_t i = 6; i < firstLine.size() && std::isdigit(static_cast<unsigned char>(firstLine[i])); ++i)
      if (firstLine[i] != '0') versionFound = true;
  if (!versionFound)
    diagnostics.Add("Failed to acquire version number for %s. Assuming version 1.\n", textPath.c_str());
  return true;
}

bool ReadSectionHeading(const std::string& line, std::string_view opening, int64_t& number) {
  if (line.find(opening) == std::string::npos) return false;
  // With the opening "[ENTRY", the line "[ENTRY 3]" leaves " 3", read as 3; without a "]" the
  // whole line is used.
  const std::string heading = line.substr(0, line.find(']'));
  number = heading.size() > opening.size() ? ParseTextInteger(heading.substr(opening.size())) : 0;
  return true;
}

void SplitTextFormField(std::string& line, std::string& value) {
  SplitKeyValue(line, value);
  // Trimming must come before cutting: " 5 x" cut first would leave an empty value, while trimmed
  // first it gives 5.
  TrimLeadingBlanks(line);
  TrimLeadingBlanks(value);
  CutAtFirstBlankOrTab(line);
  CutAtFirstBlankOrTab(value);
}

int64_t ParseTextInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

float ParseTextFloat(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  // Converting a double beyond the float range is undefined, so round those by hand:
  // up to half a step past the largest float gives that float, anything further infinity.
  const double magnitude = std::fabs(value);
  if (std::isfinite(value) && magnitude > FLT_MAX) {
    // This is 2^128 - 2^103, halfway between FLT_MAX and 2^128; a magnitude equal to it goes to
    // infinity.
    const double roundingLimit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    const float rounded = magnitude < roundingLimit ? FLT_MAX : HUGE_VALF;
    return value < 0 ? -rounded : rounded;
  }
  return static_cast<float>(value);
}
