#include "texture/tga_import.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/bytes.h"
#include "common/fs.h"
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
// More than any TEX header takes up before its first mip level, offset table included.
constexpr std::size_t kMostTexHeaderBytes = 4096;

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
                        const std::string& texPath, Diagnostics& diagnostics) {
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
  diagnostics.Error("%s describes %s, but the header of %s says %s. It is left as it was.\n", descriptionName.c_str(),
                    described.c_str(), texPath.c_str(), header.c_str());
  return false;
}

// Where a TEX holds its first mip level's offset.
std::size_t FirstMipOffsetAt(TexVersion version) { return version == TexVersion::RE5 ? 40 : 16; }

// That offset, or 0 when the bytes end first.
uint32_t FirstMipOffset(const std::vector<uint8_t>& tex, TexVersion version) {
  const std::size_t offsetAt = FirstMipOffsetAt(version);
  return tex.size() >= offsetAt + 4 ? LoadU32(tex.data() + offsetAt, true) : 0;
}

// The start of the file, up to limit bytes: all an image of the expected size can use.
bool ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes) {
  std::FILE* file = OpenFileToRead(path, Links::Refuse);
  if (!file) return false;
  ResizeFresh(bytes, std::size_t(std::min<uint64_t>(FileLength(file), limit)));
  const bool read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return read;
}

// The most bytes a TGA of width x height pixels can use; the rest of a longer file is
// never read, so a file claiming another size costs no more than its header.
std::size_t MostTgaBytes(uint32_t width, uint32_t height) {
  return kMostTgaBytesBeforePixels + std::size_t(width) * height * kMostTgaBytesPerPixel;
}

// The image, checked to be of the TEX's size before any pixel is decoded.
bool ImageOfTexSize(const std::string& imageName, uint32_t width, uint32_t height, const XboxTexInfo& tex,
                    const std::string& texPath, Diagnostics& diagnostics) {
  if (width == tex.width && height == tex.height) return true;
  diagnostics.Error("%s is %u x %u pixels, but %s is %u x %u. It is left as it was.\n", imageName.c_str(), width,
                    height, texPath.c_str(), tex.width, tex.height);
  return false;
}

bool LoadImageForTex(const ImportedFile& file, const XboxTexInfo& tex, const std::string& texPath,
                     Diagnostics& diagnostics, ImageBuffer& image, int workers) {
  const std::string& imageName = file.path;
  if (IsPngName(imageName))
    return ReadPngPicture(file, diagnostics, image, workers) &&
           ImageOfTexSize(imageName, image.width, image.height, tex, texPath, diagnostics);
  if (!file.present) {
    diagnostics.Error("Couldn't open %s for reading.\n", imageName.c_str());
    return false;
  }
  const uint8_t* tga = file.bytes.data();
  const std::size_t size = std::min(file.bytes.size(), MostTgaBytes(tex.width, tex.height));
  uint32_t width = 0, height = 0;
  if (ReadTgaSize(tga, size, width, height) && !ImageOfTexSize(imageName, width, height, tex, texPath, diagnostics))
    return false;
  TgaProblem problem = TgaProblem::None;
  if (DecodeTgaImage(tga, size, image, &problem, workers) == kTexOk) return true;
  if (problem == TgaProblem::OutOfMemory) throw std::bad_alloc();
  diagnostics.Error("%s %s. %s is left as it was.\n", imageName.c_str(), TgaProblemText(problem), texPath.c_str());
  return false;
}

bool ReadTexInfo(const ImportedFile& tex, TexVersion version, Diagnostics& diagnostics, XboxTexInfo& info) {
  if (!tex.present) {
    diagnostics.Error("Couldn't open %s for reading.\n", tex.path.c_str());
    return false;
  }
  ByteReader reader(tex.bytes, true);
  const bool readable = tex.bytes.size() >= 4 && LoadU32(tex.bytes.data(), false) == kBigEndianTexMagic &&
                        ReadXboxTexHeader(reader, version, info);
  info.formatCode = readable ? XboxFormatCodeForType(info.typeByte, version) : 0;
  if (info.formatCode == 0) {
    diagnostics.Error("%s is not an Xbox 360 TEX of a format the TGA import knows. It is left as it was.\n",
                      tex.path.c_str());
    return false;
  }
  return true;
}

// The TEX's bytes up to its first mip level's offset: as many of them as oldTex holds, which
// is the TEX up to that offset or all of it when it is shorter.
std::vector<uint8_t> TexHeader(const std::vector<uint8_t>& oldTex, TexVersion version) {
  const std::size_t headerLength = std::min<std::size_t>(FirstMipOffset(oldTex, version), oldTex.size());
  return std::vector<uint8_t>(oldTex.begin(), oldTex.begin() + std::ptrdiff_t(headerLength));
}

// Writes newTex, the header of oldTex with the new data after it; false after an error when
// oldTex's first mip level's offset is not valid.
bool ReplaceTexImageData(const std::vector<uint8_t>& oldTex, const std::string& texPath, TexVersion version,
                         std::vector<uint8_t> newTex, const char* imageKind, ConversionResult& result) {
  const std::size_t offsetAt = FirstMipOffsetAt(version);
  const uint32_t headerLength = FirstMipOffset(oldTex, version);
  // The offset must lie past the field that holds it and inside the file.
  if (headerLength < offsetAt + 4 || headerLength > oldTex.size()) {
    result.diagnostics.Error("%s has no valid offset of its first mip level. TEX not updated.\n", texPath.c_str());
    return false;
  }
  result.Replace(texPath, std::move(newTex), kCouldNotOpenForWriting);
  result.whenWritten.Add("Updated %s with converted %s image data.\n", texPath.c_str(), imageKind);
  return true;
}

// The TEX up to its first mip level's offset (all of it when it is shorter): the import
// keeps its header and replaces the rest.
ImportedFile ReadTexHeader(const std::string& texPath, TexVersion version) {
  ImportedFile tex{texPath, false, {}};
  tex.present = ReadFileStart(texPath, kMostTexHeaderBytes, tex.bytes);
  const uint32_t headerLength = FirstMipOffset(tex.bytes, version);
  if (tex.present && tex.bytes.size() == kMostTexHeaderBytes && headerLength > kMostTexHeaderBytes)
    tex.present = ReadFileStart(texPath, headerLength, tex.bytes);
  return tex;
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

ConversionResult ImportTgaTex(const ImportInput& input) {
  const ImportedFile& descriptionFile = input.files[0];
  const ImportedFile& texFile = input.files[1];
  const ImportedFile& imageFile = input.files[2];
  const std::string& texPath = input.resourcePath;
  const std::string& imageName = imageFile.path;
  const TexVersion version = input.options.texVersion;
  ConversionResult result;
  Diagnostics& diagnostics = result.diagnostics;
  const std::string description(descriptionFile.bytes.begin(), descriptionFile.bytes.end());
  TgaImportSettings settings;
  if (!ParseTgaDescription(description, settings) || settings.formatCode < 0) {
    diagnostics.Error(
        "%s is not the description of an exported TGA (a first line \"TEX\" and a \"Format\" line). %s "
        "is left as it was.\n",
        descriptionFile.path.c_str(), texPath.c_str());
    return result;
  }
  XboxTexInfo tex;
  if (!ReadTexInfo(texFile, version, diagnostics, tex) ||
      !DescriptionFitsTex(settings, tex, descriptionFile.path, texPath, diagnostics))
    return result;
  ImageBuffer image;
  if (!LoadImageForTex(imageFile, tex, texPath, diagnostics, image, input.options.workers)) return result;

  CTexture2D texture(imageName, std::move(image), settings.formatName, tex.width, tex.height, settings.levels);
  // The new data goes straight after the old header, which is checked once it is there.
  std::vector<uint8_t> newTex = TexHeader(texFile.bytes, version);
  if (!texture.Prepare(diagnostics)) return result;
  if (!texture.BuildTexImageData(newTex, input.options.workers)) {
    diagnostics.Error("Could not encode %s as %s. %s is left as it was.\n", imageName.c_str(),
                      settings.formatName.c_str(), texPath.c_str());
    return result;
  }
  ReplaceTexImageData(texFile.bytes, texPath, version, std::move(newTex), IsPngName(imageName) ? "PNG" : "TGA", result);
  return result;
}

std::vector<std::string> TgaImportPaths(const std::string& baseName, const std::string& texPath,
                                        const ConvertOptions& options) {
  std::vector<std::string> paths = TexCompanionPaths(baseName, options.renameConvertedTex, kTgaSuffix);
  paths.push_back(texPath);
  return paths;
}

bool ReadTgaImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics) {
  const ConvertOptions& options = input.options;
  const std::string& texPath = input.resourcePath;
  const std::vector<std::string> paths = TgaImportPaths(baseName, texPath, options);
  std::string imageName;
  if (!StartTexImport(paths, input, imageName, diagnostics)) return false;
  input.files.push_back(ReadTexHeader(texPath, options.texVersion));
  if (IsPngName(imageName)) {
    input.files.push_back(ReadImportedFiles({imageName})[0]);
    return true;
  }
  // Only as much of the image is read as one of the TEX's size can use.
  XboxTexInfo tex;
  ByteReader reader(input.files[1].bytes, true);
  if (!ReadXboxTexHeader(reader, options.texVersion, tex)) tex = XboxTexInfo{};
  ImportedFile image{imageName, false, {}};
  image.present = ReadFileStart(imageName, MostTgaBytes(tex.width, tex.height), image.bytes);
  input.files.push_back(std::move(image));
  return true;
}
