// Decoding of the 4 x 4 block formats. Blocks are passed with the endian mode already
// undone; texels come out row by row as the stored components X, Y, Z, W.
#pragma once
#include <cstdint>

#include "texlib/rgba.h"

// Colour block: c0, c1 (5:6:5) and 2-bit indices; c0 <= c1 selects the three-colour
// palette with a transparent black fourth entry.
void DecodeColourBlock(const uint8_t* block, Rgba texels[16]);
// Interpolated alpha block (DXT4/5 alpha half, DXT5A).
void DecodeAlphaBlock(const uint8_t* block, float values[16]);
// True for the block formats this library decodes and encodes.
bool HasBlockCodec(uint32_t gpuFormat);
void DecodeBlock(uint32_t gpuFormat, const uint8_t* block, Rgba texels[16]);
