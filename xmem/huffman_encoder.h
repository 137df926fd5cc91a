// Building canonical Huffman codes with a length limit for the LZX trees.
#pragma once
#include <cstdint>

namespace lzx {

// Code lengths for the frequencies: a complete code with lengths at most maxLength,
// all zero when no symbol is used, two symbols of length 1 when only one is.
void BuildCodeLengths(const uint32_t* frequencies, int symbolCount, int maxLength, uint8_t* lengths);

// Canonical codes (MSB first) for code lengths.
void BuildCanonicalCodes(const uint8_t* lengths, int symbolCount, uint16_t* codes);

}  // namespace lzx
