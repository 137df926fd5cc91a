// Copying an LZ match forward within one buffer: the source may overlap the bytes being
// written, which then repeat the last `distance` bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzx {

// How far CopyMatchWide may write past the end of the match.
constexpr size_t kMatchCopySlack = 32;

// Writes the match's bytes and no others.
inline void CopyMatchExact(uint8_t* to, const uint8_t* from, uint32_t distance, uint32_t length) {
  if (distance >= length) {
    std::memcpy(to, from, length);
    return;
  }
  uint32_t i = 0;
  if (distance >= 8)
    for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
  for (; i < length; ++i) to[i] = from[i];
}

// In 16- or 8-byte pieces, or as a fill of the repeating pattern when the distance is
// shorter than 8; may write up to kMatchCopySlack - 1 bytes past the end of the match.
// Each piece reads only bytes written before it: the distance is at least its size.
inline void CopyMatchWide(uint8_t* to, const uint8_t* from, uint32_t distance, uint32_t length) {
  uint8_t* const end = to + length;
  if (distance >= 16) {
    // Most matches are short: 32 bytes without a loop.
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (to += 32, from += 32; to < end; to += 16, from += 16) std::memcpy(to, from, 16);
  } else if (distance >= 8) {
    do {
      std::memcpy(to, from, 8);
      to += 8;
      from += 8;
    } while (to < end);
  } else if (distance == 1) {
    std::memset(to, *from, length);
  } else {
    // Eight bytes of the pattern, stored at steps of the largest multiple of the
    // distance that fits in eight, so that every store starts at the same phase.
    constexpr uint8_t kStep[8] = {0, 0, 8, 6, 8, 5, 6, 7};
    uint8_t pattern[8];
    for (uint32_t i = 0; i < 8; ++i) pattern[i] = i < distance ? from[i] : pattern[i - distance];
    const uint32_t step = kStep[distance];
    do {
      std::memcpy(to, pattern, 8);
      to += step;
    } while (to < end);
  }
}

}  // namespace lzx
