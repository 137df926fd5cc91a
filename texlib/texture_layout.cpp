/*
 * Works out how a 2D texture lies in memory: the padded area of a mip level, the area shared by
 * the packed tail, and the byte offset where a level begins. ComputeTextureLayout has to fill a
 * TextureLayout first; DescribeTextureLevel and LevelDataOffset then derive their answers from it.
 * For a level, StorageSize picks the texel dimensions and Area pads them to whole blocks and
 * alignment units.
 */
#include "texlib/texture_layout.h"

#include <algorithm>

#include "texlib/format_code.h"

namespace {

constexpr uint32_t kAreaAlignment = 4096;

uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

struct AreaGeometry {
  uint32_t rowBytes = 0;  // one row of texels
  uint32_t rowPitch = 0;  // one row of blocks
  uint32_t rawSize = 0;   // before the rounding to 4096
  uint32_t size = 0;
};

// Pads to 32 rows of blocks and 32 blocks across, or in linear formats to rows of at least 256
// bytes. A tiled 100 x 50 texture with 4 x 4 blocks of 8 bytes has 25 x 13 blocks, padded to 32 x
// 32: rowBytes is 64, rowPitch 256 and rawSize 8192.
AreaGeometry Area(uint32_t storageWidth, uint32_t storageHeight, uint32_t format) {
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(format));
  const uint32_t blocksAcross = (storageWidth + info.blockWidth - 1) / info.blockWidth;
  const uint32_t blocksDown = (storageHeight + info.blockHeight - 1) / info.blockHeight;
  const uint32_t bytesPerBlock = std::max(1u, info.BytesPerBlock());
  const uint32_t widthMultiple = IsTiled(format) ? 32 : std::max(32u, 256 / bytesPerBlock);
  AreaGeometry area;
  const uint32_t alignedWidth = RoundUp(blocksAcross, widthMultiple) * info.blockWidth;
  const uint32_t alignedHeight = RoundUp(blocksDown, 32) * info.blockHeight;
  area.rowBytes = alignedWidth * info.bitsPerTexel / 8;
  area.rowPitch = area.rowBytes * info.blockHeight;
  area.rawSize = area.rowBytes * alignedHeight;
  area.size = RoundUp(area.rawSize, kAreaAlignment);
  return area;
}

// Without packing this is one past the last level, so no valid level counts as packed.
uint32_t TailLevel(const TextureLayout& layout) {
  return layout.packedMips ? MipTailBaseLevel(layout.width, layout.height) : layout.levels;
}

bool InTail(const TextureLayout& layout, uint32_t level) { return layout.packedMips && level >= TailLevel(layout); }

// Width and height a level occupies in memory.
void StorageSize(const TextureLayout& layout, uint32_t level, uint32_t& width, uint32_t& height) {
  const uint32_t paddedWidth = 1u << CeilLog2(layout.width);
  const uint32_t paddedHeight = 1u << CeilLog2(layout.height);
  // Level 0 keeps its true size unless it is itself in the tail. Later levels shrink from the
  // padded size: at a width of 100, level 1 occupies 128 >> 1 = 64 texels, not 50.
  if (level == 0 && !(layout.packedMips && std::min(paddedWidth, paddedHeight) <= 16)) {
    width = layout.width;
    height = layout.height;
    return;
  }
  width = std::max(1u, paddedWidth >> level);
  height = std::max(1u, paddedHeight >> level);
}

// The area a level's data lives in: its own, or the tail's.
AreaGeometry AreaOfLevel(const TextureLayout& layout, uint32_t level) {
  const uint32_t owner = InTail(layout, level) ? TailLevel(layout) : level;
  uint32_t width = 0, height = 0;
  StorageSize(layout, owner, width, height);
  return Area(width, height, layout.format);
}

// Bytes of the mip areas of levels 1 to last - 1.
uint32_t MipAreasBefore(const TextureLayout& layout, uint32_t last) {
  uint32_t sum = 0;
  // Level 0 is skipped because it lives in the base area. A last more than one past the tail's
  // base level would add the shared tail area repeatedly.
  for (uint32_t level = 1; level < last; ++level) sum += AreaOfLevel(layout, level).size;
  return sum;
}

}  // namespace

// Stops at 31 so that the shift stays defined; 0 and 1 both give 0, and 100 gives 7.
uint32_t CeilLog2(uint32_t value) {
  uint32_t log = 0;
  while (log < 31 && (1u << log) < value) ++log;
  return log;
}

uint32_t FullMipChainLength(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height);
  uint32_t levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// The tail begins where the shorter padded side has come down to 16: 256 x 64 gives 6 - 4 = level
// 2.
uint32_t MipTailBaseLevel(uint32_t width, uint32_t height) {
  const uint32_t smaller = std::min(CeilLog2(width), CeilLog2(height));
  return smaller > 4 ? smaller - 4 : 0;
}

// The first three tail levels are offset along the short axis by 16, 8 and 4, the rest along the
// long axis. For 256 x 64 the tail is 64 x 16, so levels 2, 3 and 4 sit at y = 16, 8 and 4, and
// level 5 at x = 32. A level before the tail base would make step wrap.
TailPosition MipTailPosition(uint32_t width, uint32_t height, uint32_t level) {
  const uint32_t tail = MipTailBaseLevel(width, height);
  const uint32_t step = level - tail;
  const uint32_t tailWidth = std::max(1u, (1u << CeilLog2(width)) >> tail);
  const uint32_t tailHeight = std::max(1u, (1u << CeilLog2(height)) >> tail);
  const bool wide = tailHeight < tailWidth;
  TailPosition position;
  if (step <= 2) {
    (wide ? position.y : position.x) = 16u >> step;
  } else if (step - 2 < 32) {
    if (wide)
      position.x = tailWidth >> (step - 2);
    else
      position.y = tailHeight >> (step - 2);
  }
  return position;
}

uint32_t ComputeTextureLayout(uint32_t width, uint32_t height, uint32_t levels, uint32_t, uint32_t format, uint32_t,
                              uint32_t layoutFlags, uint32_t baseOffset, uint32_t mipOffset, uint32_t pitch,
                              TextureLayout* layout, uint32_t* baseSize, uint32_t* mipSize) {
  TextureLayout result;
  result.width = std::max(1u, width);
  result.height = std::max(1u, height);
  const uint32_t fullChain = FullMipChainLength(result.width, result.height);
  result.levels = (levels == 0 || levels > fullChain) ? fullChain : levels;
  result.format = format;
  result.packedMips = (layoutFlags & kLayoutPackedMipsOff) == 0;
  result.border = (layoutFlags & kLayoutBorder) != 0;
  result.baseOffset = baseOffset;
  result.mipOffset = mipOffset;
  result.pitch = pitch;

  const AreaGeometry base = AreaOfLevel(result, 0);
  // The tail takes one area however many levels it holds, so counting stops at its base level. A
  // full tiled 64 x 64 chain of 4-byte texels needs 16384 bytes for the base and 4096 each for
  // level 1 and the tail.
  const uint32_t lastMipArea = result.packedMips ? std::min(TailLevel(result), result.levels - 1) : result.levels - 1;
  result.mipSize = MipAreasBefore(result, lastMipArea + 1);
  // A linear base reports its unrounded size, except when mip data follows it, which must begin on
  // a 4096-byte boundary.
  result.baseSize = IsTiled(format) ? base.size : base.rawSize;
  if (mipOffset == kMipDataFollowsBase && result.mipSize != 0)
    result.baseSize = RoundUp(result.baseSize, kAreaAlignment);

  if (layout) *layout = result;
  if (baseSize) *baseSize = result.baseSize;
  if (mipSize) *mipSize = result.mipSize;
  return result.baseSize + result.mipSize;
}

TexStatus DescribeTextureLevel(const TextureLayout& layout, uint32_t level, LevelDesc* desc) {
  if (!desc || level >= layout.levels) return kTexInvalidCall;
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(layout.format));
  const AreaGeometry area = AreaOfLevel(layout, level);
  desc->width = std::max(1u, layout.width >> level);
  desc->height = std::max(1u, layout.height >> level);
  desc->depth = 1;
  desc->format = layout.format;
  desc->rowPitch = area.rowPitch;
  desc->size = level == 0 ? layout.baseSize : area.size;
  desc->bitsPerTexel = info.bitsPerTexel;
  desc->widthInBlocks = (desc->width + info.blockWidth - 1) / info.blockWidth;
  desc->heightInBlocks = (desc->height + info.blockHeight - 1) / info.blockHeight;
  desc->bytesPerBlock = info.BytesPerBlock();
  return kTexOk;
}

// Even level 0 can have a nonzero offset: a 16 x 16 texture is all tail, and its level 0 starts 16
// texels in, 64 bytes for 4-byte texels.
uint32_t LevelDataOffset(const TextureLayout& layout, uint32_t, uint32_t level) {
  if (!InTail(layout, level)) return level == 0 ? 0 : MipAreasBefore(layout, level);
  const uint32_t tail = TailLevel(layout);
  const uint32_t tailStart = tail == 0 ? 0 : MipAreasBefore(layout, tail);
  return tailStart + MipTailPositionOffset(layout.width, layout.height, level, layout.format);
}

uint32_t MipTailPositionOffset(uint32_t width, uint32_t height, uint32_t level, uint32_t format) {
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(format));
  const uint32_t tail = MipTailBaseLevel(width, height);
  const TailPosition position = MipTailPosition(width, height, level);
  const uint32_t tailRowBytes =
      Area(std::max(1u, (1u << CeilLog2(width)) >> tail), std::max(1u, (1u << CeilLog2(height)) >> tail), format)
          .rowBytes;
  // Counts as if the tail were linear. TileLevel subtracts this same amount to get back to the
  // tail's start, so the two must stay in step.
  return position.y * tailRowBytes + position.x * info.bitsPerTexel * info.blockWidth / 8;
}
