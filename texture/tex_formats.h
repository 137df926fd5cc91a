// Which DDS header a TEX file's image data gets, from its texture type or format code.
#pragma once
#include <cstdint>

#include "common/settings.h"

enum class DdsKind { Rgba, Dxt1, Dxt3, Dxt5, Ati1, Ati2 };

// Four letters as the 32-bit little-endian value a DDS or TEX header holds.
constexpr uint32_t MakeFourCC(const char (&letters)[5]) {
  return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 | uint32_t(uint8_t(letters[2])) << 16 |
         uint32_t(uint8_t(letters[3])) << 24;
}

// The value of a description's "DDSFormat" line.
const char* DdsKindName(DdsKind kind);

// TexHeaderRe5 texture types: the FourCCs "DXT1", "DXT3", "DXT5", and 21 for 32-bit ARGB.
bool DdsKindForTextureType(uint32_t textureType, DdsKind& kind);

enum class FormatCodeClass { Supported, Unsupported, Unrecognized };
// TexHeaderRe6 format codes. Codes above 54 are unrecognized, unlisted ones up to 54
// unsupported; DMC4SE reads codes 25 and 31 as ATI1 and ATI2.
FormatCodeClass DdsKindForFormatCode(uint8_t code, TexVersion version, DdsKind& kind);
