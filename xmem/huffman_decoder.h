// Table-driven decoding of canonical Huffman codes (lengths 1..16, MSB first).
#pragma once
#include <cstdint>
#include <vector>

#include "xmem/bit_reader.h"

namespace lzx {

// The widths the LZX decoder's trees use: most main and length codes take one lookup.
constexpr int kMainTableBits = 12;
constexpr int kLengthTableBits = 10;
constexpr int kAlignedTableBits = 7;
constexpr int kPretreeTableBits = 8;

// A code of up to kTableBits bits takes one lookup, a longer one two. The width is fixed
// when compiling, so that decoding shifts by constants.
template <int kTableBits>
class HuffmanDecoder {
  static constexpr uint32_t kLengthMask = 31;
  static constexpr uint32_t kSubtableMark = 31;
  static constexpr int kSymbolShift = 5;
  static constexpr uint32_t kSubtableMask = (1u << (16 - kTableBits)) - 1;

 public:
  explicit HuffmanDecoder(int symbolCount);

  // Builds the table from code lengths; false for an over-full or incomplete code.
  // An all-zero set of lengths is accepted and leaves the decoder empty.
  bool Build(const uint8_t* lengths);
  bool Empty() const { return empty_; }

  // What decoding reads, to be held in locals by a loop that also writes bytes through a
  // pointer: the compiler would otherwise reload the decoder's fields after every write.
  struct Lookup {
    const uint32_t* table;

    // The reader must hold at least 16 bits; the decoder must not be empty.
    int Decode(BitReader& reader) const { return DecodeFrom(reader.Peek(16), reader); }

    // The same, refilling the reader while the table is read: the code is looked up in
    // the bits already there, so the refill does not delay the lookup. The reader must
    // hold at least 16 bits before the refill.
    int DecodeRefilling(BitReader& reader) const {
      const uint32_t peek = reader.Peek(16);
      reader.Refill();
      return DecodeFrom(peek, reader);
    }

    // The symbol whose code starts the 16 bits peeked; consumes the code.
    int DecodeFrom(uint32_t peek, BitReader& reader) const {
      uint32_t entry = table[peek >> (16 - kTableBits)];
      if ((entry & kLengthMask) == kSubtableMark) entry = table[(entry >> kSymbolShift) + (peek & kSubtableMask)];
      reader.Consume(static_cast<int>(entry & kLengthMask));
      return static_cast<int>(entry >> kSymbolShift);
    }
  };
  Lookup GetLookup() const { return {table_.data()}; }

  int Decode(BitReader& reader) const { return GetLookup().Decode(reader); }

 private:
  int symbolCount_;
  bool empty_ = true;
  std::vector<uint32_t> table_;
  std::vector<int> ordered_;  // symbols in canonical order, rebuilt by each Build
};

}  // namespace lzx
