// Feeds arbitrary bytes to the TGA reader as a whole file. A decoded image must be four
// floats per pixel, of the size the header gives, and every pixel must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "texture/tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ImageBuffer image;
  if (DecodeTgaImage(data, size, image) != kTexOk) {
    if (image.Floats() || image.palette) std::abort();
    return 0;
  }
  const uint32_t width = uint32_t(data[12]) | uint32_t(data[13]) << 8;
  const uint32_t height = uint32_t(data[14]) | uint32_t(data[15]) << 8;
  if (image.kind != PixelKind::Float4 || image.width != width || image.height != height || image.pitch != width * 16 ||
      image.palette)
    std::abort();
  // Touches every float, so that a short buffer shows under the address sanitizer.
  float sum = 0;
  for (std::size_t i = 0; i < std::size_t(width) * height * 4; ++i) sum += image.Floats()[i];
  volatile float sink = sum;
  (void)sink;
  return 0;
}
