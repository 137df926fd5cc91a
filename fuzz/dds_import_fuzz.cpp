// Feeds arbitrary bytes to the DDS import's readers: the description text and the DDS
// file that together rebuild a TEX. The first byte picks the layout and byte order, the
// next two give the description's length; the rest is the DDS.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "texture/dds_import.h"
#include "texture/tex_description.h"

namespace {

std::string console;

template <typename Header>
void Rebuild(std::string_view description, const std::vector<uint8_t>& dds, bool bigEndian) {
  Header header;
  if (!ParseTexDescription(description, header)) return;
  std::vector<uint8_t> tex;
  Diagnostics diagnostics;
  if (!BuildTexFromDds(header, dds, bigEndian, "fuzz.dds", diagnostics, tex)) return;
  // The new file is the header and offset table, then the DDS image data.
  DdsImageInfo info;
  ReadDdsImageInfo(dds.data(), dds.size(), info);
  const std::size_t levels = info.mipCount == 0 ? 1 : info.mipCount;
  if (tex.size() != Header::kFixedSize + 4 * levels + dds.size() - kDdsHeaderSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (CaptureConsole(&console), true);
  (void)ready;
  if (size < 3) return 0;
  const uint8_t choice = data[0];
  std::size_t descriptionLength = std::size_t(data[1]) | std::size_t(data[2]) << 8;
  if (descriptionLength > size - 3) descriptionLength = size - 3;
  const std::string_view description(reinterpret_cast<const char*>(data + 3), descriptionLength);
  const std::vector<uint8_t> dds(data + 3 + descriptionLength, data + size);
  console.clear();
  if (choice & 1)
    Rebuild<TexHeaderRe5>(description, dds, choice & 2);
  else
    Rebuild<TexHeaderRe6>(description, dds, choice & 2);
  return 0;
}
