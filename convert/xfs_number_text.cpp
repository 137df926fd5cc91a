/*
 * Reads numbers with the C library's strto functions, so text after a number is ignored and text
 * without one gives 0.
 */
#include "convert/xfs_number_text.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool IsNegative(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  return first != std::string::npos && text[first] == '-';
}

}  // namespace

uint32_t ParseUnsigned32(const std::string& text) {
  // strtoull sets errno only on failure, so a stale ERANGE would turn a good value into
  // UINT32_MAX.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
  if (errno == ERANGE) return UINT32_MAX;
  // A minus sign negates the magnitude, which must itself fit in 32 bits.
  const unsigned long long magnitude = IsNegative(text) ? 0 - value : value;
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  // "-1" arrives as 2^64 - 1, has magnitude 1 and passes, and the cut to 32 bits gives 4294967295.
  return uint32_t(value);
}

int32_t ParseSigned32(const std::string& text) {
  const int64_t value = ParseSigned64(text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

uint64_t ParseUnsigned64(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

int64_t ParseSigned64(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 0); }

double ParseFloat(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
