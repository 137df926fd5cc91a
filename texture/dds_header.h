// The DDS header written in front of exported TEX image data, and the few fields the
// import reads back.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "texture/tex_formats.h"

// "DDS " and the 124-byte header.
constexpr std::size_t kDdsHeaderSize = 128;

// The row pitch (RGBA) or the top level's size in bytes (block formats).
uint32_t DdsPitchOrLinearSize(DdsKind kind, uint32_t width, uint32_t height);

std::array<uint8_t, kDdsHeaderSize> BuildDdsHeader(DdsKind kind, uint32_t width, uint32_t height, uint32_t mipCount);

// Fields of a DDS header that steer the import; nothing else of the header is examined.
struct DdsImageInfo {
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t mipCount = 0;
  uint32_t fourCC = 0;
  uint32_t rgbBitCount = 0;
};

// False when the data is shorter than the header.
bool ReadDdsImageInfo(const uint8_t* data, std::size_t size, DdsImageInfo& info);
