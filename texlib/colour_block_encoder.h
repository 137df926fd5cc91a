// Encoding of one colour block (DXT1, and the colour half of DXT2 to DXT5).
#pragma once
#include <cstdint>

#include "texlib/rgba.h"

struct ColourBlockRequest {
  const Rgba* texels = nullptr;  // 16 texels, row by row, channels in 0..1
  uint32_t transparentMask = 0;  // texels to code as transparent (three-colour mode only)
  bool threeColour = false;      // c0 <= c1 palette with index 3 transparent
  bool dither = false;
};

// Writes 8 bytes: c0, c1 and the index word, little-endian.
void EncodeColourBlock(const ColourBlockRequest& request, uint8_t block[8]);

// The block every texel of which is transparent: c0 = 0, c1 = 0xFFFF, every index 3.
void WriteTransparentColourBlock(uint8_t block[8]);
