/*
 * Turns a TEX file held in memory into a DDS, or into a PNG of its top level. ConvertTexToDds
 * checks the magic number and picks the header reader by version; the reader maps the texture's
 * format to a DdsKind and fills a DdsExport with a new header, the description and a pointer to
 * the original image bytes. ExportTexDds then either decodes that result for the PNG or joins
 * header and image into one file.
 */
#include "texture/dds_export.h"

#include <cstdio>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "texture/dds_reader.h"
#include "texture/image_forms.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/tex_header.h"

namespace {

void ReportShortHeader(const std::string& baseName, std::size_t headerLength, Diagnostics& diagnostics) {
  diagnostics.Error("%s.tex is shorter than its header of %u bytes. No DDS written.\n", baseName.c_str(),
                    unsigned(headerLength));
}

// result.image points into content, so content must outlive the result. Call this only after the
// header was read in full; otherwise size - headerLength could wrap.
void FinishExport(const uint8_t* content, std::size_t size, std::size_t headerLength, DdsKind kind, uint32_t width,
                  uint32_t height, uint32_t mipCount, DdsExport& result) {
  result.header = BuildDdsHeader(kind, width, height, mipCount);
  result.image = content + headerLength;
  result.imageSize = size - headerLength;
}

bool ConvertRe5(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                Diagnostics& diagnostics, DdsExport& result) {
  TexHeaderRe5 header;
  ByteReader reader(content, size, bigEndian);
  if (!ReadTexHeader(reader, header)) {
    ReportShortHeader(baseName, header.Length(), diagnostics);
    return false;
  }
  DdsKind kind;
  // kind has no initial value and may be used only after this call succeeds.
  if (!DdsKindForTextureType(header.textureType, kind)) {
    diagnostics.Error("Unrecognized DDS format %i with %s.\n", int32_t(header.textureType), baseName.c_str());
    return false;
  }
  FinishExport(content, size, header.Length(), kind, header.width, header.height, header.mipCount, result);
  result.description = DescribeTexHeader(header).Text();
  return true;
}

bool ConvertRe6(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                TexVersion version, Diagnostics& diagnostics, DdsExport& result) {
  TexHeaderRe6 header;
  ByteReader reader(content, size, bigEndian);
  if (!ReadTexHeader(reader, header)) {
    ReportShortHeader(baseName, header.Length(), diagnostics);
    return false;
  }
  DdsKind kind = DdsKind::Rgba;
  // The same format code is looked up together with the version. An unknown code and a known one
  // that cannot be exported both stop the export, but with different messages.
  switch (DdsKindForFormatCode(header.formatCode, version, kind)) {
    case FormatCodeClass::Unrecognized:
      diagnostics.Error("Unrecognized DDS format 0x%X with %s.tex.\n", unsigned(header.formatCode), baseName.c_str());
      return false;
    case FormatCodeClass::Unsupported:
      diagnostics.Error("Unsupported DDS format 0x%X with %s.tex.\n", unsigned(header.formatCode), baseName.c_str());
      return false;
    case FormatCodeClass::Supported:
      break;
  }
  FinishExport(content, size, header.Length(), kind, header.width, header.height, header.mipCount, result);
  result.description = DescribeTexHeader(header, version, kind).Text();
  return true;
}

// The top level of the exported image data as an Argb32 picture; false after an error
// when the data ends before it.
bool TopLevelPicture(const DdsExport& dds, const std::string& baseName, Diagnostics& diagnostics, ImageBuffer& picture,
                     int workers) {
  // The header built earlier is parsed again to get the layout that the DDS decoder expects, so
  // the PNG is decoded from the same description the DDS would carry.
  std::vector<uint8_t> file(dds.header.begin(), dds.header.end());
  DdsLayout layout;
  std::string reason;
  const bool read = ReadDdsLayout(file, layout, reason);
  // The parser was given the header alone, so the image length is checked here before decoding.
  // Only level 0 has to be complete; missing bytes in smaller levels do not prevent a PNG.
  if (!read || dds.imageSize < DdsLevelBytes(layout, 0)) {
    diagnostics.Error("%s.tex ends before its top level. No PNG written.\n", baseName.c_str());
    return false;
  }
  picture = Argb32Of(DecodeDdsLevel(dds.image, layout, 0), workers);
  return true;
}

}  // namespace

bool ConvertTexToDds(const uint8_t* content, std::size_t size, const std::string& baseName, bool bigEndian,
                     TexVersion version, Diagnostics& diagnostics, DdsExport& result) {
  // The size test comes first because the magic number takes four bytes. A file of the other byte
  // order fails the comparison and returns false without a message.
  if (size < 4 || LoadU32(content, bigEndian) != kTexMagic) return false;
  // Every version other than RE5 is read with the RE6 header.
  return version == TexVersion::RE5 ? ConvertRe5(content, size, baseName, bigEndian, diagnostics, result)
                                    : ConvertRe6(content, size, baseName, bigEndian, version, diagnostics, result);
}

ConversionResult ExportTexDds(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  DdsExport dds;
  // On failure the result goes back with its diagnostics and no converted file added.
  if (!ConvertTexToDds(input.data, input.size, input.baseName, input.options.platform == Platform::Ps3,
                       input.options.texVersion, result.diagnostics, dds))
    return result;
  // The PNG path hands the description over together with the picture, so it returns before the
  // separate DDS and description outputs are added.
  if (input.options.texAsPng) {
    ImageBuffer picture;
    if (TopLevelPicture(dds, input.baseName, result.diagnostics, picture, input.options.workers))
      AddPngExport(picture, std::move(dds.description), result, input.options);
    return result;
  }
  // Copies header and image into one buffer, which ends the dependence on the input bytes.
  std::vector<uint8_t> file(dds.header.begin(), dds.header.end());
  file.insert(file.end(), dds.image, dds.image + dds.imageSize);
  result.Add(TexImageSuffix(input.options, kDdsSuffix), std::move(file), WrittenLine::Log, kCouldNotOpenForWriting);
  result.Add(kTexDescriptionSuffix, std::vector<uint8_t>(dds.description.begin(), dds.description.end()),
             WrittenLine::Console, kCouldNotOpenForWriting);
  return result;
}
