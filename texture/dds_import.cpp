/*
 * Rebuilds a whole TEX file from a parsed description, which gives the format, and an image file,
 * which gives the pixels. ReadDdsImport gathers the two files and ImportDdsTex picks the header
 * layout and byte order. From there a DDS goes through BuildTex, which copies its data when the
 * format already matches and otherwise decodes it, while a PNG goes through BuildTexFromImage.
 * Both paths end in WriteTex, the one place that fills the output. The size and level checks have
 * to come before it, because it narrows those values to the header's field widths.
 */
#include "texture/dds_import.h"

#include <algorithm>
#include <type_traits>

#include "common/fs.h"
#include "common/settings.h"
#include "texlib/texture_layout.h"
#include "texture/dds_reader.h"
#include "texture/picture_encoder.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"

namespace {

// The mip count is one byte in both layouts.
constexpr uint32_t kMaxMipCount = 255;

// Shifting a 64-bit value by 64 or more is undefined in C++, and a mip count of up to 255 can ask
// for that, so such shifts give 0 here.
uint64_t ShiftRight(uint64_t value, uint32_t bits) { return bits >= 64 ? 0 : value >> bits; }

// Bytes added to the estimated offset of the last level. EstimateMipOffsets applies them when
// exactly one side has shrunk to one pixel.
uint32_t LastLevelFixUp(const DdsImageInfo& dds) {
  if (dds.fourCC == MakeFourCC("DXT1")) return 4;
  if (dds.rgbBitCount == 24) return 24;
  if (dds.rgbBitCount == 32) return 32;
  return 8;
}

// The limits come from the header type, so each layout brings its own. WriteTex casts width and
// height to the header's fields without checking, and a larger value would be cut off there.
template <typename Header>
bool FitsHeader(uint32_t width, uint32_t height, const std::string& imageName, Diagnostics& diagnostics) {
  if (width <= Header::kMaxWidth && height <= Header::kMaxHeight) return true;
  const char* layout = std::is_same_v<Header, TexHeaderRe5> ? "RE5" : "RE6";
  diagnostics.Error("%s is %u x %u pixels, larger than the %s TEX header can hold (%u x %u). TEX not updated.\n",
                    imageName.c_str(), width, height, layout, Header::kMaxWidth, Header::kMaxHeight);
  return false;
}

// Checks the level count against the one-byte field first, then the size, then the chain. The
// chain check comes last because the message and the length both rest on a size that has been
// accepted.
template <typename Header>
bool DdsFitsHeader(const DdsLayout& dds, const std::string& ddsName, Diagnostics& diagnostics) {
  if (dds.levels > kMaxMipCount) {
    diagnostics.Error("%s has %u mip levels, more than a TEX header can hold (%u). TEX not updated.\n", ddsName.c_str(),
                      dds.levels, kMaxMipCount);
    return false;
  }
  if (!FitsHeader<Header>(dds.width, dds.height, ddsName, diagnostics)) return false;
  const uint32_t chain = FullMipChainLength(dds.width, dds.height);
  if (dds.levels > chain) {
    diagnostics.Error("%s has %u mip levels, more than its %u x %u pixels make (%u). TEX not updated.\n",
                      ddsName.c_str(), dds.levels, dds.width, dds.height, chain);
    return false;
  }
  return true;
}

// The kind of image data the TEX holds, from the format its description gives; the
// texture type of RE5 does not depend on the version.
bool TexKindOf(const TexHeaderRe5& header, TexVersion, DdsKind& kind) {
  return DdsKindForTextureType(header.textureType, kind);
}

// Any class other than Supported counts as a failure, so a code that is recognised but not
// supported is refused too.
bool TexKindOf(const TexHeaderRe6& header, TexVersion version, DdsKind& kind) {
  return DdsKindForFormatCode(header.formatCode, version, kind) == FormatCodeClass::Supported;
}

// The two overloads let KindToWrite name the format in its error without knowing the layout.
uint32_t FormatOf(const TexHeaderRe5& header) { return header.textureType; }
uint32_t FormatOf(const TexHeaderRe6& header) { return header.formatCode; }

// Sets kind on success. On failure the error is already reported and kind must not be used, since
// the callers leave it uninitialised.
template <typename Header>
bool KindToWrite(const Header& header, TexVersion version, const std::string& imageName, Diagnostics& diagnostics,
                 DdsKind& kind) {
  if (TexKindOf(header, version, kind)) return true;
  diagnostics.Error(
      "The description of %s gives the TEX format %u (\"Textype\"), which this import does not write. TEX "
      "not updated.\n",
      imageName.c_str(), unsigned(FormatOf(header)));
  return false;
}

// What the offset estimate reads of a DDS header that stores the kind.
DdsImageInfo InfoForKind(DdsKind kind, uint32_t width, uint32_t height) {
  DdsImageInfo info;
  info.width = width;
  info.height = height;
  // Indexed by the numeric value of the kind, so the entries must stay in the order of the enum.
  // The first entry, for Rgba, has no FourCC.
  static constexpr uint32_t kFourCCs[] = {
      0, MakeFourCC("DXT1"), MakeFourCC("DXT3"), MakeFourCC("DXT5"), MakeFourCC("ATI1"), MakeFourCC("ATI2")};
  info.fourCC = kFourCCs[int(kind)];
  // EstimateMipOffsets takes 32 bits as four bytes per pixel; the block formats are told apart by
  // FourCC instead.
  info.rgbBitCount = kind == DdsKind::Rgba ? 32 : 0;
  return info;
}

// Completes the header and puts the data behind it. The format fields are left as the description
// set them. The caller must have checked the size and level count. tex is replaced in the last
// step, so a build that fails earlier leaves it as it was.
template <typename Header>
void WriteTex(Header& header, DdsKind kind, uint32_t width, uint32_t height, uint32_t levels, const uint8_t* data,
              std::size_t size, bool bigEndian, std::vector<uint8_t>& tex) {
  header.magic = kTexMagic;
  header.width = static_cast<decltype(header.width)>(width);
  header.height = static_cast<decltype(header.height)>(height);
  header.mipCount = uint8_t(levels);
  // The first offset is the header's own length, so width, height and mip count are stored before
  // Length() is asked.
  header.mipOffsets = EstimateMipOffsets(InfoForKind(kind, width, height), levels, uint32_t(header.Length()));
  ByteWriter writer(bigEndian);
  writer.Data().reserve(header.Length() + size);
  WriteTexHeader(header, writer);
  writer.Bytes(data, size);
  tex.swap(writer.Data());
}

// Encodes the levels in the TEX's format and writes the result. levels may hold fewer images than
// levelCount: a PNG brings just its top level, whereas a decoded DDS brings one image per level.
template <typename Header>
bool BuildFromPicture(Header& header, DdsKind kind, std::vector<ImageBuffer> levels, uint32_t levelCount,
                      bool bigEndian, const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex,
                      int workers) {
  // Read before the levels are moved into EncodePicture, after which the vector can no longer be
  // relied on.
  const uint32_t width = levels.empty() ? 0 : levels[0].width, height = levels.empty() ? 0 : levels[0].height;
  std::vector<uint8_t> data;
  if (!EncodePicture(kind, std::move(levels), levelCount, data, workers)) {
    diagnostics.Error("Could not encode %s as %s. TEX not updated.\n", imageName.c_str(), DdsKindName(kind));
    return false;
  }
  WriteTex(header, kind, width, height, levelCount, data.data(), data.size(), bigEndian, tex);
  return true;
}

// Checks run from the cheapest to the most specific: header length, layout, header limits, amount
// of data, then the format. No pixel is read until the file is known to hold the levels it claims.
template <typename Header>
bool BuildTex(Header& header, TexVersion version, const std::vector<uint8_t>& dds, bool bigEndian,
              const std::string& ddsName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers) {
  if (dds.size() < kDdsHeaderSize) {
    diagnostics.Error("%s is shorter than a DDS header (%u bytes). TEX not updated.\n", ddsName.c_str(),
                      unsigned(kDdsHeaderSize));
    return false;
  }
  DdsLayout layout;
  std::string reason;
  if (!ReadDdsLayout(dds, layout, reason)) {
    diagnostics.Error("%s is a DDS of a kind this import does not read (%s). TEX not updated.\n", ddsName.c_str(),
                      reason.c_str());
    return false;
  }
  if (!DdsFitsHeader<Header>(layout, ddsName, diagnostics)) return false;
  // The larger of the two sizes counts. A 64 x 64 DXT1 with one level needs 16 x 16 blocks of 8
  // bytes, 2048 in all; if its header claims 4096, the file must hold 4096.
  const uint64_t needed = std::max(DdsImageBytes(layout), layout.claimedBytes);
  // The subtraction is unsigned. Taking the smaller value makes a file that ends before its data
  // offset count as 0 bytes instead of wrapping to a huge number.
  const std::size_t available = dds.size() - std::min(dds.size(), layout.dataOffset);
  if (available < needed) {
    diagnostics.Error(
        "%s ends before its last level: it holds %llu bytes of image data where its header asks for %llu. "
        "TEX not updated.\n",
        ddsName.c_str(), static_cast<unsigned long long>(available), static_cast<unsigned long long>(needed));
    return false;
  }
  DdsKind kind;
  if (!KindToWrite(header, version, ddsName, diagnostics, kind)) return false;
  const uint8_t* data = dds.data() + layout.dataOffset;
  // With the format already right, everything behind the DDS header is copied, including bytes
  // after the last level, and no quality is lost to a second encoding.
  if (StoresAsKind(layout, kind)) {
    WriteTex(header, kind, layout.width, layout.height, layout.levels, data, available, bigEndian, tex);
    return true;
  }
  // Each level is decoded from the DDS itself, so hand-made mips survive the change of format
  // instead of being made anew from the top level.
  std::vector<ImageBuffer> levels;
  for (uint32_t level = 0; level < layout.levels; ++level) levels.push_back(DecodeDdsLevel(data, layout, level));
  return BuildFromPicture(header, kind, std::move(levels), layout.levels, bigEndian, ddsName, diagnostics, tex,
                          workers);
}

// Expects the description in files[0] and the image in files[1], the order ReadDdsImport keeps.
// Every failure returns before Replace is called, so the result then carries errors and no new
// TEX.
template <typename Header>
ConversionResult ImportDds(const ImportInput& input, bool bigEndian) {
  const ImportedFile& description = input.files[0];
  const ImportedFile& dds = input.files[1];
  const std::string& texPath = input.resourcePath;
  ConversionResult result;
  Header header;
  // The parse fills the header that the rest of the import works on: the format for both kinds of
  // image, and the level count for a PNG.
  if (!ParseTexDescription(
          std::string_view(reinterpret_cast<const char*>(description.bytes.data()), description.bytes.size()),
          header)) {
    const char* versions = std::is_same_v<Header, TexHeaderRe5> ? "RE5" : "RE6 or DMC4SE";
    result.diagnostics.Error(
        "%s is not a TEX description of this layout (a first line \"TEX\" and a \"Texversion\" line "
        "naming %s). %s is left as it was.\n",
        description.path.c_str(), versions, texPath.c_str());
    return result;
  }
  if (!dds.present) {
    result.diagnostics.Error("Couldn't open %s for reading.\n", dds.path.c_str());
    return result;
  }
  std::vector<uint8_t> tex;
  const TexVersion version = input.options.texVersion;
  // The name decides how the file is read, not its content.
  if (IsPngName(dds.path)) {
    ImageBuffer picture;
    // The build runs only if the PNG could be read.
    if (!ReadPngPicture(dds, result.diagnostics, picture, input.options.workers) ||
        !BuildTexFromPicture(header, version, std::move(picture), bigEndian, dds.path, result.diagnostics, tex,
                             input.options.workers))
      return result;
    result.Replace(texPath, std::move(tex), kCouldNotOpenForWriting);
    result.whenWritten.Add("Updated %s with PNG image data.\n", texPath.c_str());
    return result;
  }
  if (!BuildTexFromDds(header, version, dds.bytes, bigEndian, dds.path, result.diagnostics, tex, input.options.workers))
    return result;
  result.Replace(texPath, std::move(tex), kCouldNotOpenForWriting);
  result.whenWritten.Add("Updated %s with DDS image data.\n", texPath.c_str());
  return result;
}

// Builds from a single picture. Here the level count comes from the description, unlike the DDS
// path, which takes it from the image.
template <typename Header>
bool BuildTexFromImage(Header& header, TexVersion version, ImageBuffer picture, bool bigEndian,
                       const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers) {
  // A description with a mip count of 0 still gets its top level.
  const uint32_t levels = std::max<uint32_t>(header.mipCount, 1);
  // Kept in locals because picture is moved away below.
  const uint32_t width = picture.width, height = picture.height;
  if (!FitsHeader<Header>(width, height, imageName, diagnostics)) return false;
  const uint32_t chain = FullMipChainLength(width, height);
  if (levels > chain) {
    diagnostics.Error(
        "%s is %u x %u pixels, too small for the %u mip levels of its TEX (%u at most). TEX not "
        "updated.\n",
        imageName.c_str(), width, height, levels, chain);
    return false;
  }
  DdsKind kind;
  if (!KindToWrite(header, version, imageName, diagnostics, kind)) return false;
  std::vector<ImageBuffer> top;
  top.push_back(std::move(picture));
  return BuildFromPicture(header, kind, std::move(top), levels, bigEndian, imageName, diagnostics, tex, workers);
}

}  // namespace

// Walks the chain with a running offset, dividing the level size by four each time. An 8 x 4 DXT1
// with three levels behind a 100-byte header starts with 16 bytes: the offsets are 100, then 116,
// then 116 + 4 + 4 = 124, where the second 4 is the extra room because 4 >> 2 is 1 and 8 >> 2 is
// 2.
std::vector<uint32_t> EstimateMipOffsets(const DdsImageInfo& dds, uint32_t mipCount, uint32_t headerLength) {
  // Widened before multiplying, so that large sizes do not overflow 32 bits.
  uint64_t levelSize = uint64_t(dds.width) * dds.height;
  // Bytes per pixel by format: half a byte for DXT1 and ATI1, one for DXT3, DXT5 and ATI2. Other
  // data goes by its bit count, and counts besides 24 and 32 are taken as one byte.
  if (dds.fourCC == MakeFourCC("DXT1") || dds.fourCC == MakeFourCC("ATI1"))
    levelSize /= 2;
  else if (dds.fourCC != MakeFourCC("DXT3") && dds.fourCC != MakeFourCC("DXT5") && dds.fourCC != MakeFourCC("ATI2"))
    levelSize *= dds.rgbBitCount == 24 ? 3 : dds.rgbBitCount == 32 ? 4 : 1;

  std::vector<uint32_t> offsets(mipCount);
  uint64_t offset = headerLength;
  for (uint32_t level = 0; level < mipCount; ++level) {
    offsets[level] = uint32_t(offset);
    uint64_t next = offset + levelSize;
    levelSize /= 4;
    // Levels are not rounded up to whole blocks; when the chain ends on a one-pixel-wide
    // or one-pixel-high level the last level gets a little room.
    if (level + 2 == mipCount) {
      // This runs while the last level's offset is being worked out, so a single level never gets
      // the extra room. When both sides reach one pixel together, as with a square texture,
      // nothing is added either.
      const bool widthIsOne = ShiftRight(dds.width, mipCount - 1) == 1;
      const bool heightIsOne = ShiftRight(dds.height, mipCount - 1) == 1;
      if (widthIsOne != heightIsOne) next += LastLevelFixUp(dds);
    }
    offset = next;
  }
  return offsets;
}

// The header is taken by value, so the fields filled in while building do not show in the caller's
// copy.
bool BuildTexFromDds(TexHeaderRe5 header, TexVersion version, const std::vector<uint8_t>& dds, bool bigEndian,
                     const std::string& ddsName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers) {
  return BuildTex(header, version, dds, bigEndian, ddsName, diagnostics, tex, workers);
}

bool BuildTexFromDds(TexHeaderRe6 header, TexVersion version, const std::vector<uint8_t>& dds, bool bigEndian,
                     const std::string& ddsName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers) {
  return BuildTex(header, version, dds, bigEndian, ddsName, diagnostics, tex, workers);
}

// Forwards to the shared template. As with the DDS versions, the caller's header stays unchanged.
bool BuildTexFromPicture(TexHeaderRe5 header, TexVersion version, ImageBuffer picture, bool bigEndian,
                         const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex,
                         int workers) {
  return BuildTexFromImage(header, version, std::move(picture), bigEndian, imageName, diagnostics, tex, workers);
}

bool BuildTexFromPicture(TexHeaderRe6 header, TexVersion version, ImageBuffer picture, bool bigEndian,
                         const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex,
                         int workers) {
  return BuildTexFromImage(header, version, std::move(picture), bigEndian, imageName, diagnostics, tex, workers);
}

// Every version other than RE5 uses the RE6 layout.
ConversionResult ImportDdsTex(const ImportInput& input) {
  const bool bigEndian = input.options.platform == Platform::Ps3;
  return input.options.texVersion == TexVersion::RE5 ? ImportDds<TexHeaderRe5>(input, bigEndian)
                                                     : ImportDds<TexHeaderRe6>(input, bigEndian);
}

// The names depend on baseName alone.
std::vector<std::string> DdsImportPaths(const std::string& baseName, const std::string&, const ConvertOptions&) {
  // A DDS written under "-renameconvtex" is never read back, only pointed out.
  return TexCompanionPaths(baseName, false, kDdsSuffix);
}

// StartTexImport picks the image name, which may be a PNG. The image is appended after it has run,
// because ImportDds looks for it behind the description.
bool ReadDdsImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics) {
  const std::vector<std::string> paths = DdsImportPaths(baseName, input.resourcePath, input.options);
  std::string imageName;
  if (!StartTexImport(paths, input, imageName, diagnostics)) return false;
  input.files.push_back(ReadImportedFiles({imageName})[0]);
  return true;
}
