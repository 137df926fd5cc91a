// Feeds arbitrary TGA files to the TGA to TEX import: every level resampled, encoded and
// tiled into the TEX. The first byte picks the format and the level count; the rest is the
// TGA. The TEX (RE5 layout, whose header holds any size) is made of the size the TGA claims,
// so the import gets past its checks; it must come out as its header followed by the whole
// layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "fuzz/fuzz_support.h"
#include "tests/table_import.h"
#include "texlib/texture_layout.h"
#include "texture/texture2d.h"
#include "texture/tga_import.h"

namespace {

constexpr const char* kFormats[] = {"DXT1", "DXT5", "DXT5A", "CTX1", "RGBA"};
constexpr uint32_t kCodes[] = {0x1A200152, 0x1A200154, 0x1A20017B, 0x1A20017C, 0x18280186};
constexpr uint8_t kRe5Types[] = {0x52, 0x54, 0x7B, 0x7C, 0x86};
// Keeps each run short enough for the block encoders.
constexpr uint32_t kMaxPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("tga-import");
  if (size < 1 + 18) return 0;
  const uint8_t choice = data[0];
  const uint32_t width = LoadU16(data + 1 + 12, false), height = LoadU16(data + 1 + 14, false);
  if (uint64_t(width) * height > kMaxPixels) return 0;
  settings.texVersion = TexVersion::RE5;
  const uint32_t format = choice % 5, levels = choice / 5 % 12 + 1;
  const std::string description =
      std::string("TEX\r\nFormat=") + kFormats[format] + "\r\nMips=" + std::to_string(levels) + "\r\n";
  // Magic, then width and height at 12, the type at 23 and one offset per level from 40.
  ByteWriter header(true);
  header.U32(0x00584554);
  header.Zeros(8);
  header.U16(uint16_t(width));
  header.U16(uint16_t(height));
  header.Zeros(7);
  header.U8(kRe5Types[format]);
  header.Zeros(16);
  for (uint32_t level = 0; level < levels; ++level) header.U32(40 + 4 * levels);
  const std::vector<uint8_t>& tex = header.Data();
  if (!ReplaceFileContents("f.tga", data + 1, size - 1) ||
      !ReplaceFileContents("f.txt", description.data(), description.size()) ||
      !ReplaceFileContents("f.tex", tex.data(), tex.size()))
    return 0;
  if (!ImportThroughRow(log, settings, "TEX to TGA", "f", "f.tex")) return 0;
  std::vector<uint8_t> rebuilt;
  if (!ReadWholeFile("f.tex", rebuilt)) std::abort();
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, LevelsToBuild(levels, width, height), 0, kCodes[format], 0, 0, 0,
                       kMipDataFollowsBase, 0, nullptr, &base, &mip);
  if (rebuilt.size() != tex.size() + std::size_t(base) + mip) std::abort();
  return 0;
}
