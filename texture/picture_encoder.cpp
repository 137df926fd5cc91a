/*
 * Encodes a picture's mip levels one after another into a single byte vector. EncodePicture keeps
 * one current image, taken from the caller or halved from the level before, checks its size and
 * hands it to EncodeLevel. That picks the format and row pitch for ConvertSurface, or goes through
 * EncodeChannels for the kinds that store colour channels as separate alpha-style blocks.
 */
#include "texture/picture_encoder.h"

#include <algorithm>
#include <new>

#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texture/dds_header.h"
#include "texture/resample.h"

namespace {

// The block formats in the byte order of a PC file (endian mode 0).
constexpr uint32_t kDxt1Format = 0x1A200012;
constexpr uint32_t kDxt3Format = 0x1A200013;
constexpr uint32_t kDxt5Format = 0x1A200014;
constexpr uint32_t kSingleChannelFormat = 0x1A20003B;  // one interpolated block, from alpha
constexpr float kAlphaThreshold = 0.5f;

// A shift by 32 or more is undefined for a 32-bit value, so such levels are set to 0 and then
// raised to 1. A side of 20 gives 20, 10, 5, 2, 1, 1.
uint32_t LevelSide(uint32_t side, uint32_t level) { return std::max<uint32_t>(1, level >= 32 ? 0 : side >> level); }

bool Convert(uint8_t* destination, uint32_t pitch, uint32_t format, const ImageBuffer& image, int workers) {
  const TexStatus status =
      ConvertSurface(destination, pitch, image.width, image.height, format, nullptr, image.Floats(), image.pitch,
                     kFloatImageFormat, nullptr, 0, kAlphaThreshold, workers);
  if (status == kTexOutOfMemory) throw std::bad_alloc();
  return status == kTexOk;
}

// BC4 and BC5 blocks: the red (and green) channel, each coded as the alpha of a block of
// its own, the blocks of one texel block side by side.
bool EncodeChannels(const ImageBuffer& image, int channels, uint8_t* destination, int workers) {
  // Partial blocks at the right and bottom count as whole ones: a width of 5 gives (5 + 3) / 4 =
  // 2.
  const uint32_t blocksAcross = (image.width + 3) / 4, blocksDown = (image.height + 3) / 4;
  const std::size_t pixels = std::size_t(image.width) * image.height;
  ImageBuffer channel;
  channel.kind = PixelKind::Float4;
  channel.width = image.width;
  channel.height = image.height;
  channel.pitch = image.pitch;
  channel.Adopt(NewFloatPixels(image.width, image.height));
  std::vector<uint8_t> blocks(std::size_t(blocksAcross) * blocksDown * 8);
  if (!channel.Floats()) throw std::bad_alloc();
  for (int c = 0; c < channels; ++c) {
    // The index runs over the pixels without regard to pitch, so the image's rows must be packed
    // at width * 16 bytes.
    for (std::size_t i = 0; i < pixels; ++i) channel.Floats()[4 * i + 3] = image.Floats()[4 * i + c];
    if (!Convert(blocks.data(), blocksAcross * 8, kSingleChannelFormat, channel, workers)) return false;
    // Interleaves the channels by block: with two channels, the second channel of block 3 lands at
    // 3 * 16 + 8 = byte 56.
    for (std::size_t block = 0; block * 8 < blocks.size(); ++block)
      std::copy_n(&blocks[block * 8], 8, destination + block * 8 * channels + 8 * c);
  }
  return true;
}

// Writes straight to destination, which must have room for the whole level. The pitch is that of a
// row of blocks for the DXT kinds: a width of 10 has 3 blocks across, so 24 bytes for Dxt1 and 48
// for Dxt3 or Dxt5.
bool EncodeLevel(DdsKind kind, const ImageBuffer& image, uint8_t* destination, int workers) {
  const uint32_t blocksAcross = (image.width + 3) / 4;
  switch (kind) {
    case DdsKind::Rgba:
      return Convert(destination, image.width * 4, kArgbNativeFormat, image, workers);
    case DdsKind::Dxt1:
      return Convert(destination, blocksAcross * 8, kDxt1Format, image, workers);
    case DdsKind::Dxt3:
      return Convert(destination, blocksAcross * 16, kDxt3Format, image, workers);
    case DdsKind::Dxt5:
      return Convert(destination, blocksAcross * 16, kDxt5Format, image, workers);
    case DdsKind::Ati1:
      return EncodeChannels(image, 1, destination, workers);
    case DdsKind::Ati2:
      return EncodeChannels(image, 2, destination, workers);
  }
  return false;
}

}  // namespace

bool EncodePicture(DdsKind kind, std::vector<ImageBuffer> levels, uint32_t levelCount, std::vector<uint8_t>& data,
                   int workers) {
  if (levels.empty()) return false;
  const uint32_t width = levels[0].width, height = levels[0].height;
  ImageBuffer image;
  data.clear();
  // The image outlives each pass because a missing level is made from it. With two levels given
  // and four wanted, level 2 is halved from level 1 and level 3 from level 2.
  for (uint32_t level = 0; level < levelCount; ++level) {
    const uint32_t levelWidth = LevelSide(width, level), levelHeight = LevelSide(height, level);
    if (level < levels.size())
      image = std::move(levels[level]);
    else
      HalveImage(image, levelWidth, levelHeight);
    // This is also where a refused halving shows: HalveImage returns nothing and leaves the old
    // size, which differs from this level's unless both are 1 x 1.
    if (image.kind != PixelKind::Float4 || image.width != levelWidth || image.height != levelHeight) return false;
    // Kept as an offset because the resize may move the data. Levels follow each other without
    // padding, and a failure leaves the earlier ones in data.
    const std::size_t at = data.size();
    data.resize(at + std::size_t(DdsLevelBytes(kind, levelWidth, levelHeight)));
    if (!EncodeLevel(kind, image, data.data() + at, workers)) return false;
  }
  return true;
}
