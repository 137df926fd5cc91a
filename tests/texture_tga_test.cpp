/*
 * Checks TGA decoding, the export of console textures to TGA, the two resampling filters and the
 * text description that steers an import. Most of the decoding tests build a file from a spec and
 * plain pixels, decode it to float RGBA and compare that with a second, deliberately simple
 * decoder kept here; others use handwritten bytes or compare with ImageMagick. The export tests
 * tile known blocks into a texture, export it and look at pixels, description and console text.
 * The helpers that touch files use relative names, so tests that read or write files create a
 * scratch folder first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "tests/tga_samples.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/surface_io.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"
#include "texture/resample.h"
#include "texture/texture2d.h"
#include "texture/tga_export.h"
#include "texture/tga_import.h"
#include "texture/tga_reader.h"

namespace fs = std::filesystem;

namespace {

// ---- Byte builders ----------------------------------------------------------------------

struct Bgra {
  uint8_t b, g, r, a;
};

// ---- TGA files built here -----------------------------------------------------------------

// Pixels with runs in them, so that both kinds of packet occur.
std::vector<uint8_t> RunnyPixels(std::size_t count, uint32_t bytes, uint32_t seed) {
  // Of every seven pixels the first three are copies of one and the other four come straight from
  // the noise. Pixels 7, 8 and 9 all take the bytes of pixel 7, while pixel 10 takes its own. The
  // encoder works within rows, so an image row can still cut such a run in two.
  std::vector<uint8_t> pixels;
  const std::vector<uint8_t> noise = Pattern(count * bytes, seed);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = (i % 7 < 3 ? i - i % 7 : i) * bytes;
    pixels.insert(pixels.end(), &noise[from], &noise[from] + bytes);
  }
  return pixels;
}

// The pixel each stored value stands for, as red, green, blue, alpha floats.
std::vector<float> ExpectedFloats(const TgaSpec& spec, const std::vector<uint8_t>& pixels) {
  // Rounding up to whole bytes makes 15-bit pixels two bytes long: (15 + 7) / 8 = 2.
  const uint32_t bytes = (spec.depth + 7u) / 8;
  std::vector<float> out;
  auto add = [&out](float r, float g, float b, float a) { out.insert(out.end(), {r, g, b, a}); };
  // The decoder's floats are compared for exact equality, so this has to be one single-precision
  // division by the field's maximum.
  auto unit = [](uint32_t v, float max) { return float(v) / max; };
  for (std::size_t i = 0; i < pixels.size() / bytes; ++i) {
    const uint8_t* p = &pixels[i * bytes];
    // The low two bits of the type select mapped (1), true colour (2) or grey (3). Bit 3 only
    // marks run-length coding, so type 9 is handled like type 1; the pixels passed in here are not
    // packed.
    if ((spec.imageType & 3) == 1) {
      // Palette entries as bytes red, green, blue, alpha.
      const uint32_t entryBytes = (spec.mapBits + 7u) / 8;
      // An index outside the palette's range keeps these values and comes out as opaque white.
      uint8_t rgba[4] = {255, 255, 255, 255};
      if (p[0] >= spec.mapFirst && p[0] < spec.mapFirst + spec.mapLength) {
        // The map holds entries from mapFirst onwards only, so with mapFirst 3 the index 5 reads
        // the third stored entry.
        const uint8_t* e = &spec.map[(p[0] - spec.mapFirst) * entryBytes];
        if (entryBytes >= 3) {
          rgba[0] = e[2], rgba[1] = e[1], rgba[2] = e[0], rgba[3] = entryBytes == 4 ? e[3] : 255;
        } else {
          const uint32_t v = e[0] | e[1] << 8;
          // Repeats the top three bits below the five-bit value, so that 31 becomes 255 and 16
          // becomes 132 (128 | 4).
          auto widen = [](uint32_t f) { return uint8_t(f << 3 | f >> 2); };
          rgba[0] = widen(v >> 10 & 31), rgba[1] = widen(v >> 5 & 31), rgba[2] = widen(v & 31);
          // A 15-bit entry is opaque whatever its top bit holds; a 16-bit entry takes its alpha
          // from that bit, as 0 or 255.
          rgba[3] = spec.mapBits == 15 || (v & 0x8000) ? 255 : 0;
        }
      }
      add(unit(rgba[0], 255), unit(rgba[1], 255), unit(rgba[2], 255), unit(rgba[3], 255));
    } else if ((spec.imageType & 3) == 3) {
      add(unit(p[0], 255), unit(p[0], 255), unit(p[0], 255), 1);
    } else if (bytes == 4) {
      add(unit(p[2], 255), unit(p[1], 255), unit(p[0], 255), unit(p[3], 255));
    } else if (bytes == 3) {
      add(unit(p[2], 255), unit(p[1], 255), unit(p[0], 255), 1);
    } else {
      const uint32_t v = p[0] | p[1] << 8;
      // Direct 15- and 16-bit pixels are divided by 31 without going through bytes first, unlike
      // palette entries: 16 gives 16/31 = 0.5161 here but 132/255 = 0.5176 in a palette. The exact
      // comparison would tell the two apart.
      add(unit(v >> 10 & 31, 31), unit(v >> 5 & 31, 31), unit(v & 31, 31), spec.depth == 15 ? 1.0f : float(v >> 15));
    }
  }
  return out;
}

// Copies the pixels as one block, four floats each, so it holds only for rows packed without
// padding, and the image must have pixels. The cast keeps the product out of 32-bit arithmetic.
std::vector<float> Floats(const ImageBuffer& image) {
  return std::vector<float>(image.Floats(), image.Floats() + std::size_t(image.width) * image.height * 4);
}

// ---- TEX to TGA -------------------------------------------------------------------------

TEST_F(TexTga, ExportDecodesDxt1BlocksAndNamesEveryFormat) {
  ScratchFolder scratch;
  const uint32_t width = 32, height = 32;
  // Every block one colour: c0 = c1 gives the three-colour palette, index 0 is c0.
  std::vector<uint8_t> blocks;
  std::vector<Bgra> colours;
  for (int i = 0; i < 64; ++i) {
    // Since 13 is odd, the green value differs in all 64 blocks, so a block that lands in the
    // wrong place shows up as a wrong colour. Block 1 has r = 7, g = 13, b = 8.
    const uint32_t r = (i * 7) & 31, g = (i * 13) & 63, b = (i * 5 + 3) & 31;
    const uint16_t c = uint16_t(r << 11 | g << 5 | b);
    // Both endpoint colours are stored high byte first, as the big-endian console file has them:
    // block 1 packs to 0x39A8 and is written as 39 A8 twice. The four zero bytes select index 0
    // for all 16 pixels.
    blocks.insert(blocks.end(), {uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), uint8_t(c), 0, 0, 0, 0});
    // Scales each field to the full byte range and rounds to nearest. Block 1 becomes b = 66, g =
    // 53, r = 58.
    colours.push_back({uint8_t(std::lround(b * 255.0 / 31)), uint8_t(std::lround(g * 255.0 / 63)),
                       uint8_t(std::lround(r * 255.0 / 31)), 255});
  }
  const std::vector<uint8_t> area = TiledTopLevel(blocks, width, height, 0x1A200152);
  std::vector<uint8_t> data = area;
  // Adds 8192 zero bytes for the second level, whose offset in the table below is the end of the
  // tiled area. Its contents are not checked.
  data.resize(area.size() + 8192);
  const std::vector<uint8_t> tex = Re6XboxTex(width, height, 2, 19, {24, uint32_t(24 + area.size())}, data);
  TgaExport result;
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  const std::vector<uint8_t> pixels = TgaPixels(result.tga);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // A row of the image has 32 / 4 = 8 blocks, so the pixel at x = 9, y = 5 belongs to block 1
      // * 8 + 2 = 10.
      const Bgra& want = colours[(y / 4) * 8 + x / 4];
      const uint8_t* got = &pixels[(y * width + x) * 4];
      // The exported pixels are compared from just after the 18-byte header, row 0 first, in the
      // order blue, green, red, alpha.
      ASSERT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{want.b, want.g, want.r, want.a}))
          << x << "," << y;
    }
  EXPECT_EQ(result.description, "TEX\r\nWidth=32\r\nHeight=32\r\nFormat=DXT1\r\nMips=2\r\nTextype=19\r\n");

  struct Case {
    TexVersion version;
    uint8_t type;
    const char* format;
  };
  for (const Case& c :
       {Case{TexVersion::RE6, 20, "DXT1"}, Case{TexVersion::RE6, 24, "DXT5"}, Case{TexVersion::DMC4SE, 47, "DXT5"},
        Case{TexVersion::RE6, 25, "DXT5A"}, Case{TexVersion::RE6, 30, "CTX1"}, Case{TexVersion::RE5, 0x52, "DXT1"},
        Case{TexVersion::RE5, 0x54, "DXT5"}, Case{TexVersion::RE5, 0x7B, "DXT5A"},
        Case{TexVersion::RE5, 0x7C, "CTX1"}}) {
    // The exporter is told the version and does not find it out from the file, so this must match
    // the header built below.
    settings.texVersion = c.version;
    // Blank image data, as only the format name and type number in the description are checked.
    // The block is large enough to serve all the formats in the list.
    const std::vector<uint8_t> image(65536, 0);
    // The first offset is the end of the offset table: 40 + 4 = 44 for one RE5 level, 16 + 4 = 20
    // for one RE6 level.
    const std::vector<uint8_t> file = c.version == TexVersion::RE5 ? Re5XboxTex(64, 64, c.type, {44}, image)
                                                                   : Re6XboxTex(64, 64, 1, c.type, {20}, image);
    TgaExport e;
    ASSERT_TRUE(ExportTga(log, settings, file, "t", e)) << int(c.type);
    // Format must be followed directly by Textype, so a texture with one level gets no Mips line.
    // The type is written in decimal, 0x52 as 82.
    EXPECT_NE(
        e.description.find(std::string("\r\nFormat=") + c.format + "\r\nTextype=" + std::to_string(c.type) + "\r\n"),
        std::string::npos)
        << e.description;
  }
}

TEST_F(TexTga, Re5LevelCountComesFromTheFirstOffset) {
  settings.texVersion = TexVersion::RE5;
  // Offset 0 = 40 + 4 x 6: six levels whatever byte 8 says.
  const std::vector<uint8_t> image(8192 * 2, 0);
  // The first offset, 64, gives (64 - 40) / 4 = 6 levels. The four zero offsets still count, and
  // the mip byte that the builder sets to 99 has no effect.
  const std::vector<uint8_t> tex = Re5XboxTex(32, 32, 0x52, {64, 64 + 8192, 0, 0, 0, 0}, image);
  TgaExport result;
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  EXPECT_EQ(result.description, "TEX\r\nWidth=32\r\nHeight=32\r\nFormat=DXT1\r\nMips=6\r\nTextype=82\r\n");
}

TEST_F(TexTga, TopLevelShorterThanItsTiledAreaReadsZerosForTheRest) {
  // 100 x 60 DXT1: 25 x 15 blocks (3000 bytes) inside an area untiling reads 8192 bytes of.
  const std::vector<uint8_t> tex = Re6XboxTex(100, 60, 1, 19, {20}, std::vector<uint8_t>(3000, 0xFF));
  TgaExport result;
  // Missing image data is a warning and not a failure, so the export must still succeed.
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  EXPECT_EQ(console,
            "Warning: t holds 3000 bytes of top-level image data where 8192 are needed; the rest is taken as zero.\n");
  // The file is the 18-byte header and four bytes a pixel with nothing after them; the description
  // is returned separately.
  EXPECT_EQ(result.tga.size(), 18u + 100 * 60 * 4);
}

// ---- TGA reader -------------------------------------------------------------------------

TEST(TgaReader, DecodesEveryImageTypeInEveryPixelOrder) {
  struct Kind {
    uint8_t type, depth, mapBits;
  };
  // Types 2 and 3 have no colour map, hence their 0 in the last column. The mapped kinds differ
  // only in the size of a palette entry.
  const Kind kinds[] = {{2, 32, 0}, {2, 24, 0}, {2, 16, 0}, {2, 15, 0}, {3, 8, 0},
                        {1, 8, 32}, {1, 8, 24}, {1, 8, 16}, {1, 8, 15}};
  // Colour-mapped rows one index byte apart each; the tall image's rows are placed by
  // several workers, a piece of rows each.
  struct Size {
    uint16_t width, height;
    int workers;
  };
  // The small image is decoded by one worker; the one of 150 rows is shared among six, which tests
  // that each piece of rows is put in its own place.
  const Size sizes[] = {{5, 4, 1}, {3, 150, 6}};
  for (const Size& size : sizes)
    for (const Kind& kind : kinds)
      for (int rle = 0; rle < 2; ++rle)
        for (int order = 0; order < 4; ++order) {
          TgaSpec spec;
          spec.imageType = uint8_t(kind.type | (rle ? 8 : 0));
          spec.depth = kind.depth;
          spec.width = size.width;
          spec.height = size.height;
          // Bit 0 of order stores the rows top-down and bit 1 stores the pixels right to left, so
          // 0 to 3 cover the four corners an image can start from. BuildTga reorders the pixels to
          // match, so the expected image is the same for any order.
          spec.topDown = order & 1;
          spec.rightToLeft = order & 2;
          // Two ID bytes move the map and the pixels back by two, so a decoder that does not skip
          // the ID reads the wrong data.
          spec.id = {'i', 'd'};
          const uint32_t bytes = (kind.depth + 7u) / 8;
          std::vector<uint8_t> pixels = RunnyPixels(size.width * size.height, bytes, kind.depth + order);
          if (kind.type == 1) {
            spec.mapType = 1;
            spec.mapBits = kind.mapBits;
            spec.mapFirst = 3;
            spec.mapLength = 9;
            spec.map = Pattern(9 * ((kind.mapBits + 7u) / 8), order + 11);
            // Indices become 0 to 13 while the palette covers 3 to 11, so there are some on either
            // side of it. Equal bytes stay equal, so the runs survive.
            for (uint8_t& p : pixels) p = uint8_t(p % 14);  // some below the first index
          }
          SCOPED_TRACE(testing::Message() << "type " << int(spec.imageType) << " depth " << int(kind.depth) << " map "
                                          << int(kind.mapBits) << " order " << order << " height " << size.height);
          const std::vector<uint8_t> file = BuildTga(spec, pixels);
          ImageBuffer image;
          ASSERT_EQ(DecodeTgaImage(file.data(), file.size(), image, nullptr, size.workers), kTexOk);
          EXPECT_EQ(image.kind, PixelKind::Float4);
          EXPECT_EQ(image.width, size.width);
          EXPECT_EQ(image.height, size.height);
          // Four floats of four bytes make 16 bytes a pixel with no padding, which Floats depends
          // on.
          EXPECT_EQ(image.pitch, size.width * 16u);
          EXPECT_EQ(Floats(image), ExpectedFloats(spec, pixels));
        }
}

TEST(TgaReader, PaletteEntriesRunLengthPacketsAndFiles) {
  // Puts the data in the file as given instead of encoding it, so the tests below can write
  // packets by hand. It returns a value, so it has to use EXPECT; ASSERT works only in functions
  // returning void.
  auto decode = [](const TgaSpec& spec, const std::vector<uint8_t>& data) {
    const std::vector<uint8_t> file = TgaFile(spec, data);
    ImageBuffer image;
    EXPECT_EQ(DecodeTgaImage(file.data(), file.size(), image), kTexOk);
    return Floats(image);
  };
  TgaSpec mapped;
  mapped.imageType = 1;
  mapped.depth = 8;
  mapped.width = 2;
  mapped.height = 1;
  mapped.mapType = 1;
  mapped.mapFirst = 1;
  mapped.mapLength = 1;
  mapped.mapBits = 15;
  // Low byte first, the entry is 0x7FFF: all three colour fields are 31 and the top bit is clear.
  // That makes alpha 1 when entries have 15 bits and 0 when they have 16.
  mapped.map = {0xFF, 0x7F};
  // Index 0 lies below the first index and keeps 255 in every byte.
  EXPECT_EQ(decode(mapped, {1, 0}), (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1}));
  mapped.mapBits = 16;
  EXPECT_EQ(decode(mapped, {1, 0}), (std::vector<float>{1, 1, 1, 0, 1, 1, 1, 1}));

  TgaSpec grey;
  grey.imageType = 11;
  grey.depth = 8;
  grey.width = 8;
  grey.height = 1;
  std::vector<float> expected;
  for (int v : {10, 10, 10, 10, 1, 2, 3, 4}) expected.insert(expected.end(), {v / 255.0f, v / 255.0f, v / 255.0f, 1});
  // 0x83 repeats the next pixel 0x03 + 1 = 4 times, and 0x03 announces four literal pixels.
  EXPECT_EQ(decode(grey, {0x83, 10, 0x03, 1, 2, 3, 4}), expected);
  // A packet may run on into the next row; what runs past the image is dropped.
  grey.width = 2;
  grey.height = 2;
  const float seven = 7 / 255.0f;
  // 0xFF asks for 128 copies of 7. The first four fill both rows and the other 124 are dropped
  // without an error.
  EXPECT_EQ(decode(grey, {0xFF, 7}), (std::vector<float>{seven, seven, seven, 1, seven, seven, seven, 1, seven, seven,
                                                         seven, 1, seven, seven, seven, 1}));

  ScratchFolder scratch;
  const std::vector<uint8_t> file = TgaFile(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  WriteBytes("a.tga", file);
  ImageBuffer image;
  ASSERT_EQ(LoadTgaImage("a.tga", image), kTexOk);
  // The bytes 1, 2, 3, 4 are stored as blue, green, red, alpha and so come out as 3, 2, 1, 4.
  EXPECT_EQ(Floats(image), (std::vector<float>{3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 4 / 255.0f, 7 / 255.0f, 6 / 255.0f,
                                               5 / 255.0f, 8 / 255.0f}));
  // Reuses the image that has just been loaded, so the check below shows that a failed load leaves
  // none of the earlier pixels behind.
  EXPECT_NE(LoadTgaImage("missing.tga", image), kTexOk);
  EXPECT_EQ(image.Floats(), nullptr);
}

TEST(TgaReader, RefusesMalformedAndTruncatedFiles) {
  TgaSpec good;
  good.imageType = 2;
  good.depth = 24;
  good.width = 2;
  good.height = 2;
  const std::vector<uint8_t> raw = BuildTga(good, Pattern(12, 1));
  // Takes the file by value, so raw stays valid and calls can be nested to change two bytes. The
  // positions used are header bytes: 1 map type, 2 image type, 5 map length, 7 map entry bits, 12
  // width, 14 height, 16 depth.
  auto with = [](std::vector<uint8_t> file, std::size_t at, uint8_t value) {
    file[at] = value;
    return file;
  };
  TgaSpec mapped;
  mapped.imageType = 1;
  mapped.depth = 8;
  mapped.width = 1;
  mapped.height = 1;
  mapped.mapType = 1;
  mapped.mapBits = 24;
  // Entries 200 to 299 go past the 256 values an index byte can have. The map has its full 100 * 3
  // bytes, so the range is the only thing wrong.
  mapped.mapFirst = 200;
  mapped.mapLength = 100;
  mapped.map = std::vector<uint8_t>(300, 0);
  TgaSpec rle = good;
  rle.imageType = 10;
  TgaSpec palette = mapped;
  palette.mapFirst = 0;
  palette.mapLength = 2;
  palette.map = std::vector<uint8_t>(6, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // Each file departs from a valid one in the single respect named, so that no other check can
  // refuse it first. The packet cases start with 0x81, which fills two of the four pixels, and run
  // out of data while the other two are due. Map length 200 stays within 256 entries but needs 600
  // bytes.
  const std::vector<Case> cases = {
      {"shorter than a header", std::vector<uint8_t>(raw.begin(), raw.begin() + 17)},
      {"colour map type 2", with(raw, 1, 2)},
      {"image type bit 2", with(raw, 2, 6)},
      {"image type 0", with(raw, 2, 0)},
      {"zero width", with(raw, 12, 0)},
      {"zero height", with(raw, 14, 0)},
      {"grey of 16 bits", with(with(raw, 2, 3), 16, 16)},
      {"true colour of 8 bits", with(raw, 16, 8)},
      {"colour-mapped without a map", with(with(raw, 2, 1), 16, 8)},
      {"map entries of 8 bits", with(TgaFile(palette, {0}), 7, 8)},
      {"palette range beyond 256", TgaFile(mapped, {0})},
      {"ID field longer than the file", with(raw, 0, 200)},
      {"colour map longer than the file", with(TgaFile(palette, {0}), 5, 200)},
      {"uncompressed pixels cut short", std::vector<uint8_t>(raw.begin(), raw.end() - 1)},
      {"no packet header left", TgaFile(rle, {0x81, 1, 2, 3})},
      {"a repeated pixel cut short", TgaFile(rle, {0x81, 1, 2, 3, 0x81, 1, 2})},
      {"a literal pixel cut short", TgaFile(rle, {0x81, 1, 2, 3, 0x01, 1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer image;
    EXPECT_EQ(DecodeTgaImage(c.file.data(), c.file.size(), image), kTexFail);
    // Truncation may be noticed after some pixels have been decoded, so a failure must also leave
    // neither pixels nor a palette in the image.
    EXPECT_EQ(image.Floats(), nullptr);
    EXPECT_EQ(image.palette, nullptr);
  }
}

// What ImageMagick shows for a TGA, as red, green, blue, alpha bytes. It reads the rows in
// stored order and keeps the pixel order as a note, which -auto-orient applies.
std::vector<uint8_t> ImageMagickPixels(const std::string& tga) {
  // Without this, a conversion that writes nothing could leave the previous result to be read as
  // the new one.
  fs::remove("im.rgba");
  if (RunShell("convert " + tga + " -auto-orient -depth 8 rgba:im.rgba") != 0) return {};
  return ReadBytes("im.rgba");
}

std::vector<uint8_t> ToBytes(const ImageBuffer& image) {
  std::vector<uint8_t> out;
  // Undoes the division by 255 exactly for 8-bit sources. Five-bit values are rounded to the
  // nearest byte: 16/31 * 255 = 131.6 gives 132.
  for (float v : Floats(image)) out.push_back(uint8_t(std::lround(v * 255)));
  return out;
}

TEST(TgaReader, ReadsWhatImageMagickWritesAndAgreesWithItsReading) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  const uint32_t width = 7, height = 5;
  // With rows of seven pixels, each row starts with a run of three, which gives the RLE writers
  // something to pack.
  WriteBytes("ref.rgba", RunnyPixels(width * height, 4, 17));
  const std::vector<std::string> writes = {"-type TrueColorAlpha",
                                           "-alpha off -type TrueColor",
                                           "-alpha off -colorspace Gray -type Grayscale",
                                           "-alpha off -type Palette",
                                           "-type TrueColorAlpha -compress RLE",
                                           "-alpha off -type TrueColor -compress RLE",
                                           "-alpha off -colorspace Gray -type Grayscale -compress RLE",
                                           "-alpha off -type Palette -compress RLE"};
  // Collects what ImageMagick really wrote, since the options only request a type and orientation.
  std::vector<int> types, descriptors;
  for (const std::string& options : writes)
    for (const char* orient : {"", " -orient TopLeft"}) {
      SCOPED_TRACE(options + orient);
      fs::remove("im.tga");
      ASSERT_EQ(RunShell("convert -size 7x5 -depth 8 rgba:ref.rgba " + options + orient + " im.tga"), 0);
      const std::vector<uint8_t> file = ReadBytes("im.tga");
      types.push_back(file[2]);
      // Keeps the two origin bits: 0x20 for top-down and 0x10 for right to left.
      descriptors.push_back(file[17] & 0x30);
      ImageBuffer image;
      ASSERT_EQ(LoadTgaImage("im.tga", image), kTexOk);
      EXPECT_EQ(ToBytes(image), ImageMagickPixels("im.tga"));
    }
  // Fails if one of the six types did not turn up, in which case the loop above would have tested
  // less than it appears to.
  for (int type : {1, 2, 3, 9, 10, 11}) EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
  for (int descriptor : {0x00, 0x20})
    EXPECT_NE(std::find(descriptors.begin(), descriptors.end(), descriptor), descriptors.end()) << descriptor;

  // And ImageMagick reads the files built here, 15- and 16-bit and right-to-left ones too.
  for (uint8_t depth : {15, 16, 24, 32})
    for (int rle = 0; rle < 2; ++rle)
      for (int order = 0; order < 4; ++order) {
        TgaSpec spec;
        spec.imageType = uint8_t(rle ? 10 : 2);
        spec.depth = depth;
        spec.width = 7;
        spec.height = 5;
        spec.topDown = order & 1;
        spec.rightToLeft = order & 2;
        SCOPED_TRACE(testing::Message() << "depth " << int(depth) << " rle " << rle << " order " << order);
        WriteBytes("own.tga", BuildTga(spec, RunnyPixels(35, (depth + 7u) / 8, depth * 3 + order)));
        ImageBuffer image;
        ASSERT_EQ(LoadTgaImage("own.tga", image), kTexOk);
        const std::vector<uint8_t> theirs = ImageMagickPixels("own.tga");
        // Stops here when the conversion failed and gave no bytes, because the loop and
        // WorstDifference below index theirs by the size of ours.
        ASSERT_EQ(theirs.size(), std::size_t(35 * 4));
        std::vector<uint8_t> ours = ToBytes(image);
        // ImageMagick drops the alpha bit of 16-bit files that do not declare it.
        if (depth == 16)
          for (std::size_t i = 3; i < ours.size(); i += 4) ours[i] = theirs[i];
        // Files of 24 and 32 bits must agree exactly. Five-bit fields scaled to bytes may be
        // rounded differently by the two programs, so those get a tolerance of 1.
        EXPECT_LE(WorstDifference(ours, theirs), depth < 24 ? 1 : 0);
      }
}

// ---- Resampling ---------------------------------------------------------------------------

TEST(Resample, TriangleWeightsWrapAroundTheEdges) {
  // Returns -1 for an index that is not in the list, which no expected weight comes near, so a
  // missing entry fails the check.
  auto find = [](const std::vector<ResampleWeight>& list, uint32_t index) {
    for (const ResampleWeight& w : list)
      if (w.index == index) return double(w.weight);
    return -1.0;
  };
  // The outer list goes by source pixel and holds the destinations it feeds. Going from 8 to 4, a
  // source pixel gives 0.4375 + 0.0625 = 0.5 in all, which is 4/8. Source 0 reaches back to
  // destination 3 and source 7 forward to destination 0, as if the row were a ring.
  const auto down = TriangleWeights(8, 4);
  EXPECT_NEAR(find(down[0], 0), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[0], 3), 0.0625, 1e-6);
  EXPECT_EQ(down[0].size(), 2u);
  EXPECT_NEAR(find(down[1], 0), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[1], 1), 0.0625, 1e-6);
  EXPECT_NEAR(find(down[7], 3), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[7], 0), 0.0625, 1e-6);
  // When enlarging, each source pixel has more to give: 0.75 + 0.75 + 0.25 + 0.25 = 2, which is
  // 8/4. Destination 7 is the neighbour of 0 across the edge.
  const auto up = TriangleWeights(4, 8);
  EXPECT_NEAR(find(up[0], 0), 0.75, 1e-6);
  EXPECT_NEAR(find(up[0], 1), 0.75, 1e-6);
  EXPECT_NEAR(find(up[0], 2), 0.25, 1e-6);
  EXPECT_NEAR(find(up[0], 7), 0.25, 1e-6);
  EXPECT_EQ(up[0].size(), 4u);
  // The weights arriving at every destination index add up to 1.
  for (auto [source, destination] :
       {std::pair{8u, 4u}, {4u, 8u}, {7u, 3u}, {3u, 7u}, {100u, 37u}, {1u, 5u}, {5u, 1u}}) {
    // Sums by destination and not by source: a total other than 1 would brighten or darken the
    // image. The sizes include uneven ratios and a single pixel on either side.
    std::vector<double> sums(destination, 0);
    for (const auto& list : TriangleWeights(source, destination))
      for (const ResampleWeight& w : list) sums[w.index] += w.weight;
    for (double sum : sums) EXPECT_NEAR(sum, 1.0, 1e-4) << source << " to " << destination;
  }
  EXPECT_TRUE(TriangleWeights(0, 4).empty());
}

std::vector<float> RandomImage(uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<float> out;
  // Byte values scaled to 0 to 1, the same again for the same seed, so expected results can be
  // worked out from the source.
  for (uint8_t b : Pattern(std::size_t(width) * height * 4, seed)) out.push_back(b / 255.0f);
  return out;
}

TexStatus Resample(uint32_t filter, const std::vector<float>& source, uint32_t sw, uint32_t sh, std::vector<float>& out,
                   uint32_t dw, uint32_t dh) {
  // Sizes the output and fills it with -1, which these images do not contain, so a pixel left
  // unwritten is noticed. It also means that out must not be the same vector as source.
  out.assign(std::size_t(dw) * dh * 4, -1);
  ResampleRequest request;
  request.filter = filter;
  // The request holds bare pointers into both vectors, so they must outlive the call; a temporary
  // source passed by the caller does.
  request.source = source.data();
  request.sourceWidth = sw;
  request.sourceHeight = sh;
  request.destination = out.data();
  request.destinationWidth = dw;
  request.destinationHeight = dh;
  return ResampleImage(request);
}

TEST(Resample, BoxFilterAveragesBlocksAndRefusesOtherSizes) {
  const std::vector<float> source = RandomImage(5, 5, 4);
  auto at = [&](uint32_t x, uint32_t y, int c) { return source[(y * 5 + x) * 4 + c]; };
  std::vector<float> out;
  ASSERT_EQ(Resample(kResampleBox, source, 5, 5, out, 2, 2), kTexOk);  // column 4 and row 4 left out
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[(y * 2 + x) * 4 + c], (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                             at(2 * x + 1, 2 * y + 1, c)) *
                                                0.25f);
  const std::vector<float> square = RandomImage(4, 4, 5);
  ASSERT_EQ(Resample(kResampleBox, square, 4, 4, out, 2, 2), kTexOk);
  // In a row of four pixels with four floats each, offset 4 is the pixel to the right and offset
  // 16 the one below.
  EXPECT_FLOAT_EQ(out[0], (square[0] + square[4] + square[16] + square[20]) * 0.25f);
  const std::vector<float> pair = {0.25f, 0.5f, 1, 0, 0.75f, 0, 0, 1};
  // A side of length 1 stays 1 while the other is halved. Only two pixels are averaged: red is
  // (0.25 + 0.75) / 2 = 0.5 and green (0.5 + 0) / 2 = 0.25.
  ASSERT_EQ(Resample(kResampleBox, pair, 2, 1, out, 1, 1), kTexOk);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0.5f, 0.5f}));
  ASSERT_EQ(Resample(kResampleBox, pair, 1, 2, out, 1, 1), kTexOk);
  ASSERT_EQ(Resample(kResampleBox, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 1, out, 1, 1), kTexOk);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  // The box filter accepts only half the size on both sides. Three is not half of four, and 2 by 1
  // halves the width but quarters the height.
  EXPECT_EQ(Resample(kResampleBox, square, 4, 4, out, 3, 3), kTexInvalidCall);
  EXPECT_EQ(Resample(kResampleBox, square, 4, 4, out, 2, 1), kTexInvalidCall);
  EXPECT_EQ(Resample(3, square, 4, 4, out, 2, 2), kTexInvalidCall);
}

TEST(Resample, TriangleFilterKeepsConstantsAndMixesAcrossTheEdge) {
  std::vector<float> constant(std::size_t(13) * 9 * 4);
  // Red, green and blue are 0.3, 0.4 and 0.5 and alpha is 1, so mixed-up channels would show as
  // well as weights that do not add up to 1.
  for (std::size_t i = 0; i < constant.size(); ++i) constant[i] = i % 4 == 3 ? 1.0f : 0.3f + 0.1f * float(i % 4);
  std::vector<float> out;
  // Covers shrinking, doubling, a single pixel, a change in height alone, and growing across while
  // shrinking down.
  for (auto [w, h] : {std::pair{5u, 4u}, {26u, 18u}, {1u, 1u}, {13u, 2u}, {40u, 3u}}) {
    ASSERT_EQ(Resample(kResampleTriangle, constant, 13, 9, out, w, h), kTexOk);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], constant[i % 4], 1e-4) << w << "x" << h;
  }
  // 8 to 4 across: the first pixel mixes in the last source pixel with weight 0.0625.
  std::vector<float> row(8 * 4, 0);
  // Lights the red channel of the last source pixel only, so each output value is the weight that
  // this pixel has there. The wrap takes it to output 0, and output 1 must stay at zero.
  row[7 * 4] = 1;
  ASSERT_EQ(Resample(kResampleTriangle, row, 8, 1, out, 4, 1), kTexOk);
  EXPECT_NEAR(out[0], 0.0625, 1e-6);
  EXPECT_NEAR(out[3 * 4], 0.4375, 1e-6);
  EXPECT_NEAR(out[1 * 4], 0, 1e-6);
  EXPECT_EQ(Resample(kResampleTriangle, row, 8, 1, out, 0, 1), kTexInvalidCall);
  EXPECT_EQ(Resample(kResampleTriangle, row, 0, 1, out, 4, 1), kTexInvalidCall);
}

// ---- TGA to TEX ---------------------------------------------------------------------------

TEST(TgaImport, DescriptionSelectsFormatAndLevels) {
  TgaImportSettings settings;
  // There is no Mips line here, which must give one level.
  ParseTgaDescription("TEX\r\nWidth=256\r\nHeight=128\r\nFormat=DXT5A\r\nTextype=25\r\n", settings);
  EXPECT_EQ(settings.formatName, "D3DFMT_DXT5A");
  EXPECT_EQ(settings.formatCode, 0x1A20017B);
  EXPECT_EQ(settings.width, 256u);
  EXPECT_EQ(settings.height, 128u);
  EXPECT_EQ(settings.levels, 1u);
  struct Case {
    const char* format;
    const char* name;
  };
  for (const Case& c : {Case{"DXT1", "D3DFMT_DXT1"}, Case{"DXT5", "D3DFMT_DXT5"}, Case{"CTX1", "D3DFMT_CTX1"},
                        Case{"RGBA", "D3DFMT_A8R8G8B8"}, Case{"xDXT5Ax", "D3DFMT_DXT5A"}}) {
    // The name is found inside a longer value. DXT5A also contains DXT5, so the longer name has to
    // win for xDXT5Ax.
    ParseTgaDescription(std::string("TEX\r\nFormat=") + c.format + "\r\n", settings);
    EXPECT_EQ(settings.formatName, c.name);
  }
  // An unknown format gives code -1 even though the same settings held a valid one before, so each
  // parse starts afresh. Zero levels are raised to one.
  ParseTgaDescription("TEX\r\nFormat=DXT3\r\nMips=0\r\n", settings);
  EXPECT_EQ(settings.formatCode, -1);
  EXPECT_EQ(settings.levels, 1u);
  ParseTgaDescription("TEX\r\nMips=20\r\nnot a key\r\nFormat=DXT1\r\n", settings);
  EXPECT_EQ(settings.levels, 20u);
  EXPECT_EQ(settings.formatCode, -1);  // reading stops at the line without "="
  // Text whose first line is not TEX is not taken as a description, so its Format line has no
  // effect.
  ParseTgaDescription("DDS\r\nFormat=DXT1\r\n", settings);
  EXPECT_EQ(settings.formatCode, -1);

  // The request is capped at the full chain: 256, 128 and so on down to 1 is nine levels.
  EXPECT_EQ(LevelsToBuild(20, 256, 256), 9u);
  EXPECT_EQ(LevelsToBuild(14, 8192, 8192), 14u);
  // Zero asks for the full chain, which is 14 levels from 8192 down to 1.
  EXPECT_EQ(LevelsToBuild(0, 8192, 8192), 14u);
  EXPECT_EQ(LevelsToBuild(3, 256, 256), 3u);
  EXPECT_EQ(LevelsToBuild(1, 256, 256), 1u);
  // The longer side sets the limit, halved and rounded down: 100, 50, 25, 12, 6, 3, 1 is seven
  // levels.
  EXPECT_EQ(LevelsToBuild(50, 100, 60), 7u);
}

}  // namespace
