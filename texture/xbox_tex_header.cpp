/*
 * Reads a TEX header into an XboxTexInfo from either of two layouts, then maps its type byte to a
 * console format code. The RE5 layout has plain fields at fixed offsets, while the other packs
 * them into words that TexHeaderRe6 splits. A type byte has meaning only with its version, so both
 * functions need the same one.
 */
#include "texture/xbox_tex_header.h"

#include "common/settings.h"
#include "texlib/format_code.h"
#include "texture/tex_header.h"

namespace {

// Linear red-only float data; no untile geometry exists for it.
constexpr uint32_t kR32FloatFormat = 0x2DA2AAA4;

}  // namespace

bool ReadXboxTexHeader(ByteReader& reader, TexVersion version, XboxTexInfo& info) {
  if (version == TexVersion::RE5) {
    reader.Seek(12);
    info.width = reader.U16();
    info.height = reader.U16();
    reader.Seek(23);
    info.typeByte = reader.U8();
    reader.Seek(40);
    // The first entry of a table of four-byte offsets: 44 here means one level, and 80 means (80 -
    // 44) / 4 + 1 = 10.
    info.offset0 = reader.U32();
    // The level count follows from where the offset table ends, not from byte 8.
    info.mipCount = uint8_t((int64_t(info.offset0) - 44) / 4 + 1);
  } else {
    reader.Seek(8);
    TexHeaderRe6 header;
    header.SetDimensionWord(reader.U32());
    header.SetFormatWord(reader.U32());
    info.width = header.width;
    info.height = header.height;
    info.mipCount = header.mipCount;
    info.typeByte = header.formatCode;
    info.offset0 = reader.U32();
  }
  // One check covers every read above, so info may already be partly overwritten when this gives
  // false.
  return !reader.Failed();
}

uint32_t XboxFormatCodeForType(uint8_t type, TexVersion version) {
  if (version == TexVersion::RE5) {
    switch (type) {
      case 0x52:
        return kDxt1ConsoleFormat;
      case 0x54:
        return kDxt5ConsoleFormat;
      case 0x7B:
        return kDxt5AConsoleFormat;
      case 0x7C:
        return kCtx1ConsoleFormat;
      case 0x86:
        return kArgbConsoleFormat;
      default:
        return 0;
    }
  }
  switch (type) {
    case 19:
    case 20:
      return kDxt1ConsoleFormat;
    case 23:
    case 24:
    case 31:
    case 35:
    case 37:
    case 42:
    case 43:
    case 47:
      return kDxt5ConsoleFormat;
    case 25:
      return kDxt5AConsoleFormat;
    case 30:
      return kCtx1ConsoleFormat;
    case 14:
      return kR32FloatFormat;
    default:
      return 0;
  }
}
