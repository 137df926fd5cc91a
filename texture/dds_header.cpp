/*
 * Builds the header of a DDS file from a DdsKind, the dimensions and the mip count. LayoutFor
 * supplies the fields that depend on the kind, DdsPitchOrLinearSize the size field, and
 * BuildDdsHeader stores them at their fixed offsets.
 */
#include "texture/dds_header.h"

#include "common/bytes.h"

namespace {

// Header flags.
constexpr uint32_t kFlagsRgba = 0x0000100F;  // caps, height, width, pitch, pixel format
constexpr uint32_t kFlagsDxt = 0x00021007;   // caps, height, width, pixel format, mip count
constexpr uint32_t kFlagsAti = 0x000A1007;   // as DXT, plus the linear size
constexpr uint32_t kPixelFlagsRgb = 0x41;    // RGB with alpha
constexpr uint32_t kPixelFlagsFourCC = 0x4;
constexpr uint32_t kPixelFlagsAti2 = 0x80000004;
constexpr uint32_t kCapsTexture = 0x00001000;
constexpr uint32_t kCapsMipmapped = 0x00401008;  // texture, complex, mipmap

// Local to the unnamed namespace and distinct from the DdsLayout that ReadDdsLayout fills.
// LayoutFor initializes it by position, so the field order matters.
struct DdsLayout {
  uint32_t flags, pixelFlags, fourCC, rgbBitCount, caps;
  uint32_t masks[4];  // red, green, blue, alpha
};

DdsLayout LayoutFor(DdsKind kind) {
  switch (kind) {
    case DdsKind::Rgba:
      return {kFlagsRgba, kPixelFlagsRgb, 0, 32, kCapsTexture, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
    case DdsKind::Dxt1:
      return {kFlagsDxt, kPixelFlagsFourCC, MakeFourCC("DXT1"), 0, kCapsTexture, {}};
    case DdsKind::Dxt3:
      return {kFlagsDxt, kPixelFlagsFourCC, MakeFourCC("DXT3"), 0, kCapsTexture, {}};
    case DdsKind::Dxt5:
      return {kFlagsDxt, kPixelFlagsFourCC, MakeFourCC("DXT5"), 0, kCapsMipmapped, {}};
    case DdsKind::Ati1:
      return {kFlagsAti, kPixelFlagsFourCC, MakeFourCC("ATI1"), 0, kCapsMipmapped, {}};
    case DdsKind::Ati2:
      // The bit count field carries a second FourCC here instead of a number of bits.
      return {kFlagsAti, kPixelFlagsAti2, MakeFourCC("ATI2"), MakeFourCC("A2XY"), kCapsMipmapped, {}};
  }
  return {};
}

}  // namespace

uint64_t DdsLevelBytes(DdsKind kind, uint32_t width, uint32_t height) {
  // Widening before multiplying keeps large sizes from overflowing 32 bits.
  if (kind == DdsKind::Rgba) return uint64_t(width) * height * 4;
  const bool eightByteBlocks = kind == DdsKind::Dxt1 || kind == DdsKind::Ati1;
  // Partial blocks count as whole ones: 100 x 50 in DXT1 is 25 x 13 blocks of 8 bytes, 2600 in
  // all.
  return (uint64_t(width) + 3) / 4 * ((uint64_t(height) + 3) / 4) * (eightByteBlocks ? 8 : 16);
}

uint32_t DdsPitchOrLinearSize(DdsKind kind, uint32_t width, uint32_t height) {
  if (kind == DdsKind::Rgba) return uint32_t((uint64_t(width) * 32 + 7) / 8);
  return uint32_t(DdsLevelBytes(kind, width, height));  // a 32-bit field: sizes past 4 GB wrap
}

std::array<uint8_t, kDdsHeaderSize> BuildDdsHeader(DdsKind kind, uint32_t width, uint32_t height, uint32_t mipCount) {
  const DdsLayout layout = LayoutFor(kind);
  // Zero-filled, so fields not stored below, such as the reserved ones, stay zero.
  std::array<uint8_t, kDdsHeaderSize> header{};
  uint8_t* p = header.data();
  StoreU32(p + 0, MakeFourCC("DDS "), false);
  // The size field counts from byte 4, leaving out the magic; the 32 at byte 76 is likewise the
  // size of the pixel format block.
  StoreU32(p + 4, 124, false);
  StoreU32(p + 8, layout.flags, false);
  StoreU32(p + 12, height, false);
  StoreU32(p + 16, width, false);
  StoreU32(p + 20, DdsPitchOrLinearSize(kind, width, height), false);
  StoreU32(p + 28, mipCount, false);
  StoreU32(p + 76, 32, false);
  StoreU32(p + 80, layout.pixelFlags, false);
  StoreU32(p + 84, layout.fourCC, false);
  StoreU32(p + 88, layout.rgbBitCount, false);
  for (int i = 0; i < 4; ++i) StoreU32(p + 92 + 4 * i, layout.masks[i], false);
  StoreU32(p + 108, layout.caps, false);
  return header;
}
