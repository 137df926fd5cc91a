// Table-driven decoding of canonical Huffman codes (lengths 1..16, MSB first).
#pragma once
#include <cstdint>
#include <vector>

#include "xmem/bit_reader.h"

namespace lzx {

class HuffmanDecoder {
 public:
  HuffmanDecoder(int symbolCount, int tableBits);

  // Builds the table from code lengths; false for an over-full or incomplete code.
  // An all-zero set of lengths is accepted and leaves the decoder empty.
  bool Build(const uint8_t* lengths);
  bool Empty() const { return empty_; }

  // The reader must hold at least 16 bits; the decoder must not be empty.
  int Decode(BitReader& reader) const {
    uint32_t peek = reader.Peek(16);
    uint32_t entry = table_[peek >> (16 - tableBits_)];
    if ((entry & kLengthMask) == kSubtableMark)
      entry = table_[(entry >> kSymbolShift) + (peek & subtableMask_)];
    reader.Consume(static_cast<int>(entry & kLengthMask));
    return static_cast<int>(entry >> kSymbolShift);
  }

 private:
  static constexpr uint32_t kLengthMask = 31;
  static constexpr uint32_t kSubtableMark = 31;
  static constexpr int kSymbolShift = 5;

  int symbolCount_;
  int tableBits_;
  uint32_t subtableMask_;
  bool empty_ = true;
  std::vector<uint32_t> table_;
  std::vector<int> ordered_;  // symbols in canonical order, rebuilt by each Build
};

}  // namespace lzx
