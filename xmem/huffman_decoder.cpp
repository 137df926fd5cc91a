/*
 * Turns a list of code lengths into the lookup table that decoding reads. Build first proves that
 * the lengths form a complete code, then sorts the symbols canonically and writes each one over
 * all table entries that its code can start. Codes longer than kTableBits go through a marked
 * primary entry to a subtable. The vectors are sized once in the constructor and reused by each
 * Build.
 */
#include "xmem/huffman_decoder.h"

#include <algorithm>

#include "xmem/lzx_format.h"

namespace lzx {

template <int kTableBits>
HuffmanDecoder<kTableBits>::HuffmanDecoder(int symbolCount) : symbolCount_(symbolCount) {
  // Primary table plus one subtable per possible long-code prefix.
  size_t prefixes = std::min<size_t>(size_t{1} << kTableBits, static_cast<size_t>(symbolCount));
  table_.assign((size_t{1} << kTableBits) + prefixes * (size_t{1} << (16 - kTableBits)), 0);
  ordered_.resize(static_cast<size_t>(symbolCount));
}

template <int kTableBits>
bool HuffmanDecoder<kTableBits>::Build(const uint8_t* lengths) {
  int counts[kMaxCodeLength + 1] = {};
  for (int symbol = 0; symbol < symbolCount_; ++symbol) {
    if (lengths[symbol] > kMaxCodeLength) return false;
    ++counts[lengths[symbol]];
  }
  empty_ = counts[0] == symbolCount_;
  if (empty_) return true;

  // Codes still free at this length: each step doubles them and takes those used. Lengths 1, 2, 2
  // leave 1, then 0, and the first codes are 0 and binary 10.
  int32_t left = 1;
  uint32_t nextCode[kMaxCodeLength + 2] = {};
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - counts[length];
    if (left < 0) return false;
    nextCode[length] = code;
    code = (code + static_cast<uint32_t>(counts[length])) << 1;
  }
  // Free codes would leave table entries holding values from the previous Build.
  if (left != 0) return false;

  // A complete code fills every entry, so nothing is cleared first.
  const uint32_t subtableSize = 1u << (16 - kTableBits);
  uint32_t nextSubtable = 1u << kTableBits;
  // Canonical order: by length, then symbol (a counting sort: blocks are many, and so
  // are tree rebuilds).
  int firstOfLength[kMaxCodeLength + 1];
  firstOfLength[1] = 0;
  for (int length = 1; length < kMaxCodeLength; ++length)
    firstOfLength[length + 1] = firstOfLength[length] + counts[length];
  std::vector<int>& ordered = ordered_;
  for (int symbol = 0; symbol < symbolCount_; ++symbol)
    if (lengths[symbol]) ordered[firstOfLength[lengths[symbol]]++] = symbol;
  const int used = symbolCount_ - counts[0];
  // Codes come in increasing order, so the long codes of one prefix come together.
  uint32_t openPrefix = UINT32_MAX;
  uint32_t subtable = 0;
  for (int k = 0; k < used; ++k) {
    const int symbol = ordered[k];
    const int length = lengths[symbol];
    const uint32_t symbolCode = nextCode[length]++;
    // Lengths stop at 16, so the low five bits of a symbol's entry can't equal kSubtableMark.
    const uint32_t entry = (static_cast<uint32_t>(symbol) << kSymbolShift) | static_cast<uint32_t>(length);
    if (length <= kTableBits) {
      // The bits after a short code can be anything, so it fills a run: with 8 table bits, the
      // 3-bit code 101 takes entries 160 to 191.
      const uint32_t first = symbolCode << (kTableBits - length);
      std::fill_n(table_.begin() + first, 1u << (kTableBits - length), entry);
      continue;
    }
    const uint32_t prefix = symbolCode >> (length - kTableBits);
    if (prefix != openPrefix) {
      openPrefix = prefix;
      subtable = nextSubtable;
      nextSubtable += subtableSize;
      table_[prefix] = (subtable << kSymbolShift) | kSubtableMark;
    }
    // Within a subtable the index is the last 16 - kTableBits of the 16 peeked bits. With 12 table
    // bits, a 14-bit code keeps a 2-bit tail and fills 4 of the 16 entries.
    const uint32_t tail = symbolCode & ((1u << (length - kTableBits)) - 1);
    const uint32_t first = tail << (16 - length);
    std::fill_n(table_.begin() + subtable + first, 1u << (16 - length), entry);
  }
  return true;
}

// The members are defined in this file, so each table width in use has to be instantiated here.
template class HuffmanDecoder<kMainTableBits>;
template class HuffmanDecoder<kLengthTableBits>;
template class HuffmanDecoder<kAlignedTableBits>;
template class HuffmanDecoder<kPretreeTableBits>;

}  // namespace lzx
