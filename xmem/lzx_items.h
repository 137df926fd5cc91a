// The encoder's parsed items (literals and matches) and their symbol statistics.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "xmem/lzx_format.h"

namespace lzx {

// An item in 32 bits: a literal byte, or a match flag with length - 2 and the formatted
// offset (0..2 repeat R0..R2, otherwise distance + 2).
using Item = uint32_t;
constexpr Item kMatchFlag = 0x80000000u;
constexpr int kLengthShift = 22;
constexpr uint32_t kOffsetMask = (1u << kLengthShift) - 1;

constexpr Item MakeLiteral(uint8_t byte) { return byte; }
constexpr Item MakeMatch(uint32_t length, uint32_t formattedOffset) {
  return kMatchFlag | ((length - kMinMatch) << kLengthShift) | formattedOffset;
}
constexpr bool IsMatch(Item item) { return (item & kMatchFlag) != 0; }
constexpr uint32_t MatchLength(Item item) { return ((item >> kLengthShift) & 0xFF) + kMinMatch; }
constexpr uint32_t FormattedOffset(Item item) { return item & kOffsetMask; }
// Bytes an item covers.
constexpr uint32_t ItemLength(Item item) { return IsMatch(item) ? MatchLength(item) : 1; }

// Position slot holding a formatted offset.
inline int SlotOf(uint32_t formattedOffset) {
  if (formattedOffset < 4) return static_cast<int>(formattedOffset);
  if (formattedOffset >= kSlots.base[36]) return 36 + static_cast<int>((formattedOffset - kSlots.base[36]) >> 17);
  int top = std::bit_width(formattedOffset) - 1;
  return 2 * top + static_cast<int>((formattedOffset >> (top - 1)) & 1);
}

constexpr int MainMatchSymbol(int slot, uint32_t length) {
  uint32_t header = length - kMinMatch < 7 ? length - kMinMatch : 7;
  return kLiterals + slot * kLengthHeaders + static_cast<int>(header);
}

// How a match is coded: a main symbol, a length-tree symbol when the length is too long
// for the main symbol, and a footer of extraBits bits after its slot's base. With three
// or more footer bits, an aligned block codes the low three through the aligned tree.
struct MatchCode {
  int mainSymbol;
  int lengthSymbol;  // -1 for none
  int extraBits;
  uint32_t footer;
};

inline MatchCode CodeMatch(uint32_t length, uint32_t formattedOffset) {
  const int slot = SlotOf(formattedOffset);
  const int lengthSymbol = length - kMinMatch >= 7 ? static_cast<int>(length - kMinMatch - 7) : -1;
  return {MainMatchSymbol(slot, length), lengthSymbol, kSlots.extraBits[slot], formattedOffset - kSlots.base[slot]};
}

// The three repeated offsets R0, R1, R2.
struct RepeatSet {
  uint32_t r[3];
};
constexpr RepeatSet kInitialRepeats = {{1, 1, 1}};

// The repeated offsets after an item, given those before it.
inline RepeatSet RepeatsAfter(const RepeatSet& before, Item item) {
  RepeatSet after = before;
  if (!IsMatch(item)) return after;
  const uint32_t formattedOffset = FormattedOffset(item);
  if (formattedOffset < 3) {
    const uint32_t taken = after.r[formattedOffset];
    after.r[formattedOffset] = after.r[0];
    after.r[0] = taken;
  } else {
    after.r[2] = before.r[1];
    after.r[1] = before.r[0];
    after.r[0] = formattedOffset - 2;
  }
  return after;
}

struct BlockStats {
  uint32_t main[kMaxMainSymbols];
  uint32_t length[kLengthSymbols];
  uint32_t aligned[kAlignedSymbols];  // low 3 footer bits of matches with 3 or more
  uint32_t items;
  uint32_t matches;
  uint32_t bytes;
  uint32_t alignedMatches;
  uint64_t extraBits;

  void Clear() { std::memset(this, 0, sizeof *this); }
  void AddLiteral(uint8_t byte) {
    ++main[byte];
    ++items;
    ++bytes;
  }
  void AddMatch(uint32_t matchLength, uint32_t formattedOffset) {
    const MatchCode code = CodeMatch(matchLength, formattedOffset);
    ++main[code.mainSymbol];
    if (code.lengthSymbol >= 0) ++length[code.lengthSymbol];
    if (code.extraBits >= 3) {
      ++aligned[code.footer & 7];
      ++alignedMatches;
    }
    extraBits += static_cast<uint64_t>(code.extraBits);
    ++items;
    ++matches;
    bytes += matchLength;
  }
  void AddItem(Item item) {
    if (IsMatch(item))
      AddMatch(MatchLength(item), FormattedOffset(item));
    else
      AddLiteral(static_cast<uint8_t>(item));
  }
  void Add(const BlockStats& other) {
    for (int i = 0; i < kMaxMainSymbols; ++i) main[i] += other.main[i];
    for (int i = 0; i < kLengthSymbols; ++i) length[i] += other.length[i];
    for (int i = 0; i < kAlignedSymbols; ++i) aligned[i] += other.aligned[i];
    items += other.items;
    matches += other.matches;
    bytes += other.bytes;
    alignedMatches += other.alignedMatches;
    extraBits += other.extraBits;
  }
};

}  // namespace lzx
