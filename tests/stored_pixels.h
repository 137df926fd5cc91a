// Decodes the pixels of a DDS level for tests, independently of the texture library:
// uncompressed bytes in several orders and the 4 x 4 block formats.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"

struct Rgba {
  uint8_t r, g, b, a;
};

// The order matters: IsBlockStored treats Dxt1 and whatever follows it as block formats, so an
// uncompressed layout must go before Dxt1.
enum class Stored { Bgra, Rgba, Bgrx, Bgr, Dxt1, Dxt3, Dxt5, Bc4, Bc5 };

// Each field's top bits are repeated in its empty low bits, so 0 stays 0 and a full field reaches
// 255: red 16 becomes 16 << 3 | 16 >> 2 = 132.
inline Rgba Expand565(uint16_t c) {
  const int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
  return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

// The division drops the fraction: 255 and 0 mixed 2 to 1 give 170, and 1 to 1 give 127.
inline uint8_t Mix(int a, int b, int weightA, int weightB) {
  return uint8_t((a * weightA + b * weightB) / (weightA + weightB));
}

// Colour half of a DXT block; four colours always when the block has its own alpha.
inline void DecodeColourBlock(const uint8_t* block, bool alwaysFourColours, Rgba (&pixels)[16]) {
  const uint16_t c0 = LoadU16(block, false), c1 = LoadU16(block + 2, false);
  const Rgba a = Expand565(c0), b = Expand565(c1);
  Rgba palette[4] = {a, b, {}, {}};
  // Equal endpoints fall in the three-colour branch too, where index 3 is transparent black.
  if (c0 > c1 || alwaysFourColours) {
    palette[2] = {Mix(a.r, b.r, 2, 1), Mix(a.g, b.g, 2, 1), Mix(a.b, b.b, 2, 1), 255};
    palette[3] = {Mix(a.r, b.r, 1, 2), Mix(a.g, b.g, 1, 2), Mix(a.b, b.b, 1, 2), 255};
  } else {
    palette[2] = {Mix(a.r, b.r, 1, 1), Mix(a.g, b.g, 1, 1), Mix(a.b, b.b, 1, 1), 255};
    palette[3] = {0, 0, 0, 0};
  }
  const uint32_t indices = LoadU32(block + 4, false);
  // Texel i has the two bits from bit 2 * i, with texel 0 lowest and the rows following each
  // other.
  for (int i = 0; i < 16; ++i) pixels[i] = palette[indices >> (2 * i) & 3];
}

// An interpolated 8-bit channel block (DXT5 alpha, BC4 and each half of BC5).
inline void DecodeChannelBlock(const uint8_t* block, uint8_t (&values)[16]) {
  const int a0 = block[0], a1 = block[1];
  int levels[8] = {a0, a1};
  // The order of the endpoints picks the mode. With 210 and 70, level 2 is (6 * 210 + 70) / 7 =
  // 190, and levels 2 to 7 are blends; with a0 <= a1 only levels 2 to 5 are, and the last two are
  // fixed at 0 and 255.
  for (int i = 2; i < 8; ++i)
    levels[i] = a0 > a1  ? ((8 - i) * a0 + (i - 1) * a1) / 7
                : i < 6  ? ((6 - i) * a0 + (i - 1) * a1) / 5
                : i == 6 ? 0
                         : 255;
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) values[i] = uint8_t(levels[bits >> (3 * i) & 7]);
}

inline bool IsBlockStored(Stored kind) { return kind >= Stored::Dxt1; }

inline uint32_t StoredBytesPerElement(Stored kind) {
  switch (kind) {
    case Stored::Bgr:
      return 3;
    case Stored::Dxt1:
    case Stored::Bc4:
      return 8;
    case Stored::Dxt3:
    case Stored::Dxt5:
    case Stored::Bc5:
      return 16;
    default:
      return 4;
  }
}

// Bytes of one level, whole blocks for the block formats.
inline std::size_t StoredBytes(Stored kind, uint32_t width, uint32_t height) {
  if (!IsBlockStored(kind)) return std::size_t(width) * height * StoredBytesPerElement(kind);
  // Rounds each side up to whole blocks: a 5 x 5 Dxt1 level has 2 * 2 blocks, 32 bytes.
  return std::size_t((width + 3) / 4) * ((height + 3) / 4) * StoredBytesPerElement(kind);
}

inline void DecodeStoredBlock(Stored kind, const uint8_t* block, Rgba (&pixels)[16]) {
  uint8_t values[2][16];
  switch (kind) {
    case Stored::Dxt1:
      DecodeColourBlock(block, false, pixels);
      break;
    case Stored::Dxt3:
      // The colour half lies after the alpha half and is decoded first, since it writes an alpha
      // of its own that the next line replaces.
      DecodeColourBlock(block + 8, true, pixels);
      // Two texels share a byte, the even one in the low half; times 17 spreads 0..15 over 0..255.
      for (int i = 0; i < 16; ++i) pixels[i].a = uint8_t((block[i / 2] >> (4 * (i & 1)) & 15) * 17);
      break;
    case Stored::Dxt5:
      DecodeColourBlock(block + 8, true, pixels);
      DecodeChannelBlock(block, values[0]);
      for (int i = 0; i < 16; ++i) pixels[i].a = values[0][i];
      break;
    default:  // BC4, BC5: red (and green)
      DecodeChannelBlock(block, values[0]);
      if (kind == Stored::Bc5) DecodeChannelBlock(block + 8, values[1]);
      for (int i = 0; i < 16; ++i) pixels[i] = {values[0][i], kind == Stored::Bc5 ? values[1][i] : uint8_t(0), 0, 255};
      break;
  }
}

// One level of width x height pixels, row by row.
inline std::vector<Rgba> DecodeStored(Stored kind, const uint8_t* data, uint32_t width, uint32_t height) {
  std::vector<Rgba> image(std::size_t(width) * height);
  if (!IsBlockStored(kind)) {
    const uint32_t size = StoredBytesPerElement(kind);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const uint8_t* p = data + i * size;
      switch (kind) {
        case Stored::Rgba:
          image[i] = {p[0], p[1], p[2], p[3]};
          break;
        case Stored::Bgra:
          image[i] = {p[2], p[1], p[0], p[3]};
          break;
        default:  // BGRX, BGR
          image[i] = {p[2], p[1], p[0], 255};
          break;
      }
    }
    return image;
  }
  const uint32_t blockBytes = StoredBytesPerElement(kind);
  for (uint32_t by = 0; by < (height + 3) / 4; ++by)
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, data += blockBytes) {
      Rgba pixels[16];
      DecodeStoredBlock(kind, data, pixels);
      // Blocks at the right and bottom edges may reach past the image; their extra texels are
      // dropped. At width 5 the second block gives only x = 4.
      for (uint32_t y = by * 4; y < std::min(by * 4 + 4, height); ++y)
        for (uint32_t x = bx * 4; x < std::min(bx * 4 + 4, width); ++x)
          image[std::size_t(y) * width + x] = pixels[(y - by * 4) * 4 + x - bx * 4];
    }
  return image;
}
