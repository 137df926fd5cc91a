// Feeds arbitrary bytes to the DDS import's readers: the description text and the DDS
// file that together rebuild a TEX. The first byte picks the layout, byte order and (for
// the RE6 layout) DMC4SE, the next two give the description's length; the rest is the DDS.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "texture/dds_header.h"
#include "texture/dds_import.h"
#include "texture/tex_description.h"

namespace {

bool KindOf(const TexHeaderRe5& header, TexVersion, DdsKind& kind) {
  return DdsKindForTextureType(header.textureType, kind);
}

bool KindOf(const TexHeaderRe6& header, TexVersion version, DdsKind& kind) {
  return DdsKindForFormatCode(header.formatCode, version, kind) == FormatCodeClass::Supported;
}

template <typename Header>
void Rebuild(std::string_view description, const std::vector<uint8_t>& dds, bool bigEndian, TexVersion version) {
  Header header;
  if (!ParseTexDescription(description, header)) return;
  std::vector<uint8_t> tex;
  Diagnostics diagnostics;
  if (!BuildTexFromDds(header, version, dds, bigEndian, "fuzz.dds", diagnostics, tex)) return;
  // The new file's header reads back, its format is one the export knows, and the image
  // data after it holds every level the header gives in that format.
  Header written;
  ByteReader reader(tex, bigEndian);
  DdsKind kind;
  if (!ReadTexHeader(reader, written) || written.magic != kTexMagic || !KindOf(written, version, kind)) std::abort();
  uint64_t levelBytes = 0;
  for (uint32_t level = 0; level < written.mipCount; ++level)
    levelBytes += DdsLevelBytes(kind, std::max<uint32_t>(1, written.width >> level),
                                std::max<uint32_t>(1, written.height >> level));
  if (written.mipCount == 0 || tex.size() - written.Length() < levelBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const uint8_t choice = data[0];
  std::size_t descriptionLength = std::size_t(data[1]) | std::size_t(data[2]) << 8;
  if (descriptionLength > size - 3) descriptionLength = size - 3;
  const std::string_view description(reinterpret_cast<const char*>(data + 3), descriptionLength);
  const std::vector<uint8_t> dds(data + 3 + descriptionLength, data + size);
  if (choice & 1)
    Rebuild<TexHeaderRe5>(description, dds, choice & 2, TexVersion::RE5);
  else
    Rebuild<TexHeaderRe6>(description, dds, choice & 2, choice & 4 ? TexVersion::DMC4SE : TexVersion::RE6);
  return 0;
}
