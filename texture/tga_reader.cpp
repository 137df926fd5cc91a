/*
 * Decodes a TGA held in memory into top-down, left-to-right rows of four-float pixels. The header
 * selects a PixelKind, the byte count is checked against the promised pixels before memory for
 * them is taken, and DecodePixels then puts the stored pixels in place. 24-bit and colour-mapped
 * pixels are brought to four bytes each, so that ConvertSurface can turn each kind into floats.
 * The ImageBuffer's kind and pitch describe its bytes from step to step and have to change along
 * with them. Failures in decoding leave through Fail, which empties the image and names the
 * problem.
 */
#include "texture/tga_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/surface_io.h"

namespace {

constexpr std::size_t kTgaHeaderSize = 18;
// As many entries as an 8-bit index can reach, so ExpandPalette needs no range check on the
// indices.
constexpr uint32_t kPaletteEntries = 256;
constexpr uint8_t kRunLengthBit = 0x08;
constexpr uint8_t kRightToLeftBit = 0x10;
// Without this bit the first stored row is the bottom one.
constexpr uint8_t kTopDownBit = 0x20;

// A decoded copy rather than an overlay on the file: mapFirst starts at odd byte 3 there, which a
// plain struct would pad.
struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colourMapType = 0;
  uint8_t imageType = 0;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapEntryBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
};

// The reads follow the file's field order and add up to kTgaHeaderSize, so the reader is left at
// the ID field. The caller has checked that 18 bytes are there.
TgaHeader ReadTgaHeader(ByteReader& reader) {
  TgaHeader header;
  header.idLength = reader.U8();
  header.colourMapType = reader.U8();
  header.imageType = reader.U8();
  header.mapFirst = reader.U16();
  header.mapLength = reader.U16();
  header.mapEntryBits = reader.U8();
  reader.Skip(4);  // x and y origin
  header.width = reader.U16();
  header.height = reader.U16();
  header.depth = reader.U8();
  header.descriptor = reader.U8();
  return header;
}

// The low two bits give the kind with or without run-length packing: 2 and 10 both end in case 2.
// Types 0 and 8 hold no image and give None. Depth alone decides about alpha; the descriptor is
// not consulted for it.
PixelKind KindOf(const TgaHeader& header) {
  switch (header.imageType & 3) {
    case 1:
      return header.colourMapType == 1 && header.depth == 8 ? PixelKind::Palette8 : PixelKind::None;
    case 2:
      switch (header.depth) {
        case 15:
          return PixelKind::X1R5G5B5;
        case 16:
          return PixelKind::A1R5G5B5;
        case 24:
          return PixelKind::Rgb24;
        case 32:
          return PixelKind::Argb32;
        default:
          return PixelKind::None;
      }
    case 3:
      return header.depth == 8 ? PixelKind::Grey8 : PixelKind::None;
    default:
      return PixelKind::None;
  }
}

// The layout ConvertSurface reads each kind with, in memory order (no byte swapping).
uint32_t SourceFormatOf(PixelKind kind) {
  // Clears bits 6 and 7 of a format code: 0x18280086 becomes 0x18280006. The grey code has them
  // clear already.
  constexpr uint32_t kNoSwap = ~uint32_t(0xC0);
  switch (kind) {
    case PixelKind::Argb32:
      return 0x18280086 & kNoSwap;
    case PixelKind::Rgb24:
      return 0x28280086 & kNoSwap;
    case PixelKind::X1R5G5B5:
      return 0x28280043 & kNoSwap;
    case PixelKind::A1R5G5B5:
      return 0x18280043 & kNoSwap;
    case PixelKind::Grey8:
      return 0x28000002;
    // Palette8 has no code here because ExpandPalette has made it Argb32 before the conversion.
    default:
      return 0;
  }
}

// Repeats the top bits at the bottom so that the full range is reached: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132, and 0 stays 0.
uint8_t Widen5(uint32_t value) { return uint8_t(value << 3 | value >> 2); }

// Entries from the first index on; the rest keep 255 in every byte.
void ReadPalette(const uint8_t* map, const TgaHeader& header, uint8_t* palette) {
  // An index outside the stored map thus comes out as opaque white.
  std::memset(palette, 255, kPaletteEntries * 4);
  // 15 and 16 bits both give 2 bytes, 24 gives 3 and 32 gives 4.
  const uint32_t entryBytes = (header.mapEntryBits + 7u) / 8;
  for (uint32_t i = 0; i < header.mapLength; ++i, map += entryBytes) {
    // Stays inside the palette because the caller refuses maps whose first index plus length
    // exceeds 256.
    uint8_t* entry = palette + 4 * (header.mapFirst + i);
    if (entryBytes >= 3) {
      // The file holds blue, green, red; the palette is kept as red, green, blue, alpha, and
      // ExpandPalette swaps the order back.
      entry[0] = map[2];
      entry[1] = map[1];
      entry[2] = map[0];
      entry[3] = entryBytes == 4 ? map[3] : 255;
    } else {
      const uint32_t value = uint32_t(map[0]) | uint32_t(map[1]) << 8;
      entry[0] = Widen5(value >> 10 & 31);
      entry[1] = Widen5(value >> 5 & 31);
      entry[2] = Widen5(value & 31);
      // In a 16-bit entry the top bit is the alpha: 0xFC00 is opaque red, 0x7C00 the same red with
      // alpha 0. A 15-bit entry is opaque whatever that bit holds.
      entry[3] = header.mapEntryBits == 15 || (value & 0x8000) ? 255 : 0;
    }
  }
}

// Hands out the stored pixels one after another, through run-length packets or not.
// A packet may run on into the next row; what runs past the image is never asked for.
class PixelStream {
 public:
  PixelStream(const uint8_t* data, std::size_t size, uint32_t pixelBytes, bool runLength)
      : data_(data), end_(data + size), pixelBytes_(pixelBytes), runLength_(runLength) {}

  // The next pixel's bytes, or nullptr when the data ends first.
  const uint8_t* Next() {
    if (!runLength_) return Take();
    if (left_ == 0) {
      if (data_ == end_) return nullptr;
      const uint8_t packet = *data_++;
      // The low seven bits hold the count less one: 0x83 repeats the one pixel after it 4 times,
      // while 0x02 is followed by 3 separate pixels.
      left_ = (packet & 0x7Fu) + 1;
      repeat_ = (packet & 0x80) != 0;
      // A repeated pixel is taken once, here, and pixel_ then points at it in the source data
      // until the packet is used up.
      if (repeat_ && !(pixel_ = Take())) return nullptr;
    }
    --left_;
    return repeat_ ? pixel_ : Take();
  }

 private:
  const uint8_t* Take() {
    // Compares the bytes left instead of advancing first, so data_ never passes end_.
    if (std::size_t(end_ - data_) < pixelBytes_) return nullptr;
    const uint8_t* pixel = data_;
    data_ += pixelBytes_;
    return pixel;
  }

  const uint8_t* data_;
  const uint8_t* end_;
  uint32_t pixelBytes_;
  bool runLength_;
  uint32_t left_ = 0;
  bool repeat_ = false;
  const uint8_t* pixel_ = nullptr;
};

// Blue, green, red become blue, green, red, 255, in place from the last pixel back.
void WidenRgb24(uint8_t* pixels, std::size_t count) {
  // Going forward, pixel 0 would write bytes 0 to 3 and destroy the blue of pixel 1 at byte 3.
  for (std::size_t i = count; i-- > 0;) {
    uint8_t* to = pixels + 4 * i;
    const uint8_t* from = pixels + 3 * i;
    // All three are read before any write because the two places can overlap: pixel 1 moves from
    // bytes 3-5 to bytes 4-7.
    const uint8_t blue = from[0], green = from[1], red = from[2];
    to[0] = blue;
    to[1] = green;
    to[2] = red;
    to[3] = 255;
  }
}

// A row of 24-bit pixels widened as WidenRgb24 does, each read as four bytes at once but
// the last, whose fourth byte may lie past the data.
void WidenRgb24Row(const uint8_t* from, uint32_t width, uint8_t* to) {
  uint32_t x = 0;
  // The fourth byte read is the next pixel's blue, which the OR turns into 255. The width must be
  // at least 1, since the last pixel is handled after the loop without a test.
  for (; x + 1 < width; ++x)
    StoreU32(to + 4 * std::size_t(x), LoadU32(from + 3 * std::size_t(x), false) | 0xFF000000u, false);
  const uint8_t* last = from + 3 * std::size_t(x);
  StoreU32(to + 4 * std::size_t(x), uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16 | 0xFF000000u,
           false);
}

// Stored pixels into rows top-down, left to right; 24-bit pixels widened to four bytes.
bool DecodePixels(const uint8_t* data, std::size_t size, const TgaHeader& header, uint32_t pixelBytes, uint8_t* pixels,
                  int workers) {
  const uint32_t width = header.width, height = header.height;
  const std::size_t rowBytes = std::size_t(width) * pixelBytes;
  const bool runLength = header.imageType & kRunLengthBit;
  const bool bottomUp = !(header.descriptor & kTopDownBit);
  const bool rightToLeft = header.descriptor & kRightToLeftBit;
  const bool widen = pixelBytes == 3;
  const std::size_t placedBytes = widen ? std::size_t(width) * 4 : rowBytes;
  if (!runLength && !rightToLeft) {  // whole rows as they are stored, on the conversion's workers
    constexpr uint32_t kRowsPerPiece = 64;
    // Each stored row goes to a line of its own, so pieces can run in any order. No row checks for
    // the end of the data: the caller has made sure that all pixels are there.
    ShareRows(height, kRowsPerPiece, workers, [&](uint32_t first, uint32_t last) {
      for (uint32_t row = first; row < last; ++row) {
        const uint8_t* from = data + row * rowBytes;
        uint8_t* line = pixels + (bottomUp ? height - 1 - row : row) * placedBytes;
        if (widen)
          WidenRgb24Row(from, width, line);
        else
          std::memcpy(line, from, rowBytes);
      }
      return kTexOk;
    });
    return true;
  }
  PixelStream stream(data, size, pixelBytes, runLength);
  for (uint32_t row = 0; row < height; ++row) {
    uint8_t* line = pixels + (bottomUp ? height - 1 - row : row) * rowBytes;
    for (uint32_t column = 0; column < width; ++column) {
      const uint8_t* pixel = stream.Next();
      if (!pixel) return false;
      std::memcpy(line + (rightToLeft ? width - 1 - column : column) * std::size_t(pixelBytes), pixel, pixelBytes);
    }
  }
  if (widen) WidenRgb24(pixels, std::size_t(width) * height);
  return true;
}

// Hands the status back so that a caller can clean up and return in one statement. The import
// turns OutOfMemory into std::bad_alloc and the other problems into a message.
TexStatus Fail(ImageBuffer& image, TexStatus status, TgaProblem problem, TgaProblem* reported) {
  image.Release();
  image.kind = PixelKind::None;
  if (reported) *reported = problem;
  return status;
}

// Colour-mapped pixels through the palette into blue, green, red, alpha.
TexStatus ExpandPalette(ImageBuffer& image) {
  // A second buffer is needed as each one-byte index grows to four bytes; the image is replaced
  // once all are expanded.
  ImageBuffer expanded;
  if (!expanded.Allocate(std::size_t(image.width) * image.height * 4)) return kTexOutOfMemory;
  const uint8_t* palette = image.palette.get();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* indices = image.Bytes() + std::size_t(y) * image.pitch;
    uint8_t* row = expanded.Bytes() + std::size_t(y) * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* entry = palette + 4 * indices[x];
      row[4 * x] = entry[2];
      row[4 * x + 1] = entry[1];
      row[4 * x + 2] = entry[0];
      row[4 * x + 3] = entry[3];
    }
  }
  expanded.kind = PixelKind::Argb32;
  expanded.width = image.width;
  expanded.height = image.height;
  expanded.pitch = image.width * 4;
  image = std::move(expanded);  // the palette goes with the indices
  return kTexOk;
}

}  // namespace

TexStatus DecodeTgaImage(const uint8_t* data, std::size_t size, ImageBuffer& image, TgaProblem* problem, int workers) {
  if (problem) *problem = TgaProblem::None;
  image.Release();
  if (size < kTgaHeaderSize) return Fail(image, kTexFail, TgaProblem::Truncated, problem);
  ByteReader reader(data, size);
  const TgaHeader header = ReadTgaHeader(reader);
  // The mask lets through types 0 to 3 and 8 to 11; KindOf then refuses 0 and 8.
  if (header.colourMapType > 1 || (header.imageType & ~0x0B) != 0 || header.width == 0 || header.height == 0)
    return Fail(image, kTexFail, TgaProblem::NotSupported, problem);
  const bool hasMap = header.colourMapType == 1;
  if (hasMap && header.mapEntryBits != 15 && header.mapEntryBits != 16 && header.mapEntryBits != 24 &&
      header.mapEntryBits != 32)
    return Fail(image, kTexFail, TgaProblem::NotSupported, problem);
  const PixelKind kind = KindOf(header);
  if (kind == PixelKind::None) return Fail(image, kTexFail, TgaProblem::NotSupported, problem);

  reader.Skip(header.idLength);
  // A map may also accompany an image that doesn't use it, and its bytes must still be passed over
  // to reach the pixels: 256 entries of 24 bits take 768.
  const std::size_t mapBytes = hasMap ? (header.mapEntryBits + 7u) / 8 * std::size_t(header.mapLength) : 0;
  const uint8_t* map = reader.Span(mapBytes);
  // One test covers both the ID field and the map, and comes before the map is read.
  if (reader.Failed()) return Fail(image, kTexFail, TgaProblem::Truncated, problem);
  if (kind == PixelKind::Palette8) {
    if (uint32_t(header.mapFirst) + header.mapLength > kPaletteEntries)
      return Fail(image, kTexFail, TgaProblem::NotSupported, problem);
    image.palette.reset(new (std::nothrow) uint8_t[kPaletteEntries * 4]);
    if (!image.palette) return Fail(image, kTexOutOfMemory, TgaProblem::OutOfMemory, problem);
    ReadPalette(map, header, image.palette.get());
  }

  const uint32_t pixelBytes = (header.depth + 7u) / 8;
  const std::size_t pixelCount = std::size_t(header.width) * header.height;
  const std::size_t left = reader.Remaining();
  const uint8_t* stored = data + reader.Position();
  // A stored image shorter than its header promises is refused; so is a run-length one
  // that cannot hold enough packets, before any memory is taken for it.
  const bool runLength = (header.imageType & kRunLengthBit) != 0;
  // The densest packet makes 128 pixels from 1 + pixelBytes bytes. With 10 bytes left at 32 bits
  // the bound is 10 / 5 * 128 + 128 = 384 pixels, the extra 128 allowing for the rounded division.
  // Passing it is no proof of enough data, so DecodePixels can still run out.
  if (runLength ? left / (1 + pixelBytes) * 128 + 128 < pixelCount : left / pixelBytes < pixelCount)
    return Fail(image, kTexFail, runLength ? TgaProblem::RunLengthShort : TgaProblem::Truncated, problem);

  image.kind = kind;
  image.width = header.width;
  image.height = header.height;
  image.pitch = header.width * pixelBytes;
  // 24-bit pixels get room for their widened form from the start, as DecodePixels widens them
  // within this buffer.
  const uint32_t finalBytes = kind == PixelKind::Rgb24 ? 4 : pixelBytes;
  if (!image.Allocate(pixelCount * finalBytes)) return Fail(image, kTexOutOfMemory, TgaProblem::OutOfMemory, problem);
  if (!DecodePixels(stored, left, header, pixelBytes, image.Bytes(), workers))
    return Fail(image, kTexFail, TgaProblem::RunLengthShort, problem);

  if (kind == PixelKind::Rgb24) {
    // The pitch set above counted three bytes a pixel; a row 10 pixels wide goes from 30 to 40
    // bytes.
    image.pitch = image.width * 4;
  } else if (kind == PixelKind::Palette8) {
    const TexStatus status = ExpandPalette(image);
    if (status != kTexOk) return Fail(image, status, TgaProblem::OutOfMemory, problem);
  }

  std::unique_ptr<float[]> floats = NewFloatPixels(image.width, image.height);
  if (!floats) return Fail(image, kTexOutOfMemory, TgaProblem::OutOfMemory, problem);
  // The floats are a separate buffer, since the source bytes must last until the conversion ends;
  // Adopt then puts them in the image. A pixel is four floats, hence the pitch of 16 bytes each.
  const TexStatus status =
      ConvertSurface(floats.get(), image.width * 16, image.width, image.height, kFloatImageFormat, nullptr,
                     image.Bytes(), image.pitch, SourceFormatOf(image.kind), nullptr, 0, 0.0f, workers);
  if (status != kTexOk) return Fail(image, status, TgaProblem::OutOfMemory, problem);
  image.Adopt(std::move(floats));
  image.kind = PixelKind::Float4;
  image.pitch = image.width * 16;
  return kTexOk;
}

// Passes no place for the problem, so an unreadable file and a malformed one both come back as
// kTexFail.
TexStatus LoadTgaImage(const std::string& fileName, ImageBuffer& image, int workers) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(fileName, file, Links::Refuse)) return Fail(image, kTexFail, TgaProblem::Unreadable, nullptr);
  return DecodeTgaImage(file.data(), file.size(), image, nullptr, workers);
}

// Width and height follow 12 bytes of other fields. Nothing else is checked, so a size of 0 or an
// unsupported type still gives true; on false the outputs are untouched.
bool ReadTgaSize(const uint8_t* data, std::size_t size, uint32_t& width, uint32_t& height) {
  if (size < kTgaHeaderSize) return false;
  width = LoadU16(data + 12, false);
  height = LoadU16(data + 14, false);
  return true;
}

// Each text continues a sentence that starts with the file name, and the import adds the full
// stop.
const char* TgaProblemText(TgaProblem problem) {
  switch (problem) {
    case TgaProblem::None:
      return "was read";
    case TgaProblem::Unreadable:
      return "could not be read";
    case TgaProblem::NotSupported:
      return "is not a TGA image of a kind this reader knows";
    case TgaProblem::Truncated:
      return "ends before all of its pixels";
    case TgaProblem::RunLengthShort:
      return "has run-length data that ends before all of its pixels";
    case TgaProblem::OutOfMemory:
      return "needs more memory than there is";
  }
  return "";
}
