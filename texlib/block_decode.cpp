/*
 * Turns one compressed block into 16 texels without keeping state between calls. DecodeBlock picks
 * the layout by format; apart from explicit alpha, which stores each level directly, the decoders
 * build a small palette from two endpoints and look texels up by packed indices, lowest bits
 * first. Where a block has two halves, alpha fills the first 8 bytes and colour the next 8.
 */
#include "texlib/block_decode.h"

#include "common/bytes.h"
#include "texlib/format_code.h"

namespace {

Rgba Expand565(uint16_t colour) {
  return {float(colour >> 11) / 31.0f, float((colour >> 5) & 63) / 63.0f, float(colour & 31) / 31.0f, 1.0f};
}

// a + steps * (b - a) / parts, channel by channel.
Rgba Between(const Rgba& a, const Rgba& b, float steps, float parts) {
  Rgba mixed;
  for (int c = 0; c < 4; ++c) mixed[c] = a[c] + steps * (b[c] - a[c]) / parts;
  return mixed;
}

void DecodeExplicitAlpha(const uint8_t* block, Rgba texels[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t pair = block[i / 2];
    // Even texels take the low nibble: byte 0x3F gives the first 15/15 and the second 3/15.
    texels[i].a = float((i & 1) ? pair >> 4 : pair & 15) / 15.0f;
  }
}

void DecodeCtx1Block(const uint8_t* block, Rgba texels[16]) {
  const uint16_t e0 = LoadU16(block, false), e1 = LoadU16(block + 2, false);
  const float x0 = float(e0 >> 8) / 255.0f, y0 = float(e0 & 255) / 255.0f;
  const float x1 = float(e1 >> 8) / 255.0f, y1 = float(e1 & 255) / 255.0f;
  const float xs[4] = {x0, x1, x0 + (x1 - x0) / 3.0f, x0 + 2.0f * (x1 - x0) / 3.0f};
  const float ys[4] = {y0, y1, y0 + (y1 - y0) / 3.0f, y0 + 2.0f * (y1 - y0) / 3.0f};
  const uint32_t indices = LoadU32(block + 4, false);
  for (int i = 0; i < 16; ++i) {
    const uint32_t index = (indices >> (2 * i)) & 3;
    texels[i] = {xs[index], ys[index], xs[index], ys[index]};
  }
}

}  // namespace

void DecodeColourBlock(const uint8_t* block, Rgba texels[16]) {
  const uint16_t c0 = LoadU16(block, false), c1 = LoadU16(block + 2, false);
  const Rgba e0 = Expand565(c0), e1 = Expand565(c1);
  Rgba palette[4] = {e0, e1, {}, {}};
  // The packed values are compared, not the expanded colours; equal endpoints take the
  // three-colour branch.
  if (c0 > c1) {
    palette[2] = Between(e0, e1, 1, 3);
    palette[3] = Between(e0, e1, 2, 3);
  } else {
    for (int c = 0; c < 4; ++c) palette[2][c] = (e0[c] + e1[c]) / 2;
    palette[3] = {0, 0, 0, 0};
  }
  const uint32_t indices = LoadU32(block + 4, false);
  for (int i = 0; i < 16; ++i) texels[i] = palette[(indices >> (2 * i)) & 3];
}

void DecodeAlphaBlock(const uint8_t* block, float values[16]) {
  const float a0 = float(block[0]) / 255.0f, a1 = float(block[1]) / 255.0f;
  float palette[8] = {a0, a1};
  // With bytes 200 and 60, index 2 decodes to (6 * 200 + 60) / 7 = 180, over 255.
  if (block[0] > block[1]) {
    for (int k = 1; k < 7; ++k) palette[k + 1] = (float(7 - k) * a0 + float(k) * a1) / 7.0f;
  } else {
    for (int k = 1; k < 5; ++k) palette[k + 1] = (float(5 - k) * a0 + float(k) * a1) / 5.0f;
    palette[6] = 0.0f;
    palette[7] = 1.0f;
  }
  uint64_t indices = 0;
  // Gathers the 48 index bits with block[2] lowest, since a 3-bit index can straddle bytes: texel
  // 5 uses bits 15 to 17.
  for (int i = 7; i >= 2; --i) indices = indices << 8 | block[i];
  for (int i = 0; i < 16; ++i) values[i] = palette[(indices >> (3 * i)) & 7];
}

// Keep these cases in step with DecodeBlock's switch, which leaves texels untouched for other
// formats.
bool HasBlockCodec(uint32_t gpuFormat) {
  switch (gpuFormat) {
    case gpu::kDxt1:
    case gpu::kDxt23:
    case gpu::kDxt45:
    case gpu::kDxt5A:
    case gpu::kCtx1:
      return true;
    default:
      return false;
  }
}

void DecodeBlock(uint32_t gpuFormat, const uint8_t* block, Rgba texels[16]) {
  switch (gpuFormat) {
    case gpu::kDxt1:
      DecodeColourBlock(block, texels);
      break;
    case gpu::kDxt23:
      DecodeColourBlock(block + 8, texels);
      // Must follow the colour decode, which writes all four channels and would overwrite this
      // alpha.
      DecodeExplicitAlpha(block, texels);
      break;
    case gpu::kDxt45: {
      DecodeColourBlock(block + 8, texels);
      float alpha[16];
      DecodeAlphaBlock(block, alpha);
      for (int i = 0; i < 16; ++i) texels[i].a = alpha[i];
      break;
    }
    case gpu::kDxt5A: {
      float alpha[16];
      DecodeAlphaBlock(block, alpha);
      for (int i = 0; i < 16; ++i) texels[i] = {alpha[i], alpha[i], alpha[i], alpha[i]};
      break;
    }
    case gpu::kCtx1:
      DecodeCtx1Block(block, texels);
      break;
    default:
      break;
  }
}
