// Feeds arbitrary TGA files to the TGA to TEX import: every level resampled, encoded and
// tiled into the TEX. The first byte picks the format and the requested level count; the
// rest is the TGA. The TEX must come out as its header followed by the whole layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "fuzz/fuzz_support.h"
#include "texlib/texture_layout.h"
#include "texture/texture2d.h"
#include "texture/tga_import.h"

namespace {

constexpr const char* kFormats[] = {"DXT1", "DXT5", "DXT5A", "CTX1", "RGBA"};
constexpr uint32_t kCodes[] = {0x1A200152, 0x1A200154, 0x1A20017B, 0x1A20017C, 0x18280186};
// Keeps each run short enough for the block encoders.
constexpr uint32_t kMaxPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  EnterFuzzScratch("tga-import");
  if (size < 1 + 18) return 0;
  const uint8_t choice = data[0];
  const uint32_t width = LoadU16(data + 1 + 12, false), height = LoadU16(data + 1 + 14, false);
  if (uint64_t(width) * height > kMaxPixels) return 0;
  ResetRunSettings();
  const uint32_t format = choice % 5, levels = choice / 5 % 12;
  const std::string description =
      std::string("TEX\r\nFormat=") + kFormats[format] + "\r\nMips=" + std::to_string(levels) + "\r\n";
  const uint8_t header[20] = {0, 'X', 'E', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20};
  if (!WriteWholeFile("f.tga", data + 1, size - 1) ||
      !WriteWholeFile("f.txt", description.data(), description.size()) ||
      !WriteWholeFile("f.tex", header, sizeof header))
    return 0;
  if (!ImportTgaToTex("f", "f.tex")) return 0;
  std::vector<uint8_t> tex;
  if (!ReadWholeFile("f.tex", tex)) std::abort();
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, LevelsToBuild(levels == 0 ? 1 : levels, width, height), 0, kCodes[format], 0, 0,
                       0, kMipDataFollowsBase, 0, nullptr, &base, &mip);
  if (tex.size() != sizeof header + std::size_t(base) + mip) std::abort();
  return 0;
}
