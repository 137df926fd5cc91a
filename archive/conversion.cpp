#include "archive/conversion.h"

#include <cstring>
#include <new>

#include "archive/file_list.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "convert/gmd.h"
#include "convert/lot.h"
#include "convert/mod.h"
#include "convert/xfs_export.h"
#include "convert/xfs_import.h"
#include "texture/dds_export.h"
#include "texture/dds_import.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/tex_header.h"
#include "texture/tga_export.h"
#include "texture/tga_import.h"
#include "texture/xbox_tex_header.h"

ConversionCounters ConversionCounts;

namespace {

bool HasMagic(const uint8_t* data, std::size_t size, const char (&magic)[5]) {
  return size >= 4 && std::memcmp(data, magic, 4) == 0;
}

constexpr char kXfsMagic[5] = {'X', 'F', 'S', '\0', '\0'};
constexpr char kLotMagic[5] = {'l', 'o', 't', '\0', '\0'};

}  // namespace

ExtractConverter ChooseExtractConverter(const std::string& namePart, const uint8_t* content, std::size_t size) {
  const Platform platform = RunSettings.platform;
  if (EqualsNoCase(namePart, "gmd")) return RunSettings.convertGmd ? ExtractConverter::GmdToText : ExtractConverter::None;
  if (EqualsNoCase(namePart, "tex")) {
    if (!RunSettings.convertTex) return ExtractConverter::None;
    if (platform == Platform::Xbox) return ExtractConverter::TexToTga;
    if (platform == Platform::Ps3) return ExtractConverter::TexToDdsBigEndian;
    if (platform == Platform::Pc || platform == Platform::ThreeDs) return ExtractConverter::TexToDds;
    return ExtractConverter::None;
  }
  if (EqualsNoCase(namePart, "pla"))
    return RunSettings.convertPla && platform == Platform::Pc ? ExtractConverter::TexToTga : ExtractConverter::None;
  if (EqualsNoCase(namePart, "mod"))
    return RunSettings.convertMod && platform == Platform::Pc ? ExtractConverter::ModToText : ExtractConverter::None;
  if (HasMagic(content, size, kXfsMagic) && RunSettings.convertXfs) return ExtractConverter::XfsToXml;
  if (HasMagic(content, size, kLotMagic) && RunSettings.convertLot) return ExtractConverter::LotToText;
  return ExtractConverter::None;
}

PackConverter ChoosePackConverter(const std::string& extension, const uint8_t* magic, std::size_t magicSize) {
  const Platform platform = RunSettings.platform;
  const bool tex = RunSettings.convertTex && EqualsNoCase(extension, "tex");
  if (tex && platform == Platform::Xbox) return PackConverter::TgaToTex;
  if (tex && platform == Platform::Pc) return PackConverter::DdsToTex;
  if (tex && platform == Platform::Ps3) return PackConverter::DdsToTexBigEndian;
  if (RunSettings.convertGmd && EqualsNoCase(extension, "gmd")) return PackConverter::TextToGmd;
  if (HasMagic(magic, magicSize, kXfsMagic) && RunSettings.convertXfs) return PackConverter::XmlToXfs;
  if (HasMagic(magic, magicSize, kLotMagic) && RunSettings.convertLot) return PackConverter::TextToLot;
  if (RunSettings.convertMod && EqualsNoCase(extension, "mod")) return PackConverter::TextToMod;
  return PackConverter::None;
}

namespace {

// Paths compared as the file systems the archives come from compare them.
std::string FoldPath(std::string path) {
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return path;
}

// The TEX exports pass over files of another kind without a word ("pla" entries that are
// not textures); such a file writes nothing, so it claims no name.
bool IsTexForExport(ExtractConverter converter, const uint8_t* content, std::size_t size) {
  if (size < 4) return false;
  switch (converter) {
    case ExtractConverter::TexToTga:
      return LoadU32(content, false) == kBigEndianTexMagic;
    case ExtractConverter::TexToDds:
      return LoadU32(content, false) == kTexMagic;
    case ExtractConverter::TexToDdsBigEndian:
      return LoadU32(content, true) == kTexMagic;
    default:
      return true;
  }
}

// The files a converter writes beside the entry.
std::vector<std::string> CompanionPaths(ExtractConverter converter, const ArcEntry& entry, const std::string& namePart,
                                        const std::string& folder, const uint8_t* content, std::size_t size) {
  if (!IsTexForExport(converter, content, size)) return {};
  switch (converter) {
    case ExtractConverter::GmdToText:
      return {GmdTextPath(folder, entry.path)};
    case ExtractConverter::LotToText:
      return {LotTextPath(folder, entry.path, namePart)};
    case ExtractConverter::ModToText:
      return {ModTextPath(folder, entry.path)};
    case ExtractConverter::TexToTga:
      return {ExportedImageName(folder, entry.path, ".tga"), OutputName(folder, entry.path, ".txt")};
    case ExtractConverter::TexToDds:
    case ExtractConverter::TexToDdsBigEndian:
      return {ExportedImageName(folder, entry.path, ".dds"), OutputName(folder, entry.path, ".txt")};
    case ExtractConverter::XfsToXml: {
      const std::string base = XfsExportBase(folder, entry.path, namePart);
      return {base + ".txt", base + ".xml"};
    }
    case ExtractConverter::None:
      break;
  }
  return {};
}

void RunExtractConverter(ExtractConverter converter, const ArcEntry& entry, const std::string& namePart,
                         const std::string& folder, const uint8_t* content, uint32_t realSize) {
  switch (converter) {
    case ExtractConverter::GmdToText:
      ConvertGmdToText(entry.path, folder, content, realSize);
      break;
    case ExtractConverter::LotToText:
      ConvertLotToText(folder, entry.path, content, realSize, namePart);
      break;
    case ExtractConverter::ModToText:
      ConvertModToText(folder, entry.path, content, realSize);
      break;
    case ExtractConverter::TexToTga:
      ExportTexToTga(content, realSize, entry.path, folder);
      break;
    case ExtractConverter::TexToDds:
      ExportTexToDds(content, realSize, folder, entry.path, false);
      break;
    case ExtractConverter::TexToDdsBigEndian:
      ExportTexToDds(content, realSize, folder, entry.path, true);
      break;
    case ExtractConverter::XfsToXml:
      ExportXfs(entry.path, namePart, folder, content, realSize);
      break;
    case ExtractConverter::None:
      break;
  }
}

}  // namespace

bool ExtractionCompanions::Claim(const std::vector<std::string>& paths, const std::string& entryName) {
  for (const std::string& path : paths) {
    const auto writer = writers_.find(FoldPath(path));
    if (writer != writers_.end() && writer->second != entryName) {
      LogPrintf("Error: %s is not converted: %s was already written for %s in this run.\n", entryName.c_str(),
                path.c_str(), writer->second.c_str());
      return false;
    }
  }
  for (const std::string& path : paths) writers_.emplace(FoldPath(path), entryName);
  return true;
}

void ConvertExtractedEntry(const ArcEntry& entry, const std::string& namePart, const std::string& folder,
                           const uint8_t* content, uint32_t realSize, ExtractionCompanions& companions) {
  const ExtractConverter converter = ChooseExtractConverter(namePart, content, realSize);
  const std::string entryName = folder + "\\" + entry.path + "." + namePart;
  if (converter == ExtractConverter::None ||
      !companions.Claim(CompanionPaths(converter, entry, namePart, folder, content, realSize), entryName))
    return;
  try {
    RunExtractConverter(converter, entry, namePart, folder, content, realSize);
  } catch (const std::bad_alloc&) {
    LogPrintf("Error: Not enough memory to convert %s.\n", entryName.c_str());
  }
}

void SplitAtFirstDot(const std::string& relativePath, std::string& base, std::string& extension) {
  const std::size_t dot = relativePath.find('.');
  base = relativePath.substr(0, dot);
  extension.clear();
  if (dot == std::string::npos) return;
  for (std::size_t i = dot + 1; i < relativePath.size(); ++i)
    if (relativePath[i] != '.') extension += relativePath[i];
}

namespace {

// Runs the chosen converter; true when it reported success.
bool RunPackConverter(PackConverter converter, const std::string& baseName, const std::string& fullPath) {
  switch (converter) {
    case PackConverter::TextToGmd:
      return RecreateGmdFromText(baseName, fullPath);
    case PackConverter::TextToLot:
      return RecreateLotFromText(fullPath);
    case PackConverter::TextToMod:
      return UpdateModFromText(fullPath);
    case PackConverter::TgaToTex:
      return ImportTgaToTex(baseName, fullPath);
    case PackConverter::DdsToTex:
      return ImportDdsToTex(fullPath, baseName, false);
    case PackConverter::DdsToTexBigEndian:
      return ImportDdsToTex(fullPath, baseName, true);
    case PackConverter::XmlToXfs:
      return RecreateXfsFromXml(fullPath);
    case PackConverter::None:
      break;
  }
  return false;
}

void CountSuccess(PackConverter converter) {
  switch (converter) {
    case PackConverter::TgaToTex:
    case PackConverter::DdsToTex:
    case PackConverter::DdsToTexBigEndian:
      ++ConversionCounts.tex;
      break;
    case PackConverter::TextToGmd:
      ++ConversionCounts.gmd;
      break;
    case PackConverter::XmlToXfs:
      ++ConversionCounts.xfs;
      break;
    case PackConverter::TextToLot:
      ++ConversionCounts.lot;
      break;
    case PackConverter::TextToMod:
      ++ConversionCounts.mod;
      break;
    case PackConverter::None:
      break;
  }
}

}  // namespace

void TryToConvertFiles() {
  ConversionCounts = ConversionCounters{};
  for (std::size_t index : FileOrder) {
    const FileRow& row = FileRows[index];
    if (!row.valid || row.folder) continue;
    std::string base, extension;
    SplitAtFirstDot(row.relativePath, base, extension);
    const std::string baseName = RunSettings.packFolderName + "\\" + base;
    const std::string fullPath = baseName + "." + extension;

    std::FILE* file = OpenFile(fullPath, "rb");
    if (!file) {
      LogPrintf("Warning: Could not open %s for reading during TryToConvertFiles()\n", fullPath.c_str());
      continue;
    }
    uint8_t magic[4] = {};
    const std::size_t magicSize = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);

    const PackConverter converter = ChoosePackConverter(extension, magic, magicSize);
    if (converter == PackConverter::None) continue;
    try {
      if (RunPackConverter(converter, baseName, fullPath)) CountSuccess(converter);
    } catch (const std::bad_alloc&) {
      LogPrintf("Error: Not enough memory to convert %s.\n", fullPath.c_str());
    }
  }
}
