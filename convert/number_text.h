// Numbers in the edited text forms. A value is taken only when the whole text is the number
// and it fits where it is stored: "12abc", "lots" or 300 for a byte are refused, never cut.
#pragma once
#include <cstdint>
#include <string_view>

// The range a value may take, and how it is written.
struct IntegerRange {
  int64_t minimum;
  uint64_t maximum;
  // Decimal, "0x" hexadecimal or leading-zero octal; decimal only when false.
  bool baseAsWritten = false;
};

// An optional sign and digits; bits is the value in two's complement.
bool ParseWholeInteger(std::string_view text, const IntegerRange& range, uint64_t& bits);

// The range of an integer stored in width bytes, signed or not.
IntegerRange IntegerRangeOf(int width, bool isSigned, bool baseAsWritten);
// Either: the bits of a value written signed or unsigned.
IntegerRange BitsRangeOf(int width, bool baseAsWritten);

// A decimal, exponent or hexadecimal floating-point number, "inf" or "nan", that a float of
// width bytes can hold (a finite number too large for it is refused).
bool ParseWholeFloat(std::string_view text, int width, double& value);

// A value ParseWholeFloat took for a 4-byte float, as that float: those just past the
// largest float round to it (converting them directly would be undefined).
float NarrowToFloat(double value);
