/*
 * Tests reading and writing PNG files to and from 32-bit images stored as blue, green, red, alpha.
 * Images written here are read back and compared pixel for pixel, and outside programs, where
 * installed, check both directions: they write many kinds of PNG for the reader and decode what
 * the writer makes. Small helpers convert between the two channel orders, list a file's chunks and
 * repair checksums, so that a test can damage one thing at a time. Pixels are compared as packed
 * red, green, blue, alpha rows, which leaves row padding out of the result.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "tests/test_support.h"
#include "texture/image_buffer.h"
#include "texture/png_file.h"

namespace fs = std::filesystem;

namespace {

// An Argb32 image of the given blue, green, red, alpha bytes; rows padded to pitch.
ImageBuffer Argb32Image(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t pitch = 0) {
  // The pixels must hold width * height * 4 bytes in packed rows, and a given pitch must be at
  // least width * 4.
  ImageBuffer image;
  image.kind = PixelKind::Argb32;
  image.width = width;
  image.height = height;
  image.pitch = pitch ? pitch : width * 4;
  EXPECT_TRUE(image.Allocate(std::size_t(image.pitch) * height));
  // The padding gets a value of its own, so that code that takes padding for pixels gives a
  // visibly wrong picture.
  std::memset(image.Bytes(), 0xEE, std::size_t(image.pitch) * height);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(image.Bytes() + std::size_t(y) * image.pitch, &pixels[std::size_t(y) * width * 4], width * 4);
  return image;
}

// The pixels of an Argb32 image as red, green, blue, alpha bytes, rows packed.
std::vector<uint8_t> RgbaBytes(const ImageBuffer& image) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.Bytes() + std::size_t(y) * image.pitch;
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = row + 4 * x;
      // Memory order is blue, green, red, alpha, so indices 2, 1, 0, 3 give red, green, blue,
      // alpha.
      rgba.insert(rgba.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return rgba;
}

// Blue, green, red, alpha bytes of red, green, blue, alpha ones.
std::vector<uint8_t> SwapRedBlue(std::vector<uint8_t> pixels) {
  // The swap is its own inverse, so it serves both directions. Alpha stays where it is.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

struct Chunk {
  std::string type;
  std::size_t offset = 0;  // of its length field
  // Counts only the data; the length field, type and checksum add 12 bytes around it.
  uint32_t length = 0;
};

// The chunks after the signature, read until the data ends.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  // PNG numbers are big-endian, hence the true. The 8 bytes skipped next are the signature.
  ByteReader reader(png, true);
  reader.Skip(8);
  // 12 bytes is the smallest chunk: length, type and checksum of 4 bytes each, with no data.
  while (reader.Has(12)) {
    Chunk chunk;
    chunk.offset = reader.Position();
    chunk.length = reader.U32();
    char type[4];
    reader.Bytes(type, 4);
    chunk.type.assign(type, 4);
    // Skips the data and the checksum. A chunk whose data runs past the end of the file is left
    // out of the list. The length is widened before adding 4, so that a huge value does not wrap
    // in 32 bits.
    if (!reader.Skip(std::size_t(chunk.length) + 4)) break;
    chunks.push_back(chunk);
  }
  return chunks;
}

bool HasChunk(const std::vector<uint8_t>& png, const std::string& type) {
  for (const Chunk& chunk : Chunks(png))
    if (chunk.type == type) return true;
  return false;
}

// Sets a chunk's checksum after its data was changed here.
void FixCrc(std::vector<uint8_t>& png, const Chunk& chunk) {
  // A PNG checksum covers the type and the data but not the length field, so it starts 4 bytes
  // into the chunk and takes length + 4 bytes. It is stored big-endian right after the data, at
  // offset + 8 + length.
  const uint8_t* typeAndData = &png[chunk.offset + 4];
  StoreU32(&png[chunk.offset + 8 + chunk.length], uint32_t(crc32(0, typeAndData, chunk.length + 4)), true);
}

// The header's bit depth, colour type and interlace method.
struct PngKind {
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
  // EXPECT_EQ compares whole kinds with this.
  bool operator==(const PngKind&) const = default;
};

PngKind KindOf(const std::vector<uint8_t>& png) {
  // The header data starts at 16, after the signature, length and type. Width and height take 8
  // bytes, which puts the depth at 24, the colour type at 25 and the interlace method at 28.
  // Shorter files give all zeros, and no expected kind has a depth of 0.
  if (png.size() < 29) return {};
  return {png[24], png[25], png[28]};
}

// GoogleTest finds this by its name and argument type, and prints a kind in words when a
// comparison fails.
void PrintTo(const PngKind& kind, std::ostream* out) {
  *out << "depth " << kind.depth << ", colour type " << kind.colourType << ", interlace " << kind.interlace;
}

// Covers the shapes where row handling goes wrong: one pixel, odd sizes, padded rows (5 pixels are
// 20 bytes in a pitch of 28) and a single long row. Colours under zero alpha must survive too, so
// neither side may premultiply or clear them.
TEST(PngFile, WrittenImagesReadBackPixelForPixel) {
  struct Case {
    const char* name;
    uint32_t width, height;
    uint32_t pitch;  // 0: packed rows
    std::vector<uint8_t> pixels;
  };
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, 0, {1, 2, 3, 4}},
      {"odd size", 13, 7, 0, Pattern(13 * 7 * 4, 1)},
      {"padded rows", 5, 3, 28, Pattern(5 * 3 * 4, 2)},
      {"one long row", 300, 1, 0, Pattern(300 * 4, 3)},
      {"large", 257, 129, 0, RandomBytes(257 * 129 * 4, 4)},
      {"colour under zero alpha", 4, 2, 0, {9, 8, 7, 0, 200, 100, 50, 0, 0, 0, 0, 0, 255, 255, 255, 0,
                                            1, 2, 3, 0, 4,   5,   6,  0, 7, 8, 9, 0, 10,  11,  12,  0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageBuffer source = Argb32Image(c.width, c.height, c.pixels, c.pitch);
    const std::vector<uint8_t> png = WritePngRgba(source);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(WritePngRgba(source), png) << "the same image gives the same bytes";
    EXPECT_EQ(KindOf(png), (PngKind{8, 6, 0}));
    const std::vector<Chunk> chunks = Chunks(png);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    // Everything between the first and last chunk must be IDAT, so text, time or colour chunks
    // would fail here.
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT") << "nothing but pixels";

    ImageBuffer read;
    std::string error;
    ASSERT_TRUE(ReadPngRgba(png, read, error)) << error;
    EXPECT_EQ(read.kind, PixelKind::Argb32);
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
    // The reader packs its rows even when the source had padding, which is why the pixels are
    // compared through RgbaBytes and not as raw memory.
    EXPECT_EQ(read.pitch, c.width * 4);
    EXPECT_EQ(RgbaBytes(read), RgbaBytes(source));
  }
}

// Each image breaks one condition: the first has its bytes but the wrong pixel kind, the second
// has a width of zero, and the third has a size and pitch but no memory behind it. The writer
// reports refusal with an empty result.
TEST(PngFile, WriterRefusesWhatIsNoEightBitImage) {
  ImageBuffer floats = Argb32Image(2, 2, Pattern(16, 5));
  floats.kind = PixelKind::Float4;
  ImageBuffer empty = Argb32Image(1, 1, {1, 2, 3, 4});
  empty.width = 0;
  ImageBuffer none;
  none.kind = PixelKind::Argb32;
  none.width = none.height = 2;
  none.pitch = 8;
  for (const ImageBuffer* image : {&floats, &empty, &none}) EXPECT_TRUE(WritePngRgba(*image).empty());
}

// Odd sizes make the low bit depths end inside a byte: 13 pixels of 1 bit take 2 bytes, with 3
// bits unused.
constexpr uint32_t kWidth = 13, kHeight = 7;

// What a PNG of 13 x 7 pixels read here and by an outside reader gives, for the files an
// outside writer makes of the kinds in the table; the header shows each kind was made.
struct WrittenKind {
  std::string name;     // the file's name without ".png"
  std::string options;  // for ImageMagick: what comes between the input and the output
  PngKind kind;
  bool transparency;  // a tRNS chunk
};

// 16-bit samples that are no multiple of 257, so that how they become 8-bit shows.
std::vector<uint8_t> Deep() { return RandomBytes(kWidth * kHeight * 8, 9); }

// The file NAME.png read here gives the pixels in NAME.rgba, which the outside reader wrote.
void ExpectReadsAsTheOutsideReader(const WrittenKind& written) {
  SCOPED_TRACE(written.name);
  const std::vector<uint8_t> png = ReadBytes(written.name + ".png");
  // The kind is checked before the pixels, because an outside writer may pick another depth or
  // colour type than asked for, and the case would then test something else.
  EXPECT_EQ(KindOf(png), written.kind);
  EXPECT_EQ(HasChunk(png, "tRNS"), written.transparency);
  ImageBuffer image;
  std::string error;
  ASSERT_TRUE(ReadPngRgba(png, image, error)) << error;
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  EXPECT_EQ(RgbaBytes(image), ReadBytes(written.name + ".rgba"));
}

// Pixels of a few dozen colours, some with alpha, so that every kind can be made of them.
std::vector<uint8_t> FewColours() {
  // Keeps the top two bits of each byte and repeats them below, so only 0x00, 0x55, 0xAA and 0xFF
  // occur: 0x9C becomes 0x80 | 2 * 0x15 = 0xAA. These four values are exactly the ones a 2-bit
  // sample can express.
  std::vector<uint8_t> pixels = Pattern(kWidth * kHeight * 4, 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((pixels[i] & 0xC0) | (pixels[i] >> 6) * 0x15);
  return pixels;
}

// ImageMagick makes each kind from raw reference pixels and then decodes its own file to raw
// bytes. Our reader has to agree with that decoding, not with the reference, since reducing
// colours or depth changes the pixels.
TEST(PngFile, ReadsWhatImageMagickWritesAsImageMagickReadsIt) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  WriteBytes("ref.rgba", FewColours());
  WriteBytes("ref16.rgba", Deep());
  // Both strings end at the equals sign, so that each kind can append its bit depth.
  const std::string grey = "-colorspace Gray -define png:color-type=0 -define png:bit-depth=";
  const std::string greyAlpha = "-colorspace Gray -define png:color-type=4 -define png:bit-depth=";
  // Options run up to the output prefix, such as "PNG32:", and the file name is appended to it
  // directly.
  const std::vector<WrittenKind> kinds = {
      {"rgba8", "PNG32:", {8, 6, 0}, false},
      {"rgba16", "PNG64:", {16, 6, 0}, false},
      {"rgb8", "-alpha off PNG24:", {8, 2, 0}, false},
      {"rgb16", "-alpha off PNG48:", {16, 2, 0}, false},
      {"palette8", "-alpha off -colors 40 PNG8:", {8, 3, 0}, false},
      {"palette4", "-alpha off -colors 12 -define png:bit-depth=4 PNG8:", {4, 3, 0}, false},
      {"palette-alpha", "-channel A -threshold 50% +channel -colors 40 PNG8:", {8, 3, 0}, true},
      {"grey1", "-alpha off " + grey + "1 -threshold 50% PNG:", {1, 0, 0}, false},
      {"grey2", "-alpha off " + grey + "2 PNG:", {2, 0, 0}, false},
      {"grey4", "-alpha off " + grey + "4 PNG:", {4, 0, 0}, false},
      {"grey8", "-alpha off " + grey + "8 PNG:", {8, 0, 0}, false},
      {"grey16", "-alpha off " + grey + "16 PNG:", {16, 0, 0}, false},
      {"grey-alpha8", greyAlpha + "8 PNG:", {8, 4, 0}, false},
      {"grey-alpha16", greyAlpha + "16 PNG:", {16, 4, 0}, false},
      {"rgba8-interlaced", "-interlace PNG PNG32:", {8, 6, 1}, false},
      {"grey2-interlaced", "-alpha off -interlace PNG " + grey + "2 PNG:", {2, 0, 1}, false},
  };
  for (const WrittenKind& written : kinds) {
    const bool deep = written.kind.depth == 16;
    const std::string png = written.name + ".png", rgba = written.name + ".rgba";
    // Raw input has no header, so its size and depth must be stated on the command line. The
    // 16-bit kinds start from the 16-bit samples, as 8-bit input would not show how the reader
    // rounds.
    ASSERT_EQ(RunShell(std::string("convert -size 13x7 ") +
                       (deep ? "-depth 16 rgba:ref16.rgba " : "-depth 8 rgba:ref.rgba ") + written.options + png),
              0);
    if (deep) {
      // ImageMagick's own 8-bit form of 16-bit samples is not the nearest value; what it
      // reads is its 16-bit one (least significant byte first), rounded here.
      ASSERT_EQ(RunShell("convert " + png + " -depth 16 rgba:" + rgba), 0);
      // 65535 / 257 is 255, so dividing by 257 maps the full range. The bytes A0 12 form 0x12A0 =
      // 4768, and 4768 / 257 = 18.55 rounds to 19, where simply taking the high byte would give
      // 18.
      const std::vector<uint8_t> samples = ReadBytes(rgba);
      std::vector<uint8_t> nearest;
      for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        nearest.push_back(uint8_t(std::lround((samples[i] | samples[i + 1] << 8) / 257.0)));
      WriteBytes(rgba, nearest);
    } else {
      ASSERT_EQ(RunShell("convert " + png + " -depth 8 rgba:" + rgba), 0);
    }
    ExpectReadsAsTheOutsideReader(written);
  }
}

// Adds kinds that the ImageMagick test does not ask for: RGB and grey with one colour marked
// transparent, and a palette image with a transparent index. Pillow writes each file and its own
// RGBA reading of it.
TEST(PngFile, ReadsWhatPillowWritesAsPillowReadsIt) {
  const std::string python = PillowPython();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  ScratchFolder scratch;
  WriteBytes("ref.rgba", FewColours());
  const std::vector<uint8_t> deep = Deep();
  // 16-bit grey takes 2 bytes per pixel, so 13 * 7 * 2 = 182 bytes of the deeper samples are
  // enough.
  WriteBytes("ref16.grey", std::vector<uint8_t>(deep.begin(), deep.begin() + kWidth * kHeight * 2));
  // Each kind from the reference image: NAME = (mode, save options) as Pillow makes it.
  WriteText("write.py",
            "import sys\n"
            "from PIL import Image\n"
            "ref = Image.frombytes('RGBA', (13, 7), open('ref.rgba', 'rb').read())\n"
            "rgb = ref.convert('RGB')\n"
            "grey = ref.convert('L')\n"
            "kinds = {\n"
            "  'rgba': (ref, {}),\n"
            "  'rgb': (rgb, {}),\n"
            "  'rgb-trns': (rgb, {'transparency': rgb.getpixel((0, 0))}),\n"
            "  'grey': (grey, {}),\n"
            "  'grey-trns': (grey, {'transparency': grey.getpixel((1, 0))}),\n"
            "  'grey-alpha': (ref.convert('LA'), {}),\n"
            "  'bilevel': (grey.convert('1'), {}),\n"
            "  'palette': (rgb.quantize(40), {}),\n"
            "  'palette-trns': (rgb.quantize(40), {'transparency': 3}),\n"
            "  'palette-alpha': (ref.quantize(40, method=Image.Quantize.FASTOCTREE), {}),\n"
            "  'grey16': (Image.frombytes('I;16', (13, 7), open('ref16.grey', 'rb').read()), {}),\n"
            "}\n"
            "for name, (image, options) in kinds.items():\n"
            "  image.save(name + '.png', **options)\n"
            "  read = Image.open(name + '.png')\n"
            "  if read.mode.startswith('I'):\n"
            "    # 16-bit grey, which Pillow reports as such: the nearest 8-bit value.\n"
            "    rgba = bytes(b for v in read.getdata() for g in [round(v / 257)] for b in (g, g, g, 255))\n"
            "  else:\n"
            "    rgba = read.convert('RGBA').tobytes()\n"
            "  open(name + '.rgba', 'wb').write(rgba)\n");
  // The script rounds 16-bit grey with Python's round, which sends halves to the even number. That
  // makes no difference here, as a whole number divided by 257 never ends in exactly one half.
  ASSERT_EQ(RunShell(python + " write.py"), 0);
  // The names must match the keys in the script, which set the file names. The options stay empty
  // because only the ImageMagick test uses them.
  const std::vector<WrittenKind> kinds = {
      {"rgba", "", {8, 6, 0}, false},         {"rgb", "", {8, 2, 0}, false},      {"rgb-trns", "", {8, 2, 0}, true},
      {"grey", "", {8, 0, 0}, false},         {"grey-trns", "", {8, 0, 0}, true}, {"grey-alpha", "", {8, 4, 0}, false},
      {"bilevel", "", {1, 0, 0}, false},      {"palette", "", {8, 3, 0}, false},  {"palette-trns", "", {8, 3, 0}, true},
      {"palette-alpha", "", {8, 3, 0}, true}, {"grey16", "", {16, 0, 0}, false},
  };
  for (const WrittenKind& written : kinds) ExpectReadsAsTheOutsideReader(written);
}

TEST(PngFile, OutsideReadersReadWhatIsWrittenHere) {
  const std::vector<std::string> readers = ImageReaders();
  if (readers.empty()) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  ScratchFolder scratch;
  const std::vector<uint8_t> rgba = RandomBytes(kWidth * kHeight * 4, 7);
  // The random bytes are taken as red, green, blue, alpha, the order the readers give back, so
  // they are swapped before they go into the image.
  WriteBytes("out.png", WritePngRgba(Argb32Image(kWidth, kHeight, SwapRedBlue(rgba))));
  for (const std::string& reader : readers) {
    SCOPED_TRACE(reader);
    // Without this, a reader that wrote nothing would pass on the output of the reader before it.
    fs::remove("out.rgba");
    ASSERT_EQ(RunShell(ReaderCommand(reader, "out.png", "out.rgba")), 0);
    EXPECT_EQ(ReadBytes("out.rgba"), rgba);
  }
}

// Starts from one good file and changes it in single ways. The expected reason shows that the file
// was refused for the intended cause and not for a side effect of the change.
TEST(PngFile, DamagedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = WritePngRgba(Argb32Image(6, 4, Pattern(6 * 4 * 4, 8)));
  ASSERT_FALSE(good.empty());
  const std::vector<Chunk> chunks = Chunks(good);
  ASSERT_GE(chunks.size(), 3u);
  const Chunk& header = chunks[0];
  const Chunk& data = chunks[1];

  // A copy with its header's width and height replaced (checksum made right).
  const auto resized = [&](uint32_t width, uint32_t height) {
    // Width and height are the first two header fields, 8 and 12 bytes from the chunk's start. The
    // checksum is made right again, since otherwise the reader would stop there and never judge
    // the size.
    std::vector<uint8_t> png = good;
    StoreU32(&png[header.offset + 8], width, true);
    StoreU32(&png[header.offset + 12], height, true);
    FixCrc(png, header);
    return png;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    std::string reason;  // part of the error
  };
  // The size cases differ in which limit they meet: one side over the maximum, both sides allowed
  // but too many pixels together, 9000 x 9000 claimed by a tiny file, and 40 rows claimed where
  // the data holds 4.
  std::vector<Case> cases = {
      {"empty", {}, "ends"},
      {"another format", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Not a PNG file"},
      {"wider than a TEX", resized(kMaxPngSide + 1, 4), "width exceeds user limit"},
      {"taller than a TEX", resized(6, kMaxPngSide + 1), "height exceeds user limit"},
      {"more pixels than any texture", resized(kMaxPngSide, kMaxPngSide), "65535 x 65535"},
      {"more pixels than its bytes hold", resized(9000, 9000), "9000 x 9000"},
      {"fewer rows than it claims", resized(6, 40), "Not enough image data"},
      {"zero width", resized(0, 4), "Invalid IHDR data"},
  };
  {
    std::vector<uint8_t> png = good;
    // Flips a bit in the width, turning 6 into 65542, and leaves the checksum alone. The error has
    // to name the checksum, although this width would also exceed the limit.
    png[header.offset + 9] ^= 1;
    cases.push_back({"header checksum", png, "IHDR: CRC error"});
  }
  {
    std::vector<uint8_t> png = good;
    // Changes one bit in the middle of the first IDAT chunk's data.
    png[data.offset + 8 + data.length / 2] ^= 0x10;
    // The compressed data's own check meets the change before the chunk's checksum does.
    cases.push_back({"pixel data checksum", png, "IDAT"});
    // With the chunk checksum right again, the same damage can only be noticed in the compressed
    // data itself.
    FixCrc(png, data);
    cases.push_back({"damaged compressed data", png, "IDAT"});
  }
  {
    // A private chunk of no data in front of the header, with its checksum right.
    std::vector<uint8_t> png(good.begin(), good.begin() + 8);
    // Length 0, the type, and an empty place for the checksum, which FixCrc fills in below. The
    // lower-case first letter marks the chunk as one a reader may ignore, so it is its place
    // before IHDR that must be refused.
    const std::vector<uint8_t> chunk = {0, 0, 0, 0, 'p', 'r', 'V', 't', 0, 0, 0, 0};
    png.insert(png.end(), chunk.begin(), chunk.end());
    png.insert(png.end(), good.begin() + 8, good.end());
    // The chunk starts at 8, right after the signature, so its checksum goes to 8 + 8 + 0 = 16.
    FixCrc(png, {"prVt", 8, 0});
    cases.push_back({"a chunk before the header", png, "IHDR"});
  }
  {
    std::vector<uint8_t> png = good;
    // Width and height take 8 bytes and the depth one, so the colour type is at 9 in the data. PNG
    // defines types 0, 2, 3, 4 and 6 only.
    png[header.offset + 8 + 9] = 5;  // colour type
    FixCrc(png, header);
    cases.push_back({"unknown colour type", png, "Invalid IHDR data"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image starts with a pixel in it, so the checks below show that a failed read empties it
    // and leaves no old content behind.
    ImageBuffer image = Argb32Image(1, 1, {1, 2, 3, 4});
    std::string error;
    EXPECT_FALSE(ReadPngRgba(c.png, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(image.Bytes(), nullptr);
    EXPECT_EQ(image.kind, PixelKind::None);
  }

  // Cut anywhere, the file is refused, saying so.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    ImageBuffer image;
    std::string error;
    EXPECT_FALSE(ReadPngRgba(std::vector<uint8_t>(good.begin(), good.begin() + length), image, error));
    EXPECT_NE(error.find("ends"), std::string::npos) << error;
  }
}

}  // namespace
