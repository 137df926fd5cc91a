/*
 * Converts the top mip level of a big-endian console TEX to a 32-bit TGA, or to a PNG on request,
 * with a description beside it. ConvertTexToTga reads the header, checks offsets and sizes against
 * the file, and lets DecodeTopLevel untile and decode the pixels behind a TGA header. An
 * XboxTexInfo carries the header values and the geometry from step to step. ExportTexTga wraps the
 * outcome as files; the PNG is made from the finished TGA's pixels.
 */
#include "texture/tga_export.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"
#include "texture/image_buffer.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/tex_header.h"
#include "texture/xbox_tex_header.h"

namespace {

const char* FormatLineValue(uint32_t code) {
  switch (code) {
    case kDxt1ConsoleFormat:
      return "DXT1";
    case kDxt5ConsoleFormat:
      return "DXT5";
    case kDxt5AConsoleFormat:
      return "DXT5A";
    case kCtx1ConsoleFormat:
      return "CTX1";
    default:
      return "RGBA";
  }
}

// Element size and count of the untiled copy; false for a code without one. The row
// pitch is sized from the width, so that no width is too wide for it.
bool SelectUntileGeometry(XboxTexInfo& info) {
  // An element is what tiling moves as a unit: a compressed block of 8 or 16 bytes, or a single
  // 4-byte pixel.
  switch (info.formatCode) {
    case kDxt1ConsoleFormat:
    case kDxt5AConsoleFormat:
    case kCtx1ConsoleFormat:
      info.elementPitch = 8;
      break;
    case kDxt5ConsoleFormat:
      info.elementPitch = 16;
      break;
    case kArgbConsoleFormat:
      info.elementPitch = 4;
      break;
    default:
      return false;
  }
  const GpuFormatInfo& gpuInfo = GpuFormat(GpuFormatOf(info.formatCode));
  // Rounds up, so that a partly filled block at the edge counts: with blocks 4 pixels wide, a
  // width of 10 takes 3 elements, and at 8 bytes each the row pitch is 24.
  info.widthInElements = (info.width + gpuInfo.blockWidth - 1) / gpuInfo.blockWidth;
  info.heightInElements = (info.height + gpuInfo.blockHeight - 1) / gpuInfo.blockHeight;
  info.rowPitch = info.widthInElements * info.elementPitch;
  info.bufferSize = std::size_t(info.rowPitch) * info.heightInElements;
  return true;
}

void ReportOutOfMemory(const std::string& baseName, Diagnostics& diagnostics) {
  diagnostics.Error("Not enough memory to convert %s to TGA.\n", baseName.c_str());
}

// Untiles the top level and decodes it into W x H pixels of blue, green, red, alpha.
// Small textures keep their top level inside the packed mip tail, away from the area's
// first block, as the import puts it there.
bool DecodeTopLevel(const XboxTexInfo& info, const uint8_t* level, std::size_t levelSize, const std::string& baseName,
                    uint8_t* pixels, Diagnostics& diagnostics, int workers) {
  const uint32_t gpuFormat = GpuFormatOf(info.formatCode);
  const GpuFormatInfo& gpuInfo = GpuFormat(gpuFormat);
  // Counted in elements, with right and bottom just past the last one.
  TexRect rect{0, 0, info.widthInElements, info.heightInElements};
  if (MipTailBaseLevel(info.width, info.height) == 0) {
    const TailPosition tail = MipTailPosition(info.width, info.height, 0);
    // The tail position is in pixels and is divided down to elements. With 4 x 4 blocks, a 16 x 16
    // level at position 16, 0 gets the rectangle 4, 0, 8, 4.
    rect = {tail.x / gpuInfo.blockWidth, tail.y / gpuInfo.blockHeight, tail.x / gpuInfo.blockWidth + rect.right,
            tail.y / gpuInfo.blockHeight + rect.bottom};
  }
  // Untiling reads anywhere inside this extent; missing bytes read as zero.
  const std::size_t extent =
      TiledAreaExtent(std::max(info.widthInElements, rect.right), rect.bottom, info.elementPitch);
  // Only a short level is copied, into a zeroed area of the full extent.
  std::unique_ptr<uint8_t[]> padded;
  if (levelSize < extent) {
    diagnostics.Warning("%s holds %u bytes of top-level image data where %u are needed; the rest is taken as zero.\n",
                        baseName.c_str(), unsigned(levelSize), unsigned(extent));
    padded = NewZeroedBytes(extent);
    if (padded && levelSize != 0) std::memcpy(padded.get(), level, levelSize);
  }
  auto untiled = NewZeroedBytes(info.bufferSize);
  // padded is null in the normal case too, so it signals a failed allocation only when the level
  // was short.
  if ((levelSize < extent && !padded) || !untiled) {
    ReportOutOfMemory(baseName, diagnostics);
    return false;
  }
  const TexPoint origin{0, 0};
  UntileLevel(untiled.get(), info.rowPitch, &origin, padded ? padded.get() : level, info.widthInElements,
              info.heightInElements, &rect, info.elementPitch);
  // The padded copy is no longer needed once untiled, and freeing it leaves room for the work
  // buffers of the conversion.
  padded.reset();
  // The output pitch is exactly four bytes per pixel, as TGA rows follow each other without
  // padding.
  if (ConvertSurface(pixels, info.width * 4, info.width, info.height, kArgbNativeFormat, nullptr, untiled.get(),
                     info.rowPitch, info.formatCode, nullptr, 0, 0.0f, workers) != kTexOk) {
    ReportOutOfMemory(baseName, diagnostics);  // its work buffers are all it can fail on here
    return false;
  }
  return true;
}

void AppendTgaHeader(uint32_t width, uint32_t height, std::vector<uint8_t>& tga) {
  // Starts as zeros, which in a TGA means no image ID, no colour map and an origin of 0, 0.
  uint8_t header[kTgaHeaderSize] = {};
  header[2] = 2;  // uncompressed true colour
  // TGA fields are little-endian although the TEX is big-endian.
  StoreU16(header + 12, uint16_t(width), false);
  StoreU16(header + 14, uint16_t(height), false);
  header[16] = 32;
  header[17] = 0x28;  // 8 alpha bits, top-left origin
  // Replaces whatever the vector held, so this has to run before the pixels are given room.
  tga.assign(header, header + kTgaHeaderSize);
}

// Writes no "Texversion" line, so ParseTexDescription does not accept this text. "Mips" appears
// only for a texture with more than one level.
std::string DescribeExport(const XboxTexInfo& info) {
  TexDescription description;
  description.AddInteger("Width", int32_t(info.width));
  description.AddInteger("Height", int32_t(info.height));
  description.AddText("Format", FormatLineValue(info.formatCode));
  if (info.mipCount > 1) description.AddInteger("Mips", info.mipCount);
  description.AddInteger("Textype", info.typeByte);
  return description.Text();
}

}  // namespace

bool ConvertTexToTga(const uint8_t* content, std::size_t size, const std::string& baseName, TexVersion version,
                     Diagnostics& diagnostics, TgaExport& result, int workers) {
  // The size is checked first so that the four magic bytes can be read. Another kind of file gives
  // false without a message.
  if (size < 4 || LoadU32(content, false) != kBigEndianTexMagic) return false;
  XboxTexInfo info;
  ByteReader reader(content, size, true);
  if (!ReadXboxTexHeader(reader, version, info)) {
    diagnostics.Error("%s is too short for a TEX header. TGA conversion failed.\n", baseName.c_str());
    return false;
  }
  info.formatCode = XboxFormatCodeForType(info.typeByte, version);
  if (info.formatCode == 0) {
    diagnostics.Error("Unrecognized texture format detected. Type is %i. File is %s. TGA conversion failed.\n",
                      info.typeByte, baseName.c_str());
    return false;
  }
  // The second offset is read only when there is a second level, and continues where the header
  // reader stopped.
  if (info.mipCount >= 2) {
    info.offset1 = reader.U32();
    if (reader.Failed()) {
      diagnostics.Error("%s is too short for a TEX header. TGA conversion failed.\n", baseName.c_str());
      return false;
    }
    // Keeps the level size computed further down from wrapping around, as it subtracts offset0
    // from offset1.
    if (info.offset1 < info.offset0) {
      diagnostics.Error("Position of first Mip is earlier than primary image data in %s.\n", baseName.c_str());
      return false;
    }
  }
  if (!SelectUntileGeometry(info)) {
    diagnostics.Error("Failed to convert %s to TGA. DXT Format not supported yet.\n", baseName.c_str());
    return false;
  }
  // Leaves at least one byte of image data, and keeps the subtraction from size below from
  // wrapping.
  if (info.offset0 >= size) {
    diagnostics.Error("Tried to convert %s to TGA, but image data pos value is invalid. Probably incorrectly read.\n",
                      baseName.c_str());
    return false;
  }
  // An offset equal to the file size passes: the top level then runs exactly to the end of the
  // file.
  if (info.mipCount >= 2 && info.offset1 > size) {
    diagnostics.Error("The second mip level of %s starts past the end of the file. TGA conversion failed.\n",
                      baseName.c_str());
    return false;
  }
  // Without this, an empty texture would need a buffer of 0 bytes and pass the size check below.
  if (info.width == 0 || info.height == 0) {
    diagnostics.Error("%s has no pixels (%u x %u). TGA conversion failed.\n", baseName.c_str(), info.width,
                      info.height);
    return false;
  }
  // A top level packed in the mip tail shares its area with the other levels, so its
  // data runs to the end of the file.
  const bool packed = MipTailBaseLevel(info.width, info.height) == 0;
  // With offset0 at 4096 and offset1 at 12288, an unpacked top level has 8192 bytes.
  const std::size_t levelSize = (info.mipCount >= 2 && !packed ? info.offset1 : size) - info.offset0;
  // Compares with the untiled size. A level that passes can still be shorter than its tiled
  // extent, which DecodeTopLevel fills up with zeros.
  if (levelSize < info.bufferSize) {
    diagnostics.Error(
        "%s holds %u bytes of top-level image data, fewer than the %llu its %u x %u pixels need. "
        "TGA conversion failed.\n",
        baseName.c_str(), unsigned(levelSize), static_cast<unsigned long long>(info.bufferSize), info.width,
        info.height);
    return false;
  }

  std::vector<uint8_t>& tga = result.tga;
  AppendTgaHeader(info.width, info.height, tga);
  // Widened before multiplying, so the byte count is computed as a size_t. The decoder writes
  // directly behind the header.
  tga.resize(kTgaHeaderSize + std::size_t(info.width) * info.height * 4);
  // On failure result.tga already holds a header and a pixel area, so the caller must go by the
  // return value.
  if (!DecodeTopLevel(info, content + info.offset0, levelSize, baseName, tga.data() + kTgaHeaderSize, diagnostics,
                      workers))
    return false;
  result.description = DescribeExport(info);
  return true;
}

ConversionResult ExportTexTga(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  TgaExport tga;
  // The result then carries the diagnostics, if there are any, and no file.
  if (!ConvertTexToTga(input.data, input.size, input.baseName, input.options.texVersion, result.diagnostics, tga,
                       input.options.workers))
    return result;
  if (input.options.texAsPng) {
    // The TGA's pixels are the top row first, blue, green, red, alpha.
    const uint32_t width = LoadU16(&tga.tga[12], false), height = LoadU16(&tga.tga[14], false);
    ImageBuffer picture;
    picture.kind = PixelKind::Argb32;
    picture.width = width;
    picture.height = height;
    picture.pitch = width * 4;
    // Room for the pixels alone, without the TGA header, which is skipped in the copy as well.
    if (!picture.Allocate(tga.tga.size() - kTgaHeaderSize)) throw std::bad_alloc();
    std::copy(tga.tga.begin() + kTgaHeaderSize, tga.tga.end(), picture.Bytes());
    AddPngExport(picture, std::move(tga.description), result, input.options);
    return result;
  }
  result.Add(TexImageSuffix(input.options, kTgaSuffix), std::move(tga.tga), WrittenLine::Log, kCouldNotOpenForWriting);
  // The description's suffix does not depend on "-renameconvtex", so the image has the same
  // description under either name.
  result.Add(kTexDescriptionSuffix, std::vector<uint8_t>(tga.description.begin(), tga.description.end()),
             WrittenLine::Console, kCouldNotOpenForWriting);
  return result;
}
