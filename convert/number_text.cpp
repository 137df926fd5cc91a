/*
 * Parses integers and floats strictly: the whole text has to be one number that fits its range.
 * IntegerRangeOf and BitsRangeOf build the limits ParseWholeInteger checks against.
 * ParseWholeFloat yields a double, which NarrowToFloat then turns into a 4-byte float, so for such
 * values the two are called in that order.
 */
#include "convert/number_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base used, so the digit test refuses the character.
  return 99;
}

}  // namespace

bool ParseWholeInteger(std::string_view text, const IntegerRange& range, uint64_t& bits) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  unsigned base = 10;
  // Needs a character after the zero, so a lone "0" stays decimal.
  if (range.baseAsWritten && text.size() > at + 1 && text[at] == '0') {
    if (text[at + 1] == 'x' || text[at + 1] == 'X') {
      base = 16;
      at += 2;
    } else {
      base = 8;
      ++at;
    }
  }
  // Catches empty text, a lone sign and "0x" without digits.
  if (at >= text.size()) return false;
  uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const unsigned digit = unsigned(DigitValue(text[at]));
    // Tests for overflow before multiplying, since the product itself would wrap unnoticed.
    if (digit >= base || magnitude > (UINT64_MAX - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  if (negative) {
    // The magnitude of the minimum, without negating a signed value that has no positive twin.
    const uint64_t limit = range.minimum < 0 ? 0 - uint64_t(range.minimum) : 0;
    if (magnitude > limit) return false;
    // Gives two's complement in 64 bits: "-1" sets all of them, and the caller cuts the value to
    // its width. "-0" passes even for an unsigned range.
    bits = 0 - magnitude;
    return true;
  }
  if (magnitude > range.maximum) return false;
  bits = magnitude;
  return true;
}

IntegerRange IntegerRangeOf(int width, bool isSigned, bool baseAsWritten) {
  const int bitCount = width * 8;
  // Shifting a 64-bit value by 64 is undefined, so width 8 takes its maximum directly.
  if (!isSigned) return {0, bitCount == 64 ? UINT64_MAX : (uint64_t(1) << bitCount) - 1, baseAsWritten};
  const uint64_t half = uint64_t(1) << (bitCount - 1);
  // For width 1, half is 128 and the range is -128 to 127.
  return {int64_t(0 - half), half - 1, baseAsWritten};
}

IntegerRange BitsRangeOf(int width, bool baseAsWritten) {
  // For width 1 this gives -128 to 255, the signed minimum with the unsigned maximum.
  return {IntegerRangeOf(width, true, baseAsWritten).minimum, IntegerRangeOf(width, false, baseAsWritten).maximum,
          baseAsWritten};
}

bool ParseWholeFloat(std::string_view text, int width, double& value) {
  // strtod would skip leading blanks; the text must be the number alone.
  if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n' || text[0] == '\v' ||
      text[0] == '\f')
    return false;
  // strtod needs a closing NUL, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  // "12abc" stops after "12", short of the end, and is refused.
  if (end != copy.c_str() + copy.size()) return false;
  if (!std::isfinite(value)) return errno != ERANGE;  // written "inf" or "nan", not a number too large
  if (width != 4) return true;
  // Up to half a step past the largest float still rounds to it.
  return std::fabs(value) < std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
}

float NarrowToFloat(double value) {
  // Infinity and NaN skip the clamp and convert directly.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}
