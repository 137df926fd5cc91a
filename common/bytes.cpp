/*
 * Reverses byte order in place, over a whole buffer or inside each unit of a 32-bit value.
 */
#include "common/bytes.h"

#include <algorithm>

void ReverseBytes(void* data, std::size_t count) {
  auto* bytes = static_cast<uint8_t*>(data);
  std::reverse(bytes, bytes + count);
}

void ReverseBytesInUnits(uint32_t& value, int unitSize) {
  if (unitSize != 2 && unitSize != 4) return;
  uint8_t bytes[4];
  StoreU32(bytes, value, false);
  // Units of 2 turn 0x11223344 into 0x22114433, units of 4 into 0x44332211.
  for (int unit = 0; unit < 4; unit += unitSize) ReverseBytes(bytes + unit, static_cast<std::size_t>(unitSize));
  value = LoadU32(bytes, false);
}
