#include "texture/tga_import.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "common/text.h"
#include "texlib/format_code.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/texture2d.h"
#include "texture/tga_reader.h"
#include "texture/xbox_tex_header.h"

namespace {

struct FormatChoice {
  const char* value;  // what the "Format" value contains
  const char* name;
  uint32_t code;
};

// DXT5A is looked for before DXT5, which it contains.
constexpr FormatChoice kFormatChoices[] = {
    {"DXT1", "D3DFMT_DXT1", 0x1A200152}, {"DXT5A", "D3DFMT_DXT5A", 0x1A20017B},   {"DXT5", "D3DFMT_DXT5", 0x1A200154},
    {"CTX1", "D3DFMT_CTX1", 0x1A20017C}, {"RGBA", "D3DFMT_A8R8G8B8", 0x18280186},
};

// The TGA bytes a header, an ID field, the largest colour map and a run-length image of
// width x height can take up; the reader never looks past them.
constexpr std::size_t kMostTgaBytesBeforePixels = 18 + 255 + 65535 * 4;
constexpr std::size_t kMostTgaBytesPerPixel = 5;  // a one-pixel packet of 32 bits

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The "Format" word of a console code, or the type byte for a format no description names.
std::string FormatWord(uint32_t linearCode, uint8_t typeByte) {
  for (const FormatChoice& choice : kFormatChoices)
    if ((choice.code & ~kTiledBit) == linearCode) return choice.value;
  return FormatText("type %u", unsigned(typeByte));
}

std::string Summary(uint32_t width, uint32_t height, const std::string& format, uint32_t levels) {
  return FormatText("%u x %u, %s, %u level%s", width, height, format.c_str(), levels, levels == 1 ? "" : "s");
}

// The import writes new levels into the TEX's existing layout, so the description must
// describe that layout: its size, format and level count.
bool DescriptionFitsTex(const TgaImportSettings& settings, const XboxTexInfo& tex, const std::string& descriptionName,
                        const std::string& texPath) {
  const uint32_t texLevels = std::max<uint32_t>(tex.mipCount, 1);
  const uint32_t width = settings.width ? settings.width : tex.width;
  const uint32_t height = settings.height ? settings.height : tex.height;
  const uint32_t linearCode = uint32_t(settings.formatCode) & ~kTiledBit;
  const bool typeAgrees = settings.typeByte < 0 || settings.typeByte == tex.typeByte;
  if (width == tex.width && height == tex.height && linearCode == tex.formatCode && settings.levels == texLevels &&
      typeAgrees)
    return true;
  std::string described = Summary(width, height, FormatWord(linearCode, 0), settings.levels);
  std::string header = Summary(tex.width, tex.height, FormatWord(tex.formatCode, tex.typeByte), texLevels);
  if (!typeAgrees) {
    described += FormatText(", Textype %i", int(settings.typeByte));
    header += FormatText(", Textype %u", unsigned(tex.typeByte));
  }
  LogPrintf("Error: %s describes %s, but the header of %s says %s. It is left as it was.\n", descriptionName.c_str(),
            described.c_str(), texPath.c_str(), header.c_str());
  return false;
}

// The start of the file, up to limit bytes: all an image of the expected size can use.
bool ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes) {
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return false;
  bytes.resize(std::size_t(std::min<uint64_t>(FileLength(file), limit)));
  const bool read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return read;
}

// The image, checked to be of the TEX's size before any pixel is decoded, so that a TGA
// claiming another size costs no more than its header.
bool LoadImageForTex(const std::string& imageName, const XboxTexInfo& tex, const std::string& texPath,
                     ImageBuffer& image) {
  std::vector<uint8_t> tga;
  const std::size_t limit = kMostTgaBytesBeforePixels + std::size_t(tex.width) * tex.height * kMostTgaBytesPerPixel;
  if (!ReadFileStart(imageName, limit, tga)) {
    LogPrintf("Error: Couldn't open %s for reading.\n", imageName.c_str());
    return false;
  }
  uint32_t width = 0, height = 0;
  if (ReadTgaSize(tga.data(), tga.size(), width, height) && (width != tex.width || height != tex.height)) {
    LogPrintf("Error: %s is %u x %u pixels, but %s is %u x %u. It is left as it was.\n", imageName.c_str(), width,
              height, texPath.c_str(), tex.width, tex.height);
    return false;
  }
  TgaProblem problem = TgaProblem::None;
  if (DecodeTgaImage(tga.data(), tga.size(), image, &problem) == kTexOk) return true;
  if (problem == TgaProblem::OutOfMemory) throw std::bad_alloc();
  LogPrintf("Error: %s %s. %s is left as it was.\n", imageName.c_str(), TgaProblemText(problem), texPath.c_str());
  return false;
}

bool ReadTexInfo(const std::string& texPath, XboxTexInfo& info) {
  std::vector<uint8_t> tex;
  if (!ReadWholeFile(texPath, tex)) {
    LogPrintf("Error: Couldn't open %s for reading.\n", texPath.c_str());
    return false;
  }
  ByteReader reader(tex, true);
  const bool readable =
      tex.size() >= 4 && LoadU32(tex.data(), false) == kBigEndianTexMagic && ReadXboxTexHeader(reader, RunSettings.texVersion, info);
  info.formatCode = readable ? XboxFormatCodeForType(info.typeByte, RunSettings.texVersion) : 0;
  if (info.formatCode == 0) {
    LogPrintf("Error: %s is not an Xbox 360 TEX of a format the TGA import knows. It is left as it was.\n",
              texPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ParseTgaDescription(std::string_view text, TgaImportSettings& settings) {
  settings = TgaImportSettings{};
  return ForEachDescriptionField(text, [&settings](const std::string& key, const std::string& value) {
    if (Contains(key, "Width")) {
      settings.width = uint32_t(DescriptionInteger(value));
    } else if (Contains(key, "Height")) {
      settings.height = uint32_t(DescriptionInteger(value));
    } else if (Contains(key, "Format")) {
      for (const FormatChoice& choice : kFormatChoices)
        if (Contains(value, choice.value)) {
          settings.formatName = choice.name;
          settings.formatCode = choice.code;
          break;
        }
    } else if (Contains(key, "Mips")) {
      const uint32_t levels = uint32_t(DescriptionInteger(value));
      settings.levels = levels == 0 ? 1 : levels;
    } else if (Contains(key, "Textype")) {
      settings.typeByte = DescriptionInteger(value);
    }
    return true;
  });
}

bool ReplaceTexImageData(const std::string& texPath, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> tex;
  if (!ReadWholeFile(texPath, tex)) {
    LogPrintf("Error: Couldn't open %s for reading.\n", texPath.c_str());
    return false;
  }
  const std::size_t offsetAt = RunSettings.texVersion == TexVersion::RE5 ? 40 : 16;
  const uint32_t headerLength = tex.size() >= offsetAt + 4 ? LoadU32(tex.data() + offsetAt, true) : 0;
  // The offset must lie past the field that holds it and inside the file.
  if (headerLength < offsetAt + 4 || headerLength > tex.size()) {
    LogPrintf("Error: %s has no valid offset of its first mip level. TEX not updated.\n", texPath.c_str());
    return false;
  }
  tex.resize(headerLength);
  tex.insert(tex.end(), data.begin(), data.end());
  if (!ReplaceFileContents(texPath, tex)) {
    LogPrintf("Error: Couldn't open %s for writing.\n", texPath.c_str());
    return false;
  }
  LogPrintf("Updated %s with converted TGA image data.\n", texPath.c_str());
  return true;
}

bool ImportTgaToTex(const std::string& baseName, const std::string& texPath) {
  const std::string imageName = ExportedImageName("", baseName, ".tga");
  const std::string otherName = baseName + (RunSettings.renameConvertedTex ? ".tga" : "-ext.tga");
  const std::string descriptionName = baseName + ".txt";
  if (!FindImageToImport(imageName, otherName, descriptionName, texPath)) return false;

  std::string description;
  if (!ReadDescriptionOfImage(imageName, descriptionName, texPath, description)) return false;
  TgaImportSettings settings;
  if (!ParseTgaDescription(description, settings) || settings.formatCode < 0) {
    LogPrintf(
        "Error: %s is not the description of an exported TGA (a first line \"TEX\" and a \"Format\" line). %s "
        "is left as it was.\n",
        descriptionName.c_str(), texPath.c_str());
    return false;
  }
  XboxTexInfo tex;
  if (!ReadTexInfo(texPath, tex) || !DescriptionFitsTex(settings, tex, descriptionName, texPath)) return false;
  ImageBuffer image;
  if (!LoadImageForTex(imageName, tex, texPath, image)) return false;

  CTexture2D texture(imageName, std::move(image), settings.formatName, tex.width, tex.height, settings.levels);
  std::vector<uint8_t> data;
  if (!texture.Prepare()) return false;
  if (!texture.BuildTexImageData(data)) {
    LogPrintf("Error: Could not encode %s as %s. %s is left as it was.\n", imageName.c_str(),
              settings.formatName.c_str(), texPath.c_str());
    return false;
  }
  return ReplaceTexImageData(texPath, data);
}
