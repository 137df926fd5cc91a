// Feeds arbitrary bytes to the PNG reader as a whole file. A decoded image must be 8-bit
// blue, green, red, alpha of the size the header gives, with every pixel readable, and
// written as a PNG it must read back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "texture/png_file.h"

namespace {

// Images up to this many pixels are written and read again; larger ones only slow the run.
constexpr uint64_t kRoundTripPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  ImageBuffer image;
  std::string error;
  if (!ReadPngRgba(file, image, error)) {
    if (image.Bytes() || image.kind != PixelKind::None || error.empty()) std::abort();
    return 0;
  }
  // Signature, IHDR's length and type, then its width and height.
  if (size < 24) std::abort();
  const uint32_t width = LoadU32(data + 16, true), height = LoadU32(data + 20, true);
  if (image.kind != PixelKind::Argb32 || image.width != width || image.height != height || image.pitch != width * 4 ||
      !error.empty())
    std::abort();
  const std::size_t bytes = std::size_t(width) * height * 4;
  // Touches every byte, so that a short buffer shows under the address sanitizer.
  unsigned sum = 0;
  for (std::size_t i = 0; i < bytes; ++i) sum += image.Bytes()[i];
  volatile unsigned sink = sum;
  (void)sink;

  if (uint64_t(width) * height > kRoundTripPixels) return 0;
  ImageBuffer again;
  if (!ReadPngRgba(WritePngRgba(image), again, error) || again.width != width || again.height != height ||
      std::memcmp(again.Bytes(), image.Bytes(), bytes) != 0)
    std::abort();
  return 0;
}
