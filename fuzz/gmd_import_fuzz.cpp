// Feeds arbitrary text to the GMD import and checks that the image it builds adds up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  if (size == 0) return 0;
  const bool bigEndian = data[0] & 1;
  settings.platform = bigEndian ? Platform::Ps3 : Platform::Pc;
  std::vector<uint8_t> image;
  Diagnostics messages;
  ParseGmdText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), settings.platform, "f.txt",
               messages, image);
  brindle::CollectingSink lines;
  Log log(lines);
  messages.Print(log);

  // A text without its GMD heading is refused before anything is built. Otherwise the
  // header's sizes and counts must describe exactly the bytes that follow it.
  if (image.empty()) return 0;
  if (image.size() < 48) std::abort();
  const uint32_t variables = LoadU32(image.data() + 20, bigEndian);
  const uint32_t namesSize = LoadU32(image.data() + 28, bigEndian);
  const uint32_t textSize = LoadU32(image.data() + 32, bigEndian);
  if (48 + uint64_t(variables) * 8 + namesSize + textSize != image.size()) std::abort();
  if (LoadU32(image.data(), bigEndian) != 0x00444D47) std::abort();
  return 0;
}
