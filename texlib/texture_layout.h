// Console layout of a 2D texture: level sizes, alignment, the packed mip tail and where
// each level's data starts.
#pragma once
#include <cstdint>

#include "texlib/status.h"

constexpr uint32_t kMipDataFollowsBase = 0xFFFFFFFF;
constexpr uint32_t kLayoutPackedMipsOff = 1u << 0;
constexpr uint32_t kLayoutBorder = 1u << 1;

struct TextureLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 0;
  uint32_t format = 0;
  bool packedMips = true;
  bool border = false;
  uint32_t baseOffset = 0;
  uint32_t mipOffset = 0;
  uint32_t pitch = 0;
  uint32_t baseSize = 0;
  uint32_t mipSize = 0;
};

struct LevelDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint32_t format = 0;
  uint32_t rowPitch = 0;  // bytes from one row of blocks to the next
  uint32_t size = 0;      // bytes of the level's area
  uint32_t bitsPerTexel = 0;
  uint32_t widthInBlocks = 0;
  uint32_t heightInBlocks = 0;
  uint32_t bytesPerBlock = 0;
};

// Texel position of a level inside the packed mip tail.
struct TailPosition {
  uint32_t x = 0;
  uint32_t y = 0;
};

// Returns base size + mip size. `levels` 0 asks for the full chain. Usage and exponent
// bias do not change a 2D layout.
uint32_t ComputeTextureLayout(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                              uint32_t exponentBias, uint32_t layoutFlags, uint32_t baseOffset, uint32_t mipOffset,
                              uint32_t pitch, TextureLayout* layout, uint32_t* baseSize, uint32_t* mipSize);

TexStatus DescribeTextureLevel(const TextureLayout& layout, uint32_t level, LevelDesc* desc);

// Offset of the level's data from the start of its own area (the base area for level 0
// and for levels packed with it, else the mip area).
uint32_t LevelDataOffset(const TextureLayout& layout, uint32_t arrayIndex, uint32_t level);

// Helpers shared with the tiling code.
uint32_t CeilLog2(uint32_t value);
uint32_t FullMipChainLength(uint32_t width, uint32_t height);
// First level of the packed tail for a base of width x height.
uint32_t MipTailBaseLevel(uint32_t width, uint32_t height);
// Position of `level` (at or above the tail base level) inside the tail.
TailPosition MipTailPosition(uint32_t width, uint32_t height, uint32_t level);
// Bytes from the tail area's start to the level's position, for a texture of `format`.
uint32_t MipTailPositionOffset(uint32_t width, uint32_t height, uint32_t level, uint32_t format);
