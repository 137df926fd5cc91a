// Values of the line-based text forms (LOT, MOD), taken only when the whole value is a
// number that fits its field; otherwise the error names the text and its line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/conversion_output.h"

// Line numbers of positions in a text, counted as the reading moves forward.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  // The line of position, from 1; positions must not go back.
  std::size_t LineAt(std::size_t position);

 private:
  std::string_view text_;
  std::size_t countedTo_ = 0;
  std::size_t line_ = 1;
};

// Where a value was read, for its error.
struct TextValuePlace {
  const std::string& textPath;
  std::size_t line;
  const std::string& key;
};

// A decimal integer of width bytes written signed or unsigned, as bits; false after the error.
bool ReadTextFormInteger(const std::string& value, int width, const TextValuePlace& place, Diagnostics& diagnostics,
                         uint64_t& bits);
// An unsigned decimal integer of width bytes; false after the error.
bool ReadTextFormUnsigned(const std::string& value, int width, const TextValuePlace& place, Diagnostics& diagnostics,
                          uint64_t& bits);
// A float; false after the error.
bool ReadTextFormFloat(const std::string& value, const TextValuePlace& place, Diagnostics& diagnostics, float& number);
