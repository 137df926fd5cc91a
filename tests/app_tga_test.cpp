/*
 * Builds Xbox 360 TEX files and TGA images in memory, sends them through export, import and the
 * command line, and compares bytes, console text and files on disk. Helpers lay out, untile and
 * decode image data through the texture library, so an imported TEX is checked level by level
 * without going through the export. The tests share the settings, log and console text of the
 * TexTga fixture. Console text piles up until it is cleared, settings.texVersion must match the
 * header in use before a conversion runs, and a ScratchFolder comes before the first file access.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "app/console_sink.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "tests/tga_samples.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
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

// Offsets of every level of a texture laid out by the library. The first is where the
// image data starts, also when the top level lies inside the packed tail.
std::vector<uint32_t> LayoutOffsets(uint32_t width, uint32_t height, uint32_t levels, uint32_t code, uint32_t first) {
  TextureLayout layout;
  uint32_t base = 0, mip = 0;
  // DecodeLevel and LayoutSize make this call with the same arguments. Offsets written to a
  // header, levels decoded from the data and expected file sizes agree only while the three stay
  // alike.
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &base, &mip);
  std::vector<uint32_t> offsets;
  offsets.push_back(first);
  // LevelDataOffset counts from the start of the area that holds the level. When mip is above 0
  // the lower levels have an area of their own behind the top level's, so base is added; when it
  // is 0 they share the base area and nothing is added. The loop ends at layout.levels, the count
  // the layout settled on, not at the count asked for.
  for (uint32_t level = 1; level < layout.levels; ++level)
    offsets.push_back(first + LevelDataOffset(layout, 0, level) + (mip > 0 ? base : 0));
  return offsets;
}

// Untiles and decodes one level of a texture's image data into blue, green, red, alpha.
std::vector<uint8_t> DecodeLevel(const std::vector<uint8_t>& data, uint32_t width, uint32_t height, uint32_t levels,
                                 uint32_t code, uint32_t level) {
  TextureLayout layout;
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &base, &mip);
  LevelDesc desc;
  DescribeTextureLevel(layout, level, &desc);
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(code));
  // The rule LayoutOffsets uses, counted from the start of the image data: level 0 lies in the
  // base area, so base is added only for a later level in a separate mip area.
  std::size_t offset = LevelDataOffset(layout, 0, level) + (level > 0 && mip > 0 ? base : 0);
  TexRect rect{0, 0, desc.widthInBlocks, desc.heightInBlocks};
  // Levels from the tail's first one on are packed together in one tiled area. The offset is moved
  // back from the level's own position to the start of that area, and the rectangle then picks the
  // level out of it, because untiling has to address blocks from the area's origin.
  if (level >= MipTailBaseLevel(width, height)) {
    offset -= MipTailPositionOffset(width, height, level, code);
    const TailPosition tail = MipTailPosition(width, height, level);
    // Tail positions are in pixels while untiling works in blocks, so both coordinates are
    // divided: with blocks 4 pixels wide, an x of 16 becomes block column 4. The level's size in
    // blocks is then added to get the right and bottom edges.
    rect = {tail.x / info.blockWidth, tail.y / info.blockHeight, tail.x / info.blockWidth + rect.right,
            tail.y / info.blockHeight + rect.bottom};
  }
  // Levels below the top are stored as if the texture's width were rounded up to a power of two. A
  // width of 100 counts as 128, so level 1 is 64 pixels wide in memory, or 16 blocks of 4,
  // although its picture has only 50. Level 0 uses the real width, 25 blocks.
  const uint32_t paddedWidth = 1u << CeilLog2(width);
  const uint32_t tiledWidth = level == 0 ? (width + info.blockWidth - 1) / info.blockWidth
                                         : (std::max(1u, paddedWidth >> level) + info.blockWidth - 1) / info.blockWidth;
  const uint32_t pitch = desc.widthInBlocks * info.BytesPerBlock();
  std::vector<uint8_t> linear(std::size_t(pitch) * desc.heightInBlocks);
  const TexPoint origin{0, 0};
  // Inside the tail the rectangle can reach further right than the level's own width, so the
  // larger of the two is passed as the surface width. The output starts at the origin of the
  // linear buffer, whatever the position in the tail.
  UntileLevel(linear.data(), pitch, &origin, data.data() + offset, std::max(tiledWidth, rect.right), rect.bottom, &rect,
              info.BytesPerBlock());
  std::vector<uint8_t> pixels(std::size_t(desc.width) * desc.height * 4);
  // The blocks are linear by now, so the tiled bit is cleared from the source format; left set, it
  // would describe a layout the buffer no longer has.
  ConvertSurface(pixels.data(), desc.width * 4, desc.width, desc.height, kArgbNativeFormat, nullptr, linear.data(),
                 pitch, code & ~kTiledBit, nullptr, 0, 0.0f);
  return pixels;
}

// ---- TGA files built here -----------------------------------------------------------------

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channelMask = 15) {
  // Peak signal-to-noise ratio in dB over the channels whose bit is set in channelMask: bit 0 is
  // blue, 1 green, 2 red, 3 alpha. The loop runs over a, so b must be at least as long. An error
  // of 8 in every value gives a mean square of 64 and about 30.1 dB, which puts the limits used
  // below in scale.
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (channelMask >> (i % 4) & 1) {
      const double d = double(a[i]) - double(b[i]);
      sum += d * d;
      ++count;
    }
  // Equal images would divide by zero, so they get a fixed 99, above every limit the tests ask
  // for. An empty image ends here too, with a count of 0.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// Box-filters blue, green, red, alpha pixels from w x h to half the size, rounding.
std::vector<uint8_t> BoxHalf(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
  // Halves round down but stop at 1, so a 256 x 8 image can go on shrinking in width after its
  // height has reached 1. With an odd size above 1 the last column or row is left out: 25 becomes
  // 12 and column 24 is not read.
  const uint32_t hw = std::max(1u, w / 2), hh = std::max(1u, h / 2);
  std::vector<uint8_t> out(std::size_t(hw) * hh * 4);
  for (uint32_t y = 0; y < hh; ++y)
    for (uint32_t x = 0; x < hw; ++x)
      for (int c = 0; c < 4; ++c) {
        // A side of one pixel has no second sample, so the first is counted twice. The sum still
        // holds four values, and nothing past the edge is read.
        const uint32_t x0 = 2 * x, x1 = w == 1 ? x0 : x0 + 1, y0 = 2 * y, y1 = h == 1 ? y0 : y0 + 1;
        const int sum = pixels[(y0 * w + x0) * 4 + c] + pixels[(y0 * w + x1) * 4 + c] + pixels[(y1 * w + x0) * 4 + c] +
                        pixels[(y1 * w + x1) * 4 + c];
        // Adding 2 before dividing by 4 rounds to nearest: samples 1, 2, 2, 2 sum to 7 and give 2,
        // where plain division would give 1.
        out[(y * hw + x) * 4 + c] = uint8_t((sum + 2) / 4);
      }
  return out;
}

// Colours along one line of colour space that vary smoothly across the image, as a
// block format can hold them even in its smallest levels.
std::vector<uint8_t> SmoothPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // t runs from 0 at the top left to just below 1 at the bottom right, 189/192 for 64 x 64, so
      // the colours below stay within a byte.
      const double t = double(x + 2 * y) / (width + 2 * height);
      // Blue, green and red are all linear in t, which keeps them on one line between two end
      // colours. Alpha follows x + y instead, so it does not simply repeat the colour.
      out.insert(out.end(), {uint8_t(30 + 200 * t), uint8_t(220 - 180 * t), uint8_t(60 + 150 * t),
                             uint8_t(255 * (x + y) / (width + height))});
    }
  return out;
}

// A picture with smooth gradients, a hard edge and a soft alpha ramp.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // The disc's squared radius is a tenth of the image's area, about 20 pixels for 64 x 64. Its
      // rim is the hard edge: blue and red jump there, while green and alpha run on across it.
      const bool disc =
          (x - width / 2.0) * (x - width / 2.0) + (y - height / 2.0) * (y - height / 2.0) < width * height / 10.0;
      out.push_back(uint8_t(disc ? 40 : 255 * x / width));
      out.push_back(uint8_t(255 * y / height));
      // Outside the disc red swings between 28 and 228, so the byte cannot wrap.
      out.push_back(uint8_t(disc ? 220 : 128 + 100 * std::sin(x * 0.2)));
      out.push_back(uint8_t(255 * (x + y) / (width + height)));
    }
  return out;
}

// ---- TEX to TGA -------------------------------------------------------------------------

TEST_F(TexTga, ExportWritesTheTopLevelAsTopDownArgbAndItsDescription) {
  ScratchFolder scratch;
  // This test needs the log file as well as the console, so it chains its own sink and Log onto
  // the shared console text instead of using the fixture's log.
  TextConsole shown(console);
  ConsoleSink logFile(shown);
  Log logged(logFile);
  logFile.Open();
  // 32-bit ARGB, alpha first in memory in console order.
  const uint32_t width = 64, height = 32;
  const std::vector<uint8_t> argb = Pattern(width * height * 4, 3);
  const std::vector<uint8_t> area = TiledTopLevel(argb, width, height, 0x18280186);
  settings.texVersion = TexVersion::RE5;
  // The header's one offset, 44, points just past the table: 40 bytes and a single 4-byte entry.
  // The upper bytes of the type word are filled on purpose, as only the low byte, 0x86 or 134, may
  // reach the description.
  const std::vector<uint8_t> tex = Re5XboxTex(width, height, 0x12345686, {44}, area);
  ExportAndWrite(ExportTexTga, {"", "t", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, logged);

  const std::vector<uint8_t> tga = ReadBytes("t.tga");
  ASSERT_EQ(tga.size(), 18 + width * height * 4);
  // An 18-byte TGA header: type 2 is uncompressed true colour, then 64 and 32 as little-endian
  // sizes and 32 bits per pixel. The final 0x28 is 0x20 for rows stored from the top plus 8 alpha
  // bits.
  const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0, 32, 0x28};
  EXPECT_EQ(std::vector<uint8_t>(tga.begin(), tga.begin() + 18), header);
  std::vector<uint8_t> expected;
  // The console holds alpha, red, green, blue, while a TGA pixel is blue, green, red, alpha, so
  // the four bytes are reversed.
  for (std::size_t i = 0; i < argb.size(); i += 4)
    expected.insert(expected.end(), {argb[i + 3], argb[i + 2], argb[i + 1], argb[i]});
  EXPECT_EQ(TgaPixels(tga), expected);
  // One level: no "Mips" line; the type byte, not the whole word.
  EXPECT_EQ(ReadText("t.txt"), "TEX\r\nWidth=64\r\nHeight=32\r\nFormat=RGBA\r\nTextype=134\r\n");
  EXPECT_EQ(console, "Wrote t.tga\nWrote t.txt\n");
  logFile.Close();
  EXPECT_EQ(ReadText("log.txt"), "Wrote t.tga\r\n") << "the description's line goes to the console only";
}

TEST_F(TexTga, ExportRefusalsComeInOrderWithTheirMessages) {
  ScratchFolder scratch;
  // 8192 bytes are more than the largest texture below needs, 2048 for 64 x 64 DXT1, so a case
  // fails for the fault it names and not for a lack of data.
  const std::vector<uint8_t> image(8192, 0);
  struct Case {
    const char* what;
    TexVersion version;
    std::vector<uint8_t> tex;
    std::string message;
  };
  std::vector<uint8_t> littleEndian = Re6XboxTex(32, 32, 1, 19, {20}, image);
  // The header of a one-level RE6 TEX is 20 bytes, 16 and one offset. Reversing each 4-byte word
  // of it turns the big-endian header into a little-endian one.
  for (std::size_t i = 0; i < 20; i += 4) std::reverse(littleEndian.begin() + i, littleEndian.begin() + i + 4);
  // Several cases carry two faults, and the message tells which check comes first: type, then mip
  // order, then the float format, then the data position. An empty message means the file is
  // passed over in silence. Limits are hit exactly where it matters: an offset of 20 + 8192 equals
  // the file size and is already invalid. For 64 x 64 DXT1, 16 x 16 blocks of 8 bytes need 2048,
  // but the second offset leaves the top level only 1000, although the file itself is long enough.
  const std::vector<Case> cases = {
      {"little-endian TEX", TexVersion::RE6, littleEndian, ""},
      {"not a TEX", TexVersion::RE6, {1, 2, 3}, ""},
      {"unknown type before the mip order", TexVersion::RE6, Re6XboxTex(32, 32, 2, 99, {8000, 20}, image),
       "Error: Unrecognized texture format detected. Type is 99. File is t. TGA conversion failed.\n"},
      {"RE5 knows other type bytes", TexVersion::RE5, Re5XboxTex(32, 32, 19, {44}, image),
       "Error: Unrecognized texture format detected. Type is 19. File is t. TGA conversion failed.\n"},
      {"mip order before the float format", TexVersion::RE6, Re6XboxTex(32, 32, 2, 14, {8000, 24}, image),
       "Error: Position of first Mip is earlier than primary image data in t.\n"},
      {"float format", TexVersion::RE6, Re6XboxTex(32, 32, 1, 14, {20}, image),
       "Error: Failed to convert t to TGA. DXT Format not supported yet.\n"},
      {"float format before the data position", TexVersion::RE6, Re6XboxTex(32, 32, 1, 14, {900000}, image),
       "Error: Failed to convert t to TGA. DXT Format not supported yet.\n"},
      {"data position at the end", TexVersion::RE6, Re6XboxTex(32, 32, 1, 19, {uint32_t(20 + image.size())}, image),
       "Error: Tried to convert t to TGA, but image data pos value is invalid. Probably incorrectly read.\n"},
      {"second level past the end", TexVersion::RE6, Re6XboxTex(32, 32, 2, 19, {24, 24 + 9000}, image),
       "Error: The second mip level of t starts past the end of the file. TGA conversion failed.\n"},
      {"top level shorter than its blocks", TexVersion::RE6, Re6XboxTex(64, 64, 2, 19, {24, 24 + 1000}, image),
       "Error: t holds 1000 bytes of top-level image data, fewer than the 2048 its 64 x 64 pixels need. TGA conversion "
       "failed.\n"},
      {"header cut short",
       TexVersion::RE6,
       {0, 'X', 'E', 'T', 0, 0, 0, 0, 0, 0},
       "Error: t is too short for a TEX header. "
       "TGA conversion failed.\n"},
      {"offset table cut short", TexVersion::RE6, Re6XboxTex(32, 32, 2, 19, {20}, {}),
       "Error: t is too short for a TEX header. TGA conversion failed.\n"},
      {"no pixels", TexVersion::RE6, Re6XboxTex(0, 32, 1, 19, {20}, image),
       "Error: t has no pixels (0 x 32). TGA conversion failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.texVersion = c.version;
    console.clear();
    ExportAndWrite(ExportTexTga, {"", "t", "tex", c.tex.data(), c.tex.size(), ConvertOptionsOf(settings)}, log);
    EXPECT_EQ(console, c.message);
    // A refusal must leave neither file behind. That also keeps the cases independent, as they
    // share one folder and one base name.
    EXPECT_FALSE(fs::exists("t.tga"));
    EXPECT_FALSE(fs::exists("t.txt"));
  }
}

TEST_F(TexTga, ExportReportsFilesItCannotWriteAndKeepsTheTga) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(32, 32, 1, 19, {20}, std::vector<uint8_t>(8192, 0));
  // The output folder does not exist. One error is expected, so no description is attempted once
  // the image has failed.
  ExportAndWrite(ExportTexTga, {"missing", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Error: Couldn't open missing\\a.tga for writing.\n");
  fs::create_directory("out");
  fs::create_directory("out/a.txt");  // a folder where the description should go
  console.clear();
  ExportAndWrite(ExportTexTga, {"out", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Wrote out\\a.tga\nError: Couldn't open out\\a.txt for writing.\n");
  // The failed description does not undo the image: the TGA keeps its full 18 + 4096 bytes.
  EXPECT_EQ(ReadBytes("out/a.tga").size(), 18u + 32 * 32 * 4);
}

// ---- TGA to TEX ---------------------------------------------------------------------------

// Writes "<base>.tga", "<base>.txt" and an RE5 TEX header whose offsets the library's layout gives.
struct ImportFixture {
  // The header bytes as written, without image data. Tests compare the start of an imported TEX
  // with it, take its size as the start of the image data, and write it back to begin again from
  // an empty TEX.
  std::vector<uint8_t> header;
  void Write(const std::string& base, uint32_t width, uint32_t height, const char* format, uint32_t levels,
             uint32_t code, const std::vector<uint8_t>& bgra) {
    // In an RE5 header the type is the low byte of the format code: 0x1A200152 gives 0x52 and
    // 0x18280186 gives 0x86. The description repeats it as a decimal number, and the import
    // refuses a Textype that differs from the header's.
    const uint8_t type = code == 0x18280186 ? 0x86 : uint8_t(code);
    WriteBytes(base + ".tga", TgaFile(width, height, bgra));
    WriteText(base + ".txt", "TEX\r\nWidth=" + std::to_string(width) + "\r\nHeight=" + std::to_string(height) +
                                 "\r\nFormat=" + format + "\r\nMips=" + std::to_string(levels) +
                                 "\r\nTextype=" + std::to_string(type) + "\r\n");
    // The first offset must point just past the table, 40 bytes plus 4 per level, so 68 for 7
    // levels. The import keeps the file up to that offset, and the size of the header has to equal
    // it for the checks on the image data to line up.
    header = Re5XboxTex(uint16_t(width), uint16_t(height), type,
                        LayoutOffsets(width, height, levels, code, 40 + 4 * LevelsToBuild(levels, width, height)), {});
    WriteBytes(base + ".tex", header);
  }
};

TEST_F(TexTga, RgbaImportThenExportGivesThePixelsAndTheTexBack) {
  ScratchFolder scratch;
  struct Size {
    uint32_t width, height, levels;
  };
  // Large, packed (level 0 inside the tail), wide tail, odd sizes, one level.
  for (const Size& size : {Size{64, 32, 7}, Size{16, 16, 5}, Size{32, 16, 6}, Size{100, 60, 3}, Size{8, 8, 4},
                           Size{12, 4, 2}, Size{256, 8, 9}, Size{40, 40, 1}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // The seed depends on the size, which gives most sizes content of their own.
    const std::vector<uint8_t> bgra = Pattern(std::size_t(size.width) * size.height * 4, size.width + size.height);
    ImportFixture fixture;
    fixture.Write("a", size.width, size.height, "RGBA", size.levels, 0x18280186, bgra);
    settings.texVersion = TexVersion::RE5;  // the fixture's header
    console.clear();
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    EXPECT_EQ(console, "Updated a.tex with converted TGA image data.\n");
    const std::vector<uint8_t> tex = ReadBytes("a.tex");
    ASSERT_GT(tex.size(), fixture.header.size());
    EXPECT_TRUE(std::equal(fixture.header.begin(), fixture.header.end(), tex.begin()));

    // Every level is the box-filtered level above it.
    const std::vector<uint8_t> data(tex.begin() + fixture.header.size(), tex.end());
    // Uncompressed pixels lose nothing, so level 0 must equal the source exactly. It also starts
    // the chain of comparisons below.
    std::vector<uint8_t> above = DecodeLevel(data, size.width, size.height, size.levels, 0x18280186, 0);
    EXPECT_EQ(above, bgra);
    for (uint32_t level = 1; level < size.levels; ++level) {
      const std::vector<uint8_t> pixels = DecodeLevel(data, size.width, size.height, size.levels, 0x18280186, level);
      // The reference is computed from the decoded level above, not from the source image, so
      // rounding does not build up over the levels. One step of difference per channel is allowed
      // for rounding.
      EXPECT_LE(WorstDifference(pixels, BoxHalf(above, std::max(1u, size.width >> (level - 1)),
                                                std::max(1u, size.height >> (level - 1)))),
                1)
          << "level " << level;
      above = pixels;
    }

    TgaExport exported;
    console.clear();
    ASSERT_TRUE(ExportTga(log, settings, tex, "a", exported));
    EXPECT_EQ(console, "");  // the whole top level is there, packed or not
    EXPECT_EQ(TgaPixels(exported.tga), bgra);
    // The description has a Mips line only when there is more than one level.
    const std::string mips = size.levels > 1 ? "Mips=" + std::to_string(size.levels) + "\r\n" : "";
    EXPECT_EQ(exported.description, "TEX\r\nWidth=" + std::to_string(size.width) + "\r\nHeight=" +
                                        std::to_string(size.height) + "\r\nFormat=RGBA\r\n" + mips + "Textype=134\r\n");
    WriteBytes("a.tga", exported.tga);
    WriteText("a.txt", exported.description);
    // The TEX already holds image data here, unlike the bare header of the first import. Getting
    // the same bytes back shows that old data is replaced, not added to, and that export and
    // import undo each other.
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    EXPECT_EQ(ReadBytes("a.tex"), tex);
  }
}

TEST_F(TexTga, BlockFormatsComeBackCloseToTheImage) {
  ScratchFolder scratch;
  const uint32_t width = 64, height = 64, levels = 7;
  struct Case {
    const char* format;
    uint32_t code;
    uint8_t type;
    // Lowest PSNR in dB accepted for the exported picture.
    double minimum;
  };
  for (const Case& c : {Case{"DXT1", 0x1A200152, 19, 30}, Case{"DXT5", 0x1A200154, 23, 30},
                        Case{"DXT5A", 0x1A20017B, 25, 35}, Case{"CTX1", 0x1A20017C, 30, 30}}) {
    SCOPED_TRACE(c.format);
    // What each format keeps of an image, as blue, green, red, alpha.
    auto kept = [&c](std::vector<uint8_t> pixels) {
      for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // DXT1 comes back opaque. DXT5A has a single channel, filled from alpha and shown in all
        // four. CTX1 has two, red and green, which come back as blue and red, and as green and
        // alpha. DXT5 keeps everything and passes through unchanged.
        if (c.code == 0x1A200152) pixels[i + 3] = 255;
        if (c.code == 0x1A20017B) pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3];
        if (c.code == 0x1A20017C) pixels[i] = pixels[i + 2], pixels[i + 3] = pixels[i + 1];
      }
      return pixels;
    };
    settings.texVersion = TexVersion::RE6;
    // 44 is the RE6 header's 16 bytes and seven 4-byte offsets, so the data starts right behind
    // the table.
    const std::vector<uint8_t> header =
        Re6XboxTex(width, height, levels, c.type, LayoutOffsets(width, height, levels, c.code, 44), {});
    auto import = [&](const std::vector<uint8_t>& source) {
      WriteBytes("b.tga", TgaFile(width, height, source));
      WriteText("b.txt", std::string("TEX\r\nWidth=64\r\nHeight=64\r\nFormat=") + c.format + "\r\nMips=7\r\n");
      // The bare header is written anew for every import, so nothing of an earlier image can take
      // part in the result.
      WriteBytes("b.tex", header);
      // EXPECT, not ASSERT: a fatal assertion returns without a value, which a lambda returning
      // bytes cannot do.
      EXPECT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "b", "b.tex"));
      return ReadBytes("b.tex");
    };

    const std::vector<uint8_t> picture = Picture(width, height);
    // DXT1 gets an opaque source, because its alpha has at most one bit and the ramp could turn
    // pixels transparent and lose their colour. The other formats get the full picture, so the
    // import has to pick the right channels itself.
    const std::vector<uint8_t> tex = import(c.code == 0x1A200152 ? kept(picture) : picture);
    TgaExport exported;
    ASSERT_TRUE(ExportTga(log, settings, tex, "b", exported));
    const std::vector<uint8_t> pixels = TgaPixels(exported.tga);
    const double psnr = Psnr(pixels, kept(picture));
    std::printf("[ PSNR     ] %s export of a 64 x 64 picture: %.2f dB\n", c.format, psnr);
    RecordProperty(std::string("psnr_") + c.format, std::to_string(psnr));
    EXPECT_GE(psnr, c.minimum);
    // The export and DecodeLevel reach the top level by separate paths and must agree exactly,
    // however much the compression lost.
    EXPECT_EQ(
        DecodeLevel(std::vector<uint8_t>(tex.begin() + header.size(), tex.end()), width, height, levels, c.code, 0),
        pixels);

    // Each level decodes to the box-filtered level above it, within what the format keeps.
    const std::vector<uint8_t> smooth = import(kept(SmoothPicture(width, height)));
    const std::vector<uint8_t> data(smooth.begin() + header.size(), smooth.end());
    std::vector<uint8_t> above = DecodeLevel(data, width, height, levels, c.code, 0);
    std::printf("[ PSNR     ] %s levels against the box-filtered level above:", c.format);
    for (uint32_t level = 1; level < levels; ++level) {
      const uint32_t side = width >> level;
      const std::vector<uint8_t> decoded = DecodeLevel(data, width, height, levels, c.code, level);
      // The level above has the double side, so BoxHalf takes side * 2: at level 6 it reduces 2 x
      // 2 to one pixel. The result goes through kept, since the format would drop the same
      // channels again.
      const double levelPsnr = Psnr(decoded, kept(BoxHalf(above, side * 2, side * 2)));
      std::printf(" %u: %.1f", level, levelPsnr);
      // 26 dB is a root mean square error of about 13. The limit is lower than for the top level,
      // as the smallest levels have few pixels and one poor block weighs heavily.
      EXPECT_GE(levelPsnr, 26.0) << "level " << level;
      above = decoded;
    }
    std::printf(" dB\n");
  }
}

// Bytes of the image data the import builds for a texture.
std::size_t LayoutSize(uint32_t width, uint32_t height, uint32_t levels, uint32_t code) {
  uint32_t base = 0, mip = 0;
  // Only the sizes are needed, so no layout is asked for. Without a separate mip area mip is 0 and
  // base is the whole size.
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, nullptr, &base, &mip);
  return std::size_t(base) + mip;
}

TEST_F(TexTga, ImportKeepsTheHeaderUpToTheFirstMipOffset) {
  ScratchFolder scratch;
  WriteBytes("c.tga", TgaFile(4, 4, Pattern(64, 2)));
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\n");
  // The second header is longer than any the TEX formats take up.
  struct HeaderCase {
    // firstMipOffset is where the header says the image starts, and dataBytes is what follows the
    // 20 real header bytes. 20 + dataBytes must lie above the offset, or the import would refuse
    // it: 320 against 128, and 8212 against 6144.
    uint32_t firstMipOffset, dataBytes;
  };
  for (const HeaderCase& c : {HeaderCase{0x80, 300}, HeaderCase{0x1800, 0x2000}}) {
    SCOPED_TRACE(c.firstMipOffset);
    const std::vector<uint8_t> tex = Re6XboxTex(4, 4, 1, 19, {c.firstMipOffset}, Pattern(c.dataBytes, 8));
    WriteBytes("c.tex", tex);
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
    const std::vector<uint8_t> result = ReadBytes("c.tex");
    // The size is the kept part plus freshly built data, so whatever lay behind the offset is
    // dropped and not patched in place.
    ASSERT_EQ(result.size(), c.firstMipOffset + LayoutSize(4, 4, 1, 0x1A200152));
    EXPECT_TRUE(std::equal(tex.begin(), tex.begin() + c.firstMipOffset, result.begin()));
  }

  // RE5 reads the offset at 40, and the level count from where it points.
  settings.texVersion = TexVersion::RE5;
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\nMips=2\r\n");
  // The first offset, 0x30, is 48, and (48 - 40) / 4 gives the two levels that the Mips line also
  // states.
  WriteBytes("c.tex", Re5XboxTex(4, 4, 0x52, {0x30, 0x40}, Pattern(300, 8)));
  ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(ReadBytes("c.tex").size(), 48u + LayoutSize(4, 4, 2, 0x1A200152));
}

// With "-renameconvtex" the image is the "-ext" one; finding only the other name is a
// warning, and without any image there is only something to say when a description waits.
TEST_F(TexTga, ImportLooksForTheImageByTheRenameSetting) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(4, 4, 1, 19, {20}, {});
  WriteBytes("c.tex", tex);
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\n");
  WriteBytes("c.tga", TgaFile(4, 4, Pattern(64, 2)));
  // Only the plain name exists at this point. The steps below depend on what the one before left
  // in the folder.
  settings.renameConvertedTex = true;
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console,
            "Warning: Found c.tga but not c-ext.tga, the name this run imports from (\"-renameconvtex\" decides "
            "which). c.tex is left as it was.\n");
  fs::rename("c.tga", "c-ext.tga");
  console.clear();
  EXPECT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "Updated c.tex with converted TGA image data.\n");

  settings.renameConvertedTex = false;
  // The import above changed the TEX, so the original bytes go back. The last check of this test
  // compares against them.
  WriteBytes("c.tex", tex);
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console,
            "Warning: Found c-ext.tga but not c.tga, the name this run imports from (\"-renameconvtex\" decides "
            "which). c.tex is left as it was.\n");
  fs::remove("c-ext.tga");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "Error: Couldn't open c.tga for reading.\n") << "a description without its image";
  // The first line is no longer TEX, so the description does not belong to this converter. With no
  // image either, the missing files are no error.
  WriteText("c.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "") << "another converter's text and no image: nothing was exported here";
  EXPECT_EQ(ReadBytes("c.tex"), tex);
}

// A 16384 x 16384 grey run-length image takes 4 MB; decoding it would take gigabytes.
std::vector<uint8_t> HugeGreyRunLengthTga() {
  std::vector<uint8_t> tga(18);
  // Type 11 is run-length coded grey, here with 8 bits per pixel and rows from the top. The sizes
  // are stored little-endian, as TGA wants them.
  tga[2] = 11;
  StoreU16(&tga[12], 16384, false);
  StoreU16(&tga[14], 16384, false);
  tga[16] = 8;
  tga[17] = 0x20;
  // 16384 x 16384 pixels in runs of 128 make 2,097,152 packets of two bytes, about 4 MB.
  for (uint32_t packet = 0; packet < 16384u * 16384 / 128; ++packet) {
    // The high bit marks a run and the low seven bits hold its length less one, so 0xFF repeats
    // the next byte 128 times.
    tga.push_back(0xFF);
    tga.push_back(uint8_t(packet));
  }
  return tga;
}

TEST_F(TexTga, RefusedImportsLeaveTheTexAsItWas) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(8, 8, 1, 19, {20}, std::vector<uint8_t>(4096, 7));
  // An empty description, tga or texFile means that file is not written at all, which is how the
  // missing-file cases are made.
  struct Case {
    const char* what;
    std::string description;
    std::vector<uint8_t> tga;
    std::vector<uint8_t> texFile;
    std::string message;
  };
  const std::vector<uint8_t> tga = TgaFile(8, 8, Pattern(256, 1));
  std::vector<uint8_t> badRunLength = TgaFile(8, 8, Pattern(256, 1));
  // Type 10 is run-length coded true colour. A packet byte of 0 announces one literal pixel, so a
  // packet takes 5 bytes and the data ends after 2 of the 64 pixels.
  badRunLength[2] = 10;
  badRunLength.resize(18 + 2 * 5);  // two one-pixel packets, then nothing
  badRunLength[18] = badRunLength[23] = 0;
  std::vector<uint8_t> notTga = tga;
  notTga[2] = 4;  // an image type bit no TGA has
  const std::string notDescribed =
      " is not the description of an exported TGA (a first line \"TEX\" and a \"Format\" "
      "line). d.tex is left as it was.\n";
  const std::string disagrees = "Error: d.txt describes ";
  const std::string header = ", but the header of d.tex says 8 x 8, DXT1, 1 level. It is left as it was.\n";
  // Lines absent from a description do not count against it: those with only a Format line are
  // reported with the header's own size and one level, and only a value that is given can
  // disagree. Textype appears in the message only where the description has one. The two offset
  // cases sit on either side of the valid range: 900 is past a 20-byte file, and 8 points back
  // into the header.
  const std::vector<Case> cases = {
      {"no description", "", tga, tex,
       "Error: Found d.tga but no description d.txt to import it with. d.tex is left as it was.\n"},
      {"no format", "TEX\r\nWidth=8\r\nHeight=8\r\n", tga, tex, "Error: d.txt" + notDescribed},
      {"format of no row", "TEX\r\nFormat=DXT3\r\n", tga, tex, "Error: d.txt" + notDescribed},
      {"another converter's text", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n", tga, tex,
       "Error: d.txt" + notDescribed},
      {"no image", "TEX\r\nFormat=DXT1\r\n", {}, tex, "Error: Couldn't open d.tga for reading.\n"},
      {"broken image", "TEX\r\nFormat=DXT1\r\n", std::vector<uint8_t>(tga.begin(), tga.begin() + 40), tex,
       "Error: d.tga ends before all of its pixels. d.tex is left as it was.\n"},
      {"bad run-length data", "TEX\r\nFormat=DXT1\r\n", badRunLength, tex,
       "Error: d.tga has run-length data that ends before all of its pixels. d.tex is left as it was.\n"},
      {"not a TGA", "TEX\r\nFormat=DXT1\r\n", notTga, tex,
       "Error: d.tga is not a TGA image of a kind this reader knows. d.tex is left as it was.\n"},
      {"description of another size", "TEX\r\nWidth=16\r\nHeight=8\r\nFormat=DXT1\r\n", tga, tex,
       disagrees + "16 x 8, DXT1, 1 level" + header},
      {"description of another format", "TEX\r\nFormat=DXT5\r\n", tga, tex,
       disagrees + "8 x 8, DXT5, 1 level" + header},
      {"description with other levels", "TEX\r\nFormat=DXT1\r\nMips=4\r\n", tga, tex,
       disagrees + "8 x 8, DXT1, 4 levels" + header},
      {"description of another type", "TEX\r\nFormat=DXT1\r\nTextype=20\r\n", tga, tex,
       disagrees + "8 x 8, DXT1, 1 level, Textype 20, but the header of d.tex says 8 x 8, DXT1, 1 level, Textype 19. "
                   "It is left as it was.\n"},
      {"image of another size", "TEX\r\nFormat=DXT1\r\n", TgaFile(16, 8, Pattern(512, 1)), tex,
       "Error: d.tga is 16 x 8 pixels, but d.tex is 8 x 8. It is left as it was.\n"},
      {"huge image for a small TEX", "TEX\r\nFormat=DXT1\r\n", HugeGreyRunLengthTga(), tex,
       "Error: d.tga is 16384 x 16384 pixels, but d.tex is 8 x 8. It is left as it was.\n"},
      {"no TEX", "TEX\r\nFormat=DXT1\r\n", tga, {}, "Error: Couldn't open d.tex for reading.\n"},
      {"little-endian TEX", "TEX\r\nFormat=DXT1\r\n", tga, Re6Tex(Re6Fields{}, {20}, {}, false),
       "Error: d.tex is not an Xbox 360 TEX of a format the TGA import knows. It is left as it was.\n"},
      {"offset past the end", "TEX\r\nFormat=DXT1\r\n", tga, Re6XboxTex(8, 8, 1, 19, {900}, {}),
       "Error: d.tex has no valid offset of its first mip level. TEX not updated.\n"},
      {"offset inside its own field", "TEX\r\nFormat=DXT1\r\n", tga, Re6XboxTex(8, 8, 1, 19, {8}, {}),
       "Error: d.tex has no valid offset of its first mip level. TEX not updated.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the name d, so all three files go first. Otherwise a case that leaves one
    // out would find the one before it.
    fs::remove("d.txt");
    fs::remove("d.tga");
    fs::remove("d.tex");
    if (!c.description.empty()) WriteText("d.txt", c.description);
    if (!c.tga.empty()) WriteBytes("d.tga", c.tga);
    if (!c.texFile.empty()) WriteBytes("d.tex", c.texFile);
    console.clear();
    EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "d", "d.tex"));
    EXPECT_EQ(console, c.message);
    if (!c.texFile.empty()) {
      EXPECT_EQ(ReadBytes("d.tex"), c.texFile);
    }
  }
}

// ---- The whole program ------------------------------------------------------------------

// With "-renameconvtex" too: the export writes the image under the name the import reads.
TEST_F(TexTga, XboxArchiveRoundTripCarriesAnEditedImage) {
  const uint32_t width = 64, height = 32, levels = 7;
  const std::vector<uint8_t> picture = Picture(width, height);
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "-renameconvtex" : "plain names");
    ScratchFolder scratch;
    {
      ImportFixture fixture;
      fixture.Write("xb/tex/a", width, height, "DXT1", levels, 0x1A200152, picture);
      settings.texVersion = TexVersion::RE5;  // the fixture's header
      settings.texVersion = TexVersion::RE6;
      WriteText("xb/tex/a.txt", "TEX\r\nFormat=DXT1\r\nMips=7\r\n");
      // The fixture writes an RE5 header and its type byte. The description and the TEX are
      // therefore both replaced by RE6 ones, and only the TGA is kept; the old Textype of 82 would
      // disagree with the new header's 19.
      WriteBytes("xb/tex/a.tex",
                 Re6XboxTex(width, height, levels, 19, LayoutOffsets(width, height, levels, 0x1A200152, 44), {}));
      ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "xb\\tex\\a", "xb\\tex\\a.tex"));
      // The image and its description go before packing, so the archive holds the TEX alone and
      // the files found after unpacking must come from the export.
      fs::remove("xb/tex/a.tga");
      fs::remove("xb/tex/a.txt");
    }
    const std::vector<uint8_t> tex = ReadBytes("xb/tex/a.tex");
    // Packed without -tex, so no conversion runs, and the archive must give the same TEX bytes
    // back.
    RunAppending({"-c", "-xbox", "-re6", "xb"}, console);
    ASSERT_TRUE(fs::exists("xb.arc"));
    fs::remove_all("xb");

    std::vector<std::string> options = {"-xbox", "-tex", "-re6"};
    if (rename) options.push_back("-renameconvtex");
    const auto run = [this, &options](const char* action, const char* name) {
      std::vector<std::string> arguments = options;
      // The action goes first and the name last, as in "-x -xbox -tex -re6 xb.arc".
      arguments.insert(arguments.begin(), action);
      arguments.push_back(name);
      RunAppending(arguments, console);
    };
    const std::string image = rename ? "xb/tex/a-ext.tga" : "xb/tex/a.tga";
    console.clear();
    run("-x", "xb.arc");
    EXPECT_NE(console.find(std::string("Wrote xb\\tex\\a") + (rename ? "-ext" : "") + ".tga\nWrote xb\\tex\\a.txt\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(ReadBytes("xb/tex/a.tex"), tex);
    // The export writes the full description from the header, including the size and Textype that
    // the short one used for the import left out.
    EXPECT_EQ(ReadText("xb/tex/a.txt"), "TEX\r\nWidth=64\r\nHeight=32\r\nFormat=DXT1\r\nMips=7\r\nTextype=19\r\n");
    std::vector<uint8_t> tga = ReadBytes(image);
    ASSERT_EQ(tga.size(), 18u + width * height * 4);

    // Paint an opaque red square over the top left corner.
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        // Pixels start after the 18-byte header, row by row from the top, as blue, green, red,
        // alpha. The square's side of 16 is a multiple of the 4-pixel block, so its blocks hold
        // one colour only and DXT1 can give it back exactly, as the check after the round trip
        // requires.
        uint8_t* p = &tga[18 + (y * width + x) * 4];
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
      }
    WriteBytes(image, tga);
    console.clear();
    run("-c", "xb");
    EXPECT_NE(console.find("Updated xb\\tex\\a.tex with converted TGA image data.\n"), std::string::npos) << console;
    EXPECT_NE(console.find("1 TEX files updated with converted TGA image data.\n"), std::string::npos) << console;
    // The unpacked folder goes, so the image read next can only come from the archive just
    // written.
    fs::remove_all("xb");

    run("-x", "xb.arc");
    const std::vector<uint8_t> again = ReadBytes(image);
    ASSERT_EQ(again.size(), tga.size());
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint8_t* p = &again[18 + (y * width + x) * 4];
        ASSERT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 0, 255, 255})) << x << "," << y;
      }
    // Mask 7 compares blue, green and red and leaves alpha out. The rest of the picture has been
    // compressed a second time, so it is held to a limit instead of equality.
    EXPECT_GE(Psnr(TgaPixels(again), TgaPixels(tga), 7), 30.0);
  }
}

TEST_F(TexTga, SingleFileModeExportsBigEndianTexAndImportsTga) {
  ScratchFolder scratch;
  const std::vector<uint8_t> picture = SmoothPicture(16, 16);
  ImportFixture fixture;
  fixture.Write("pl", 16, 16, "DXT5", 5, 0x1A200154, picture);
  console.clear();
  EXPECT_EQ(RunAppending({"-texre5", "pl.tga"}, console), 0) << "a clean conversion";
  EXPECT_NE(console.find("Updated pl.tex with converted TGA image data.\n"), std::string::npos) << console;
  // The import takes its platform from the files themselves: no platform option is given, yet the
  // answer is Xbox.
  EXPECT_EQ(DroppedFilePlatform("pl.tga", {"-texre5"}), Platform::Xbox);
  const std::vector<uint8_t> tex = ReadBytes("pl.tex");
  EXPECT_GT(tex.size(), fixture.header.size());
  fs::remove("pl.tga");
  fs::remove("pl.txt");

  // A big-endian TEX dropped with no platform, or with -xbox, is exported to TGA.
  for (const char* platform : {"", "-xbox", "-pc"}) {
    SCOPED_TRACE(platform);
    // Removed on every pass, so the TGA compared at the end is the one this pass wrote.
    fs::remove("pl.tga");
    console.clear();
    std::vector<std::string> arguments = {"-texre5", "pl.tex"};
    // The empty entry stands for no platform option; passing it on would hand the program an empty
    // argument.
    if (*platform) arguments.insert(arguments.begin(), platform);
    EXPECT_EQ(RunAppending(arguments, console), 0);
    EXPECT_NE(console.find("Wrote pl.tga\nWrote pl.txt\n"), std::string::npos) << console;
    // Taking the file name off leaves just the options. The answer must be Xbox even with -pc
    // among them, as the big-endian TEX decides.
    arguments.pop_back();
    EXPECT_EQ(DroppedFilePlatform("pl.tex", arguments), Platform::Xbox);
    EXPECT_GE(Psnr(TgaPixels(ReadBytes("pl.tga")), picture), 25.0);
  }
}

// A PNG export of an Xbox 360 TEX holds the picture its TGA export holds, and importing it
// gives the TEX that importing the TGA gives.
TEST_F(TexTga, PngExportHoldsTheTgaPictureAndImportsAsTheTgaDoes) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  struct Case {
    const char* format;
    uint32_t code;
    uint32_t width, height, levels;
  };
  const Case cases[] = {{"DXT1", 0x1A200152, 64, 32, 7},
                        {"DXT5", 0x1A200154, 32, 32, 3},
                        {"DXT5A", 0x1A20017B, 16, 16, 5},
                        {"CTX1", 0x1A20017C, 32, 16, 1},
                        {"RGBA", 0x18280186, 12, 4, 2}};
  settings.texVersion = TexVersion::RE5;  // the fixture's header
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ImportFixture fixture;
    fixture.Write("a", c.width, c.height, c.format, c.levels, c.code, Picture(c.width, c.height));
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    const std::vector<uint8_t> tex = ReadBytes("a.tex");
    // The source image is removed, so the TGA read below is the exported one.
    fs::remove("a.tga");
    ExportAndWrite(ExportTexTga, {"", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
    const std::vector<uint8_t> tgaPixels = TgaPixels(ReadBytes("a.tga"));
    const std::string tgaDescription = ReadText("a.txt");
    // What the exported TGA, unchanged, gives when it is imported.
    WriteBytes("a.tex", fixture.header);
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    // The reference for the PNG import. It cannot be the TEX from before, as compressing an
    // already decoded picture again may give other blocks.
    const std::vector<uint8_t> fromTga = ReadBytes("a.tex");

    // A copy of the options: the settings stay as they were, so the import below is not told
    // through them that the image is a PNG.
    ConvertOptions png = ConvertOptionsOf(settings);
    png.texAsPng = true;
    // Without this the check for a stray TGA would find the earlier export, and the import could
    // read that instead of the PNG.
    fs::remove("a.tga");
    console.clear();
    ExportAndWrite(ExportTexTga, {"", "a", "tex", tex.data(), tex.size(), png}, log);
    EXPECT_EQ(console, "Wrote a.png\nWrote a.txt\n");
    EXPECT_FALSE(fs::exists("a.tga"));
    EXPECT_EQ(ReadText("a.txt"), tgaDescription + "Image=PNG\r\n");
    // Writes the PNG out as raw 8-bit blue, green, red, alpha, the byte order TgaPixels returns,
    // so the two can be compared directly.
    ASSERT_EQ(RunShell("convert a.png -depth 8 bgra:a.bgra"), 0);
    EXPECT_EQ(ReadBytes("a.bgra"), tgaPixels) << "ImageMagick reads the TGA's pixels from the PNG";

    // Back to the bare header, the same start the TGA import had, so that equal results mean equal
    // image data.
    WriteBytes("a.tex", fixture.header);
    console.clear();
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex")) << console;
    EXPECT_EQ(console, "Updated a.tex with converted PNG image data.\n");
    EXPECT_EQ(ReadBytes("a.tex"), fromTga);
  }
  // The TEX keeps its size on the console: a PNG of another size is refused.
  ASSERT_EQ(RunShell("convert a.png -resize 24x8! a.png"), 0);
  // The files left here are those of the last case, 12 x 4 RGBA, so the expected message depends
  // on that case staying last. The description still says 12 x 4; it is the image's own size that
  // gets refused.
  const std::vector<uint8_t> before = ReadBytes("a.tex");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
  EXPECT_EQ(console, "Error: a.png is 24 x 8 pixels, but a.tex is 12 x 4. It is left as it was.\n");
  EXPECT_EQ(ReadBytes("a.tex"), before);
}

}  // namespace
