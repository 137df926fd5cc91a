// Numbers in the XFS text forms. The integer readers take the base as written (decimal,
// "0x" hexadecimal, leading-zero octal) and behave the same on every system: 32-bit
// readers saturate on overflow the way a 32-bit strtol/strtoul does.
#pragma once
#include <cstdint>
#include <string>

uint32_t ParseUnsigned32(const std::string& text);
int32_t ParseSigned32(const std::string& text);
uint64_t ParseUnsigned64(const std::string& text);
int64_t ParseSigned64(const std::string& text);
double ParseFloat(const std::string& text);
