#include "texture/tga_import.h"

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "texture/tex_description.h"
#include "texture/texture2d.h"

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

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

void ParseTgaDescription(std::string_view text, TgaImportSettings& settings) {
  settings = TgaImportSettings{};
  ForEachDescriptionField(text, [&settings](const std::string& key, const std::string& value) {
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
    }
    return true;
  });
}

void ReadTgaDescription(const std::string& path, TgaImportSettings& settings) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    settings = TgaImportSettings{};
    return;
  }
  ParseTgaDescription(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), settings);
}

bool ReplaceTexImageData(const std::string& texPath, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> tex;
  if (!ReadWholeFile(texPath, tex)) {
    LogPrintf("Couldn't open %s for reading.\n", texPath.c_str());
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
    LogPrintf("Couldn't open %s for writing.\n", texPath.c_str());
    return false;
  }
  LogPrintf("Updated %s with converted TGA image data.\n", texPath.c_str());
  return true;
}

bool ImportTgaToTex(const std::string& baseName, const std::string& texPath) {
  TgaImportSettings settings;
  ReadTgaDescription(baseName + ".txt", settings);
  if (settings.formatCode < 0) return false;
  const std::string imageName = baseName + (RunSettings.renameConvertedTex ? "-ext.tga" : ".tga");
  CTexture2D texture(imageName, settings.formatName, settings.width, settings.height, settings.levels);
  if (!texture.Prepare()) return false;
  std::vector<uint8_t> data;
  if (!texture.BuildTexImageData(data)) return false;
  return ReplaceTexImageData(texPath, data);
}
