// Feeds random blocks, pixels, sizes and layouts through decoding, encoding, tiling and
// untiling. Every buffer is sized from what the library's own layout functions report,
// so the sanitizers catch any access outside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"

namespace {

// Reads the input as a stream of choices: the low bit of the first byte sends the rest either to a
// conversion between two surface formats or to tiling a mip chain and untiling part of a separate
// area. Every draw advances the same reader, so adding or reordering one changes what all later
// bytes mean. Pixel results are not compared; a failure shows as an abort or a sanitizer report.
constexpr uint32_t kCodes[] = {
    0x1A200052, 0x1A200012, 0x1A200053, 0x1A200054, 0x1A2000D4, 0x1A20007B, 0x1A20007C,
    0x1A20003C, 0x18280006, 0x18280086, 0x28280086, 0x28280044, 0x28280043, 0x18280043,
    0x1828004F, 0x28000002, 0x0800004A, 0x2828004F, 0x04900002, 0x1A22AA26, 0x1A22AAA6,
    0x1A22AA25, 0x2DA2AAA4, 0x1A200039, 0x1A20000B, 0x18280001, 0x1828001A, 0x18280007,
};

uint32_t PickCode(ByteReader& input) {
  const uint32_t code = kCodes[input.U8() % std::size(kCodes)];
  // One byte value in eight swaps bits 6 and 7 of the code for two input bits, which reaches codes
  // outside the table: 0x1A200052 with 2 becomes 0x1A200092.
  return input.U8() % 8 == 0 ? (code & ~0xC0u) | (uint32_t(input.U8() & 3) << 6) : code;
}

// A buffer of `size` bytes filled from the input, zeros once it runs out.
std::vector<uint8_t> Fill(ByteReader& input, std::size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  const std::size_t available = std::min(size, input.Remaining());
  input.Bytes(bytes.data(), available);
  return bytes;
}

std::size_t SurfaceBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t& pitch) {
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(format));
  // Partial blocks count as whole ones: 5 pixels in 4-pixel blocks make 2 blocks, a pitch of 16 at
  // 8 bytes each. The lower bound of 1 keeps the pitch above zero.
  pitch = (width + info.blockWidth - 1) / info.blockWidth * std::max(1u, info.BytesPerBlock());
  return std::size_t(pitch) * ((height + info.blockHeight - 1) / info.blockHeight);
}

void Convert(ByteReader& input) {
  const uint32_t width = 1 + input.U8() % 40, height = 1 + input.U8() % 40;
  const uint32_t sourceFormat = PickCode(input), destinationFormat = PickCode(input);
  const uint32_t flags = input.U8() & 0x1F;
  float threshold = 0;
  // Copies raw bits, so the threshold can also be negative, infinite or NaN.
  std::memcpy(&threshold, Fill(input, 4).data(), 4);
  TexRect rect{0, 0, width, height};
  TexPoint point{0, 0};
  const bool partial = input.U8() & 1;
  if (partial) {
    rect = {input.U8() % width, input.U8() % height, 0, 0};
    // The rectangle holds at least one pixel and stays inside the surface: with width 10 and left
    // 7, right is 8 to 10.
    rect.right = rect.left + 1 + input.U8() % (width - rect.left);
    rect.bottom = rect.top + 1 + input.U8() % (height - rect.top);
    // Drawn from the room the rectangle leaves, so it fits at the point: 3 wide in 10 allows 0 to
    // 7.
    point = {input.U8() % (width - (rect.right - rect.left) + 1), input.U8() % (height - (rect.bottom - rect.top) + 1)};
  }
  uint32_t sourcePitch = 0, destinationPitch = 0;
  const std::size_t sourceSize = SurfaceBytes(sourceFormat, width, height, sourcePitch);
  const std::size_t destinationSize = SurfaceBytes(destinationFormat, width, height, destinationPitch);
  const std::vector<uint8_t> source = Fill(input, sourceSize);
  std::vector<uint8_t> destination(destinationSize, 0);
  ConvertSurface(destination.data(), destinationPitch, width, height, destinationFormat, partial ? &point : nullptr,
                 source.data(), sourcePitch, sourceFormat, partial ? &rect : nullptr, flags, threshold);
}

void TileAndUntile(ByteReader& input) {
  const uint32_t width = 1 + input.U16() % 300, height = 1 + input.U16() % 300;
  static constexpr uint32_t kGpuFormats[] = {gpu::k8,         gpu::k565, gpu::k8888, gpu::kDxt1, gpu::kDxt45,
                                             gpu::k32x4Float, 11,        39,         57};
  const uint32_t gpuFormat = kGpuFormats[input.U8() % std::size(kGpuFormats)];
  const uint32_t layoutFlags = input.U8() & 1;
  const uint32_t code = 0x1A200100 | gpuFormat;
  TextureLayout layout;
  uint32_t baseSize = 0, mipSize = 0;
  const uint32_t total = ComputeTextureLayout(width, height, input.U8() % 12, 0, code, 0, layoutFlags, 0,
                                              kMipDataFollowsBase, 0, &layout, &baseSize, &mipSize);
  std::vector<uint8_t> tiled(total, 0);
  // Goes by the level count the layout reports, not the 0 to 11 asked for above.
  for (uint32_t level = 0; level < layout.levels; ++level) {
    LevelDesc desc;
    if (DescribeTextureLevel(layout, level, &desc) != kTexOk) std::abort();
    // Later levels are counted from the start of the mip data, which follows the base: with a base
    // of 4096 bytes, offset 256 becomes 4352.
    const std::size_t offset = LevelDataOffset(layout, 0, level) + (level > 0 && mipSize > 0 ? baseSize : 0);
    if (offset > total) std::abort();
    const std::vector<uint8_t> linear = Fill(input, std::size_t(desc.rowPitch) * std::max(1u, desc.heightInBlocks));
    TileLevel(width, height, level, gpuFormat, layoutFlags, tiled.data() + offset, nullptr, linear.data(),
              desc.rowPitch, nullptr);
  }
  // Untile a random rectangle of a random tiled area.
  const uint32_t bytes = GpuFormat(gpuFormat).BytesPerBlock();
  const uint32_t across = 1 + input.U8() % 70, down = 1 + input.U8() % 70;
  // Filled from the input rather than from the tiles above, so untiling also meets data that
  // tiling did not produce.
  const std::vector<uint8_t> area = Fill(input, TiledAreaExtent(across, down, bytes));
  TexRect rect{input.U8() % across, input.U8() % down, 0, 0};
  rect.right = rect.left + 1 + input.U8() % (across - rect.left);
  rect.bottom = rect.top + 1 + input.U8() % (down - rect.top);
  // The output covers the whole area, so it has room for whichever rectangle was drawn.
  const uint32_t pitch = across * std::max(1u, bytes);
  std::vector<uint8_t> linear(std::size_t(pitch) * down, 0);
  UntileLevel(linear.data(), pitch, nullptr, area.data(), across, down, &rect, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  if (input.U8() & 1)
    Convert(input);
  else
    TileAndUntile(input);
  return 0;
}
