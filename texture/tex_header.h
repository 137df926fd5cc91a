// The two TEX header layouts: a fixed part, then one 32-bit file offset per mip level.
// Fields are held decoded; reading and writing take the byte order from the reader or
// writer, so the same records serve little-endian (PC) and big-endian (console) files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_reader.h"

// "TEX\0" read as a 32-bit value in the file's own byte order.
constexpr uint32_t kTexMagic = 0x00584554;

struct TexHeaderRe5 {
  static constexpr std::size_t kFixedSize = 40;
  static constexpr uint32_t kMaxWidth = 0xFFFF;
  static constexpr uint32_t kMaxHeight = 0xFFFF;

  uint32_t magic = 0;
  uint32_t uint1 = 0;
  uint8_t mipCount = 0;
  uint8_t byte1 = 0, byte2 = 0, byte3 = 0;
  uint16_t width = 0, height = 0;
  uint32_t uint2 = 0;
  uint32_t textureType = 0;  // a FourCC such as "DXT5" read as a 32-bit value, or 21 for ARGB
  float float1 = 0, float2 = 0, float3 = 0;
  uint32_t uint3 = 0;
  std::vector<uint32_t> mipOffsets;

  // Fixed part and offset table, as the mip count byte sizes it.
  std::size_t Length() const { return kFixedSize + 4 * std::size_t(mipCount); }
};

struct TexHeaderRe6 {
  static constexpr std::size_t kFixedSize = 16;
  // The dimension word keeps width ÷ 4 and height ÷ 2 in 12 bits each.
  static constexpr uint32_t kMaxWidth = 0xFFF * 4 + 3;
  static constexpr uint32_t kMaxHeight = 0xFFF * 2 + 1;

  uint32_t magic = 0;
  uint32_t uint1 = 0;
  uint8_t mipCount = 0;
  uint32_t width = 0, height = 0;  // pixels, as the dimension word gives them
  uint8_t byte1 = 0, formatCode = 0, byte2 = 0, byte3 = 0;
  std::vector<uint32_t> mipOffsets;

  std::size_t Length() const { return kFixedSize + 4 * std::size_t(mipCount); }
  // Width and height must not exceed kMaxWidth and kMaxHeight, or they spill into the
  // neighbouring fields.
  uint32_t DimensionWord() const { return mipCount | (width / 4) << 8 | (height / 2) << 20; }
  uint32_t FormatWord() const {
    return byte1 | uint32_t(formatCode) << 8 | uint32_t(byte2) << 16 | uint32_t(byte3) << 24;
  }
  void SetDimensionWord(uint32_t word);
  void SetFormatWord(uint32_t word);
};

// Read the fixed part and then the offset table of mipCount entries. False when the data
// ends first; the fields read before that point are kept.
bool ReadTexHeader(ByteReader& reader, TexHeaderRe5& header);
bool ReadTexHeader(ByteReader& reader, TexHeaderRe6& header);

// Write the fixed part and every entry of mipOffsets.
void WriteTexHeader(const TexHeaderRe5& header, ByteWriter& writer);
void WriteTexHeader(const TexHeaderRe6& header, ByteWriter& writer);
