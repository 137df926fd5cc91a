// Builds TEX files field by field for tests, independently of the header code under test.
#pragma once
#include <cstdint>
#include <vector>

#include "common/byte_reader.h"

// The first letter goes into the lowest byte, so FourCC("DXT1") is 0x31545844. The array reference
// takes four letters plus the terminator, and the step through uint8_t keeps a negative char from
// filling the upper bits.
constexpr uint32_t FourCC(const char (&letters)[5]) {
  return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 | uint32_t(uint8_t(letters[2])) << 16 |
         uint32_t(uint8_t(letters[3])) << 24;
}

struct Re5Fields {
  uint32_t uint1 = 0x01020304;
  uint8_t mips = 1;
  uint8_t byte1 = 5, byte2 = 6, byte3 = 7;
  uint16_t width = 4, height = 4;
  uint32_t uint2 = 0xDEADBEEF;
  uint32_t type = FourCC("DXT1");
  float float1 = 0.5f, float2 = -2.25f, float3 = 1024.125f;
  uint32_t uint3 = 77;
};

struct Re6Fields {
  uint32_t uint1 = 0x8000002A;
  uint8_t mips = 1;
  uint32_t width = 4, height = 4;
  uint8_t byte1 = 9, code = 19, byte2 = 200, byte3 = 1;
};

inline std::vector<uint8_t> Re5Tex(const Re5Fields& f, const std::vector<uint32_t>& offsets,
                                   const std::vector<uint8_t>& image, bool bigEndian) {
  ByteWriter w(bigEndian);
  w.U32(0x00584554);
  w.U32(f.uint1);
  w.U8(f.mips);
  w.U8(f.byte1);
  w.U8(f.byte2);
  w.U8(f.byte3);
  w.U16(f.width);
  w.U16(f.height);
  w.U32(f.uint2);
  w.U32(f.type);
  w.F32(f.float1);
  w.F32(f.float2);
  w.F32(f.float3);
  w.U32(f.uint3);
  // The offsets follow the fixed fields directly and the image comes last; nothing here compares
  // their number with f.mips.
  for (uint32_t offset : offsets) w.U32(offset);
  w.Bytes(image.data(), image.size());
  return w.Data();
}

inline std::vector<uint8_t> Re6Tex(const Re6Fields& f, const std::vector<uint32_t>& offsets,
                                   const std::vector<uint8_t>& image, bool bigEndian) {
  ByteWriter w(bigEndian);
  w.U32(0x00584554);
  w.U32(f.uint1);
  // One packed word: mips from bit 0, width / 4 from bit 8, height / 2 from bit 20. The default 4
  // x 4 with one mip gives 0x00200101. The divisions drop remainders, and a width / 4 of 4096 or
  // more would run into the height bits.
  w.U32(f.mips | (f.width / 4) << 8 | (f.height / 2) << 20);
  w.U32(f.byte1 | f.code << 8 | f.byte2 << 16 | f.byte3 << 24);
  for (uint32_t offset : offsets) w.U32(offset);
  w.Bytes(image.data(), image.size());
  return w.Data();
}
