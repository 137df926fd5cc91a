// Fixed-width values in either byte order, and byte reversal.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint16_t LoadU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

inline uint32_t LoadU32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline void StoreU16(uint8_t* p, uint16_t value, bool bigEndian) {
  p[bigEndian ? 0 : 1] = uint8_t(value >> 8);
  p[bigEndian ? 1 : 0] = uint8_t(value);
}

inline void StoreU32(uint8_t* p, uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
}

// Reads four bytes at the cursor and advances it by four.
inline uint32_t ReadU32(const uint8_t*& cursor, bool bigEndian) {
  const uint32_t value = LoadU32(cursor, bigEndian);
  cursor += 4;
  return value;
}

void ReverseBytes(void* data, std::size_t count);

// Reverses each unit (1, 2 or 4 bytes) within a 4-byte value.
void ReverseBytesInUnits(uint32_t& value, int unitSize);
