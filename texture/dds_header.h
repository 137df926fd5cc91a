// The DDS header written in front of exported TEX image data, and the sizes of the
// levels behind it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "texture/tex_formats.h"

// "DDS " and the 124-byte header.
constexpr std::size_t kDdsHeaderSize = 128;

// The row pitch (RGBA) or the top level's size in bytes (block formats).
uint32_t DdsPitchOrLinearSize(DdsKind kind, uint32_t width, uint32_t height);

// The bytes one level of width x height pixels takes in a TEX of the kind, whole blocks
// for the block formats.
uint64_t DdsLevelBytes(DdsKind kind, uint32_t width, uint32_t height);

std::array<uint8_t, kDdsHeaderSize> BuildDdsHeader(DdsKind kind, uint32_t width, uint32_t height, uint32_t mipCount);

// The fields of a DDS header of a TEX's kind that steer the estimate of its mip offsets.
struct DdsImageInfo {
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t mipCount = 0;
  uint32_t fourCC = 0;
  uint32_t rgbBitCount = 0;
};
