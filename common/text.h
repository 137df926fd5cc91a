// Small text helpers shared by the converters and the archive code.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/portability.h"

// Cuts text at its first "=" (text keeps the key); value gets everything after it.
// A text without "=" gives an empty value.
void SplitKeyValue(std::string& text, std::string& value);

// Removes leading spaces and tabs in place.
void TrimLeadingBlanks(std::string& text);

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// The byte count of the well-formed UTF-8 character that starts at text[at], with its code
// point; 0 when none starts there (a stray, overlong, surrogate or cut-off sequence).
std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, uint32_t& codePoint);

// printf into a std::string.
std::string FormatText(const char* format, ...) BRINDLE_PRINTF_FORMAT(1, 2);
std::string FormatTextList(const char* format, std::va_list args) BRINDLE_PRINTF_FORMAT(1, 0);

// The number in decimal with its digits grouped by threes: "4,512", "10,000".
std::string GroupedDigits(uint64_t value);
