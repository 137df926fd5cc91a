#include "texture/dds_export.h"

#include <cstdio>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/tex_header.h"

namespace {

void ReportShortHeader(const std::string& baseName, std::size_t headerLength) {
  LogPrintf("Error: %s.tex is shorter than its header of %u bytes. No DDS written.\n", baseName.c_str(),
            unsigned(headerLength));
}

void FinishExport(const uint8_t* content, std::size_t size, std::size_t headerLength, DdsKind kind, uint32_t width,
                  uint32_t height, uint32_t mipCount, DdsExport& result) {
  result.header = BuildDdsHeader(kind, width, height, mipCount);
  result.image = content + headerLength;
  result.imageSize = size - headerLength;
}

bool ConvertRe5(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                DdsExport& result) {
  TexHeaderRe5 header;
  ByteReader reader(content, size, bigEndian);
  if (!ReadTexHeader(reader, header)) {
    ReportShortHeader(baseName, header.Length());
    return false;
  }
  DdsKind kind;
  if (!DdsKindForTextureType(header.textureType, kind)) {
    LogPrintf("Error: Unrecognized DDS format %i with %s.\n", int32_t(header.textureType), baseName.c_str());
    return false;
  }
  FinishExport(content, size, header.Length(), kind, header.width, header.height, header.mipCount, result);
  result.description = DescribeTexHeader(header).Text();
  return true;
}

bool ConvertRe6(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                DdsExport& result) {
  TexHeaderRe6 header;
  ByteReader reader(content, size, bigEndian);
  if (!ReadTexHeader(reader, header)) {
    ReportShortHeader(baseName, header.Length());
    return false;
  }
  DdsKind kind = DdsKind::Rgba;
  switch (DdsKindForFormatCode(header.formatCode, RunSettings.texVersion, kind)) {
    case FormatCodeClass::Unrecognized:
      LogPrintf("Error: Unrecognized DDS format 0x%X with %s.tex.\n", unsigned(header.formatCode), baseName.c_str());
      return false;
    case FormatCodeClass::Unsupported:
      LogPrintf("Error: Unsupported DDS format 0x%X with %s.tex.\n", unsigned(header.formatCode), baseName.c_str());
      return false;
    case FormatCodeClass::Supported:
      break;
  }
  FinishExport(content, size, header.Length(), kind, header.width, header.height, header.mipCount, result);
  result.description = DescribeTexHeader(header, RunSettings.texVersion, kind).Text();
  return true;
}

// False after its message when the file could not be written whole.
bool WriteDds(const std::string& path, const DdsExport& dds) {
  std::FILE* file = OpenFile(path, "wb");
  if (!file) {
    LogPrintf("Error: Couldn't open %s for writing.\n", path.c_str());
    return false;
  }
  bool written = std::fwrite(dds.header.data(), 1, dds.header.size(), file) == dds.header.size();
  written = written && (dds.imageSize == 0 || std::fwrite(dds.image, 1, dds.imageSize, file) == dds.imageSize);
  written = std::fclose(file) == 0 && written;
  if (!written) LogPrintf("Error: Couldn't write all of %s.\n", path.c_str());
  return written;
}

}  // namespace

bool ConvertTexToDds(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                     DdsExport& result) {
  if (size < 4 || LoadU32(content, bigEndian) != kTexMagic) return false;
  return RunSettings.texVersion == TexVersion::RE5 ? ConvertRe5(content, size, baseName, bigEndian, result)
                                                   : ConvertRe6(content, size, baseName, bigEndian, result);
}

void ExportTexToDds(const uint8_t* content, std::size_t size, const std::string& folder, const std::string& baseName,
                    bool bigEndian) {
  DdsExport dds;
  if (!ConvertTexToDds(content, size, baseName, bigEndian, dds)) return;
  const std::string ddsName = ExportedImageName(folder, baseName, ".dds");
  const std::string descriptionName = OutputName(folder, baseName, ".txt");

  if (!WriteDds(ddsName, dds)) return;
  LogPrintf("Wrote %s\n", ddsName.c_str());
  if (!WriteWholeFile(descriptionName, dds.description.data(), dds.description.size())) {
    LogPrintf("Error: Couldn't open %s for writing.\n", descriptionName.c_str());
    return;
  }
  ConsolePrintf("Wrote %s\n", descriptionName.c_str());
}
