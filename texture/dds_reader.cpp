/*
 * Reads DDS headers into a DdsLayout and decodes the levels they describe to float pixels.
 * ReadDdsLayout must succeed first: it checks the fixed header, then hands the same reader to
 * ReadPixelFormat, which goes on to the RGB masks or the DX10 header. Size and offset
 * calculations, the test for an unchanged copy and DecodeDdsLevel then work from that layout
 * alone. The decoder does no bounds checks, so the caller has to compare DdsImageBytes with the
 * data at hand before decoding.
 */
#include "texture/dds_reader.h"

#include <algorithm>
#include <new>

#include "common/byte_reader.h"
#include "common/text.h"
#include "texlib/block_decode.h"
#include "texlib/format_code.h"
#include "texture/dds_header.h"

namespace {

// The size field does not count the four bytes of "DDS " in front: 4 + 124 gives the 128 of
// kDdsHeaderSize.
constexpr uint32_t kHeaderSizeField = 124;
constexpr std::size_t kDx10HeaderSize = 20;
// The pitch and linear size bits say which meaning the one shared size field has, if it has been
// filled in.
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDx10Texture2D = 3;
constexpr uint32_t kDx10MiscCube = 0x4;

struct PixelName {
  uint32_t code;  // FourCC or DXGI format
  DdsPixels pixels;
};

// ATI1 and BC4U, like ATI2 and BC5U, are two names for the same block layout.
constexpr PixelName kFourCCs[] = {
    {MakeFourCC("DXT1"), DdsPixels::Dxt1}, {MakeFourCC("DXT3"), DdsPixels::Dxt3}, {MakeFourCC("DXT5"), DdsPixels::Dxt5},
    {MakeFourCC("ATI1"), DdsPixels::Bc4},  {MakeFourCC("BC4U"), DdsPixels::Bc4},  {MakeFourCC("ATI2"), DdsPixels::Bc5},
    {MakeFourCC("BC5U"), DdsPixels::Bc5},
};

// DXGI formats: typeless, unsigned normalised and sRGB forms hold the same bytes.
constexpr PixelName kDxgiBlockFormats[] = {
    {70, DdsPixels::Dxt1}, {71, DdsPixels::Dxt1}, {72, DdsPixels::Dxt1}, {73, DdsPixels::Dxt3}, {74, DdsPixels::Dxt3},
    {75, DdsPixels::Dxt3}, {76, DdsPixels::Dxt5}, {77, DdsPixels::Dxt5}, {78, DdsPixels::Dxt5}, {79, DdsPixels::Bc4},
    {80, DdsPixels::Bc4},  {82, DdsPixels::Bc5},  {83, DdsPixels::Bc5},
};

// channelByte is in the order red, green, blue, alpha. {2, 1, 0, 3} finds red in the third byte
// and blue in the first; -1 marks an alpha that is not stored.
struct DxgiBytes {
  uint32_t code;
  int channelByte[4];
};

constexpr DxgiBytes kDxgiByteFormats[] = {
    {27, {0, 1, 2, 3}},  {28, {0, 1, 2, 3}},  {29, {0, 1, 2, 3}},   // R8G8B8A8
    {87, {2, 1, 0, 3}},  {90, {2, 1, 0, 3}},  {91, {2, 1, 0, 3}},   // B8G8R8A8
    {88, {2, 1, 0, -1}}, {92, {2, 1, 0, -1}}, {93, {2, 1, 0, -1}},  // B8G8R8X8
};

// Letters are taken from the lowest byte up, so 0x31545844 reads as "DXT1". One unprintable byte
// turns the whole code into hexadecimal: 113 becomes 0x00000071.
std::string FourCCText(uint32_t fourCC) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char letter = char(fourCC >> (8 * i));
    if (letter < ' ' || letter > '~') return FormatText("FourCC 0x%08X", unsigned(fourCC));
    text += letter;
  }
  return "FourCC \"" + text + "\"";
}

// The byte a mask of one whole byte selects; -1 for any other mask.
int MaskByte(uint32_t mask, uint32_t bytesPerPixel) {
  // 0x00FF0000 gives byte 2. 0xFF000000 gives 3 for four-byte pixels but -1 for three-byte ones,
  // which have no such byte.
  for (uint32_t byte = 0; byte < bytesPerPixel; ++byte)
    if (mask == 0xFFu << (8 * byte)) return int(byte);
  return -1;
}

// The reader must stand right behind the FourCC, where the bit count and the four channel masks
// follow.
bool ReadUncompressed(ByteReader& reader, uint32_t pixelFlags, DdsLayout& layout, std::string& reason) {
  const uint32_t bitCount = reader.U32();
  uint32_t masks[4];
  for (uint32_t& mask : masks) mask = reader.U32();
  if (bitCount != 24 && bitCount != 32) {
    reason = FormatText("%u-bit pixels", unsigned(bitCount));
    return false;
  }
  layout.bytesPerPixel = bitCount / 8;
  // Alpha needs both the flag and a mask. Without either, channelByte[3] keeps its -1 and the
  // pixels decode as opaque.
  const bool hasAlpha = (pixelFlags & kPixelAlpha) && masks[3] != 0;
  for (int channel = 0; channel < 4; ++channel) {
    if (channel == 3 && !hasAlpha) break;
    const int byte = MaskByte(masks[channel], layout.bytesPerPixel);
    // Looks through the channels already placed, so two channels cannot share a byte.
    const bool taken =
        std::find(layout.channelByte, layout.channelByte + channel, byte) != layout.channelByte + channel;
    if (byte < 0 || taken) {
      reason = "pixels that are not 8 bits per channel";
      return false;
    }
    layout.channelByte[channel] = byte;
  }
  return true;
}

// The reader must stand at the end of the legacy header.
bool ReadDx10(ByteReader& reader, DdsLayout& layout, std::string& reason) {
  const uint32_t format = reader.U32();
  const uint32_t dimension = reader.U32();
  const uint32_t misc = reader.U32();
  const uint32_t arraySize = reader.U32();
  if (reader.Failed()) {
    reason = "a DX10 header cut short";
    return false;
  }
  // An array size of 0 is refused along with larger ones.
  if (dimension != kDx10Texture2D || (misc & kDx10MiscCube) || arraySize != 1) {
    reason = "a DX10 texture that is not one 2D image";
    return false;
  }
  // Signed BC4 and BC5, DXGI formats 81 and 84, are not in the table and end in the error below.
  for (const PixelName& name : kDxgiBlockFormats)
    if (name.code == format) {
      layout.pixels = name.pixels;
      return true;
    }
  for (const DxgiBytes& bytes : kDxgiByteFormats)
    if (bytes.code == format) {
      layout.pixels = DdsPixels::Bytes;
      layout.bytesPerPixel = 4;
      std::copy(bytes.channelByte, bytes.channelByte + 4, layout.channelByte);
      return true;
    }
  reason = FormatText("DXGI format %u", unsigned(format));
  return false;
}

// Offset 80 holds the pixel format flags, with the FourCC right behind. The FourCC flag is tested
// first and wins if the RGB flag is set as well.
bool ReadPixelFormat(ByteReader& reader, DdsLayout& layout, std::string& reason) {
  reader.Seek(80);
  const uint32_t pixelFlags = reader.U32();
  const uint32_t fourCC = reader.U32();
  if (pixelFlags & kPixelFourCC) {
    if (fourCC == MakeFourCC("DX10")) {
      reader.Seek(kDdsHeaderSize);
      // With the extra header the image data starts at 128 + 20 = 148.
      layout.dataOffset = kDdsHeaderSize + kDx10HeaderSize;
      return ReadDx10(reader, layout, reason);
    }
    for (const PixelName& name : kFourCCs)
      if (name.code == fourCC) {
        layout.pixels = name.pixels;
        return true;
      }
    reason = FourCCText(fourCC);
    return false;
  }
  if (pixelFlags & kPixelRgb) {
    layout.pixels = DdsPixels::Bytes;
    return ReadUncompressed(reader, pixelFlags, layout, reason);
  }
  reason = "neither a FourCC nor RGB pixels";
  return false;
}

// Bytes per 4 x 4 block. It has no meaning for DdsPixels::Bytes, which callers handle separately.
uint32_t BlockBytes(DdsPixels pixels) { return pixels == DdsPixels::Dxt1 || pixels == DdsPixels::Bc4 ? 8 : 16; }

// A side never drops below one pixel: 5 gives 5, 2, 1, 1. Shifting 32 bits by 32 or more is
// undefined, hence the separate case.
uint32_t LevelSide(uint32_t side, uint32_t level) { return std::max<uint32_t>(1, level >= 32 ? 0 : side >> level); }

// Levels lie back to back without padding. For an 8 x 8 DXT1 the first two take 32 and 8 bytes, so
// level 2 starts at 40. Passing the level count gives the size of the whole chain.
uint64_t LevelOffset(const DdsLayout& layout, uint32_t level) {
  uint64_t offset = 0;
  for (uint32_t i = 0; i < level; ++i) offset += DdsLevelBytes(layout, i);
  return offset;
}

// Source rows are read without padding between them, matching DdsLevelBytes. Bytes 0 to 255 map to
// 0.0 to 1.0, and a missing channel becomes 1.
void DecodeBytes(const uint8_t* pixels, const DdsLayout& layout, ImageBuffer& image) {
  float* out = image.Floats();
  const std::size_t count = std::size_t(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i, pixels += layout.bytesPerPixel, out += 4)
    for (int channel = 0; channel < 4; ++channel) {
      const int byte = layout.channelByte[channel];
      out[channel] = byte < 0 ? 1.0f : float(pixels[byte]) / 255.0f;
    }
}

// Red (and green for BC5) from one or two interpolated single-channel blocks.
void DecodeChannelBlocks(const uint8_t* block, int channels, Rgba texels[16]) {
  // Blue stays 0 and alpha 1, as does green 0 when there is just one channel.
  for (int i = 0; i < 16; ++i) texels[i] = {0, 0, 0, 1};
  for (int channel = 0; channel < channels; ++channel) {
    float values[16];
    // The second channel's block lies 8 bytes behind the first.
    DecodeAlphaBlock(block + 8 * channel, values);
    for (int i = 0; i < 16; ++i) texels[i][channel] = values[i];
  }
}

// Blocks are stored row by row, and the source advances by one block for every four columns, even
// when the image ends inside the block.
void DecodeBlocks(const uint8_t* blocks, const DdsLayout& layout, ImageBuffer& image) {
  const uint32_t blockBytes = BlockBytes(layout.pixels);
  for (uint32_t top = 0; top < image.height; top += 4)
    for (uint32_t left = 0; left < image.width; left += 4, blocks += blockBytes) {
      Rgba texels[16];
      switch (layout.pixels) {
        case DdsPixels::Dxt1:
          DecodeBlock(gpu::kDxt1, blocks, texels);
          break;
        case DdsPixels::Dxt3:
          DecodeBlock(gpu::kDxt23, blocks, texels);
          break;
        case DdsPixels::Dxt5:
          DecodeBlock(gpu::kDxt45, blocks, texels);
          break;
        case DdsPixels::Bc4:
        case DdsPixels::Bc5:
          DecodeChannelBlocks(blocks, layout.pixels == DdsPixels::Bc4 ? 1 : 2, texels);
          break;
        case DdsPixels::Bytes:
          return;
      }
      // Cuts off the part of an edge block that lies outside the image. At a width of 6 the second
      // block gives only columns 4 and 5.
      for (uint32_t y = top; y < std::min(top + 4, image.height); ++y)
        for (uint32_t x = left; x < std::min(left + 4, image.width); ++x) {
          const Rgba& texel = texels[(y - top) * 4 + (x - left)];
          float* out = image.Floats() + (std::size_t(y) * image.width + x) * 4;
          for (int c = 0; c < 4; ++c) out[c] = texel[c];
        }
    }
}

}  // namespace

bool ReadDdsLayout(const std::vector<uint8_t>& file, DdsLayout& layout, std::string& reason) {
  // Starts from the defaults, so nothing of an earlier file stays in a reused layout.
  layout = DdsLayout{};
  layout.dataOffset = kDdsHeaderSize;
  ByteReader reader(file);
  const uint32_t magic = reader.U32();
  const uint32_t headerSize = reader.U32();
  const uint32_t flags = reader.U32();
  layout.height = reader.U32();
  layout.width = reader.U32();
  const uint32_t pitchOrLinearSize = reader.U32();
  const uint32_t depth = reader.U32();
  const uint32_t mipCount = reader.U32();
  layout.levels = mipCount == 0 ? 1 : mipCount;
  // Skips to the second capabilities field, which marks cube maps and volumes.
  reader.Seek(112);
  const uint32_t caps2 = reader.U32();
  // One check covers all the reads above. The last of them ends at byte 116, so the size test is
  // what makes sure of the remaining 12 bytes.
  if (reader.Failed() || file.size() < kDdsHeaderSize) {
    reason = "a header cut short";
    return false;
  }
  if (magic != MakeFourCC("DDS ") || headerSize != kHeaderSizeField) {
    reason = magic != MakeFourCC("DDS ") ? "no \"DDS \" at its start" : FormatText("a header size of %u", headerSize);
    return false;
  }
  // The depth field counts only when its flag is set, and a depth of 1 is accepted as a flat
  // image.
  if ((caps2 & (kCaps2CubeMap | kCaps2Volume)) || ((flags & kFlagDepth) && depth > 1)) {
    reason = "a cube map or volume texture";
    return false;
  }
  // Has to be refused here, because LevelSide would turn a side of 0 into one pixel.
  if (layout.width == 0 || layout.height == 0) {
    reason = "no pixels";
    return false;
  }
  if (!ReadPixelFormat(reader, layout, reason)) return false;
  const bool blocks = layout.pixels != DdsPixels::Bytes;
  // The field is taken only when its flag fits the pixels: linear size for blocks, pitch for plain
  // bytes. Otherwise claimedBytes stays 0 and asks for nothing.
  if ((blocks && (flags & kFlagLinearSize)) || (!blocks && (flags & kFlagPitch)))
    layout.claimedBytes = pitchOrLinearSize;
  return true;
}

// Block formats round each side up to whole blocks: 5 x 3 pixels of DXT1 are 2 x 1 blocks, 16
// bytes. The sides are widened to 64 bits so the product does not overflow at 32.
uint64_t DdsLevelBytes(const DdsLayout& layout, uint32_t level) {
  const uint64_t width = LevelSide(layout.width, level), height = LevelSide(layout.height, level);
  if (layout.pixels == DdsPixels::Bytes) return width * height * layout.bytesPerPixel;
  return (width + 3) / 4 * ((height + 3) / 4) * BlockBytes(layout.pixels);
}

uint64_t DdsImageBytes(const DdsLayout& layout) { return LevelOffset(layout, layout.levels); }

// Pixels in red-first order, with three bytes, or without alpha do not match Rgba, so the import
// decodes and encodes them again.
bool StoresAsKind(const DdsLayout& layout, DdsKind kind) {
  switch (kind) {
    case DdsKind::Rgba:
      // Blue, green, red, alpha: the byte order of the header the export writes.
      return layout.pixels == DdsPixels::Bytes && layout.bytesPerPixel == 4 && layout.channelByte[0] == 2 &&
             layout.channelByte[1] == 1 && layout.channelByte[2] == 0 && layout.channelByte[3] == 3;
    case DdsKind::Dxt1:
      return layout.pixels == DdsPixels::Dxt1;
    case DdsKind::Dxt3:
      return layout.pixels == DdsPixels::Dxt3;
    case DdsKind::Dxt5:
      return layout.pixels == DdsPixels::Dxt5;
    case DdsKind::Ati1:
      return layout.pixels == DdsPixels::Bc4;
    case DdsKind::Ati2:
      return layout.pixels == DdsPixels::Bc5;
  }
  return false;
}

ImageBuffer DecodeDdsLevel(const uint8_t* data, const DdsLayout& layout, uint32_t level) {
  ImageBuffer image;
  image.kind = PixelKind::Float4;
  image.width = LevelSide(layout.width, level);
  image.height = LevelSide(layout.height, level);
  // Four floats of four bytes per pixel, with no padding; both decoders index the rows on that
  // assumption.
  image.pitch = image.width * 16;
  image.Adopt(NewFloatPixels(image.width, image.height));
  // A failed allocation shows up as null pixels and is turned into an exception before anything is
  // written.
  if (!image.Floats()) throw std::bad_alloc();
  const uint8_t* levelData = data + LevelOffset(layout, level);
  if (layout.pixels == DdsPixels::Bytes)
    DecodeBytes(levelData, layout, image);
  else
    DecodeBlocks(levelData, layout, image);
  return image;
}
