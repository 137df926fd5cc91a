// Reading the line-based "key = value" text forms that converters write for editing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/conversion_output.h"

// A line holds at most this many characters; the rest of a longer line is dropped.
constexpr std::size_t kMaxTextLineLength = 1999;

// Copies the next line of text into line: the characters up to the following run of CR
// and LF (so empty lines are skipped), cut at a NUL as a C text would be. Advances
// position past the run. False when no text is left.
bool ReadTextLine(std::string_view text, std::size_t& position, std::string& line);

// Checks the first line of a text form, such as "LOT (v1)": false, with the message, when
// it does not begin with magic. A missing or zero version after it is reported and
// assumed to be 1.
bool CheckTextFormHeading(const std::string& firstLine, const char* magic, const std::string& textPath,
                          Diagnostics& diagnostics);

// A section heading such as "[ENTRY 3]": true when the line contains opening, with
// number read from the character at opening's length up to the "]" (0 when none).
bool ReadSectionHeading(const std::string& line, std::string_view opening, int64_t& number);

// Splits a field line at its first "=": line keeps the key. Both sides lose their
// leading blanks and tabs and are cut at their first blank and at their first tab.
void SplitTextFormField(std::string& line, std::string& value);

// Decimal numbers as the text forms write them: leading blanks and a sign allowed, text
// after the number ignored, no number read as 0. Out-of-range integers saturate.
int64_t ParseTextInteger(const std::string& text);
float ParseTextFloat(const std::string& text);
