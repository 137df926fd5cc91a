/*
 * Moves blocks of one texture level between linear rows and tiled order. TileLevel converts texel
 * sizes to blocks, finds the start of the area and applies the mip tail position, while
 * UntileLevel takes blocks as given. Both then hand the rectangle to CopyRuns, which asks
 * TiledBlockAddress for the place of each contiguous run. The block size has to be checked before
 * CopyRuns, because an unsupported one has no valid shift.
 */
#include "texlib/tiling.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>

#include "texlib/aligned_buffer.h"
#include "texlib/format_code.h"
#include "texlib/texture_layout.h"

namespace {

// log2 of a block size of 1, 2, 4, 8 or 16 bytes; -1 for any other.
int Log2BlockBytes(uint32_t bytesPerBlock) {
  switch (bytesPerBlock) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return -1;
  }
}

// Blocks that stay contiguous in tiled order: 16 bytes' worth, at most 8 blocks.
uint32_t RunLength(uint32_t bytesPerBlock) { return std::min(8u, 16 / bytesPerBlock); }

// Both ranges are half-open, so ranges that merely touch do not overlap. std::less orders pointers
// into unrelated buffers, which the built-in < does not promise.
bool RangesOverlap(const uint8_t* a, std::size_t aSize, const uint8_t* b, std::size_t bSize) {
  const std::less<const uint8_t*> before;
  return before(a, b + bSize) && before(b, a + aSize);
}

// Copies a rectangle of blocks between a linear buffer and a tiled area, one contiguous
// run at a time.
template <bool kToTiled>
void CopyRuns(std::conditional_t<kToTiled, const uint8_t*, uint8_t*> linear, std::size_t linearPitch,
              std::conditional_t<kToTiled, uint8_t*, const uint8_t*> tiled, uint32_t tiledWidth, uint32_t tiledX,
              uint32_t tiledY, uint32_t blocksAcross, uint32_t blocksDown, uint32_t bytesPerBlock) {
  const uint32_t log2Bytes = static_cast<uint32_t>(Log2BlockBytes(bytesPerBlock));
  const uint32_t run = RunLength(bytesPerBlock);
  for (uint32_t j = 0; j < blocksDown; ++j) {
    const auto row = linear + j * linearPitch;
    for (uint32_t i = 0; i < blocksAcross;) {
      const uint32_t x = tiledX + i;
      // A run may not cross a multiple of its length, so an unaligned start gets a shorter first
      // copy: with 4-byte blocks and tiledX 6, the counts are 2, then 4, 4 and so on.
      const uint32_t count = std::min(run - x % run, blocksAcross - i);
      const auto block = tiled + TiledBlockAddress(x, tiledY + j, tiledWidth, log2Bytes);
      if constexpr (kToTiled)
        std::memcpy(block, row + std::size_t(i) * bytesPerBlock, count * bytesPerBlock);
      else
        std::memcpy(row + std::size_t(i) * bytesPerBlock, block, count * bytesPerBlock);
      i += count;
    }
  }
}

}  // namespace

// Builds the address from the 32 x 32 tile index and the block's place in that tile. With 4-byte
// blocks, (4, 0) lands at byte 32, (0, 1) at 16, (8, 0) at 64 and (32, 0) at 4096, the start of
// the next tile.
std::size_t TiledBlockAddress(uint32_t x, uint32_t y, uint32_t widthInBlocks, uint32_t log2BytesPerBlock) {
  const std::size_t s = log2BytesPerBlock;
  const std::size_t alignedWidth = (std::size_t(widthInBlocks) + 31) & ~std::size_t(31);
  // The tile index is scaled to an eighth of a tile's bytes, because the return statement shifts
  // the bits from 512 up by three more places.
  const std::size_t macro = ((std::size_t(x) >> 5) + (std::size_t(y) >> 5) * (alignedWidth >> 5)) << (s + 7);
  const std::size_t micro = (std::size_t(x & 7) + (std::size_t(y & 14) << 2)) << s;
  // Micro bits from 16 up move one place to free bit 4 for the lowest bit of y.
  const std::size_t o = macro + ((micro & ~std::size_t(15)) << 1) + (micro & 15) + (std::size_t(y & 1) << 4);
  // Spreading o apart leaves bits 6, 7 and 11 free. Bit 11 takes bit 4 of y; bits 6 and 7 take a
  // mix of x and bit 3 of y.
  return ((o & ~std::size_t(511)) << 3) + ((o & 448) << 2) + (o & 63) + (std::size_t(y & 16) << 7) +
         (((((y & 8) >> 2) + (x >> 3)) & 3) << 6);
}

std::size_t TiledAreaExtent(uint32_t widthInBlocks, uint32_t heightInBlocks, uint32_t bytesPerBlock) {
  const int log2Bytes = Log2BlockBytes(bytesPerBlock);
  if (widthInBlocks == 0 || heightInBlocks == 0 || log2Bytes < 0) return 0;
  // Macro tiles of 32 x 32 blocks follow one another in the address's middle bits; the
  // bits below them stay inside a 4096-byte group.
  const std::size_t tiles = ((std::size_t(widthInBlocks) + 31) / 32) * ((std::size_t(heightInBlocks) + 31) / 32);
  // Uses the same eighth scale as TiledBlockAddress, so each started 512 here stands for 4096
  // bytes: 40 x 20 blocks of 4 bytes make 2 tiles, 1024, and thus 8192 bytes.
  const std::size_t end = tiles << (log2Bytes + 7);
  return (end + 511) / 512 * 4096;
}

TexStatus TileLevel(uint32_t width, uint32_t height, uint32_t level, uint32_t gpuFormat, uint32_t flags,
                    void* destination, const TexPoint* destinationPoint, const void* source, uint32_t sourcePitch,
                    const TexRect* sourceRect) {
  const GpuFormatInfo& info = GpuFormat(gpuFormat);
  const uint32_t bytesPerBlock = info.BytesPerBlock();
  if (Log2BlockBytes(bytesPerBlock) < 0 || width == 0 || height == 0 || level > 31) return kTexInvalidCall;
  const uint32_t bw = info.blockWidth, bh = info.blockHeight;
  const uint32_t paddedWidth = 1u << CeilLog2(width);
  const uint32_t tiledWidth = level == 0 ? (width + bw - 1) / bw : (std::max(1u, paddedWidth >> level) + bw - 1) / bw;

  TexRect rect{0, 0, (std::max(1u, width >> level) + bw - 1) / bw, (std::max(1u, height >> level) + bh - 1) / bh};
  // Rounds outward, so a block that is only partly covered is copied whole.
  if (sourceRect)
    rect = {sourceRect->left / bw, sourceRect->top / bh, (sourceRect->right + bw - 1) / bw,
            (sourceRect->bottom + bh - 1) / bh};
  // Also catches inverted rectangles, whose unsigned width or height would wrap below.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return kTexOk;
  TexPoint point;
  if (destinationPoint) point = {destinationPoint->x / bw, destinationPoint->y / bh};

  uint8_t* area = static_cast<uint8_t*>(destination);
  if ((flags & kTilePackedMipsOff) == 0 && level >= MipTailBaseLevel(width, height)) {
    // The destination points at the level inside the tail; the tiled addresses count from
    // the tail area's start.
    const TailPosition tail = MipTailPosition(width, height, level);
    // The tiled bit makes the row size use the 32-block alignment of tiled areas. The packing flag
    // must agree with the layout that placed the level, or this steps back by the wrong amount.
    area -= MipTailPositionOffset(width, height, level, gpuFormat | kTiledBit);
    point.x += tail.x / bw;
    point.y += tail.y / bh;
  }

  const uint32_t across = rect.right - rect.left, down = rect.bottom - rect.top;
  const uint8_t* first = static_cast<const uint8_t*>(source) + std::size_t(rect.top) * sourcePitch +
                         std::size_t(rect.left) * bytesPerBlock;
  const std::size_t sourceSpan = std::size_t(down - 1) * sourcePitch + across * bytesPerBlock;
  const std::size_t areaSpan = TiledAreaExtent(std::max(tiledWidth, point.x + across), point.y + down, bytesPerBlock);
  if (!RangesOverlap(first, sourceSpan, area, areaSpan)) {
    CopyRuns<true>(first, sourcePitch, area, tiledWidth, point.x, point.y, across, down, bytesPerBlock);
    return kTexOk;
  }
  // Tiling within overlapping memory would overwrite source blocks not yet read, so the source
  // rows are gathered in a scratch buffer first. If that allocation fails, the destination is
  // still untouched.
  const std::size_t rowBytes = std::size_t(across) * bytesPerBlock;
  AlignedBuffer<uint8_t> scratch(rowBytes * down);
  if (!scratch) return kTexOutOfMemory;
  for (uint32_t j = 0; j < down; ++j)
    std::memcpy(scratch.Data() + j * rowBytes, first + j * std::size_t(sourcePitch), rowBytes);
  CopyRuns<true>(scratch.Data(), rowBytes, area, tiledWidth, point.x, point.y, across, down, bytesPerBlock);
  return kTexOk;
}

// widthInBlocks is the width of the whole tiled area, even when only a rectangle is read, since it
// sets the tile pitch. The source and destination must not overlap, as runs are copied directly.
TexStatus UntileLevel(void* destination, uint32_t destinationPitch, const TexPoint* destinationPoint,
                      const void* source, uint32_t widthInBlocks, uint32_t heightInBlocks, const TexRect* sourceRect,
                      uint32_t bytesPerBlock) {
  if (Log2BlockBytes(bytesPerBlock) < 0) return kTexInvalidCall;
  const TexRect rect = sourceRect ? *sourceRect : TexRect{0, 0, widthInBlocks, heightInBlocks};
  if (rect.right <= rect.left || rect.bottom <= rect.top) return kTexOk;
  const TexPoint point = destinationPoint ? *destinationPoint : TexPoint{};
  uint8_t* first = static_cast<uint8_t*>(destination) + std::size_t(point.y) * destinationPitch +
                   std::size_t(point.x) * bytesPerBlock;
  CopyRuns<false>(first, destinationPitch, static_cast<const uint8_t*>(source), widthInBlocks, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, bytesPerBlock);
  return kTexOk;
}
