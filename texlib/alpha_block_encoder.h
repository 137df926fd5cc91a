// Encoding of alpha: the interpolated 8-byte alpha block (DXT4/5 alpha half, DXT5A) and
// the explicit 4-bit alpha of DXT2/3.
#pragma once
#include <cstdint>

// `alpha` holds 16 values in 0..1, row by row.
void EncodeAlphaBlock(const float alpha[16], bool dither, uint8_t block[8]);
void EncodeExplicitAlphaBlock(const float alpha[16], bool dither, uint8_t block[8]);
