#include "texlib/endian_mode.h"

#include <utility>

void ApplyEndianMode(uint8_t* bytes, std::size_t count, uint32_t mode) {
  switch (mode) {
    case 1:  // swap the bytes of every 16-bit unit
      for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
      break;
    case 2:  // reverse every 32-bit unit
      for (std::size_t i = 0; i + 3 < count; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
      }
      break;
    case 3:  // swap the 16-bit halves of every 32-bit unit
      for (std::size_t i = 0; i + 3 < count; i += 4) {
        std::swap(bytes[i], bytes[i + 2]);
        std::swap(bytes[i + 1], bytes[i + 3]);
      }
      break;
    default:
      break;
  }
}
