// Small text helpers shared by the converters and the archive code.
#pragma once
#include <cstdarg>
#include <string>

#include "common/portability.h"

// Cuts text at its first "=" (text keeps the key); value gets everything after it.
// A text without "=" gives an empty value.
void SplitKeyValue(std::string& text, std::string& value);

// Removes leading spaces and tabs in place.
void TrimLeadingBlanks(std::string& text);

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// printf into a std::string.
std::string FormatText(const char* format, ...) BRINDLE_PRINTF_FORMAT(1, 2);
std::string FormatTextList(const char* format, std::va_list args) BRINDLE_PRINTF_FORMAT(1, 0);
