/*
 * Builds, at compile time, a 64-entry table with the texel size, block size and component widths
 * of each GPU format. MakeInfo merges the bit counts, the block shapes and the component layouts,
 * and GpuFormat looks the result up.
 */
#include "texlib/format_code.h"

#include <array>

namespace {

// Indexed by GPU format number, so the order of the entries matters.
constexpr std::array<uint8_t, 64> kBitsPerTexel = {1,  1,  8,  16,  16, 16, 32,  32, 8,  8,  16, 16, 16, 32, 32, 16,
                                                   32, 32, 4,  8,   8,  64, 32,  32, 16, 32, 64, 16, 32, 64, 16, 32,
                                                   64, 32, 64, 128, 32, 64, 128, 8,  16, 16, 32, 8,  8,  16, 16, 16,
                                                   32, 8,  32, 4,   8,  8,  32,  32, 32, 96, 4,  4,  4,  4,  32, 32};

struct ComponentLayout {
  uint32_t gpuFormat;
  uint8_t bits[4];
};

// Element layouts the pixel converter knows, components from the least significant bits.
constexpr ComponentLayout kComponentLayouts[] = {
    {2, {8, 0, 0, 0}},      {3, {5, 5, 5, 1}},   {4, {5, 6, 5, 0}},    {6, {8, 8, 8, 8}},      {7, {10, 10, 10, 2}},
    {8, {8, 0, 0, 0}},      {10, {8, 8, 0, 0}},  {15, {4, 4, 4, 4}},   {24, {16, 0, 0, 0}},    {25, {16, 16, 0, 0}},
    {26, {16, 16, 16, 16}}, {36, {32, 0, 0, 0}}, {37, {32, 32, 0, 0}}, {38, {32, 32, 32, 32}},
};

// Formats outside the switch keep 1 x 1 blocks. Block bytes follow from both values: format 18 has
// 4 bits for each of 16 texels, hence 8 bytes.
constexpr GpuFormatInfo MakeInfo(uint32_t format) {
  GpuFormatInfo info{kBitsPerTexel[format], 1, 1, {0, 0, 0, 0}};
  switch (format) {
    case 11:
    case 12:
    case 40:
      info.blockWidth = 2;
      break;
    case 39:
    case 44:
      info.blockWidth = 4;
      break;
    case 18:
    case 19:
    case 20:
    case 49:
    case 51:
    case 52:
    case 53:
    case 58:
    case 59:
    case 60:
    case 61:
      info.blockWidth = 4;
      info.blockHeight = 4;
      break;
    default:
      break;
  }
  // A format without a row keeps zero widths, which makes HasComponentLayout false and
  // ElementCodec refuse it.
  for (const ComponentLayout& layout : kComponentLayouts)
    if (layout.gpuFormat == format)
      for (int i = 0; i < 4; ++i) info.componentBits[i] = layout.bits[i];
  return info;
}

constexpr std::array<GpuFormatInfo, 64> BuildTable() {
  std::array<GpuFormatInfo, 64> table{};
  for (uint32_t i = 0; i < 64; ++i) table[i] = MakeInfo(i);
  return table;
}

constexpr std::array<GpuFormatInfo, 64> kGpuFormats = BuildTable();

}  // namespace

// The mask keeps the index inside the table for any argument.
const GpuFormatInfo& GpuFormat(uint32_t gpuFormat) { return kGpuFormats[gpuFormat & 63]; }
