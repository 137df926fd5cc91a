/*
 * Checks the texture library against known numbers, against its own inverse operations and across
 * its instruction sets. The layout and tiling tests compute where mip levels lie, then tile data
 * and read it back. The decoding tests build blocks by hand and decode them through
 * DecodeBlockPixels; many encoding tests pass the blocks from Encode to that same decoder, so a
 * decoding failure can make them fail too. Both helpers go through ConvertSurface, which later
 * tests also call directly for pixel layouts, byte orders, partial areas and status codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "common/bytes.h"
#include "tests/test_support.h"
#include "texlib/colour_fit_kernels.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/format_names.h"
#include "texlib/image_conversion.h"
#include "texlib/surface_io.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"

namespace {

// The low six bits name the format, bits 6 and 7 the endian mode and bit 8 tiled storage: 0x152 is
// format 0x12 in mode 1, tiled, while 0x12 alone is linear and unswapped.
constexpr uint32_t kDxt1Tiled = 0x1A200152;
constexpr uint32_t kDxt1Unswapped = 0x1A200012;  // linear DXT1, endian mode 0
constexpr uint32_t kDxt3Unswapped = 0x1A200013;
constexpr uint32_t kDxt5Unswapped = 0x1A200014;
constexpr uint32_t kDxt5AUnswapped = 0x1A20003B;
constexpr uint32_t kCtx1Unswapped = 0x1A20003C;

// ---------------------------------------------------------------------------------------
// Layout

struct LayoutCase {
  const char* name;
  uint32_t width, height, levels, format;
  uint32_t baseSize, mipSize;
  // Start of each level's area in the base-then-mips data (tail levels: the tail area).
  std::vector<uint32_t> areaStart;
  // Block position of each level inside its area.
  std::vector<std::pair<uint32_t, uint32_t>> blockPosition;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// Takes each level's offset apart into the start of its area and its block position inside the
// tail, so that a wrong area and a wrong position show up separately.
TEST_P(LayoutTest, SizesOffsetsAndTailPositions) {
  const LayoutCase& c = GetParam();
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  const uint32_t total = ComputeTextureLayout(c.width, c.height, c.levels, 0, c.format, 0, 0, 0, kMipDataFollowsBase, 0,
                                              &layout, &baseSize, &mipSize);
  EXPECT_EQ(baseSize, c.baseSize);
  EXPECT_EQ(mipSize, c.mipSize);
  EXPECT_EQ(total, c.baseSize + c.mipSize);
  ASSERT_EQ(layout.levels, c.areaStart.size());
  const uint32_t tail = MipTailBaseLevel(c.width, c.height);
  for (uint32_t level = 0; level < layout.levels; ++level) {
    SCOPED_TRACE(level);
    uint32_t offset = LevelDataOffset(layout, 0, level);
    // Offsets of levels above 0 count from the start of the mip data, which follows the base.
    // Without mip data these levels lie in the base area and nothing is added.
    if (level > 0 && mipSize > 0) offset += baseSize;
    uint32_t blockX = 0, blockY = 0;
    if (level >= tail) {
      const TailPosition position = MipTailPosition(c.width, c.height, level);
      blockX = position.x / 4;
      blockY = position.y / 4;
      // For a tail level the offset includes its place in the tail; taking that out leaves the
      // start shared by the tail's levels. For 256 x 256, levels 4 to 8 all give 32768 + 3 * 8192
      // = 57344.
      offset -= MipTailPositionOffset(c.width, c.height, level, c.format);
    }
    EXPECT_EQ(offset, c.areaStart[level]);
    EXPECT_EQ(std::make_pair(blockX, blockY), c.blockPosition[level]);
  }
}

// In the 100 x 60 case, level 0 is 25 x 15 blocks stored as 32 x 32, so 32 * 32 * 8 = 8192 bytes.
// Level 1 has an area of the same size, and level 2 begins the tail at 16384, at block (0, 4).
INSTANTIATE_TEST_SUITE_P(
    ConsoleLayouts, LayoutTest,
    testing::Values(
        LayoutCase{"Dxt1_256x256_NineLevels",
                   256,
                   256,
                   9,
                   kDxt1Tiled,
                   32768,
                   32768,
                   {0, 32768, 40960, 49152, 57344, 57344, 57344, 57344, 57344},
                   {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 2}, {0, 1}}},
        LayoutCase{"Dxt1_16x16_AllInTail",
                   16,
                   16,
                   5,
                   kDxt1Tiled,
                   8192,
                   0,
                   {0, 0, 0, 0, 0},
                   {{4, 0}, {2, 0}, {1, 0}, {0, 2}, {0, 1}}},
        LayoutCase{"Dxt1_32x16_WideTail",
                   32,
                   16,
                   6,
                   kDxt1Tiled,
                   8192,
                   0,
                   {0, 0, 0, 0, 0, 0},
                   {{0, 4}, {0, 2}, {0, 1}, {4, 0}, {2, 0}, {1, 0}}},
        LayoutCase{
            "Dxt1_100x60_ThreeLevels", 100, 60, 3, kDxt1Tiled, 8192, 16384, {0, 8192, 16384}, {{0, 0}, {0, 0}, {0, 4}}},
        LayoutCase{"Dxt1_256x256_ThreeLevelsNoTail",
                   256,
                   256,
                   3,
                   kDxt1Tiled,
                   32768,
                   16384,
                   {0, 32768, 40960},
                   {{0, 0}, {0, 0}, {0, 0}}}),
    [](const testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

// A level reports its own 25 blocks of width but the pitch of its padded area, 32 blocks. Level 2
// is 100 >> 2 by 60 >> 2 texels, and level 3 is one past the last of three.
TEST(Layout, LevelDescriptionsReportOwnSizeAndTheAreaPitch) {
  TextureLayout layout;
  ComputeTextureLayout(100, 60, 3, 0, kDxt1Tiled, 0, 0, 0, kMipDataFollowsBase, 0, &layout, nullptr, nullptr);
  LevelDesc desc;
  ASSERT_EQ(DescribeTextureLevel(layout, 0, &desc), kTexOk);
  EXPECT_EQ(desc.width, 100u);
  EXPECT_EQ(desc.height, 60u);
  EXPECT_EQ(desc.rowPitch, 32u * 8);  // 32 blocks of 8 bytes
  EXPECT_EQ(desc.widthInBlocks, 25u);
  EXPECT_EQ(desc.heightInBlocks, 15u);
  EXPECT_EQ(desc.format, kDxt1Tiled);
  ASSERT_EQ(DescribeTextureLevel(layout, 2, &desc), kTexOk);
  EXPECT_EQ(desc.width, 25u);
  EXPECT_EQ(desc.height, 15u);
  EXPECT_EQ(DescribeTextureLevel(layout, 3, &desc), kTexInvalidCall);
}

TEST(Layout, LinearRowPitchIsAMultipleOf256Bytes) {
  for (uint32_t format : {0x18280086u, 0x28000002u, 0x28280044u, 0x1A200052u, 0x1A22AA26u})
    for (uint32_t width : {1u, 3u, 63u, 100u, 300u, 1000u}) {
      TextureLayout layout;
      ComputeTextureLayout(width, 8, 1, 0, format, 0, 0, 0, kMipDataFollowsBase, 0, &layout, nullptr, nullptr);
      LevelDesc desc;
      DescribeTextureLevel(layout, 0, &desc);
      EXPECT_EQ(desc.rowPitch % 256, 0u) << std::hex << format << " width " << std::dec << width;
      // A pitch of 0 would pass the check above, so the pitch must also hold a full row of blocks.
      EXPECT_GE(desc.rowPitch, desc.widthInBlocks * desc.bytesPerBlock);
    }
}

TEST(Layout, ZeroLevelsMeansTheFullChainAndPackedMipsCanBeTurnedOff) {
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  ComputeTextureLayout(256, 64, 0, 0, kDxt1Tiled, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &baseSize, &mipSize);
  // The longer side decides: 256 halves eight times before reaching 1, which makes nine levels.
  EXPECT_EQ(layout.levels, 9u);
  ComputeTextureLayout(256, 256, 9, 0, kDxt1Tiled, 0, kLayoutPackedMipsOff, 0, kMipDataFollowsBase, 0, &layout,
                       &baseSize, &mipSize);
  EXPECT_EQ(baseSize, 32768u);
  EXPECT_EQ(mipSize, 8u * 8192);  // every level 1..8 has an area of its own
  // Level 5 is the fifth mip area, so four areas of 8192 bytes precede it.
  EXPECT_EQ(LevelDataOffset(layout, 0, 5), 4u * 8192);
}

// FindFormatName takes the name without its D3DFMT_ prefix and gives a row number, or -1. UNKNOWN
// is a row of its own with code 0xFFFFFFFF, not a failed lookup.
TEST(FormatNames, LookupIgnoresCaseAndKeepsTableOrder) {
  const auto table = FormatNameTable();
  const struct {
    const char* suffix;
    const char* name;
    uint32_t code;
  } cases[] = {{"dxt5", "D3DFMT_DXT5", 0x1A200154u},         {"DXT5A", "D3DFMT_DXT5A", 0x1A20017Bu},
               {"DXT1", "D3DFMT_DXT1", 0x1A200152u},         {"CTX1", "D3DFMT_CTX1", 0x1A20017Cu},
               {"A8R8G8B8", "D3DFMT_A8R8G8B8", 0x18280186u}, {"UNKNOWN", "D3DFMT_UNKNOWN", 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    // A failed lookup (-1) must stop here rather than index before the table.
    const int row = FindFormatName(c.suffix);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(table[std::size_t(row)].name, c.name);
    EXPECT_EQ(table[std::size_t(row)].code, c.code);
  }
  EXPECT_EQ(FindFormatName("NOT_A_FORMAT"), -1);
  EXPECT_LT(FindFormatName("DXT2"), FindFormatName("DXT3"));
}

TEST(FormatTable, BlockSizesAndBytesPerBlock) {
  EXPECT_EQ(GpuFormat(gpu::kDxt1).BytesPerBlock(), 8u);
  EXPECT_EQ(GpuFormat(gpu::kDxt45).BytesPerBlock(), 16u);
  EXPECT_EQ(GpuFormat(gpu::kCtx1).BytesPerBlock(), 8u);
  EXPECT_EQ(GpuFormat(gpu::k32x4Float).BytesPerBlock(), 16u);
  // The plain numbers are the low six bits of a full code: 11 is that of 0x1A20000B and 57 (0x39)
  // that of 0x1A22AA39, both used in the StatusCodes test.
  EXPECT_EQ(GpuFormat(11).blockWidth, 2);
  EXPECT_EQ(GpuFormat(39).blockWidth, 4);
  EXPECT_EQ(GpuFormat(39).blockHeight, 1);
  EXPECT_EQ(GpuFormat(57).bitsPerTexel, 96);
}

// ---------------------------------------------------------------------------------------
// Tiling

TEST(Tiling, AddressesOfAnAreaAreDistinctAlignedAndInsideItsExtent) {
  for (uint32_t log2Bytes = 0; log2Bytes <= 4; ++log2Bytes) {
    const uint32_t bytes = 1u << log2Bytes, width = 64, height = 96;
    std::set<std::size_t> seen;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const std::size_t address = TiledBlockAddress(x, y, width, log2Bytes);
        EXPECT_EQ(address % bytes, 0u);
        EXPECT_LT(address, TiledAreaExtent(width, height, bytes));
        seen.insert(address);
      }
    // Two blocks sharing an address would leave fewer than 64 * 96 = 6144 entries in the set.
    EXPECT_EQ(seen.size(), std::size_t(width) * height) << "block bytes " << bytes;
  }
}

// Tiles every level of a texture into one buffer, then untiles each level again.
void ExpectEveryLevelRoundTrips(uint32_t width, uint32_t height, uint32_t gpuFormat) {
  const uint32_t code = 0x1A200100 | gpuFormat;  // tiled
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  const uint32_t total =
      ComputeTextureLayout(width, height, 0, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &baseSize, &mipSize);
  const GpuFormatInfo& info = GpuFormat(gpuFormat);
  const uint32_t bytes = info.BytesPerBlock();
  std::vector<uint8_t> tiled(total, 0);
  std::vector<std::vector<uint8_t>> linear(layout.levels);
  std::vector<uint32_t> offsets(layout.levels), pitches(layout.levels);
  // All levels are written before any is read back, and each has its own random data, so a level
  // that spills over another is caught in the second loop.
  for (uint32_t level = 0; level < layout.levels; ++level) {
    LevelDesc desc;
    DescribeTextureLevel(layout, level, &desc);
    offsets[level] = LevelDataOffset(layout, 0, level) + (level > 0 && mipSize > 0 ? baseSize : 0);
    pitches[level] = desc.rowPitch;
    linear[level] = RandomBytes(std::size_t(desc.rowPitch) * desc.heightInBlocks, level + 1);
    ASSERT_EQ(TileLevel(width, height, level, gpuFormat, 0, tiled.data() + offsets[level], nullptr,
                        linear[level].data(), desc.rowPitch, nullptr),
              kTexOk);
  }
  const uint32_t tail = MipTailBaseLevel(width, height);
  const uint32_t paddedWidth = 1u << CeilLog2(width);
  for (uint32_t level = 0; level < layout.levels; ++level) {
    SCOPED_TRACE(testing::Message() << width << "x" << height << " gpu " << gpuFormat << " level " << level);
    LevelDesc desc;
    DescribeTextureLevel(layout, level, &desc);
    // Level 0 keeps its real width, while the mips derive from the width rounded up to a power of
    // two. For 100 texels of DXT1 that is 25 blocks at level 0 and (128 >> 1) / 4 = 16 at level 1.
    const uint32_t tiledWidth = level == 0
                                    ? (width + info.blockWidth - 1) / info.blockWidth
                                    : (std::max(1u, paddedWidth >> level) + info.blockWidth - 1) / info.blockWidth;
    const uint8_t* area = tiled.data() + offsets[level];
    TexRect rect{0, 0, desc.widthInBlocks, desc.heightInBlocks};
    if (level >= tail) {
      // UntileLevel wants the start of the area and a rectangle in blocks, unlike TileLevel above,
      // so the tail position is taken off the address and put in the rectangle instead.
      area -= MipTailPositionOffset(width, height, level, code);
      const TailPosition position = MipTailPosition(width, height, level);
      rect = {position.x / info.blockWidth, position.y / info.blockHeight,
              position.x / info.blockWidth + desc.widthInBlocks, position.y / info.blockHeight + desc.heightInBlocks};
    }
    std::vector<uint8_t> back(linear[level].size(), 0);
    ASSERT_EQ(UntileLevel(back.data(), pitches[level], nullptr, area, tiledWidth, desc.heightInBlocks, &rect, bytes),
              kTexOk);
    // Compares only the level's own blocks in each row; the random padding up to the pitch is not
    // expected to return.
    for (uint32_t row = 0; row < desc.heightInBlocks; ++row)
      ASSERT_EQ(std::memcmp(back.data() + row * pitches[level], linear[level].data() + row * pitches[level],
                            desc.widthInBlocks * bytes),
                0)
          << "block row " << row;
  }
}

TEST(Tiling, EveryLevelRoundTripsForEachBlockSize) {
  for (uint32_t gpuFormat : {gpu::k8, gpu::k565, gpu::k8888, gpu::kDxt1, gpu::kDxt45})
    for (auto [width, height] : {std::pair{256u, 256u}, {100u, 60u}, {32u, 16u}, {16u, 64u}, {1024u, 8u}})
      ExpectEveryLevelRoundTrips(width, height, gpuFormat);
}

TEST(Tiling, TailLevelBlocksLandAtTheirTiledPositions) {
  // Level 5 of a 256 x 256 DXT1 texture sits at block (2, 0) of the tail area.
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  const uint32_t total =
      ComputeTextureLayout(256, 256, 9, 0, kDxt1Tiled, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &baseSize, &mipSize);
  std::vector<uint8_t> tiled(total, 0);
  // The level is 2 x 2 blocks; only its block (1, 1) is non-zero.
  std::vector<uint8_t> level(2 * 16, 0);
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Block (1, 1) of the level lies one 16-byte row down and one 8-byte block across.
  std::memcpy(level.data() + 16 + 8, block, 8);
  TileLevel(256, 256, 5, gpu::kDxt1, 0, tiled.data() + baseSize + LevelDataOffset(layout, 0, 5), nullptr, level.data(),
            16, nullptr);
  // 57344 is the start of the tail area; inside it the block is at the level's (2, 0) plus (1, 1).
  // The last argument is the base-2 logarithm of the 8-byte block.
  const std::size_t expected = 57344 + TiledBlockAddress(2 + 1, 0 + 1, 2, 3);
  EXPECT_EQ(std::memcmp(tiled.data() + expected, block, 8), 0);
  // The eight written bytes are all non-zero, so any other non-zero byte means a write outside the
  // block.
  EXPECT_EQ(std::count(tiled.begin(), tiled.end(), 0), std::ptrdiff_t(total - 8));
}

TEST(Tiling, OverlappingSourceAndDestinationGoThroughAScratchCopy) {
  const uint32_t width = 64, height = 64;  // 4-byte elements
  const std::vector<uint8_t> original = RandomBytes(width * height * 4, 7);
  std::vector<uint8_t> buffer(TiledAreaExtent(width, height, 4));
  std::copy(original.begin(), original.end(), buffer.begin());
  // Source and destination are the same memory. Tiling moves elements to other places, so writing
  // straight into it would overwrite some that are not yet read.
  ASSERT_EQ(TileLevel(width, height, 0, gpu::k8888, 0, buffer.data(), nullptr, buffer.data(), width * 4, nullptr),
            kTexOk);
  std::vector<uint8_t> back(original.size());
  UntileLevel(back.data(), width * 4, nullptr, buffer.data(), width, height, nullptr, 4);
  EXPECT_EQ(back, original);
}

TEST(Tiling, PointAndRectangleSelectPartsOfALevel) {
  const uint32_t width = 64, height = 64;
  const std::vector<uint8_t> source = RandomBytes(width * height, 3);
  std::vector<uint8_t> tiled(TiledAreaExtent(width, height, 1), 0);
  // The 16 x 8 rectangle from (8, 4) goes to (32, 40). placed is that point plus the rectangle's
  // size, and the comparison adds the (8, 4) back when it indexes the source.
  const TexRect rect{8, 4, 24, 12};
  const TexPoint point{32, 40};
  TileLevel(width, height, 0, gpu::k8, kTilePackedMipsOff, tiled.data(), &point, source.data(), width, &rect);
  std::vector<uint8_t> back(16 * 8, 0);
  const TexRect placed{32, 40, 48, 48};
  UntileLevel(back.data(), 16, nullptr, tiled.data(), width, height, &placed, 1);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(back[y * 16 + x], source[(4 + y) * width + 8 + x]) << x << "," << y;
}

// ---------------------------------------------------------------------------------------
// Decoding

struct Pixel {
  // The members follow the byte order of native ARGB in memory, blue first, so Pixel{0, 0, 255,
  // 255} is opaque red.
  int b, g, r, a;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(r " << p.r << " g " << p.g << " b " << p.b << " a " << p.a << ")";
}

// Decodes one 4 x 4 block to 16 native ARGB pixels.
std::vector<Pixel> DecodeBlockPixels(const std::vector<uint8_t>& block, uint32_t format, uint32_t flags = 0) {
  std::vector<uint8_t> argb(16 * 4);
  EXPECT_EQ(ConvertSurface(argb.data(), 16, 4, 4, kArgbNativeFormat, nullptr, block.data(), uint32_t(block.size()),
                           format, nullptr, flags, 0.0f),
            kTexOk);
  std::vector<Pixel> pixels;
  for (int i = 0; i < 16; ++i) pixels.push_back({argb[i * 4], argb[i * 4 + 1], argb[i * 4 + 2], argb[i * 4 + 3]});
  return pixels;
}

std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  // Writes the plain little-endian form, which suits the unswapped codes; the console codes expect
  // each 16-bit unit swapped.
  std::vector<uint8_t> block(8);
  StoreU16(block.data(), c0, false);
  StoreU16(block.data() + 2, c1, false);
  StoreU32(block.data() + 4, indices, false);
  return block;
}

// Texel i takes index i % 4.
constexpr uint32_t kIndexRamp = 0xE4E4E4E4;

// With the larger endpoint first there are four colours: index 2 is two parts red to one blue, 170
// and 85. With the order reversed, index 2 is the midpoint, 127.5 rounded to 128, and index 3 is
// transparent black.
TEST(Decoding, Dxt1FourColourAndThreeColourPalettes) {
  const auto four = DecodeBlockPixels(ColourBlock(0xF800, 0x001F, kIndexRamp), kDxt1Unswapped);
  EXPECT_EQ(four[0], (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(four[1], (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(four[2], (Pixel{85, 0, 170, 255}));
  EXPECT_EQ(four[3], (Pixel{170, 0, 85, 255}));
  const auto three = DecodeBlockPixels(ColourBlock(0x001F, 0xF800, kIndexRamp), kDxt1Unswapped);
  EXPECT_EQ(three[2], (Pixel{128, 0, 128, 255}));
  EXPECT_EQ(three[3], (Pixel{0, 0, 0, 0}));
}

TEST(Decoding, ConsoleByteOrderIsUndoneBeforeDecoding) {
  std::vector<uint8_t> block = ColourBlock(0xF800, 0x07E0, 0x1B1B1B1B);
  const auto native = DecodeBlockPixels(block, kDxt1Unswapped);
  // Swapping the bytes of every 16-bit unit gives the console form: the endpoint 0xF800, stored as
  // 00 F8, becomes F8 00.
  for (std::size_t i = 0; i < block.size(); i += 2) std::swap(block[i], block[i + 1]);
  EXPECT_EQ(DecodeBlockPixels(block, kDxt1ConsoleFormat), native);
}

std::vector<uint8_t> AlphaBlock(uint8_t a0, uint8_t a1, const int indices[16]) {
  std::vector<uint8_t> block(8, 0);
  block[0] = a0;
  block[1] = a1;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(indices[i]) << (3 * i);
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
  return block;
}

constexpr int kEveryAlphaIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

TEST(Decoding, Dxt5AlphaModesAndBlackForIndexThreeOfAThreeColourHalf) {
  std::vector<uint8_t> block = AlphaBlock(210, 70, kEveryAlphaIndex);
  // The library applies the endpoint order to the colour half of DXT5 too, so index 3 is black
  // here, whereas DecodeColourBlock in tests/stored_pixels.h takes four colours for DXT5.
  const auto colour = ColourBlock(0x001F, 0xF800, kIndexRamp);  // c0 <= c1
  block.insert(block.end(), colour.begin(), colour.end());
  const auto pixels = DecodeBlockPixels(block, kDxt5Unswapped);
  const int eight[8] = {210, 70, 190, 170, 150, 130, 110, 90};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i].a, eight[i]) << i;
  EXPECT_EQ(pixels[3], (Pixel{0, 0, 0, 170})) << "black colour, alpha from the alpha half";
  EXPECT_EQ(pixels[2], (Pixel{128, 0, 128, 190}));

  std::vector<uint8_t> six = AlphaBlock(50, 200, kEveryAlphaIndex);
  six.insert(six.end(), colour.begin(), colour.end());
  const auto sixPixels = DecodeBlockPixels(six, kDxt5Unswapped);
  // With the smaller endpoint first, fifths of 150 are steps of 30, and indices 6 and 7 are fixed
  // at 0 and 255.
  const int expected[8] = {50, 200, 80, 110, 140, 170, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sixPixels[i].a, expected[i]) << i;
}

TEST(Decoding, Dxt3ExplicitAlphaAndPremultipliedSource) {
  std::vector<uint8_t> block(8);
  // Byte i holds texel 2 * i in its low half and the next texel in its high half; byte 1 is 0x32.
  for (int i = 0; i < 8; ++i) block[i] = uint8_t((2 * i + 1) << 4 | (2 * i));  // texel i -> i
  const auto colour = ColourBlock(0xFFFF, 0x0000, 0);                          // all white
  block.insert(block.end(), colour.begin(), colour.end());
  const auto pixels = DecodeBlockPixels(block, kDxt3Unswapped);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pixels[i].a, i * 17) << i;

  // Premultiplied: grey 0x8410 (about half) with alpha 1/2 decodes to white.
  std::vector<uint8_t> half(8, 0x88);  // every alpha 8/15
  const auto grey = ColourBlock(0x8410, 0x0000, 0);
  half.insert(half.end(), grey.begin(), grey.end());
  const auto divided = DecodeBlockPixels(half, kDxt3Unswapped, kConvertSourcePremultiplied);
  // 16/31 is 0.516 and 8/15 is 0.533; their quotient 0.968 times 255 is 246.8, rounded to 247.
  // Without the flag the red stays 16/31 * 255 = 131.6, so 132.
  EXPECT_EQ(divided[0].r, 247);  // (16/31) / (8/15), below the clamp
  const auto plain = DecodeBlockPixels(half, kDxt3Unswapped);
  EXPECT_EQ(plain[0].r, 132);
}

TEST(Decoding, Dxt5AIsGreyWithEqualAlpha) {
  const auto pixels = DecodeBlockPixels(AlphaBlock(255, 0, kEveryAlphaIndex), kDxt5AUnswapped);
  // Sevenths of 255 rounded to nearest: index 2 is 6 * 255 / 7 = 218.6, so 219, where cutting off
  // the fraction would give 218.
  const int values[8] = {255, 0, 219, 182, 146, 109, 73, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i], (Pixel{values[i], values[i], values[i], values[i]})) << i;
}

TEST(Decoding, Ctx1SendsXToRedAndBlueAndYToGreenAndAlpha) {
  std::vector<uint8_t> block(8);
  StoreU16(block.data(), 0xC030, false);      // X 0xC0, Y 0x30
  StoreU16(block.data() + 2, 0x0090, false);  // X 0x00, Y 0x90
  StoreU32(block.data() + 4, kIndexRamp, false);
  const auto pixels = DecodeBlockPixels(block, kCtx1Unswapped);
  EXPECT_EQ(pixels[0], (Pixel{0xC0, 0x30, 0xC0, 0x30}));
  EXPECT_EQ(pixels[1], (Pixel{0x00, 0x90, 0x00, 0x90}));
  // Index 2 is two thirds of the first endpoint and one third of the second: X is 0xC0 * 2 / 3 =
  // 0x80 and Y is (2 * 0x30 + 0x90) / 3 = 0x50.
  EXPECT_EQ(pixels[2], (Pixel{0x80, 0x50, 0x80, 0x50}));
  EXPECT_EQ(pixels[3], (Pixel{0x40, 0x70, 0x40, 0x70}));
  // In console byte order each endpoint lies as its X byte, then its Y byte.
  std::vector<uint8_t> console = {0xC0, 0x30, 0x00, 0x90, 0xE4, 0xE4, 0xE4, 0xE4};
  EXPECT_EQ(DecodeBlockPixels(console, kCtx1ConsoleFormat), pixels);
}

// ---------------------------------------------------------------------------------------
// Encoding

std::vector<float> FloatBlock(const std::vector<Rgba>& texels) {
  std::vector<float> image;
  for (const Rgba& t : texels) image.insert(image.end(), {t.r, t.g, t.b, t.a});
  return image;
}

std::vector<uint8_t> Encode(const std::vector<float>& image, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t flags = kConvertNoDither, float threshold = 0.5f, int workers = 1) {
  const uint32_t bytes = GpuFormat(GpuFormatOf(format)).BytesPerBlock();
  // Partial blocks at the edge count as whole ones: a 33-texel row of an 8-byte format takes 9 * 8
  // = 72 bytes.
  const uint32_t pitch = (width + 3) / 4 * bytes;
  // Filled with 0xCD so that a byte the encoder leaves unwritten shows up instead of passing as a
  // zero.
  std::vector<uint8_t> encoded(pitch * ((height + 3) / 4), 0xCD);
  EXPECT_EQ(ConvertSurface(encoded.data(), pitch, width, height, format, nullptr, image.data(), width * 16,
                           kFloatImageFormat, nullptr, flags, threshold, workers),
            kTexOk);
  return encoded;
}

std::vector<Rgba> Uniform(const Rgba& colour) { return std::vector<Rgba>(16, colour); }

TEST(Encoding, FullyTransparentDxt1BlockHasTheSameBytesInEitherOrder) {
  std::vector<Rgba> texels;
  // Alpha is 0 or 0.49, below the 0.5 threshold everywhere, so every texel takes index 3. The
  // expected 16-bit units are 0x0000 and 0xFFFF, which read the same with their bytes swapped.
  for (int i = 0; i < 16; ++i) texels.push_back({float(i) / 15, 0.5f, 1.0f, 0.49f * float(i % 2)});
  const std::vector<uint8_t> expected = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Encode(FloatBlock(texels), 4, 4, kDxt1ConsoleFormat), expected);
  EXPECT_EQ(Encode(FloatBlock(texels), 4, 4, kDxt1Unswapped), expected);
}

TEST(Encoding, PartlyTransparentDxt1UsesThreeColoursAndIndexThree) {
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i)
    texels.push_back({0.4f + 0.2f * float(i) / 15, 0.6f - 0.2f * float(i) / 15, 0.25f, i % 5 == 0 ? 0.2f : 1.0f});
  const auto block = Encode(FloatBlock(texels), 4, 4, kDxt1Unswapped);
  // Three-colour mode needs the first endpoint not to exceed the second, and only then is index 3
  // transparent.
  EXPECT_LE(LoadU16(block.data(), false), LoadU16(block.data() + 2, false));
  const auto pixels = DecodeBlockPixels(block, kDxt1Unswapped);
  const uint32_t indices = LoadU32(block.data() + 4, false);
  for (int i = 0; i < 16; ++i) {
    // Checks both directions: texels 0, 5, 10 and 15 must have index 3, and no opaque texel may
    // have it, as it would vanish.
    EXPECT_EQ((indices >> (2 * i) & 3) == 3, i % 5 == 0) << i;
    if (i % 5 == 0) {
      EXPECT_EQ(pixels[i], (Pixel{0, 0, 0, 0})) << i;
    } else {
      EXPECT_NEAR(pixels[i].r, texels[i].r * 255, 16) << i;
      EXPECT_EQ(pixels[i].a, 255) << i;
    }
  }
}

// One flat colour could be written with two equal endpoints, but that would select three-colour
// mode, so the encoder must keep them apart even at black and white, where one side of the range
// has no room.
TEST(Encoding, OpaqueColourBlocksUseFourColoursLargerEndpointFirst) {
  const std::vector<std::vector<Rgba>> blocks = {Uniform({0.2f, 0.4f, 0.6f, 1}), Uniform({0, 0, 0, 1}),
                                                 Uniform({1, 1, 1, 1}), Uniform({0.5f, 0.25f, 0.75f, 1})};
  for (const auto& texels : blocks) {
    const auto dxt1 = Encode(FloatBlock(texels), 4, 4, kDxt1Unswapped);
    EXPECT_GT(LoadU16(dxt1.data(), false), LoadU16(dxt1.data() + 2, false));
    const auto dxt5 = Encode(FloatBlock(texels), 4, 4, kDxt5Unswapped);
    EXPECT_GT(LoadU16(dxt5.data() + 8, false), LoadU16(dxt5.data() + 10, false));
    for (const Pixel& p : DecodeBlockPixels(dxt1, kDxt1Unswapped)) {
      // Red and blue have 5 bits and green has 6, hence the tighter limit for green.
      EXPECT_NEAR(p.r, texels[0].r * 255, 2);
      EXPECT_NEAR(p.g, texels[0].g * 255, 1);
      EXPECT_NEAR(p.b, texels[0].b * 255, 2);
      EXPECT_EQ(p.a, 255);
    }
  }
}

TEST(Encoding, ColoursOnOnePaletteLineDecodeExactly) {
  // Four greys at 0, 1/3, 2/3 and 1 of the way from black to white, and four blues.
  for (const float blue : {1.0f, 0.0f}) {
    std::vector<Rgba> texels;
    for (int i = 0; i < 16; ++i) {
      // Visits the four steps in the order 0, 3, 2, 1, each four times; they match the four
      // palette colours, so 0, 85, 170 and 255 must come back to within 1.
      const float v = float((i * 7) % 4) / 3;
      // With blue at 1 the texel is grey; with 0 its red and green stay 0.
      texels.push_back({blue == 1 ? v : 0, blue == 1 ? v : 0, v, 1});
    }
    const auto pixels = DecodeBlockPixels(Encode(FloatBlock(texels), 4, 4, kDxt1ConsoleFormat), kDxt1ConsoleFormat);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(pixels[i].r, texels[i].r * 255, 1) << i;
      EXPECT_NEAR(pixels[i].g, texels[i].g * 255, 1) << i;
      EXPECT_NEAR(pixels[i].b, texels[i].b * 255, 1) << i;
    }
  }
}

struct AlphaCase {
  const char* name;
  std::vector<int> alphas;    // 16 values 0..255 (fewer repeat the last)
  int firstByte, secondByte;  // -1: only the order is checked
  // Whether the block's first byte is at most its second, which is how a decoder tells the
  // six-value mode.
  bool sixValue;
};

class AlphaEncodingTest : public testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaEncodingTest, ModeEndpointsAndDecodedValues) {
  const AlphaCase& c = GetParam();
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i) {
    const int alpha = c.alphas[std::min<std::size_t>(i, c.alphas.size() - 1)];
    texels.push_back({0.5f, 0.5f, 0.5f, float(alpha) / 255});
  }
  for (uint32_t format : {kDxt5AUnswapped, kDxt5Unswapped}) {
    const auto block = Encode(FloatBlock(texels), 4, 4, format);
    if (c.firstByte >= 0) {
      EXPECT_EQ(block[0], c.firstByte);
      EXPECT_EQ(block[1], c.secondByte);
    }
    EXPECT_EQ(block[0] <= block[1], c.sixValue);
    const auto pixels = DecodeBlockPixels(block, format);
    for (int i = 0; i < 16; ++i) {
      const int alpha = int(texels[i].a * 255 + 0.5f);
      // 0 and 255 are fixed entries of the six-value mode, and one or two distinct alphas can be
      // the endpoints themselves, so these must be exact. Other values may land up to 10 off.
      if (alpha == 0 || alpha == 255 || c.alphas.size() <= 2) {
        EXPECT_EQ(pixels[i].a, alpha) << i;  // exact where the mode has the value
      } else {
        EXPECT_NEAR(pixels[i].a, alpha, 10) << i;
      }
    }
  }
}

// A single alpha of 128 gives equal endpoints, which count as six-value, with index 0 for each
// texel. 40 and 220 alone contain no extreme, so they are stored larger first as 220, 40, in
// eight-value mode.
INSTANTIATE_TEST_SUITE_P(
    AlphaBlocks, AlphaEncodingTest,
    testing::Values(AlphaCase{"AllOpaque", {255}, 255, 255, true},
                    AlphaCase{"EqualEndpointsInEightValueMode", {128}, 128, 128, true},
                    AlphaCase{"ExtremesUseSixValueMode", {0, 255, 100, 180, 140, 120, 0, 255, 160}, -1, -1, true},
                    AlphaCase{"AllTransparent", {0}, -1, -1, true},
                    AlphaCase{"MiddleValuesUseEightValueMode", {30, 200, 90, 120, 170, 60}, -1, -1, false},
                    AlphaCase{"TwoValues", {40, 220}, 220, 40, false}),
    [](const testing::TestParamInfo<AlphaCase>& test) { return std::string(test.param.name); });

TEST(Encoding, AllOpaqueAlphaBlockBytes) {
  const auto block = Encode(FloatBlock(Uniform({0.1f, 0.2f, 0.3f, 1.0f})), 4, 4, kDxt5AUnswapped);
  // Opaque texels take endpoint 0 rather than the fixed 255 of index 7, so the index bytes stay
  // zero.
  EXPECT_EQ(block, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  const auto equal = Encode(FloatBlock(Uniform({0.1f, 0.2f, 0.3f, 0.5f})), 4, 4, kDxt5AUnswapped);
  EXPECT_EQ(equal, (std::vector<uint8_t>{128, 128, 0, 0, 0, 0, 0, 0}));
}

// Checks every texel of encoded alpha blocks against the index rules of the two modes.
TEST(Encoding, AlphaIndicesFollowTheRulesOfTheirMode) {
  std::mt19937 random(5);
  int belowLow = 0, aboveHigh = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<Rgba> texels;
    const int base = int(random() % 200), spread = 1 + int(random() % 60);
    for (int i = 0; i < 16; ++i) {
      int alpha = base + int(random() % spread);
      if (random() % 7 == 0) alpha = random() % 2 ? 0 : 255;
      if (random() % 9 == 0) alpha = base + int(random() % 3);  // crowd the low end
      texels.push_back({0, 0, 0, float(std::min(alpha, 255)) / 255});
    }
    const auto block = Encode(FloatBlock(texels), 4, 4, kDxt5AUnswapped);
    uint64_t bits = 0;
    // Goes from byte 7 down to byte 2, so byte 2 ends up lowest and texel i has the bits from 3 *
    // i.
    for (int i = 7; i >= 2; --i) bits = bits << 8 | block[i];
    const int first = block[0], second = block[1];
    const bool sixValue = first <= second;
    for (int i = 0; i < 16; ++i) {
      const int q = int(std::floor(texels[i].a * 255 + 0.5f));
      const int index = int(bits >> (3 * i) & 7);
      if (first == 255 && second == 255 && bits == 0) continue;  // all opaque
      if (!sixValue) {
        // An alpha of exactly 0 or 255 has no entry in eight-value mode unless it is an endpoint,
        // so its presence must have forced the other mode.
        ASSERT_FALSE(q == 0 || q == 255) << "eight-value mode only without extremes";
        continue;
      }
      if (q < first) {
        ++belowLow;
        // Below the first endpoint a texel goes to 0 (index 6) or to that endpoint (index 0),
        // whichever is nearer, with a tie going to 0. With first 50, alpha 25 takes index 6 and 26
        // takes index 0.
        ASSERT_EQ(index, 2 * q <= first ? 6 : 0) << q << " below " << first;
      } else if (q > second) {
        ++aboveHigh;
        // The same at the top, with a tie going to 255: with second 200, 2 * 228 = 456 reaches 455
        // and takes index 7, while 227 takes index 1.
        ASSERT_EQ(index, 2 * q >= second + 255 ? 7 : 1) << q << " above " << second;
      } else {
        ASSERT_TRUE(index <= 5) << q << " between " << first << " and " << second;
      }
    }
  }
  // Makes sure the random blocks really reached both rules; otherwise the loop could pass without
  // checking them.
  EXPECT_GT(belowLow, 0);
  EXPECT_GT(aboveHigh, 0);
}

TEST(Encoding, Dxt5AKeepsOnlyAlpha) {
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i) texels.push_back({float(i) / 15, 1.0f - float(i) / 15, 0.3f, 0.4f});
  for (const Pixel& p : DecodeBlockPixels(Encode(FloatBlock(texels), 4, 4, kDxt5AConsoleFormat), kDxt5AConsoleFormat))
    EXPECT_EQ(p, (Pixel{102, 102, 102, 102}));
}

TEST(Encoding, Ctx1FromRedAndGreenWithEqualEndpointsMovedApart) {
  const auto flat = Encode(FloatBlock(Uniform({0.5f, 0.25f, 0.9f, 0.1f})), 4, 4, kCtx1ConsoleFormat);
  EXPECT_EQ(flat[0], 128);  // X of e0, console order: X byte first
  EXPECT_EQ(flat[1], 64);
  // Both endpoints would be (128, 64); the second is raised by one in X and in Y so that they
  // differ.
  EXPECT_EQ(flat[2], 129);
  EXPECT_EQ(flat[3], 65);
  // Points at 0, 1/3, 2/3 and 1 of a line come back exactly.
  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i) {
    const float t = float((i * 5) % 4) / 3;
    texels.push_back({0.2f + 0.6f * t, 0.9f - 0.6f * t, 0, 0});
  }
  const auto pixels = DecodeBlockPixels(Encode(FloatBlock(texels), 4, 4, kCtx1ConsoleFormat), kCtx1ConsoleFormat);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(pixels[i].r, texels[i].r * 255, 1) << i;
    EXPECT_NEAR(pixels[i].g, texels[i].g * 255, 1) << i;
  }
}

TEST(Encoding, BlockToBlockGoesThroughFloatsAndCtx1IgnoresDithering) {
  std::vector<uint8_t> dxt1 = ColourBlock(0xF800, 0x001F, kIndexRamp);
  std::vector<uint8_t> dxt5(16, 0);
  ASSERT_EQ(ConvertSurface(dxt5.data(), 16, 4, 4, kDxt5Unswapped, nullptr, dxt1.data(), 8, kDxt1Unswapped, nullptr,
                           kConvertNoDither, 0.5f),
            kTexOk);
  // The four-colour source is opaque throughout, so the alpha half must have 255 as both
  // endpoints.
  EXPECT_EQ(std::vector<uint8_t>(dxt5.begin(), dxt5.begin() + 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(DecodeBlockPixels(dxt5, kDxt5Unswapped), DecodeBlockPixels(dxt1, kDxt1Unswapped));

  std::vector<Rgba> texels;
  for (int i = 0; i < 16; ++i) texels.push_back({float(i * i) / 225, float(i % 3) / 2, 0, 0});
  EXPECT_EQ(Encode(FloatBlock(texels), 4, 4, kCtx1ConsoleFormat, 0),
            Encode(FloatBlock(texels), 4, 4, kCtx1ConsoleFormat, kConvertNoDither));
}

TEST(Encoding, PremultiplyFlagScalesColourByAlpha) {
  const auto image = FloatBlock(Uniform({1.0f, 1.0f, 1.0f, 0.5f}));
  const auto plain = DecodeBlockPixels(Encode(image, 4, 4, kDxt5Unswapped), kDxt5Unswapped);
  const auto scaled = DecodeBlockPixels(
      Encode(image, 4, 4, kDxt5Unswapped, kConvertNoDither | kConvertDestinationPremultiplied), kDxt5Unswapped);
  EXPECT_EQ(plain[0].r, 255);
  EXPECT_NEAR(scaled[0].r, 128, 2);
  EXPECT_EQ(scaled[0].a, 128);
}

TEST(Encoding, DitheringSpreadsErrorUnlessTurnedOff) {
  // A shallow ramp that the palette cannot follow texel by texel.
  std::vector<float> image;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float v = 0.3f + 0.004f * float(x + y) + (x % 3 == 0 ? 0.02f : 0.0f);
      image.insert(image.end(), {v, v * 0.8f, 0.2f, 0.5f + 0.01f * float(x)});
    }
  const auto plain = Encode(image, 8, 8, kDxt5ConsoleFormat, kConvertNoDither);
  const auto dithered = Encode(image, 8, 8, kDxt5ConsoleFormat, 0);
  EXPECT_NE(plain, dithered);
  // Dithering keeps each block's mean closer to the source's.
  std::vector<uint8_t> a(8 * 8 * 4), b(8 * 8 * 4);
  ConvertSurface(a.data(), 32, 8, 8, kArgbNativeFormat, nullptr, plain.data(), 32, kDxt5ConsoleFormat, nullptr, 0, 0);
  ConvertSurface(b.data(), 32, 8, 8, kArgbNativeFormat, nullptr, dithered.data(), 32, kDxt5ConsoleFormat, nullptr, 0,
                 0);
  double sourceSum = 0, plainSum = 0, ditheredSum = 0;
  for (int i = 0; i < 64; ++i) {
    sourceSum += image[i * 4 + 3] * 255;
    plainSum += a[i * 4 + 3];
    ditheredSum += b[i * 4 + 3];
  }
  // Compares alpha sums over all 64 texels, not block by block; dithering may be worse than plain
  // by at most 1 level in total.
  EXPECT_LE(std::fabs(ditheredSum - sourceSum), std::fabs(plainSum - sourceSum) + 1);
}

TEST(Encoding, EdgeBlocksOfSmallLevelsRepeatTheirTexels) {
  const std::vector<float> image = {1, 0, 0, 1, 0, 0, 1, 1};  // 2 x 1: red, blue
  const auto block = Encode(image, 2, 1, kDxt1ConsoleFormat);
  // Only two texels of the block exist, and decoding writes just those two pixels, so 8 bytes are
  // enough. Red comes out as 0, 0, 255, 255, blue first.
  std::vector<uint8_t> argb(2 * 4);
  ConvertSurface(argb.data(), 8, 2, 1, kArgbNativeFormat, nullptr, block.data(), 8, kDxt1ConsoleFormat, nullptr, 0, 0);
  EXPECT_EQ(argb, (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

// ---------------------------------------------------------------------------------------
// Every instruction set and worker count gives the plain encoders' bytes

struct PictureCase {
  const char* name;
  uint32_t width, height;
  // Called row by row with one generator, so a picture's random draws have a fixed order.
  Rgba (*texel)(uint32_t x, uint32_t y, std::mt19937& random);
  bool large = false;  // encoded to DXT5 alone, on several workers only
};

// Found by GoogleTest through its name, so that messages show the case's name instead of its raw
// bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

float RandomLevel(std::mt19937& random) { return float(random() % 256) / 255; }

std::vector<float> Picture(const PictureCase& c) {
  std::mt19937 random(c.width * 7919 + c.height);
  std::vector<float> image;
  for (uint32_t y = 0; y < c.height; ++y)
    for (uint32_t x = 0; x < c.width; ++x) {
      const Rgba texel = c.texel(x, y, random);
      image.insert(image.end(), {texel.r, texel.g, texel.b, texel.a});
    }
  return image;
}

Rgba Smooth(uint32_t x, uint32_t y, std::mt19937&) {
  // Alpha falls no lower than 1 - 255 / 512 = 0.502 over the 256 columns, just above the 0.5
  // threshold, so no DXT1 texel here is transparent.
  return {float(x) / 255, float(y) / 255, float(x + y) / 510, 1.0f - float(x) / 512};
}
Rgba Noisy(uint32_t, uint32_t, std::mt19937& random) {
  // Braces evaluate their items from left to right, so the four draws go to red, green, blue and
  // alpha in that order on every compiler.
  return {RandomLevel(random), RandomLevel(random), RandomLevel(random), RandomLevel(random)};
}
// Alpha on either side of the DXT1 threshold and at the ends.
Rgba ThresholdAlpha(uint32_t, uint32_t, std::mt19937& random) {
  constexpr float kAlphas[5] = {0.0f, 0.25f, 0.49f, 0.5f, 1.0f};
  return {RandomLevel(random), RandomLevel(random), RandomLevel(random), kAlphas[random() % 5]};
}
Rgba SolidBlocks(uint32_t x, uint32_t y, std::mt19937&) {
  // Seeded by the block's coordinates, so all 16 texels of a block draw the same colour, whatever
  // order they come in. About half of the blocks are opaque.
  std::mt19937 block(x / 4 * 65537 + y / 4);
  return {RandomLevel(block), RandomLevel(block), RandomLevel(block), block() % 2 ? 1.0f : RandomLevel(block)};
}
// Few distinct colours, whose splits tie.
Rgba FewLevels(uint32_t, uint32_t, std::mt19937& random) {
  return {float(random() % 3) / 2, float(random() % 2), float(random() % 3) / 2, float(random() % 3) / 2};
}
Rgba OutOfRangeAndNan(uint32_t x, uint32_t y, std::mt19937& random) {
  // Each channel runs from -1 to 2, and about one texel in seven also gets a NaN in a random
  // channel, so the instruction sets must agree on clamping and on NaN as well.
  Rgba texel = {3 * RandomLevel(random) - 1, 3 * RandomLevel(random) - 1, 3 * RandomLevel(random) - 1,
                3 * RandomLevel(random) - 1};
  if ((x + 3 * y) % 7 == 0) texel[int(random() % 4)] = std::nanf("");
  return texel;
}
Rgba PhotoLike(uint32_t x, uint32_t y, std::mt19937& random) {
  const float fx = float(x), fy = float(y);
  return {0.5f + 0.3f * std::sin(fx / 17) + 0.15f * std::cos(fy / 9) + 0.05f * RandomLevel(random),
          0.5f + 0.3f * std::sin((fx + fy) / 31) + 0.1f * RandomLevel(random),
          0.4f + 0.3f * std::cos(fx * fy / 4000) + 0.05f * RandomLevel(random), 0.5f + 0.5f * std::sin(fx / 50)};
}

// Leaves the kernels and the worker count as every other test expects them.
class SameBytesTest : public testing::TestWithParam<PictureCase> {
 protected:
  // The choice of instruction set outlives a test, so it is put back here, which GoogleTest does
  // even after a failed ASSERT.
  void TearDown() override { UseInstructionSet(UsableInstructionSets().back()); }
};

TEST_P(SameBytesTest, AsThePlainEncodersOnOneWorker) {
  const PictureCase& c = GetParam();
  const std::vector<float> image = Picture(c);
  const std::vector<uint32_t> formats =
      c.large ? std::vector<uint32_t>{kDxt5ConsoleFormat}
              : std::vector<uint32_t>{kDxt1ConsoleFormat, kDxt1Unswapped,      kDxt3Unswapped,
                                      kDxt5ConsoleFormat, kDxt5AConsoleFormat, kCtx1ConsoleFormat};
  const std::vector<uint32_t> flagSets =
      c.large ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, kConvertNoDither, kConvertDestinationPremultiplied};
  const std::vector<int> workerCounts = c.large ? std::vector<int>{6} : std::vector<int>{1, 6};
  for (const uint32_t format : formats)
    for (const uint32_t flags : flagSets) {
      // The reference must come from the plain encoders, and the loop below leaves another set
      // chosen, so this is set again for each format and flag set.
      UseInstructionSet(InstructionSet::Plain);
      const std::vector<uint8_t> plain = Encode(image, c.width, c.height, format, flags);
      for (const InstructionSet set : UsableInstructionSets())
        for (const int workers : workerCounts) {
          UseInstructionSet(set);
          EXPECT_TRUE(Encode(image, c.width, c.height, format, flags, 0.5f, workers) == plain)
              << "format " << std::hex << format << std::dec << ", flags " << flags << ", instruction set " << int(set)
              << ", " << workers << " workers";
        }
      // Decoding and packing pixels share their rows out the same way.
      std::vector<std::vector<uint8_t>> decoded;
      // Decoding runs on whichever set the loop above used last, so only the worker count differs
      // between the two results.
      for (const int workers : {1, 6}) {
        const uint32_t pitch = (c.width + 3) / 4 * GpuFormat(GpuFormatOf(format)).BytesPerBlock();
        decoded.emplace_back(std::size_t(c.width) * c.height * 4);
        ASSERT_EQ(ConvertSurface(decoded.back().data(), c.width * 4, c.width, c.height, kArgbNativeFormat, nullptr,
                                 plain.data(), pitch, format, nullptr, kConvertSourcePremultiplied, 0.0f, workers),
                  kTexOk);
      }
      EXPECT_TRUE(decoded[0] == decoded[1]) << "decoding format " << std::hex << format;
    }
}

// 1 x 1, 3 x 5 and 33 x 70 leave partial blocks at the edges: 33 x 70 makes 9 x 18 blocks, the
// last column one texel wide and the last row two high.
INSTANTIATE_TEST_SUITE_P(Pictures, SameBytesTest,
                         testing::Values(PictureCase{"OnePixel", 1, 1, Noisy}, PictureCase{"Odd", 3, 5, Noisy},
                                         PictureCase{"Smooth", 256, 256, Smooth}, PictureCase{"Noisy", 33, 70, Noisy},
                                         PictureCase{"ThresholdAlpha", 64, 40, ThresholdAlpha},
                                         PictureCase{"SolidBlocks", 64, 64, SolidBlocks},
                                         PictureCase{"FewLevels", 48, 48, FewLevels},
                                         PictureCase{"OutOfRangeAndNan", 20, 24, OutOfRangeAndNan},
                                         PictureCase{"PhotoLike", 128, 100, PhotoLike},
                                         PictureCase{"PhotoLikeLarge", 4096, 4096, PhotoLike, true}),
                         [](const testing::TestParamInfo<PictureCase>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Pixel layouts and surface conversion

struct LayoutPixelCase {
  const char* name;
  uint32_t code;
  std::vector<uint8_t> bytes;
  float r, g, b, a;
};

class PixelLayoutTest : public testing::TestWithParam<LayoutPixelCase> {};

TEST_P(PixelLayoutTest, UnpacksToFloatsAndPacksBack) {
  const LayoutPixelCase& c = GetParam();
  float pixel[4] = {-1, -1, -1, -1};
  ASSERT_EQ(ConvertSurface(pixel, 16, 1, 1, kFloatImageFormat, nullptr, c.bytes.data(), uint32_t(c.bytes.size()),
                           c.code, nullptr, 0, 0.0f),
            kTexOk);
  EXPECT_NEAR(pixel[0], c.r, 1e-6);
  EXPECT_NEAR(pixel[1], c.g, 1e-6);
  EXPECT_NEAR(pixel[2], c.b, 1e-6);
  EXPECT_NEAR(pixel[3], c.a, 1e-6);
  std::vector<uint8_t> back(c.bytes.size(), 0);
  ASSERT_EQ(ConvertSurface(back.data(), uint32_t(back.size()), 1, 1, c.code, nullptr, pixel, 16, kFloatImageFormat,
                           nullptr, 0, 0.5f),
            kTexOk);
  // Fields the layout has no channel for (X8, X1, X4) come back as ones.
  std::vector<uint8_t> expected = c.bytes;
  // X8 is the fourth byte; X1 and X4 are the top bit and the top four bits of a little-endian
  // 16-bit pixel, so they sit in byte 1.
  if (c.code == 0x28280006) expected[3] = 0xFF;
  if (c.code == 0x28280003) expected[1] |= 0x80;
  if (c.code == 0x2828000F) expected[1] |= 0xF0;
  EXPECT_EQ(back, expected);
}

// Values of 16 bits lie low byte first: R5G6B5 bytes 1F F8 make 0xF81F, red 31, green 0, blue 31.
// X1R5G5B5 bytes 21 04 make 0x0421, which is 1 in each 5-bit field.
INSTANTIATE_TEST_SUITE_P(
    TgaLayouts, PixelLayoutTest,
    testing::Values(LayoutPixelCase{"A8R8G8B8", 0x18280006, {0x33, 0x66, 0x99, 0xCC}, 0.6f, 0.4f, 0.2f, 0.8f},
                    LayoutPixelCase{"X8R8G8B8", 0x28280006, {0x33, 0x66, 0x99, 0x00}, 0.6f, 0.4f, 0.2f, 1},
                    LayoutPixelCase{"R5G6B5", 0x28280004, {0x1F, 0xF8}, 1, 0, 1, 1},
                    LayoutPixelCase{"X1R5G5B5", 0x28280003, {0x21, 0x04}, 1.0f / 31, 1.0f / 31, 1.0f / 31, 1},
                    LayoutPixelCase{"A1R5G5B5", 0x18280003, {0x00, 0xFC}, 31.0f / 31, 0, 0, 1},
                    LayoutPixelCase{"A4R4G4B4", 0x1828000F, {0x21, 0x43}, 3.0f / 15, 2.0f / 15, 1.0f / 15, 4.0f / 15},
                    LayoutPixelCase{"L8", 0x28000002, {0x80}, 128.0f / 255, 128.0f / 255, 128.0f / 255, 1},
                    LayoutPixelCase{
                        "A8L8", 0x0800000A, {0x40, 0xC0}, 64.0f / 255, 64.0f / 255, 64.0f / 255, 192.0f / 255},
                    LayoutPixelCase{"X4R4G4B4", 0x2828000F, {0x21, 0x03}, 3.0f / 15, 2.0f / 15, 1.0f / 15, 1},
                    LayoutPixelCase{"A8", 0x04900002, {0x99}, 0, 0, 0, 0.6f}),
    [](const testing::TestParamInfo<LayoutPixelCase>& test) { return std::string(test.param.name); });

TEST(SurfaceConversion, ArgbInBothByteOrdersAndEveryEndianMode) {
  const float pixel[4] = {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f};
  // The codes differ only in bits 6 and 7, the endian mode. The pixel is the 32-bit value
  // 0x44112233, whose bytes lie as 33 22 11 44 without swapping.
  const std::pair<uint32_t, std::vector<uint8_t>> cases[] = {
      {0x18280006, {0x33, 0x22, 0x11, 0x44}},  // mode 0: B G R A
      {0x18280046, {0x22, 0x33, 0x44, 0x11}},  // mode 1: 16-bit units swapped
      {0x18280086, {0x44, 0x11, 0x22, 0x33}},  // mode 2: A R G B
      {0x182800C6, {0x11, 0x44, 0x33, 0x22}},  // mode 3: 16-bit halves swapped
  };
  for (const auto& [code, bytes] : cases) {
    std::vector<uint8_t> out(4);
    ConvertSurface(out.data(), 4, 1, 1, code, nullptr, pixel, 16, kFloatImageFormat, nullptr, 0, 0);
    EXPECT_EQ(out, bytes) << std::hex << code;
    float back[4];
    // Unpacks the expected bytes rather than the ones just packed, so an error in one direction
    // cannot hide an error in the other.
    ConvertSurface(back, 16, 1, 1, kFloatImageFormat, nullptr, bytes.data(), 4, code, nullptr, 0, 0);
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(back[c], pixel[c]) << std::hex << code;
  }
}

TEST(SurfaceConversion, OneBitAlphaUsesTheThreshold) {
  const float pixels[8] = {1, 1, 1, 0.3f, 1, 1, 1, 0.2f};
  std::vector<uint8_t> out(4);
  ConvertSurface(out.data(), 4, 2, 1, 0x18280003, nullptr, pixels, 32, kFloatImageFormat, nullptr, 0, 0.25f);
  // Alpha is the top bit of a little-endian 16-bit pixel, so it is seen in bytes 1 and 3. 0.3 is
  // above the threshold of 0.25 and sets it; 0.2 is below.
  EXPECT_EQ(out[1] & 0x80, 0x80);
  EXPECT_EQ(out[3] & 0x80, 0);
}

TEST(SurfaceConversion, IdenticalCodesCopyBytesWithoutSwapping) {
  for (uint32_t code : {kDxt1ConsoleFormat, kArgbConsoleFormat, kDxt5ConsoleFormat}) {
    const std::vector<uint8_t> source = RandomBytes(8 * 8 * 4, 11);
    std::vector<uint8_t> destination(source.size(), 0);
    // An 8 x 8 image is 8 rows of 32 bytes as pixels, but 2 rows of blocks: 2 * 8 = 16 bytes wide
    // in DXT1 and 2 * 16 = 32 in DXT5.
    const uint32_t pitch = code == kArgbConsoleFormat ? 32 : code == kDxt1ConsoleFormat ? 16 : 32;
    const uint32_t rows = code == kArgbConsoleFormat ? 8 : 2;
    // Both premultiply flags are set and must have no effect: equal codes mean a straight copy of
    // the rows.
    ASSERT_EQ(ConvertSurface(destination.data(), pitch, 8, 8, code, nullptr, source.data(), pitch, code, nullptr,
                             kConvertDestinationPremultiplied | kConvertSourcePremultiplied, 0.5f),
              kTexOk);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + pitch * rows, destination.begin())) << std::hex << code;
  }
}

TEST(SurfaceConversion, RectangleAndPointPlacePixels) {
  std::vector<uint8_t> source(4 * 4 * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i);
  std::vector<uint8_t> destination(4 * 4 * 4, 0);
  // The right and bottom edges are exclusive: this is the 2 x 2 pixels from (1, 2), which go to
  // (0, 1).
  const TexRect rect{1, 2, 3, 4};
  const TexPoint point{0, 1};
  ASSERT_EQ(ConvertSurface(destination.data(), 16, 4, 4, kArgbConsoleFormat, &point, source.data(), 16,
                           kArgbNativeFormat, &rect, 0, 0),
            kTexOk);
  // Source pixel (1, 2) lands at (0, 1), reversed into console order.
  EXPECT_EQ(destination[16 + 0], source[2 * 16 + 4 + 3]);
  EXPECT_EQ(destination[16 + 3], source[2 * 16 + 4 + 0]);
  // The other corner, source (2, 3), lands at (1, 2); the top row is above the target point and
  // stays zero.
  EXPECT_EQ(destination[2 * 16 + 4 + 3], source[3 * 16 + 8 + 0]);
  EXPECT_EQ(destination[0], 0);
}

TEST(SurfaceConversion, StatusCodes) {
  std::vector<uint8_t> buffer(256, 0);
  // An unsupported pixel code, as destination here or as source below, gives kTexNotImplemented,
  // while the formats without a handler further down give kTexFail.
  EXPECT_EQ(
      ConvertSurface(buffer.data(), 16, 4, 4, 0x18280001, nullptr, buffer.data(), 16, kArgbNativeFormat, nullptr, 0, 0),
      kTexNotImplemented);
  EXPECT_EQ(
      ConvertSurface(buffer.data(), 16, 4, 4, kArgbNativeFormat, nullptr, buffer.data(), 16, 0x18280000, nullptr, 0, 0),
      kTexNotImplemented);
  // 96-bit floats and YUY2-type data have no handler.
  EXPECT_EQ(
      ConvertSurface(buffer.data(), 64, 4, 1, kArgbNativeFormat, nullptr, buffer.data(), 64, 0x1A22AA39, nullptr, 0, 0),
      kTexFail);
  EXPECT_EQ(ConvertSurface(buffer.data(), 16, 4, 4, kDxt1ConsoleFormat, nullptr, buffer.data(), 16, 0x1A20000B, nullptr,
                           0, 0),
            kTexFail);
  const TexRect outside{0, 0, 5, 4};
  EXPECT_EQ(ConvertSurface(buffer.data(), 16, 4, 4, kArgbNativeFormat, nullptr, buffer.data(), 16, kArgbConsoleFormat,
                           &outside, 0, 0),
            kTexInvalidCall);
}

TEST(ImageConversion, FilterAndSizeChecks) {
  std::vector<uint8_t> pixels(4 * 4 * 16, 0), blocks(8, 0);
  SourceSurface source;
  source.data = pixels.data();
  source.pitch = 64;
  source.format = kFloatImageFormat;
  source.rect = {0, 0, 4, 4};
  DestinationSurface destination;
  destination.data = blocks.data();
  destination.pitch = 8;
  destination.format = kDxt1ConsoleFormat;
  destination.rect = {0, 0, 4, 4};
  // The three refused calls differ from the accepted one only in the filter argument, so
  // kTexInvalidCall is about the filter.
  EXPECT_EQ(ConvertImage(destination, source, 0, 0, 0.5f), kTexInvalidCall);
  EXPECT_EQ(ConvertImage(destination, source, 6, 0, 0.5f), kTexInvalidCall);
  EXPECT_EQ(ConvertImage(destination, source, 0x800004, 0, 0.5f), kTexInvalidCall);
  EXPECT_EQ(ConvertImage(destination, source, kImageFilterTriangle | kImageFilterDither, 0, 0.5f), kTexOk);
  // The destination stays 4 x 4: the conversion does not resize, so a 2 x 2 source fails.
  source.rect = {0, 0, 2, 2};
  EXPECT_EQ(ConvertImage(destination, source, kImageFilterTriangle, 0, 0.5f), kTexFail);
  source.format = 0x1A22AA39;
  EXPECT_EQ(ConvertImage(destination, source, kImageFilterTriangle, 0, 0.5f), kTexFail);
}

}  // namespace
