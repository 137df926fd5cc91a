#include "texture/dds_import.h"

#include <type_traits>

#include "common/fs.h"
#include "common/settings.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"

namespace {

// The mip count is one byte in both layouts.
constexpr uint32_t kMaxMipCount = 255;

uint64_t ShiftRight(uint64_t value, uint32_t bits) { return bits >= 64 ? 0 : value >> bits; }

uint32_t LastLevelFixUp(const DdsImageInfo& dds) {
  if (dds.fourCC == MakeFourCC("DXT1")) return 4;
  if (dds.rgbBitCount == 24) return 24;
  if (dds.rgbBitCount == 32) return 32;
  return 8;
}

template <typename Header>
bool SetDimensions(Header& header, const DdsImageInfo& dds, uint32_t mipCount, const std::string& ddsName,
                   Diagnostics& diagnostics) {
  if (dds.width > Header::kMaxWidth || dds.height > Header::kMaxHeight) {
    const char* layout = std::is_same_v<Header, TexHeaderRe5> ? "RE5" : "RE6";
    diagnostics.Add("Error: %s is %u x %u pixels, larger than the %s TEX header can hold (%u x %u). TEX not updated.\n",
                    ddsName.c_str(), dds.width, dds.height, layout, Header::kMaxWidth, Header::kMaxHeight);
    return false;
  }
  header.width = static_cast<decltype(header.width)>(dds.width);
  header.height = static_cast<decltype(header.height)>(dds.height);
  header.mipCount = uint8_t(mipCount);
  return true;
}

template <typename Header>
bool BuildTex(Header& header, const std::vector<uint8_t>& dds, bool bigEndian, const std::string& ddsName,
              Diagnostics& diagnostics, std::vector<uint8_t>& tex) {
  DdsImageInfo info;
  if (!ReadDdsImageInfo(dds.data(), dds.size(), info)) {
    diagnostics.Add("Error: %s is shorter than a DDS header (%u bytes). TEX not updated.\n", ddsName.c_str(),
                    unsigned(kDdsHeaderSize));
    return false;
  }
  const uint32_t mipCount = info.mipCount == 0 ? 1 : info.mipCount;
  if (mipCount > kMaxMipCount) {
    diagnostics.Add("Error: %s has %u mip levels, more than a TEX header can hold (%u). TEX not updated.\n",
                    ddsName.c_str(), mipCount, kMaxMipCount);
    return false;
  }
  if (!SetDimensions(header, info, mipCount, ddsName, diagnostics)) return false;
  header.magic = kTexMagic;
  header.mipOffsets = EstimateMipOffsets(info, mipCount, uint32_t(header.Length()));

  ByteWriter writer(bigEndian);
  writer.Data().reserve(header.Length() + dds.size() - kDdsHeaderSize);
  WriteTexHeader(header, writer);
  writer.Bytes(dds.data() + kDdsHeaderSize, dds.size() - kDdsHeaderSize);
  tex.swap(writer.Data());
  return true;
}

template <typename Header>
ConversionResult ImportDds(const ImportInput& input, bool bigEndian) {
  const ImportedFile& description = input.files[0];
  const ImportedFile& dds = input.files[1];
  const std::string& texPath = input.resourcePath;
  ConversionResult result;
  Header header;
  if (!ParseTexDescription(
          std::string_view(reinterpret_cast<const char*>(description.bytes.data()), description.bytes.size()),
          header)) {
    const char* versions = std::is_same_v<Header, TexHeaderRe5> ? "RE5" : "RE6 or DMC4SE";
    result.diagnostics.Add(
        "Error: %s is not a TEX description of this layout (a first line \"TEX\" and a \"Texversion\" line "
        "naming %s). %s is left as it was.\n",
        description.path.c_str(), versions, texPath.c_str());
    return result;
  }
  if (!dds.present) {
    result.diagnostics.Add("Error: Couldn't open %s for reading.\n", dds.path.c_str());
    return result;
  }
  std::vector<uint8_t> tex;
  if (!BuildTexFromDds(header, dds.bytes, bigEndian, dds.path, result.diagnostics, tex)) return result;
  result.Replace(texPath, std::move(tex), "Error: Couldn't open %s for writing.\n");
  result.whenWritten.Add("Updated %s with DDS image data.\n", texPath.c_str());
  return result;
}

}  // namespace

std::vector<uint32_t> EstimateMipOffsets(const DdsImageInfo& dds, uint32_t mipCount, uint32_t headerLength) {
  uint64_t levelSize = uint64_t(dds.width) * dds.height;
  if (dds.fourCC == MakeFourCC("DXT1") || dds.fourCC == MakeFourCC("ATI1"))
    levelSize /= 2;
  else if (dds.fourCC != MakeFourCC("DXT3") && dds.fourCC != MakeFourCC("DXT5") && dds.fourCC != MakeFourCC("ATI2"))
    levelSize *= dds.rgbBitCount == 24 ? 3 : dds.rgbBitCount == 32 ? 4 : 1;

  std::vector<uint32_t> offsets(mipCount);
  uint64_t offset = headerLength;
  for (uint32_t level = 0; level < mipCount; ++level) {
    offsets[level] = uint32_t(offset);
    uint64_t next = offset + levelSize;
    levelSize /= 4;
    // Levels are not rounded up to whole blocks; when the chain ends on a one-pixel-wide
    // or one-pixel-high level the last level gets a little room.
    if (level + 2 == mipCount) {
      const bool widthIsOne = ShiftRight(dds.width, mipCount - 1) == 1;
      const bool heightIsOne = ShiftRight(dds.height, mipCount - 1) == 1;
      if (widthIsOne != heightIsOne) next += LastLevelFixUp(dds);
    }
    offset = next;
  }
  return offsets;
}

bool BuildTexFromDds(TexHeaderRe5 header, const std::vector<uint8_t>& dds, bool bigEndian, const std::string& ddsName,
                     Diagnostics& diagnostics, std::vector<uint8_t>& tex) {
  return BuildTex(header, dds, bigEndian, ddsName, diagnostics, tex);
}

bool BuildTexFromDds(TexHeaderRe6 header, const std::vector<uint8_t>& dds, bool bigEndian, const std::string& ddsName,
                     Diagnostics& diagnostics, std::vector<uint8_t>& tex) {
  return BuildTex(header, dds, bigEndian, ddsName, diagnostics, tex);
}

ConversionResult ImportDdsTex(const ImportInput& input) {
  const bool bigEndian = input.options.platform == Platform::Ps3;
  return input.options.texVersion == TexVersion::RE5 ? ImportDds<TexHeaderRe5>(input, bigEndian)
                                                     : ImportDds<TexHeaderRe6>(input, bigEndian);
}

std::vector<std::string> DdsImportPaths(const std::string& baseName, const std::string&, const ConvertOptions&) {
  // A DDS written under "-renameconvtex" is never read back, only pointed out.
  return TexCompanionPaths(baseName, false, kDdsSuffix);
}

bool ReadDdsImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics) {
  const std::vector<std::string> paths = DdsImportPaths(baseName, input.resourcePath, input.options);
  if (!StartTexImport(paths, input, diagnostics)) return false;
  input.files.push_back(ReadImportedFiles({paths[0]})[0]);
  return true;
}
