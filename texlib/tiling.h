// Moving one level between linear order and the console's tiled order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "texlib/status.h"

struct TexPoint {
  uint32_t x = 0;
  uint32_t y = 0;
};

struct TexRect {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
};

constexpr uint32_t kTilePackedMipsOff = 1u << 0;
constexpr uint32_t kTileBorder = 1u << 1;

// Byte address of block (x, y) in a tiled area `widthInBlocks` blocks wide, for blocks of
// 2^log2BytesPerBlock bytes (0..4).
std::size_t TiledBlockAddress(uint32_t x, uint32_t y, uint32_t widthInBlocks, uint32_t log2BytesPerBlock);

// Bytes a tiled area `widthInBlocks` wide needs so that every block (x < widthInBlocks,
// y < heightInBlocks) lies inside it.
std::size_t TiledAreaExtent(uint32_t widthInBlocks, uint32_t heightInBlocks, uint32_t bytesPerBlock);

// `destination` is where LevelDataOffset puts the level; point and rectangle in texels.
TexStatus TileLevel(uint32_t width, uint32_t height, uint32_t level, uint32_t gpuFormat, uint32_t flags,
                    void* destination, const TexPoint* destinationPoint, const void* source, uint32_t sourcePitch,
                    const TexRect* sourceRect);

// Point, sizes and rectangle in blocks; applies no mip-tail placement.
TexStatus UntileLevel(void* destination, uint32_t destinationPitch, const TexPoint* destinationPoint,
                      const void* source, uint32_t widthInBlocks, uint32_t heightInBlocks, const TexRect* sourceRect,
                      uint32_t bytesPerBlock);
