/*
 * Maps the texture types and format codes of TEX headers to the DDS kind their image data has, and
 * names that kind for descriptions. The RE5 layout's types are compared directly, while the RE6
 * layout's codes go through a table, after the two codes that DMC4SE reads differently.
 */
#include "texture/tex_formats.h"

namespace {

constexpr uint8_t kHighestKnownCode = 54;

struct FormatCodeRow {
  uint8_t code;
  DdsKind kind;
};

constexpr FormatCodeRow kFormatCodes[] = {
    {7, DdsKind::Rgba},  {8, DdsKind::Rgba},  {9, DdsKind::Rgba},  {14, DdsKind::Rgba}, {39, DdsKind::Rgba},
    {40, DdsKind::Rgba}, {45, DdsKind::Rgba}, {19, DdsKind::Dxt1}, {20, DdsKind::Dxt1}, {30, DdsKind::Dxt1},
    {21, DdsKind::Dxt3}, {22, DdsKind::Dxt3}, {23, DdsKind::Dxt5}, {24, DdsKind::Dxt5}, {32, DdsKind::Dxt5},
    {33, DdsKind::Dxt5}, {35, DdsKind::Dxt5}, {36, DdsKind::Dxt5}, {37, DdsKind::Dxt5}, {41, DdsKind::Dxt5},
    {42, DdsKind::Dxt5}, {43, DdsKind::Dxt5}, {47, DdsKind::Dxt5}, {25, DdsKind::Dxt1}, {27, DdsKind::Ati2},
    {31, DdsKind::Dxt5},
};

}  // namespace

const char* DdsKindName(DdsKind kind) {
  switch (kind) {
    case DdsKind::Rgba:
      return "RGBA";
    case DdsKind::Dxt1:
      return "DXT1";
    case DdsKind::Dxt3:
      return "DXT3";
    case DdsKind::Dxt5:
      return "DXT5";
    case DdsKind::Ati1:
      return "ATI1";
    case DdsKind::Ati2:
      return "3Dc/ATI2";
  }
  // Reached only by a value outside the enum.
  return "";
}

// On false, kind is left as the caller had it.
bool DdsKindForTextureType(uint32_t textureType, DdsKind& kind) {
  if (textureType == MakeFourCC("DXT1"))
    kind = DdsKind::Dxt1;
  else if (textureType == MakeFourCC("DXT3"))
    kind = DdsKind::Dxt3;
  else if (textureType == MakeFourCC("DXT5"))
    kind = DdsKind::Dxt5;
  else if (textureType == 21)
    kind = DdsKind::Rgba;
  else
    return false;
  return true;
}

FormatCodeClass DdsKindForFormatCode(uint8_t code, TexVersion version, DdsKind& kind) {
  if (code > kHighestKnownCode) return FormatCodeClass::Unrecognized;
  // Must come before the table, which lists 25 as Dxt1 and 31 as Dxt5 for the other versions.
  if (version == TexVersion::DMC4SE && (code == 25 || code == 31)) {
    kind = code == 25 ? DdsKind::Ati1 : DdsKind::Ati2;
    return FormatCodeClass::Supported;
  }
  for (const FormatCodeRow& row : kFormatCodes)
    if (row.code == code) {
      kind = row.kind;
      return FormatCodeClass::Supported;
    }
  // Code 10 ends here, being within range but not in the table, while 55 was already unrecognized
  // above. Neither sets kind.
  return FormatCodeClass::Unsupported;
}
