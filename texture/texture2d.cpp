/*
 * Encodes a Float4 image and its mip levels into console texture data. Prepare must succeed first:
 * it finds the format and settles the size and level count that the layout is computed from.
 * BuildTexImageData then goes down the levels, shrinking the image, encoding each level linearly
 * and tiling it when the format asks for that.
 */
#include "texture/texture2d.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "common/log.h"
#include "common/portability.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/format_names.h"
#include "texlib/tiling.h"
#include "texture/resample.h"

namespace {

constexpr std::string_view kFormatPrefix = "D3DFMT_";
constexpr std::string_view kLinearFormatPrefix = "D3DFMT_LIN_";
constexpr float kEncodeAlphaThreshold = 0.5f;
// Keeps every layout size within 32 bits for the formats the table holds.
constexpr uint32_t kMaxSide = 16384;

// DXT2 to DXT5 are encoded from colour that is not premultiplied.
uint32_t EncodeFlags(uint32_t linearCode) {
  return linearCode == 0x1A200053 || linearCode == 0x1A200054 ? kConvertSourcePremultiplied : 0;
}

}  // namespace

uint32_t LevelsToBuild(uint32_t requested, uint32_t width, uint32_t height) {
  const uint32_t full = FullMipChainLength(width, height);
  // With a full chain of 9 levels, a request for 3 stays 3, while 0 and 12 both give 9.
  return requested == 0 || requested > full ? full : requested;
}

CTexture2D::CTexture2D(std::string imageName, ImageBuffer image, std::string formatName, uint32_t width,
                       uint32_t height, uint32_t levels)
    : formatName_(std::move(formatName)),
      levels_(levels),
      imageName_(std::move(imageName)),
      width_(width),
      height_(height),
      image_(std::move(image)) {}

uint32_t CTexture2D::FormatCode() const {
  // The index is valid only after LookUpFormat succeeded; a failed lookup leaves it negative.
  const uint32_t code = FormatNameTable()[std::size_t(formatIndex_)].code;
  return linear_ ? code & ~kTiledBit : code;
}

TexStatus CTexture2D::DescribeLayout(TextureLayout* layout, uint32_t* baseSize, uint32_t* mipSize) {
  ComputeTextureLayout(width_, height_, levels_, 0, FormatCode(), 0, 0, 0, kMipDataFollowsBase, 0, layout, baseSize,
                       mipSize);
  return kTexOk;
}

bool CTexture2D::LookUpFormat() {
  std::string_view name = formatName_;
  if (name.empty()) return false;
  // The longer prefix is tested first because such a name starts with "D3DFMT_" as well, and
  // "LIN_" would otherwise stay in the name that is looked up.
  if (name.starts_with(kLinearFormatPrefix)) {
    linear_ = 1;
    name.remove_prefix(kLinearFormatPrefix.size());
  } else if (name.starts_with(kFormatPrefix)) {
    name.remove_prefix(kFormatPrefix.size());
  } else {
    return false;
  }
  formatIndex_ = FindFormatName(name);
  return formatIndex_ >= 0;
}

bool CTexture2D::Prepare(Diagnostics& diagnostics) {
  if (image_.kind != PixelKind::Float4 || !LookUpFormat()) return false;
  // One missing side is enough to take both from the image.
  if (width_ == 0 || height_ == 0) {
    width_ = image_.width;
    height_ = image_.height;
  }
  // Has to follow the size, since the length of the full chain depends on it.
  levels_ = LevelsToBuild(levels_, width_, height_);
  // The TEX keeps its header, so its data must be of the size the image has; an image
  // of another size would give a header and data that disagree.
  if (width_ != image_.width || height_ != image_.height) {
    diagnostics.Error("%s is %u x %u pixels but its description asks for %u x %u. TEX not updated.\n",
                      imageName_.c_str(), image_.width, image_.height, width_, height_);
    return false;
  }
  if (width_ > kMaxSide || height_ > kMaxSide) {
    diagnostics.Error("%s is %u x %u pixels, larger than a console texture can be (%u x %u). TEX not updated.\n",
                      imageName_.c_str(), width_, height_, kMaxSide, kMaxSide);
    return false;
  }
  return true;
}

// Shrinks image_ in place, so the object is good for one build: afterwards the image has the size
// of the last level.
bool CTexture2D::BuildTexImageData(std::vector<uint8_t>& data, int workers) {
  if (image_.kind != PixelKind::Float4) return false;
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  DescribeLayout(&layout, &baseSize, &mipSize);
  LevelDesc top;
  if (DescribeTextureLevel(layout, 0, &top) != kTexOk) return false;
  const bool tiled = IsTiled(top.format);
  const std::size_t total = std::size_t(baseSize) + mipSize;
  // The result grows in a separate buffer that is swapped in at the very end, which leaves data
  // untouched on every failure.
  std::vector<uint8_t> whole;
  ResizeFresh(whole, data.size() + total);
  std::copy(data.begin(), data.end(), whole.begin());
  uint8_t* result = whole.data() + data.size();
  // Holds one linear level at a time, written from its start. A linear format needs none and is
  // encoded straight into the result.
  auto scratch = tiled ? NewZeroedBytes(total) : nullptr;
  if (tiled && !scratch) throw std::bad_alloc();

  ImageBuffer& image = image_;
  for (uint32_t level = 0; level < layout.levels; ++level) {
    LevelDesc desc;
    DescribeTextureLevel(layout, level, &desc);
    // Mip offsets count from the start of the mip data, which follows the base level. With a
    // baseSize of 8192, a mip at offset 4096 lands at 12288; when there is no separate mip data,
    // the offset already counts from the base.
    const std::size_t offset = LevelDataOffset(layout, 0, level) + (level > 0 && mipSize > 0 ? baseSize : 0);
    // Each level is made from the one before it. The top level needs no resampling, as Prepare
    // insisted on equal sizes.
    if (image.width != desc.width || image.height != desc.height) HalveImage(image, desc.width, desc.height);
    const uint32_t linearCode = desc.format & ~kTiledBit;
    uint8_t* target = tiled ? scratch.get() : result + offset;
    const TexStatus encoded =
        ConvertSurface(target, desc.rowPitch, desc.width, desc.height, linearCode, nullptr, image.Floats(), image.pitch,
                       kFloatImageFormat, nullptr, EncodeFlags(linearCode), kEncodeAlphaThreshold, workers);
    if (encoded == kTexOutOfMemory) throw std::bad_alloc();
    if (encoded != kTexOk) return false;
    // Takes the size of the whole texture and the level number, not the level's own size.
    if (tiled && TileLevel(width_, height_, level, GpuFormatOf(desc.format), 0, result + offset, nullptr, scratch.get(),
                           desc.rowPitch, nullptr) != kTexOk)
      return false;
  }
  if (total == 0) return false;
  data.swap(whole);
  return true;
}
