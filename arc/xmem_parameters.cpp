/*
 * Turns a short parameter text into codec parameters. ReadCodecParameterText finds the tokens and
 * ReadNumber reads each one's value, while CodecParametersFor keeps one parsed result for all its
 * callers.
 */
#include "arc/xmem_parameters.h"

#include <cctype>

#include "common/text.h"

namespace {

// The cast is needed because isalnum is undefined for negative values, which a plain char can
// hold.
bool IsTokenCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

int DigitValue(char c, int base) {
  const int value = HexDigitValue(c);
  return value < base ? value : -1;
}

// Reads one number from the start of a token; a "$" before it also selects base 16.
uint32_t ReadNumber(const char* text) {
  while (*text && static_cast<unsigned char>(*text) <= ' ') ++text;
  const bool negative = *text == '-';
  if (negative) ++text;
  int base = 10;
  uint32_t value = 0;
  for (const char* c = text; *c; ++c) {
    // In "0x8000" the 0 is read in base 10, the x switches to base 16, and 8000 then gives 32768.
    // Digits already read are not converted again.
    if (*c == '$' || (c != text && (*c == 'x' || *c == 'X' || *c == 'h'))) {
      base = 16;
      continue;
    }
    const int digit = DigitValue(*c, base);
    if (digit < 0) break;
    value = value * uint32_t(base) + uint32_t(digit);
  }
  return negative ? 0u - value : value;
}

}  // namespace

CodecParameters ReadCodecParameterText(const char* text) {
  CodecParameters parameters;
  parameters.flags = 0;
  parameters.windowSize = kXMemDefaultWindowSize;
  parameters.partitionSize = kXMemDefaultPartitionSize;
  uint32_t* fields[] = {&parameters.windowSize, &parameters.partitionSize};
  std::size_t next = 0;
  const char* c = text;
  while (*c && next < 2) {
    while (*c && !IsTokenCharacter(*c) && *c != '$') ++c;
    if (!*c) break;
    *fields[next++] = ReadNumber(c);
    // "$" is not a token character, so without this step the next pass would read the same token
    // into the second field.
    if (*c == '$') ++c;
    while (IsTokenCharacter(*c)) ++c;
  }
  return parameters;
}

const CodecParameters* CodecParametersFor(bool xmemMagic) {
  // Built on the first call and kept, so the returned pointer stays valid; only the window size is
  // set, to 32768.
  static const CodecParameters magic = ReadCodecParameterText("0x8000");
  return xmemMagic ? &magic : nullptr;
}
