// What the TGA export and the TGA import read from a big-endian Xbox 360 TEX header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/byte_reader.h"
#include "common/settings.h"

// The first four bytes of a big-endian TEX read little-endian.
constexpr uint32_t kBigEndianTexMagic = 0x54455800;

// The header's facts, in either layout, and the untile geometry the export works out.
struct XboxTexInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t mipCount = 0;
  uint8_t typeByte = 0;
  uint32_t offset0 = 0;       // file offset of the top level
  uint32_t offset1 = 0;       // and of the next one, when there is one
  uint32_t formatCode = 0;    // linear (untiled) console code of the image data
  uint32_t rowPitch = 0;      // bytes per row of elements in the untiled copy
  uint32_t elementPitch = 0;  // bytes per block or pixel
  std::size_t bufferSize = 0;
  uint32_t widthInElements = 0;
  uint32_t heightInElements = 0;
};

// Size, level count, type byte and the top level's offset, in the layout of
// the given TEX version; the reader is left just past the top level's offset. False when
// the file ends inside them.
bool ReadXboxTexHeader(ByteReader& reader, TexVersion version, XboxTexInfo& info);

// The linear console code of the image data for a type byte, or 0 for one not known.
uint32_t XboxFormatCodeForType(uint8_t type, TexVersion version);
