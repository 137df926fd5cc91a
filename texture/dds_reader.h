// Reading DDS files of the kinds image editors save: the block formats DXT1, DXT3, DXT5,
// BC4 and BC5, and uncompressed pixels of 8 bits per channel in any byte order, with the
// legacy header or the DX10 one, with or without mips.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "texture/image_buffer.h"
#include "texture/tex_formats.h"

enum class DdsPixels { Dxt1, Dxt3, Dxt5, Bc4, Bc5, Bytes };

struct DdsLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 1;  // a mip count of 0 is one level
  DdsPixels pixels = DdsPixels::Bytes;
  // Uncompressed pixels: bytes per pixel (3 or 4) and the byte holding red, green, blue
  // and alpha; -1 for an alpha the pixels do not have.
  uint32_t bytesPerPixel = 0;
  int channelByte[4] = {-1, -1, -1, -1};
  std::size_t dataOffset = 0;  // behind the header, and the DX10 header when there is one
  // The bytes the header says the top level or its first row takes (its linear size or
  // pitch), which the file must hold too; 0 when it says nothing.
  uint64_t claimedBytes = 0;
};

// False, with a few words saying what is not read, for a file that is not a DDS of one
// of those kinds. The file must hold the whole legacy header (and DX10 header); the
// levels are not looked at.
bool ReadDdsLayout(const std::vector<uint8_t>& file, DdsLayout& layout, std::string& reason);

// Bytes of one level (max(1, width >> level) x max(1, height >> level) pixels), and of
// every level together.
uint64_t DdsLevelBytes(const DdsLayout& layout, uint32_t level);
uint64_t DdsImageBytes(const DdsLayout& layout);

// Whether the pixels are stored as a TEX of that kind stores them, so that they can be
// copied unchanged.
bool StoresAsKind(const DdsLayout& layout, DdsKind kind);

// The level decoded into Float4 pixels. The data is the file's from layout.dataOffset on
// and must hold every level (DdsImageBytes); std::bad_alloc when memory runs out.
ImageBuffer DecodeDdsLevel(const uint8_t* data, const DdsLayout& layout, uint32_t level);
