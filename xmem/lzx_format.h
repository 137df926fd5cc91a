// Constants of the LZX bit stream shared by the encoder and the decoder.
#pragma once
#include <array>
#include <cstdint>

namespace lzx {

constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kLiterals = 256;
constexpr int kLengthHeaders = 8;  // main-symbol length field: length - 2, 7 = "see length tree"
constexpr int kLengthSymbols = 249;
constexpr int kPretreeSymbols = 20;
constexpr int kAlignedSymbols = 8;
constexpr int kMaxSlots = 50;
constexpr int kMaxMainSymbols = kLiterals + kLengthHeaders * kMaxSlots;
constexpr int kMaxCodeLength = 16;
constexpr int kMaxPretreeLength = 15;
constexpr int kMaxAlignedLength = 7;
constexpr uint32_t kFrameSize = 32768;
constexpr int kMinWindowBits = 15;
constexpr int kMaxWindowBits = 21;
constexpr uint32_t kBlockMaxItems = 65528;
constexpr uint32_t kBlockMaxMatches = 32760;
// Frames after this many get no call translation.
constexpr uint32_t kTranslatedFrames = 32768;

enum BlockType : uint32_t { kBlockVerbatim = 1, kBlockAligned = 2, kBlockUncompressed = 3 };

constexpr int SlotExtraBits(int slot) { return slot < 4 ? 0 : slot >= 36 ? 17 : (slot - 2) / 2; }

struct SlotTables {
  std::array<uint8_t, kMaxSlots> extraBits{};
  std::array<uint32_t, kMaxSlots> base{};
};

constexpr SlotTables MakeSlotTables() {
  SlotTables tables;
  uint32_t base = 0;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    tables.extraBits[slot] = static_cast<uint8_t>(SlotExtraBits(slot));
    tables.base[slot] = base;
    base += 1u << SlotExtraBits(slot);
  }
  return tables;
}

inline constexpr SlotTables kSlots = MakeSlotTables();

// Position slots for a window of 2^bits bytes (bits 15..21).
constexpr int SlotCount(int windowBits) {
  constexpr int kCounts[] = {30, 32, 34, 36, 38, 42, 50};
  return kCounts[windowBits - kMinWindowBits];
}

// Main-tree symbols for a window of 2^bits bytes: literals, then 8 per position slot.
constexpr int MainSymbolCount(int windowBits) { return kLiterals + kLengthHeaders * SlotCount(windowBits); }

// Window bits of a power-of-two size in range, or 0.
constexpr int WindowBitsOf(uint32_t windowSize) {
  for (int bits = kMinWindowBits; bits <= kMaxWindowBits; ++bits)
    if (windowSize == (1u << bits)) return bits;
  return 0;
}

}  // namespace lzx
