/*
 * Tests the conversion between TEX textures and DDS or PNG images, first one converter at a time
 * and then through whole pack and extract runs. Most tests build a TEX or an image in memory,
 * export or import it inside a ScratchFolder, and compare files and console text with values
 * worked out by hand. Files are named relative to the current folder, so the ScratchFolder has to
 * exist before the first write, and settings.texVersion has to be set before the call that depends
 * on it. Tests that need ImageMagick or Pillow skip themselves, or drop that check, where the tool
 * is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "app/console_sink.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "tests/dds_samples.h"
#include "tests/run_command.h"
#include "tests/stored_pixels.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texture/dds_export.h"
#include "texture/dds_header.h"
#include "texture/dds_import.h"
#include "texture/png_file.h"
#include "texture/tex_companions.h"
#include "texture/tex_description.h"
#include "texture/tex_formats.h"

namespace fs = std::filesystem;

namespace {

// The run's options with the byte order of a PC or PlayStation 3 TEX.
ConvertOptions DdsOptions(const RunOptions& settings, bool bigEndian) {
  ConvertOptions options = ConvertOptionsOf(settings);
  options.platform = bigEndian ? Platform::Ps3 : Platform::Pc;
  return options;
}

// A DDS of the FourCC or, without one, of blue, green, red (and alpha with 32 bits).
std::vector<uint8_t> DdsFile(uint32_t width, uint32_t height, uint32_t mips, uint32_t fourCC, uint32_t bitCount,
                             const std::vector<uint8_t>& image) {
  // The header takes 128 bytes: the 4-byte magic and the 124-byte structure whose size is stored
  // at offset 4. Fields that are not set below stay zero, including the flags at offset 8, so the
  // import has to manage without them.
  std::vector<uint8_t> dds(128 + image.size(), 0);
  std::copy(image.begin(), image.end(), dds.begin() + 128);
  StoreU32(&dds[0], FourCC("DDS "), false);
  StoreU32(&dds[4], 124, false);
  StoreU32(&dds[12], height, false);
  StoreU32(&dds[16], width, false);
  StoreU32(&dds[28], mips, false);
  StoreU32(&dds[76], 32, false);
  // 0x4 marks a FourCC format, 0x40 uncompressed colour, and 0x41 uncompressed colour with an
  // alpha channel. A FourCC takes precedence, so the bit count matters just for uncompressed
  // images.
  StoreU32(&dds[80], fourCC ? 0x4 : bitCount == 32 ? 0x41 : 0x40, false);
  StoreU32(&dds[84], fourCC, false);
  StoreU32(&dds[88], bitCount, false);
  // The masks follow each other from offset 92 as red, green, blue, alpha. Shifting 0xFF0000 right
  // by 0, 8 and 16 gives 0xFF0000, 0xFF00 and 0xFF; a shift of 24 leaves 0, so the alpha mask
  // 0xFF000000 is added separately.
  if (fourCC == 0)
    for (uint32_t channel = 0; channel < bitCount / 8; ++channel)
      StoreU32(&dds[92 + 4 * channel], 0xFF0000u >> (8 * channel) | (channel == 3 ? 0xFF000000u : 0), false);
  return dds;
}

// Offsets that follow the import's estimate, from the level sizes worked out by hand.
// 256 x 256 DXT1 or ATI1, 9 levels: 32768, 8192, ... 2 bytes; both sides reach 1 together.
std::vector<uint32_t> Offsets256Square(uint32_t headerLength) {
  // The first offset is the header length, because the image follows the header directly. Eight
  // sizes then give nine offsets: from 52 they run 52, 32820, 41012 and so on up to 43740 and
  // 43742.
  std::vector<uint32_t> offsets = {headerLength};
  for (uint32_t size : {32768u, 8192u, 2048u, 512u, 128u, 32u, 8u, 2u}) offsets.push_back(offsets.back() + size);
  return offsets;
}

// 256 x 128 DXT5 (or ATI2), 9 levels: 32768, 8192, ... 2 bytes, and 8 more before the last.
std::vector<uint32_t> Offsets256By128(uint32_t headerLength) {
  std::vector<uint32_t> offsets = Offsets256Square(headerLength);
  // From a header of 52 bytes the last offset becomes 43742 + 8 = 43750.
  offsets.back() += 8;
  return offsets;
}

// ---- Export to files --------------------------------------------------------------------

TEST_F(TexDds, ExportWritesTheDdsAndDescriptionWithTheirMessages) {
  ScratchFolder scratch;
  // A log of its own, connected to both the console text and log.txt, lets this test compare what
  // reaches each of them.
  TextConsole shown(console);
  ConsoleSink logFile(shown);
  Log logged(logFile);
  logFile.Open();
  fs::create_directories("out/sub");
  Re6Fields fields;
  fields.width = 256;
  fields.height = 128;
  fields.mips = 9;
  fields.code = 23;
  // 300 bytes are far fewer than nine levels need. The export copies whatever follows the header
  // without checking it against the level sizes, so the DDS must hold exactly these 300 bytes.
  const std::vector<uint8_t> image = Pattern(300);
  const std::vector<uint8_t> tex = Re6Tex(fields, Offsets256By128(52), image, false);
  ExportAndWrite(ExportTexDds, {"out", "sub\\a", "tex", tex.data(), tex.size(), DdsOptions(settings, false)}, logged);
  // Closed before log.txt is read, so that the comparison below sees the finished file.
  logFile.Close();

  const std::vector<uint8_t> dds = ReadBytes("out/sub/a.dds");
  ASSERT_EQ(dds.size(), 128 + image.size());
  EXPECT_EQ(std::vector<uint8_t>(dds.begin() + 128, dds.end()), image);
  EXPECT_EQ(U32At(dds, 12), 128u);
  EXPECT_EQ(U32At(dds, 16), 256u);
  EXPECT_EQ(U32At(dds, 28), 9u);
  // 21 characters cover the first two lines with their line ends: 5 for TEX and 16 for the
  // version.
  EXPECT_EQ(ReadText("out/sub/a.txt").substr(0, 21), "TEX\r\nTexversion=RE6\r\n");
  // Messages show the path with backslashes, although the files are opened here with forward
  // slashes. The console ends its lines with a bare line feed, log.txt with carriage return and
  // line feed.
  EXPECT_EQ(console, "Wrote out\\sub\\a.dds\nWrote out\\sub\\a.txt\n");
  EXPECT_EQ(ReadText("log.txt"), "Wrote out\\sub\\a.dds\r\n") << "the description's line is console-only";
}

// The header of one level takes 16 + 4 = 20 bytes and no image follows, which is the smallest TEX
// the export still accepts. The suffix belongs to the image name alone, so the description keeps
// the name the import looks for.
TEST_F(TexDds, RenamedExportAddsExtToTheImageOnlyAndNoFolderMeansBesideTheName) {
  ScratchFolder scratch;
  settings.renameConvertedTex = true;
  const std::vector<uint8_t> tex = Re6Tex(Re6Fields{}, {20}, {}, false);
  ExportAndWrite(ExportTexDds, {"", "a", "tex", tex.data(), tex.size(), DdsOptions(settings, false)}, log);
  EXPECT_TRUE(fs::exists("a-ext.dds"));
  EXPECT_FALSE(fs::exists("a.dds"));
  EXPECT_TRUE(fs::exists("a.txt"));
  EXPECT_FALSE(fs::exists("a-ext.txt"));
  EXPECT_EQ(ReadBytes("a-ext.dds").size(), 128u) << "a header covering the whole file gives a bare DDS header";
}

TEST_F(TexDds, ExportIgnoresOtherFilesAndRefusesAHeaderLongerThanTheFile) {
  ScratchFolder scratch;
  const std::vector<uint8_t> littleEndian = Re6Tex(Re6Fields{}, {20}, Pattern(8), false);
  // A little-endian TEX is offered to a big-endian run, where its magic reads in the wrong order.
  ExportAndWrite(ExportTexDds,
                 {"", "wrongorder", "tex", littleEndian.data(), littleEndian.size(), DdsOptions(settings, true)}, log);
  const uint8_t tiny[2] = {'T', 'E'};
  ExportAndWrite(ExportTexDds, {"", "tiny", "tex", tiny, sizeof tiny, DdsOptions(settings, false)}, log);
  EXPECT_EQ(console, "") << "a file without the magic of its byte order is skipped silently";

  struct Case {
    TexVersion version;
    std::vector<uint8_t> tex;
    const char* message;
  };
  // The header length depends on the mip count: RE5 has 40 fixed bytes and RE6 has 16, each
  // followed by 4 bytes per level. Three RE5 levels give 40 + 12 = 52, and 200 RE6 levels give 16
  // + 800 = 816.
  Re5Fields re5;
  re5.mips = 3;  // needs 52 header bytes
  Re6Fields re6;
  re6.mips = 200;  // needs 816
  std::vector<uint8_t> cutRe5 = Re5Tex(re5, {52, 60, 68}, {}, false);
  // Two bytes less than the 52 the header needs, so the cut falls inside the last offset.
  cutRe5.resize(50);
  // The second file claims 200 levels but carries a single offset and 64 bytes of image. The third
  // has the right magic but ends after 6 bytes, before the mip count at offset 8, so its message
  // can name just the fixed 16 bytes.
  const Case cases[] = {
      {TexVersion::RE5, cutRe5, "Error: short.tex is shorter than its header of 52 bytes. No DDS written.\n"},
      {TexVersion::RE6, Re6Tex(re6, {816}, Pattern(64), false),
       "Error: short.tex is shorter than its header of 816 bytes. No DDS written.\n"},
      {TexVersion::RE6,
       {0x54, 0x45, 0x58, 0x00, 1, 2},
       "Error: short.tex is shorter than its header of 16 bytes. No DDS written.\n"},
  };
  for (const Case& c : cases) {
    console.clear();
    settings.texVersion = c.version;
    ExportAndWrite(ExportTexDds, {"", "short", "tex", c.tex.data(), c.tex.size(), DdsOptions(settings, false)}, log);
    EXPECT_EQ(console, c.message);
  }
  // Neither the skipped files nor the refused ones may leave an output behind, not even an empty
  // DDS or a description without its image.
  EXPECT_TRUE(fs::is_empty(scratch.Path()));
}

// The image is written before the description, and a failure there ends the export. A description
// without its DDS would otherwise be left for a later import to find.
TEST_F(TexDds, ExportReportsAnUnwritableImageAndWritesNoDescription) {
  ScratchFolder scratch;
  fs::create_directories("a.dds");  // a folder where the image should go
  const std::vector<uint8_t> tex = Re6Tex(Re6Fields{}, {20}, Pattern(8), false);
  ExportAndWrite(ExportTexDds, {"", "a", "tex", tex.data(), tex.size(), DdsOptions(settings, false)}, log);
  EXPECT_EQ(console, "Error: Couldn't open a.dds for writing.\n");
  EXPECT_FALSE(fs::exists("a.txt"));
}

// ---- Import -----------------------------------------------------------------------------

TEST_F(TexDds, ImportRebuildsTheHeaderFromDescriptionAndDds) {
  ScratchFolder scratch;
  TextConsole shown(console);
  ConsoleSink logFile(shown);
  Log logged(logFile);
  logFile.Open();
  settings.texVersion = TexVersion::RE5;
  // The description disagrees with the DDS on purpose: it says 512 x 512 while the image is 1024 x
  // 1024. Textype 827611204 is 0x31545844, the characters DXT1 read as a little-endian number.
  // Float2 and Float3 are left out to show what a missing line gives.
  WriteText("a.txt",
            "TEX\r\nTexversion=RE5\r\nTextype=827611204\r\nWidth=512\r\nHeight=512\r\nMips=1\r\n"
            "Byte1=1\r\nByte2=2\r\nByte3=3\r\nFloat1=0.250000\r\nUint1=11\r\nUint2=22\r\nUint3=33\r\n");
  // DXT1 takes half a byte per pixel, so one level of 1024 x 1024 is 524288 bytes.
  const std::vector<uint8_t> image = Pattern(1024 * 1024 / 2);
  WriteBytes("a.dds", DdsFile(1024, 1024, 0, FourCC("DXT1"), 0, image));
  // The old TEX is three bytes long and has no usable header, so each field checked below must
  // come from the description or the DDS.
  WriteBytes("a.tex", {1, 2, 3});
  EXPECT_TRUE(ImportThroughRow(logged, settings, "TEX to DDS", "a", "a.tex", Platform::Pc));
  logFile.Close();
  EXPECT_EQ(console, "Updated a.tex with DDS image data.\n");
  EXPECT_EQ(ReadText("log.txt"), "Updated a.tex with DDS image data.\r\n");

  const std::vector<uint8_t> tex = ReadBytes("a.tex");
  // One level makes the RE5 header 40 + 4 = 44 bytes, and the image follows unchanged.
  ASSERT_EQ(tex.size(), 44u + image.size());
  EXPECT_EQ(U32At(tex, 0), 0x00584554u);
  EXPECT_EQ(U32At(tex, 4), 11u);
  EXPECT_EQ(tex[8], 1) << "a DDS mip count of 0 is one level";
  EXPECT_EQ(tex[9], 1);
  EXPECT_EQ(tex[10], 2);
  EXPECT_EQ(tex[11], 3);
  EXPECT_EQ(LoadU16(&tex[12], false), 1024) << "the DDS width wins over the description's";
  EXPECT_EQ(LoadU16(&tex[14], false), 1024);
  EXPECT_EQ(U32At(tex, 16), 22u);
  EXPECT_EQ(U32At(tex, 20), FourCC("DXT1"));
  // 0x3E800000 is the bit pattern of 0.25f, the Float1 of the description. The next field has no
  // line there and becomes 0.
  EXPECT_EQ(U32At(tex, 24), 0x3E800000u);
  EXPECT_EQ(U32At(tex, 28), 0u);
  EXPECT_EQ(U32At(tex, 36), 33u);
  EXPECT_EQ(U32At(tex, 40), 44u);
  EXPECT_EQ(std::vector<uint8_t>(tex.begin() + 44, tex.end()), image);
  // The new TEX is built under a temporary name, which must be gone once the import has succeeded.
  EXPECT_FALSE(fs::exists(TemporaryNameFor("a.tex")));
}

// The offset table follows an estimate, not the positions of the blocks. With whole blocks the
// last level starts 43728 - 16 = 43712 bytes into the image, yet the table must say 43698. Real
// block positions here would break the byte-for-byte round trips below, whose textures use the
// same estimate.
TEST_F(TexDds, ImportOfNineLevelsWritesTheEstimatedOffsetTable) {
  ScratchFolder scratch;
  for (TexVersion version : {TexVersion::RE5, TexVersion::RE6}) {
    settings.texVersion = version;
    const bool re5 = version == TexVersion::RE5;
    WriteText("t.txt",
              re5 ? "TEX\r\nTexversion=RE5\r\nTextype=894720068\r\n" : "TEX\r\nTexversion=RE6\r\nTextype=23\r\n");
    // Every level in whole blocks: 32768 + 8192 + 2048 + 512 + 128 + 32 + 16 + 16 + 16 bytes.
    WriteBytes("t.dds", DdsFile(256, 128, 9, FourCC("DXT5"), 0, Pattern(43728)));
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "t", "t.tex", Platform::Pc));
    const std::vector<uint8_t> tex = ReadBytes("t.tex");
    // Nine offsets take 36 bytes after the 40 fixed bytes of RE5 or the 16 of RE6. They end the
    // header, so the loop below reads them from headerLength - 36.
    const uint32_t headerLength = re5 ? 76 : 52;
    ASSERT_EQ(tex.size(), headerLength + 43728);
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < 9; ++i) offsets.push_back(U32At(tex, headerLength - 36 + 4 * i));
    EXPECT_EQ(offsets, Offsets256By128(headerLength));
    if (!re5) {
      // RE6 packs three values into one word: the mip count in bits 0 to 7, a quarter of the width
      // from bit 8 and half the height from bit 20. Here that is 9, 256 / 4 = 64 and 128 / 2 = 64.
      EXPECT_EQ(U32At(tex, 8), 9u | 64u << 8 | 64u << 20);
    }
  }
}

TEST_F(TexDds, BigEndianImportReversesTheHeaderButNotTheImage) {
  ScratchFolder scratch;
  const std::vector<uint8_t> image = Pattern(8 * 4 * 4);
  WriteBytes("p.dds", DdsFile(8, 4, 1, 0, 32, image));

  settings.texVersion = TexVersion::RE5;
  // Uint1=258 is 0x0102, a value whose two low bytes differ, so a field left in the wrong order
  // shows up as 2, 1 instead of 1, 2.
  WriteText("p.txt", "TEX\r\nTexversion=RE5\r\nTextype=21\r\nUint1=258\r\nFloat1=1.0\r\nByte1=9\r\n");
  ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "p", "p.tex", Platform::Ps3));
  std::vector<uint8_t> tex = ReadBytes("p.tex");
  ASSERT_EQ(tex.size(), 44u + image.size());
  // The magic, Uint1, width and height are each reversed at their own size. The mip count 1 and
  // Byte1=9 are single bytes and stay where they are.
  EXPECT_EQ(std::vector<uint8_t>(tex.begin(), tex.begin() + 16),
            (std::vector<uint8_t>{0, 'X', 'E', 'T', 0, 0, 1, 2, 1, 9, 0, 0, 0, 8, 0, 4}));
  EXPECT_EQ(U32At(tex, 20, true), 21u);
  EXPECT_EQ(U32At(tex, 24, true), 0x3F800000u);
  EXPECT_EQ(U32At(tex, 40, true), 44u);
  EXPECT_EQ(std::vector<uint8_t>(tex.begin() + 44, tex.end()), image);

  settings.texVersion = TexVersion::DMC4SE;
  WriteText("p.txt", "TEX\r\nTexversion=DMC4SE\r\nTextype=7\r\nByte1=1\r\nByte2=2\r\nByte3=3\r\nUint1=258\r\n");
  ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "p", "p.tex", Platform::Ps3));
  tex = ReadBytes("p.tex");
  ASSERT_EQ(tex.size(), 20u + image.size());
  // The size word is 1 | 2 << 8 | 2 << 20 = 0x00200201, from 8 / 4 and 4 / 2. The following four
  // bytes are reversed as one word too, so Byte3, Byte2, the format code 7 and Byte1 appear as 3,
  // 2, 7, 1. The single offset is 16 + 4 = 20.
  EXPECT_EQ(std::vector<uint8_t>(tex.begin(), tex.begin() + 20),
            (std::vector<uint8_t>{0, 'X', 'E', 'T', 0, 0, 1, 2, 0x00, 0x20, 0x02, 0x01, 3, 2, 7, 1, 0, 0, 0, 20}));
  EXPECT_EQ(std::vector<uint8_t>(tex.begin() + 20, tex.end()), image);
}

// Each case is built so that one reason stops the import, and the whole message is compared.
// Whatever the reason, the import must return false and x.tex must keep its three bytes. The case
// with neither a DDS nor a TEX description stays silent, since that text belongs to another
// converter and nothing asks for an import.
TEST_F(TexDds, RefusedImportsLeaveTheTexAsItWas) {
  ScratchFolder scratch;
  const std::vector<uint8_t> original = {9, 9, 9};
  struct Case {
    const char* name;
    TexVersion version;
    // Empty means that no x.txt is written, which differs from a file with the wrong content.
    std::string description;
    std::vector<uint8_t> dds;  // empty: no DDS file
    const char* message;
  };
  const std::string re6 = "TEX\r\nTexversion=RE6\r\nTextype=19\r\n";
  // Numbers in the messages can be recomputed from the case. 16 x 16 makes five levels (16, 8, 4,
  // 2, 1); at 32 bits it needs 1024 bytes against 600 - 128 = 472. DXT1 of 8 x 8 with four levels
  // needs 32 + 8 + 8 + 8 = 56. The limits 16383 x 8191 are 4095 * 4 + 3 and 4095 * 2 + 1. The case
  // "too high" runs as DMC4SE with an RE6 description and gets as far as the size check, so the
  // two versions accept each other's descriptions.
  const Case cases[] = {
      {"no description", TexVersion::RE6, "", DdsFile(4, 4, 1, FourCC("DXT1"), 0, Pattern(8)),
       "Error: Found x.dds but no description x.txt to import it with. x.tex is left as it was.\n"},
      {"other family", TexVersion::RE6, "TEX\r\nTexversion=RE5\r\n", DdsFile(4, 4, 1, 0, 32, Pattern(8)),
       "Error: x.txt is not a TEX description of this layout (a first line \"TEX\" and a \"Texversion\" line naming "
       "RE6 or DMC4SE). x.tex is left as it was.\n"},
      {"no version", TexVersion::RE5, "TEX\r\nTextype=19\r\n", DdsFile(4, 4, 1, 0, 32, Pattern(8)),
       "Error: x.txt is not a TEX description of this layout (a first line \"TEX\" and a \"Texversion\" line naming "
       "RE5). x.tex is left as it was.\n"},
      {"another converter's text", TexVersion::RE6, "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n",
       DdsFile(4, 4, 1, 0, 32, Pattern(8)),
       "Error: x.txt is not a TEX description of this layout (a first line \"TEX\" and a \"Texversion\" line naming "
       "RE6 or DMC4SE). x.tex is left as it was.\n"},
      {"no dds", TexVersion::RE6, re6, {}, "Error: Couldn't open x.dds for reading.\n"},
      {"no dds and another converter's text", TexVersion::RE6, "GMD\r\nVERSION=66049\r\n", {}, ""},
      {"short dds", TexVersion::RE6, re6, std::vector<uint8_t>(127, 1),
       "Error: x.dds is shorter than a DDS header (128 bytes). TEX not updated.\n"},
      {"too wide", TexVersion::RE6, re6, DdsFile(16384, 4, 1, FourCC("DXT1"), 0, Pattern(8)),
       "Error: x.dds is 16384 x 4 pixels, larger than the RE6 TEX header can hold (16383 x 8191). TEX not updated.\n"},
      {"too high", TexVersion::DMC4SE, re6, DdsFile(4, 8192, 1, FourCC("DXT1"), 0, Pattern(8)),
       "Error: x.dds is 4 x 8192 pixels, larger than the RE6 TEX header can hold (16383 x 8191). TEX not updated.\n"},
      {"too wide for RE5", TexVersion::RE5, "TEX\r\nTexversion=RE5\r\n", DdsFile(65536, 4, 1, 0, 32, Pattern(8)),
       "Error: x.dds is 65536 x 4 pixels, larger than the RE5 TEX header can hold (65535 x 65535). TEX not "
       "updated.\n"},
      {"too many levels", TexVersion::RE6, re6, DdsFile(4, 4, 256, FourCC("DXT1"), 0, Pattern(8)),
       "Error: x.dds has 256 mip levels, more than a TEX header can hold (255). TEX not updated.\n"},
      {"more levels than the size makes", TexVersion::RE6, re6, DdsFile(16, 16, 255, 0, 32, Pattern(1400)),
       "Error: x.dds has 255 mip levels, more than its 16 x 16 pixels make (5). TEX not updated.\n"},
      {"cut short", TexVersion::RE6, re6, DdsFile(16, 16, 1, 0, 32, Pattern(600 - 128)),
       "Error: x.dds ends before its last level: it holds 472 bytes of image data where its header asks for 1024. "
       "TEX not updated.\n"},
      {"a level missing", TexVersion::RE6, re6, DdsFile(8, 8, 4, FourCC("DXT1"), 0, Pattern(4 * 8 + 8 + 8)),
       "Error: x.dds ends before its last level: it holds 48 bytes of image data where its header asks for 56. TEX "
       "not updated.\n"},
      {"premultiplied DXT2", TexVersion::RE6, re6, DdsFile(4, 4, 1, FourCC("DXT2"), 0, Pattern(16)),
       "Error: x.dds is a DDS of a kind this import does not read (FourCC \"DXT2\"). TEX not updated.\n"},
      {"16-bit pixels", TexVersion::RE6, re6, DdsFile(4, 4, 1, 0, 16, Pattern(32)),
       "Error: x.dds is a DDS of a kind this import does not read (16-bit pixels). TEX not updated.\n"},
      {"BC7 behind a DX10 header", TexVersion::RE6, re6,
       [] {
         // The 36 bytes are 20 for the DX10 header and 16 for one block. The header is filled in
         // below with the DXGI format, 3 for a two-dimensional texture, no flags and an array of
         // one.
         std::vector<uint8_t> dds = DdsFile(4, 4, 1, FourCC("DX10"), 0, Pattern(36));
         StoreU32(&dds[128], 98, false);
         StoreU32(&dds[132], 3, false);
         StoreU32(&dds[136], 0, false);
         StoreU32(&dds[140], 1, false);
         return dds;
       }(),
       "Error: x.dds is a DDS of a kind this import does not read (DXGI format 98). TEX not updated.\n"},
      {"a cube map", TexVersion::RE6, re6,
       [] {
         // Six faces of one 8-byte DXT1 block each. 0xFE00 in the capabilities at offset 112 marks
         // a cube map with its six faces present.
         std::vector<uint8_t> dds = DdsFile(4, 4, 1, FourCC("DXT1"), 0, Pattern(48));
         StoreU32(&dds[112], 0xFE00, false);
         return dds;
       }(),
       "Error: x.dds is a DDS of a kind this import does not read (a cube map or volume texture). TEX not "
       "updated.\n"},
      {"no magic", TexVersion::RE6, re6, std::vector<uint8_t>(200, 0),
       "Error: x.dds is a DDS of a kind this import does not read (no \"DDS \" at its start). TEX not updated.\n"},
      {"a format the import does not write", TexVersion::RE6, "TEX\r\nTexversion=RE6\r\nTextype=10\r\n",
       DdsFile(4, 4, 1, FourCC("DXT1"), 0, Pattern(8)),
       "Error: The description of x.dds gives the TEX format 10 (\"Textype\"), which this import does not write. "
       "TEX not updated.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear();
    settings.texVersion = c.version;
    // Removed first because a case may write neither file. A DDS left by the previous case would
    // turn "no dds" into an ordinary import.
    fs::remove("x.txt");
    fs::remove("x.dds");
    if (!c.description.empty()) WriteText("x.txt", c.description);
    if (!c.dds.empty()) WriteBytes("x.dds", c.dds);
    WriteBytes("x.tex", original);
    EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to DDS", "x", "x.tex", Platform::Pc));
    EXPECT_EQ(console, c.message);
    EXPECT_EQ(ReadBytes("x.tex"), original);
  }
  // A DDS exported under "-renameconvtex" is pointed out, not read.
  fs::remove("x.dds");
  // From here on the test relies on settings.texVersion still being RE6 from the last case of the
  // loop. A case of the RE5 layout added at the end would make the description below the wrong
  // family.
  WriteText("x.txt", re6);
  WriteBytes("x-ext.dds", DdsFile(4, 4, 1, FourCC("DXT1"), 0, Pattern(8)));
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to DDS", "x", "x.tex", Platform::Pc));
  EXPECT_EQ(console,
            "Warning: Found x-ext.dds but not x.dds, the name this run imports from (\"-renameconvtex\" decides "
            "which). x.tex is left as it was.\n");
  EXPECT_EQ(ReadBytes("x.tex"), original);
  // The widest and highest the 12-bit fields hold are still accepted.
  WriteText("x.txt", re6);
  // Both sides round up to whole blocks: 16383 pixels to 4096 blocks and 8191 to 2048, at 8 bytes
  // each, or 64 MiB in total.
  WriteBytes("x.dds", DdsFile(16383, 8191, 1, FourCC("DXT1"), 0, Pattern(4096 * 2048 * 8)));
  EXPECT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "x", "x.tex", Platform::Pc));
  // The divisions drop the remainder: 16383 / 4 and 8191 / 2 both give 4095, the largest value of
  // 12 bits. One pixel more in either direction would give 4096 and spill out of its field.
  EXPECT_EQ(U32At(ReadBytes("x.tex"), 8), 1u | 4095u << 8 | 4095u << 20);
}

TEST_F(TexDds, ImportThatCannotReplaceTheTexReportsItAndLeavesNoTemporaryFile) {
  ScratchFolder scratch;
  WriteText("x.txt", "TEX\r\nTexversion=RE6\r\nTextype=19\r\n");
  WriteBytes("x.dds", DdsFile(4, 4, 1, FourCC("DXT1"), 0, Pattern(8)));
  // The inner folder keeps x.tex from being empty, because an empty folder is easier to remove or
  // replace on some systems. It also shows afterwards that nothing was deleted.
  fs::create_directories("x.tex/inside");  // a folder cannot be replaced by the new file
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to DDS", "x", "x.tex", Platform::Pc));
  EXPECT_EQ(console, "Error: Couldn't open x.tex for writing.\n");
  EXPECT_TRUE(fs::is_directory("x.tex/inside"));
  EXPECT_FALSE(fs::exists(TemporaryNameFor("x.tex")));
}

// ---- Round trips ------------------------------------------------------------------------

struct RoundTripCase {
  const char* name;
  TexVersion version;
  bool bigEndian;
  // For RE5 this is the texture type, either a FourCC or a small number such as 21. For RE6 and
  // DMC4SE it is the format code, which has to fit one byte.
  uint32_t typeOrCode;
  uint32_t width, height;
  // The first offset doubles as the header length, and the number of offsets is the mip count.
  std::vector<uint32_t> offsets;
};

// The import works out the offset table anew, so this holds just for textures whose table already
// follows its estimate. The tables below are therefore not free to choose: for 8 x 4 in 32 bits
// they are 52, 52 + 128 = 180 and 180 + 64 = 244.
TEST_F(TexDds, ExportThenImportGivesTheTexBackByteForByte) {
  ScratchFolder scratch;
  const RoundTripCase cases[] = {
      {"RE5 DXT1", TexVersion::RE5, false, FourCC("DXT1"), 256, 256, Offsets256Square(76)},
      {"RE5 DXT5 PS3", TexVersion::RE5, true, FourCC("DXT5"), 256, 128, Offsets256By128(76)},
      {"RE5 RGBA PS3", TexVersion::RE5, true, 21, 8, 4, {52, 180, 244}},
      {"RE5 DXT3", TexVersion::RE5, false, FourCC("DXT3"), 256, 128, Offsets256By128(76)},
      {"RE6 DXT5", TexVersion::RE6, false, 23, 256, 128, Offsets256By128(52)},
      {"RE6 DXT1 PS3", TexVersion::RE6, true, 19, 256, 256, Offsets256Square(52)},
      {"RE6 RGBA PS3", TexVersion::RE6, true, 7, 8, 4, {28, 156, 220}},
      {"DMC4SE ATI1", TexVersion::DMC4SE, false, 25, 256, 256, Offsets256Square(52)},
      {"DMC4SE ATI2 PS3", TexVersion::DMC4SE, true, 31, 256, 128, Offsets256By128(52)},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.texVersion = c.version;
    // 64 bytes after the last offset make the image long enough for whole blocks, which the import
    // insists on. For DXT5 of 256 x 128 that is 43698 + 64 = 43762 bytes against the 43728 needed.
    // The surplus must survive the round trip as well.
    const std::vector<uint8_t> image = Pattern(c.offsets.back() + 64 - c.offsets.front(), uint8_t(c.typeOrCode));
    std::vector<uint8_t> tex;
    if (c.version == TexVersion::RE5) {
      Re5Fields fields;
      fields.type = c.typeOrCode;
      fields.width = uint16_t(c.width);
      fields.height = uint16_t(c.height);
      fields.mips = uint8_t(c.offsets.size());
      tex = Re5Tex(fields, c.offsets, image, c.bigEndian);
    } else {
      Re6Fields fields;
      fields.code = uint8_t(c.typeOrCode);
      fields.width = c.width;
      fields.height = c.height;
      fields.mips = uint8_t(c.offsets.size());
      tex = Re6Tex(fields, c.offsets, image, c.bigEndian);
    }
    ExportAndWrite(ExportTexDds, {"", "r", "tex", tex.data(), tex.size(), DdsOptions(settings, c.bigEndian)}, log);
    ASSERT_TRUE(fs::exists("r.dds"));
    // Replaces the previous TEX with a single byte, so that the comparison below can succeed just
    // by way of the import.
    WriteBytes("r.tex", {0});
    ASSERT_TRUE(
        ImportThroughRow(log, settings, "TEX to DDS", "r", "r.tex", c.bigEndian ? Platform::Ps3 : Platform::Pc));
    EXPECT_EQ(ReadBytes("r.tex"), tex);
  }
}

// Six decimals lose floats like these, so they are written in their shortest exact form;
// the ones six decimals keep are written as before.
TEST_F(TexDds, Re5FloatsComeBackExactly) {
  ScratchFolder scratch;
  settings.texVersion = TexVersion::RE5;
  struct Case {
    float value;
    const char* written;
  };
  // The cases cover both forms and their limits: zero with a sign, the smallest value above zero,
  // and the largest float, whose long decimal form still reads back exactly and so stays as it is.
  const Case cases[] = {{0.1234567f, "0.1234567"},
                        {1e-7f, "1e-07"},
                        {0.5f, "0.500000"},
                        {-0.0f, "-0.000000"},
                        {1024.125f, "1024.125000"},
                        {1e-45f, "1e-45"},
                        {3.4028235e38f, "340282346638528859811704183484516925440.000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Re5Fields fields;
    // Two fields get the value, so the comparison of the whole TEX covers Float3 too, though the
    // text is searched for Float1 alone.
    fields.float1 = fields.float3 = c.value;
    const std::vector<uint8_t> tex = Re5Tex(fields, {44}, Pattern(8), false);
    ExportAndWrite(ExportTexDds, {"", "f", "tex", tex.data(), tex.size(), DdsOptions(settings, false)}, log);
    EXPECT_NE(ReadText("f.txt").find(std::string("\r\nFloat1=") + c.written + "\r\n"), std::string::npos)
        << ReadText("f.txt");
    WriteBytes("f.tex", {0});
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "f", "f.tex", Platform::Pc));
    EXPECT_EQ(ReadBytes("f.tex"), tex);
  }
  // Every finite float, whichever form it takes.
  const std::vector<uint8_t> bits = RandomBytes(4 * 3000, 21);
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    TexHeaderRe5 header;
    std::memcpy(&header.float2, &bits[i], 4);
    if (!std::isfinite(header.float2)) continue;
    TexHeaderRe5 back;
    ASSERT_TRUE(ParseTexDescription(DescribeTexHeader(header).Text(), back));
    // Bits are compared instead of values, because -0.0f == 0.0f would hide a lost sign.
    ASSERT_EQ(std::memcmp(&back.float2, &header.float2, 4), 0) << DescribeTexHeader(header).Text();
  }
}

// ---- A real reader opens what we write --------------------------------------------------

// DXT5 blocks whose colour endpoints are ordered for four colours, as DXT5 always decodes.
std::vector<uint8_t> Dxt5Blocks(std::size_t count) {
  std::vector<uint8_t> data = Pattern(count * 16, 3);
  for (std::size_t i = 0; i < count; ++i) {
    // A DXT5 block is 8 bytes of alpha and then 8 of colour, which start with the two endpoints.
    uint8_t* colour = &data[i * 16 + 8];
    uint16_t c0 = LoadU16(colour, false), c1 = LoadU16(colour + 2, false);
    if (c0 < c1) std::swap(c0, c1);
    // Equal endpoints would still select three colours under DXT1's rule, so the lowest bit is set
    // in the first and cleared in the second. Two values of 0x0842 become 0x0843 and 0x0842, and
    // the first is now strictly larger.
    if (c0 == c1) c0 = uint16_t(c0 | 1), c1 = uint16_t(c1 & ~1);
    StoreU16(colour, c0, false);
    StoreU16(colour + 2, c1, false);
  }
  return data;
}

TEST_F(TexDds, ImageReadersDecodeOurDxt1Dxt5AndRgbaExports) {
  const std::vector<std::string> readers = ImageReaders();
  if (readers.empty()) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  ScratchFolder scratch;
  // 16 x 8 pixels are 8 blocks: 64 bytes in DXT1, 128 in DXT5, and 512 bytes as 32-bit pixels.
  const uint32_t width = 16, height = 8;

  struct Export {
    const char* name;
    uint8_t code;
    std::vector<uint8_t> top;  // level 0
    std::vector<Rgba> expected;
  };
  std::vector<Export> exports;
  {
    const std::vector<uint8_t> dxt1 = Pattern(width * height / 2, 2);  // both block modes occur
    exports.push_back({"dxt1", 19, dxt1, DecodeStored(Stored::Dxt1, dxt1.data(), width, height)});
    const std::vector<uint8_t> dxt5 = Dxt5Blocks(width * height / 16);
    exports.push_back({"dxt5", 23, dxt5, DecodeStored(Stored::Dxt5, dxt5.data(), width, height)});
    const std::vector<uint8_t> rgba = Pattern(width * height * 4, 4);
    // The TEX stores blue, green, red, alpha while the readers deliver red first, so the expected
    // pixels swap bytes 0 and 2.
    std::vector<Rgba> expected;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      expected.push_back({rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    exports.push_back({"rgba", 7, rgba, expected});
  }

  for (const Export& e : exports) {
    Re6Fields fields;
    fields.code = e.code;
    fields.width = width;
    fields.height = height;
    fields.mips = 2;
    std::vector<uint8_t> image = e.top;
    // The second level, 8 x 4, takes a quarter of the bytes of the first and has different
    // content. A reader that started at the wrong level or offset would return other pixels.
    const std::vector<uint8_t> second = Pattern(e.top.size() / 4, 9);
    image.insert(image.end(), second.begin(), second.end());
    // Two levels make the header 16 + 8 = 24 bytes, so the second offset is 24 plus the size of
    // the top level.
    const std::vector<uint8_t> tex = Re6Tex(fields, {24, uint32_t(24 + e.top.size())}, image, false);
    ExportAndWrite(ExportTexDds, {"", e.name, "tex", tex.data(), tex.size(), DdsOptions(settings, false)}, log);

    for (const std::string& reader : readers) {
      // Just the first word of the reader's command goes into the trace.
      SCOPED_TRACE(std::string(e.name) + " with " + reader.substr(0, reader.find(' ')));
      const std::string output = std::string(e.name) + ".rgba";
      // The readers share one output name, so a reader that writes nothing must not be credited
      // with the file of the one before.
      fs::remove(output);
      ASSERT_EQ(RunShell(ReaderCommand(reader, std::string(e.name) + ".dds", output)), 0);
      const std::vector<uint8_t> decoded = ReadBytes(output);
      ASSERT_EQ(decoded.size(), width * height * 4);
      int worst = 0;
      for (std::size_t i = 0; i < e.expected.size(); ++i) {
        const Rgba& want = e.expected[i];
        const int channels[4][2] = {{decoded[4 * i], want.r},
                                    {decoded[4 * i + 1], want.g},
                                    {decoded[4 * i + 2], want.b},
                                    {decoded[4 * i + 3], want.a}};
        for (const auto& channel : channels) worst = std::max(worst, std::abs(channel[0] - channel[1]));
      }
      // Readers round the interpolated DXT colours in their own ways.
      EXPECT_LE(worst, std::strcmp(e.name, "rgba") == 0 ? 0 : 2);
    }
  }
}

// ---- Edited images of every kind go back into the TEX ----------------------------------

uint32_t DdsLevels(const std::vector<uint8_t>& dds) { return std::max<uint32_t>(1, U32At(dds, 28)); }

// The picture with one channel moved into alpha, for the single-channel blocks of DXT5.
std::vector<uint8_t> ChannelInAlpha(std::vector<uint8_t> rgba, int channel) {
  // The picture is taken by value, so the caller's copy stays intact and can be used again for the
  // next channel.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = rgba[i + channel];
  return rgba;
}

struct SavedDds {
  std::vector<uint8_t> file;
  // How the pixels in the file are laid out, which the test needs to decode them without relying
  // on the import.
  Stored stored;
  // Where the top level starts: 128, or 148 behind a DX10 header, which adds 20 bytes.
  std::size_t dataOffset;
};

// Writes the picture as ImageMagick saves it with the options ("-define dds:..." and more).
std::vector<uint8_t> ImageMagickDds(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                    const std::string& options) {
  WriteBytes("picture.rgba", rgba);
  // Without this a failed command would leave the DDS of an earlier call to be returned. The exit
  // code is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  fs::remove("magick.dds");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  EXPECT_EQ(RunShell("convert -size " + size + " -depth 8 rgba:picture.rgba " + options + " magick.dds"), 0);
  return ReadBytes("magick.dds");
}

std::vector<uint8_t> PillowDds(const std::string& python, const std::vector<uint8_t>& rgba, uint32_t width,
                               uint32_t height, const char* mode) {
  // Size and mode are passed as arguments after the script, so the script stays in single quotes
  // and needs no values pasted into it.
  WriteBytes("picture.rgba", rgba);
  fs::remove("pillow.dds");
  EXPECT_EQ(
      RunShell(python +
               " -c 'import sys; from PIL import Image; Image.frombytes(\"RGBA\", (int(sys.argv[1]), "
               "int(sys.argv[2])), open(\"picture.rgba\", \"rb\").read()).convert(sys.argv[3]).save(\"pillow.dds\")' " +
               std::to_string(width) + " " + std::to_string(height) + " " + mode),
      0);
  return ReadBytes("pillow.dds");
}

// The same file behind a DX10 header of the DXGI format.
std::vector<uint8_t> WithDx10Header(std::vector<uint8_t> dds, uint32_t dxgiFormat) {
  // The pixel format changes to FourCC "DX10", and the five words from offset 88, the bit count
  // and the four masks, are cleared so that the DXGI format alone describes the pixels.
  StoreU32(&dds[80], 0x4, false);
  StoreU32(&dds[84], FourCC("DX10"), false);
  for (int i = 0; i < 5; ++i) StoreU32(&dds[88 + 4 * i], 0, false);
  // The DXGI format, 3 for a two-dimensional texture, no flags, an array of one, and no second set
  // of flags. Inserted at 128, these 20 bytes move the image to offset 148.
  const uint32_t extension[5] = {dxgiFormat, 3, 0, 1, 0};
  std::vector<uint8_t> header(20);
  for (int i = 0; i < 5; ++i) StoreU32(&header[4 * i], extension[i], false);
  dds.insert(dds.begin() + 128, header.begin(), header.end());
  return dds;
}

// Pillow's blue, green, red, alpha reordered as red, green, blue, alpha.
std::vector<uint8_t> RgbaOrder(std::vector<uint8_t> dds) {
  // The image must be 32-bit and start at 128, so this has to run before WithDx10Header. Both the
  // bytes and the red and blue masks change; with one of them alone the picture would show red and
  // blue exchanged.
  for (std::size_t i = 128; i + 3 < dds.size(); i += 4) std::swap(dds[i], dds[i + 2]);
  StoreU32(&dds[92], 0x000000FF, false);
  StoreU32(&dds[100], 0x00FF0000, false);
  return dds;
}

// ImageMagick's DXT5 with the alpha halves replaced by DXT3's four-bit alpha.
std::vector<uint8_t> Dxt3FromDxt5(std::vector<uint8_t> dds) {
  for (std::size_t block = 128; block + 16 <= dds.size(); block += 16) {
    uint8_t alpha[16];
    // Decodes the 8 alpha bytes of the block into 16 values, one per pixel, before the loop below
    // overwrites them.
    DecodeChannelBlock(&dds[block], alpha);
    // Each byte holds two pixels, the first in its low four bits. Adding 127 rounds to the nearest
    // of 16 steps: 255 gives 15, 128 gives 8, and 8 gives 0 while 9 gives 1. The colour half of
    // the block is the same in both formats and stays.
    for (int i = 0; i < 8; ++i)
      dds[block + i] = uint8_t((alpha[2 * i] * 15 + 127) / 255 | ((alpha[2 * i + 1] * 15 + 127) / 255) << 4);
  }
  StoreU32(&dds[84], FourCC("DXT3"), false);
  return dds;
}

// BC4 (one channel) or BC5 (two) from the alpha halves of ImageMagick DXT5 files.
std::vector<uint8_t> ChannelBlocks(const std::vector<std::vector<uint8_t>>& dxt5, uint32_t fourCC) {
  // The header comes from the first file, so the files must have the same size and levels. Blocks
  // are then taken in turn, 8 bytes from each file: a pair of DXT5 files gives red and green side
  // by side, as BC5 stores them.
  std::vector<uint8_t> dds(dxt5[0].begin(), dxt5[0].begin() + 128);
  for (std::size_t block = 128; block + 16 <= dxt5[0].size(); block += 16)
    for (const std::vector<uint8_t>& file : dxt5) dds.insert(dds.end(), &file[block], &file[block] + 8);
  StoreU32(&dds[8], U32At(dds, 8) & ~0x80000u, false);  // the linear size is DXT5's
  StoreU32(&dds[84], fourCC, false);
  return dds;
}

struct EditedTex {
  const char* name;
  TexVersion version;
  bool bigEndian;
  uint32_t typeOrCode;
  // The layout the TEX data is expected in, which must agree with typeOrCode because the test
  // decodes by this one.
  Stored stored;
};

std::vector<uint8_t> OriginalTex(const EditedTex& t) {
  // One level of 16 x 16, so an edit with mips or another size shows that both are taken from the
  // DDS. The header is 44 bytes for RE5 and 20 for RE6.
  const uint32_t side = 16;
  const std::vector<uint8_t> image = Pattern(StoredBytes(t.stored, side, side), 3);
  if (t.version == TexVersion::RE5) {
    Re5Fields fields;
    fields.type = t.typeOrCode;
    fields.width = fields.height = side;
    return Re5Tex(fields, {44}, image, t.bigEndian);
  }
  Re6Fields fields;
  fields.code = uint8_t(t.typeOrCode);
  fields.width = fields.height = side;
  return Re6Tex(fields, {20}, image, t.bigEndian);
}

// The largest difference of each channel between two pictures, where `where` holds.
TEST_F(TexDds, EditedDdsOfEveryKindIsStoredInTheTexFormat) {
  // Every edited file is imported into each of three textures. First a truncated copy must be
  // refused, then the full file is imported and checked field by field and level by level, and
  // where the format had to change, the result is exported once more for ImageMagick to read.
  const std::string python = PillowPython();
  if (!HaveImageMagick() || python.empty()) GTEST_SKIP() << "ImageMagick or Pillow is not installed";
  ScratchFolder scratch;

  struct Edit {
    const char* name;
    uint32_t width, height;
    // Makes the DDS from a picture of red, green, blue, alpha bytes and reports how it is laid
    // out.
    std::function<SavedDds(const std::vector<uint8_t>& picture, uint32_t width, uint32_t height)> save;
  };
  // Returns a function that saves with these options. The layout is stated by the caller instead
  // of being read from the file, so options and layout have to agree.
  const auto magick = [](const char* options, Stored stored) {
    return [=](const std::vector<uint8_t>& picture, uint32_t w, uint32_t h) {
      return SavedDds{ImageMagickDds(picture, w, h, options), stored, 128};
    };
  };
  const auto pillow = [&python](const char* mode, Stored stored) {
    // The command is held by reference, so python must outlive the list of edits; the rest is
    // copied into the function.
    return [=, &python](const std::vector<uint8_t>& picture, uint32_t w, uint32_t h) {
      return SavedDds{PillowDds(python, picture, w, h, mode), stored, 128};
    };
  };
  const std::vector<Edit> edits = {
      {"ImageMagick DXT1", 16, 16, magick("-define dds:compression=dxt1 -define dds:mipmaps=0", Stored::Dxt1)},
      {"ImageMagick DXT1 with mips, larger", 32, 16, magick("-define dds:compression=dxt1", Stored::Dxt1)},
      {"ImageMagick DXT5 with mips", 16, 16, magick("-define dds:compression=dxt5", Stored::Dxt5)},
      {"ImageMagick DXT5 with two levels, larger", 32, 32,
       magick("-define dds:compression=dxt5 -define dds:mipmaps=1", Stored::Dxt5)},
      {"ImageMagick BGRA with mips", 16, 16, magick("-define dds:compression=none", Stored::Bgra)},
      {"ImageMagick 24-bit, larger", 24, 20,
       magick("-alpha off -define dds:compression=none -define dds:mipmaps=0", Stored::Bgr)},
      {"Pillow BGRA, smaller", 8, 8, pillow("RGBA", Stored::Bgra)},
      {"Pillow 24-bit", 16, 16, pillow("RGB", Stored::Bgr)},
      {"RGBA byte order", 16, 16,
       [&](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{RgbaOrder(PillowDds(python, p, w, h, "RGBA")), Stored::Rgba, 128};
       }},
      {"BGRX", 16, 16,
       [&](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         // Starts from 32-bit pixels with alpha, then drops the alpha flag and mask. The fourth
         // byte is still in the file but no longer counts as alpha.
         std::vector<uint8_t> dds = PillowDds(python, p, w, h, "RGBA");
         StoreU32(&dds[80], 0x40, false);
         StoreU32(&dds[104], 0, false);
         return SavedDds{dds, Stored::Bgrx, 128};
       }},
      {"DXT3 with mips", 16, 16,
       [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{Dxt3FromDxt5(ImageMagickDds(p, w, h, "-define dds:compression=dxt5")), Stored::Dxt3, 128};
       }},
      {"BC4 (ATI1) with mips", 16, 16,
       [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         // ImageMagick is asked for DXT5 with red in the alpha channel, because the alpha half of
         // a DXT5 block has the same form as a BC4 block.
         const auto red = ImageMagickDds(ChannelInAlpha(p, 0), w, h, "-define dds:compression=dxt5");
         return SavedDds{ChannelBlocks({red}, FourCC("ATI1")), Stored::Bc4, 128};
       }},
      {"BC5 (ATI2), larger", 32, 16,
       [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         const char* options = "-define dds:compression=dxt5 -define dds:mipmaps=0";
         const auto red = ImageMagickDds(ChannelInAlpha(p, 0), w, h, options);
         const auto green = ImageMagickDds(ChannelInAlpha(p, 1), w, h, options);
         return SavedDds{ChannelBlocks({red, green}, FourCC("ATI2")), Stored::Bc5, 128};
       }},
      {"DX10 BC3 with mips", 16, 16,
       [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{WithDx10Header(ImageMagickDds(p, w, h, "-define dds:compression=dxt5"), 77), Stored::Dxt5,
                         148};
       }},
      {"DX10 BC1 sRGB, larger", 32, 16,
       [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{WithDx10Header(ImageMagickDds(p, w, h, "-define dds:compression=dxt1"), 72), Stored::Dxt1,
                         148};
       }},
      {"DX10 B8G8R8A8", 16, 16,
       [&](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{WithDx10Header(PillowDds(python, p, w, h, "RGBA"), 87), Stored::Bgra, 148};
       }},
      {"DX10 R8G8B8A8", 16, 16,
       [&](const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
         return SavedDds{WithDx10Header(RgbaOrder(PillowDds(python, p, w, h, "RGBA")), 28), Stored::Rgba, 148};
       }},
  };
  // The example's texture (RE6, 32-bit RGBA), a PlayStation 3 RE5 DXT1 and an RE6 DXT5.
  const EditedTex texs[] = {
      {"example RGBA", TexVersion::RE6, false, 7, Stored::Bgra},
      {"RE5 DXT1 PS3", TexVersion::RE5, true, FourCC("DXT1"), Stored::Dxt1},
      {"RE6 DXT5", TexVersion::RE6, false, 23, Stored::Dxt5},
  };

  for (const Edit& edit : edits) {
    const SavedDds saved = edit.save(EditedPicture(edit.width, edit.height), edit.width, edit.height);
    // The helpers report a failed command without stopping the test. This check stops it before an
    // empty file is cut by one byte below.
    ASSERT_GT(saved.file.size(), saved.dataOffset) << edit.name;
    const uint32_t levels = DdsLevels(saved.file);
    for (const EditedTex& t : texs) {
      SCOPED_TRACE(std::string(edit.name) + " into " + t.name);
      settings.texVersion = t.version;
      const Platform platform = t.bigEndian ? Platform::Ps3 : Platform::Pc;
      const std::vector<uint8_t> original = OriginalTex(t);
      ExportAndWrite(ExportTexDds,
                     {"", "e", "tex", original.data(), original.size(), DdsOptions(settings, t.bigEndian)}, log);
      WriteBytes("e.tex", original);

      // Cut short anywhere in its levels, the file is refused and the TEX stays as it was.
      WriteBytes("e.dds", std::vector<uint8_t>(saved.file.begin(), saved.file.end() - 1));
      console.clear();
      EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to DDS", "e", "e.tex", platform));
      EXPECT_NE(console.find("Error: e.dds ends before its last level"), std::string::npos) << console;
      EXPECT_EQ(ReadBytes("e.tex"), original);

      WriteBytes("e.dds", saved.file);
      ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "e", "e.tex", platform)) << console;
      const std::vector<uint8_t> tex = ReadBytes("e.tex");
      // The number of offsets depends on the levels of the DDS, not on the one level the original
      // had.
      const std::size_t fixed = t.version == TexVersion::RE5 ? 40 : 16;
      const std::size_t headerLength = fixed + 4 * levels;
      ASSERT_GE(tex.size(), headerLength);
      // Every header field the description carries is kept; size and levels are the DDS's.
      if (t.version == TexVersion::RE5) {
        // Byte 8, the mip count, is left out of the list because it comes from the DDS.
        for (std::size_t at : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11}) EXPECT_EQ(tex[at], original[at]) << "byte " << at;
        EXPECT_EQ(tex[8], levels);
        // Read as big-endian because the one RE5 texture in the list is a PlayStation 3 one. A PC
        // RE5 entry would need t.bigEndian here.
        EXPECT_EQ(LoadU16(&tex[12], true), edit.width);
        EXPECT_EQ(LoadU16(&tex[14], true), edit.height);
        EXPECT_EQ(std::vector<uint8_t>(tex.begin() + 16, tex.begin() + 40),
                  std::vector<uint8_t>(original.begin() + 16, original.begin() + 40));
      } else {
        EXPECT_EQ(std::vector<uint8_t>(tex.begin(), tex.begin() + 8),
                  std::vector<uint8_t>(original.begin(), original.begin() + 8));
        // An edit of 24 x 20 with one level gives 1 | 6 << 8 | 10 << 20. Both RE6 textures in the
        // list are little-endian, which this read relies on.
        EXPECT_EQ(U32At(tex, 8), levels | edit.width / 4 << 8 | edit.height / 2 << 20);
        EXPECT_EQ(U32At(tex, 12), U32At(original, 12));
      }
      const std::vector<uint8_t> data(tex.begin() + std::ptrdiff_t(headerLength), tex.end());
      // With equal layouts nothing is re-encoded and the levels must be copied byte for byte. The
      // rest of the loop, including the second export, is skipped for this pair.
      if (saved.stored == t.stored) {
        EXPECT_EQ(data, std::vector<uint8_t>(saved.file.begin() + std::ptrdiff_t(saved.dataOffset), saved.file.end()));
        continue;
      }
      // Two positions move through the levels side by side, since the same level takes a different
      // number of bytes in each layout.
      std::size_t texAt = 0, ddsAt = saved.dataOffset;
      for (uint32_t level = 0; level < levels; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The shorter side reaches 1 first and stays there: 32 x 16 ends with 2 x 1 and 1 x 1,
        // where shifting 16 by 5 alone would give 0.
        const uint32_t w = std::max(1u, edit.width >> level), h = std::max(1u, edit.height >> level);
        ASSERT_LE(texAt + StoredBytes(t.stored, w, h), data.size());
        ASSERT_LE(ddsAt + StoredBytes(saved.stored, w, h), saved.file.size());
        ExpectWithinFormatError(t.stored, DecodeStored(t.stored, &data[texAt], w, h),
                                DecodeStored(saved.stored, &saved.file[ddsAt], w, h), level == 0);
        texAt += StoredBytes(t.stored, w, h);
        ddsAt += StoredBytes(saved.stored, w, h);
      }
      EXPECT_EQ(texAt, data.size()) << "the data is every level and nothing more";

      // Extracted again, the TEX gives a DDS that ImageMagick reads as the TEX holds it.
      fs::remove("e.dds");
      // The edited e.dds was removed just before, so the file read next can come from this export
      // alone.
      ExportAndWrite(ExportTexDds, {"", "e", "tex", tex.data(), tex.size(), DdsOptions(settings, t.bigEndian)}, log);
      fs::remove("read.rgba");
      // The index picks the top level, as the file may hold more images than one. The quotes keep
      // the shell from reading the brackets as a pattern.
      ASSERT_EQ(RunShell("convert 'e.dds[0]' -depth 8 rgba:read.rgba"), 0);
      const std::vector<uint8_t> read = ReadBytes("read.rgba");
      ASSERT_EQ(read.size(), std::size_t(edit.width) * edit.height * 4);
      const std::vector<Rgba> top = DecodeStored(t.stored, data.data(), edit.width, edit.height);
      std::vector<Rgba> readPixels(top.size());
      std::memcpy(readPixels.data(), read.data(), read.size());
      const std::array<int, 4> worst = WorstDifference(readPixels, top, [](const Rgba&) { return true; });
      EXPECT_LE(*std::max_element(worst.begin(), worst.end()), 2);
    }
  }
}

// ---- PNG for PC and PlayStation 3 textures -----------------------------------------------

// Raw 8-bit red, green, blue, alpha as test pixels.
std::vector<Rgba> RgbaPixels(const std::vector<uint8_t>& bytes) {
  // Bytes beyond the last whole pixel are dropped, so callers compare the size themselves.
  std::vector<Rgba> pixels(bytes.size() / 4);
  std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
  return pixels;
}

// The PNG's pixels as red, green, blue, alpha, read by ImageMagick where it is installed
// (not under Wine) and by brindle's own reader.
std::vector<std::vector<Rgba>> PngReadings(const std::string& png) {
  // Holds one or two readings, so callers loop over the result instead of expecting a fixed
  // number.
  std::vector<std::vector<Rgba>> readings;
  if (HaveImageMagick()) {
    fs::remove("read.rgba");
    EXPECT_EQ(RunShell("convert " + png + " -depth 8 rgba:read.rgba"), 0);
    readings.push_back(RgbaPixels(ReadBytes("read.rgba")));
  }
  ImageBuffer argb;
  std::string error;
  EXPECT_TRUE(ReadPngRgba(ReadBytes(png), argb, error)) << error;
  std::vector<Rgba> own;
  for (uint32_t y = 0; y < argb.height; ++y)
    for (uint32_t x = 0; x < argb.width; ++x) {
      // Rows are found by the pitch, which may be larger than four bytes per pixel. The buffer
      // holds blue, green, red, alpha in memory, so bytes 2 and 0 change places.
      const uint8_t* p = argb.Bytes() + std::size_t(y) * argb.pitch + 4 * x;
      own.push_back({p[2], p[1], p[0], p[3]});
    }
  readings.push_back(own);
  return readings;
}

TEST_F(TexDds, PngExportAndImportRoundTripForEveryFormat) {
  ScratchFolder scratch;
  struct Case {
    const char* name;
    TexVersion version;
    bool bigEndian;
    uint32_t typeOrCode;
    Stored stored;
  };
  const Case cases[] = {
      {"RE6 RGBA", TexVersion::RE6, false, 7, Stored::Bgra},
      {"RE6 DXT1 PS3", TexVersion::RE6, true, 19, Stored::Dxt1},
      {"RE6 DXT3", TexVersion::RE6, false, 21, Stored::Dxt3},
      {"RE6 DXT5", TexVersion::RE6, false, 23, Stored::Dxt5},
      {"DMC4SE ATI1", TexVersion::DMC4SE, false, 25, Stored::Bc4},
      {"DMC4SE ATI2 PS3", TexVersion::DMC4SE, true, 27, Stored::Bc5},
      {"RE5 DXT5", TexVersion::RE5, false, FourCC("DXT5"), Stored::Dxt5},
      {"RE5 RGBA PS3", TexVersion::RE5, true, 21, Stored::Bgra},
  };
  // A 16 x 8 picture could have five levels. Stopping at four shows that the count survives
  // although a PNG holds no levels: the import can take it just from the description.
  const uint32_t width = 16, height = 8, levels = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.texVersion = c.version;
    const Platform platform = c.bigEndian ? Platform::Ps3 : Platform::Pc;
    // A TEX made from a picture, as an earlier import makes one.
    std::vector<uint8_t> tex;
    Diagnostics diagnostics;
    if (c.version == TexVersion::RE5) {
      TexHeaderRe5 header;
      header.textureType = c.typeOrCode;
      header.mipCount = levels;
      // A value other than zero, so that losing it on the way through the description would show
      // in the header comparison.
      header.uint1 = 77;
      ASSERT_TRUE(BuildTexFromPicture(header, c.version, FloatPicture(EditedPicture(width, height), width, height),
                                      c.bigEndian, "p", diagnostics, tex));
    } else {
      TexHeaderRe6 header;
      header.formatCode = uint8_t(c.typeOrCode);
      header.mipCount = levels;
      header.uint1 = 77;
      ASSERT_TRUE(BuildTexFromPicture(header, c.version, FloatPicture(EditedPicture(width, height), width, height),
                                      c.bigEndian, "p", diagnostics, tex));
    }
    // With four offsets the header is 40 + 16 = 56 bytes for RE5 and 16 + 16 = 32 for the other
    // two.
    const std::size_t headerLength = (c.version == TexVersion::RE5 ? 40 : 16) + 4 * levels;
    // The reference is the decoded top level, not the picture it was made from, so the loss of the
    // first encoding does not count against the export or the import.
    const std::vector<Rgba> top = DecodeStored(c.stored, &tex[headerLength], width, height);

    ConvertOptions options = DdsOptions(settings, c.bigEndian);
    options.texAsPng = true;
    // A DDS of that name must not exist beforehand, or the check that none is written would fail
    // for the wrong reason.
    fs::remove("r.dds");
    console.clear();
    ExportAndWrite(ExportTexDds, {"", "r", "tex", tex.data(), tex.size(), options}, log);
    EXPECT_EQ(console, "Wrote r.png\nWrote r.txt\n");
    EXPECT_FALSE(fs::exists("r.dds"));
    EXPECT_NE(ReadText("r.txt").find("\r\nImage=PNG\r\n"), std::string::npos);
    for (const std::vector<Rgba>& exported : PngReadings("r.png")) {
      ASSERT_EQ(exported.size(), top.size());
      const std::array<int, 4> worst = WorstDifference(exported, top, [](const Rgba&) { return true; });
      EXPECT_LE(*std::max_element(worst.begin(), worst.end()), 1) << "the PNG holds the top level";
    }

    // With one byte left of the old TEX, both the header and the levels below the top must be
    // rebuilt from the description and the PNG.
    WriteBytes("r.tex", {0});
    console.clear();
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to DDS", "r", "r.tex", platform)) << console;
    EXPECT_EQ(console, "Updated r.tex with PNG image data.\n");
    const std::vector<uint8_t> back = ReadBytes("r.tex");
    ASSERT_EQ(back.size(), tex.size());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + std::ptrdiff_t(headerLength)),
              std::vector<uint8_t>(tex.begin(), tex.begin() + std::ptrdiff_t(headerLength)));
    // This covers the lower levels too: they are not in the PNG, so they must be scaled from the
    // top one exactly as they were the first time.
    if (c.stored == Stored::Bgra) {
      EXPECT_EQ(back, tex) << "32-bit pixels come back exactly";
    }
    // The reference for BC4 and BC5 has already been through such blocks and has lost the same
    // channels, so the two are compared by the limits for 32-bit pixels.
    ExpectWithinFormatError(c.stored == Stored::Bc4 || c.stored == Stored::Bc5 ? Stored::Bgra : c.stored,
                            DecodeStored(c.stored, &back[headerLength], width, height), top, true);
  }
}

// Covers the path a user takes: pack, extract as PNG, edit, pack again. The format is 32-bit, so
// nothing is lost to compression and the last check can demand a difference of 0.
TEST_F(TexDds, PngEditedWithImageMagickReachesTheTex) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  // The example's texture, extracted as a PNG, drawn on and made larger, packed again.
  Re6Fields fields;
  fields.code = 7;
  fields.width = fields.height = 16;
  fields.mips = 1;
  WriteBytes("pack/ui/logo.tex", Re6Tex(fields, {20}, Pattern(16 * 16 * 4, 8), false));
  RunAppending({"-c", "-pc", "-re6", "pack"}, console);
  fs::remove_all("pack");
  RunAppending({"-x", "-pc", "-tex", "-png", "-re6", "pack.arc"}, console);
  ASSERT_TRUE(fs::exists("pack/ui/logo.png"));
  // The exclamation mark forces exactly 32 x 32. Growing the picture shows that the new size
  // replaces the one in the description.
  ASSERT_EQ(RunShell("convert pack/ui/logo.png -resize 32x32! -fill red -draw 'rectangle 2,2 9,9' pack/ui/logo.png"),
            0);
  // Raw pixels of the edited PNG, read by ImageMagick before packing, serve as a reference
  // independent of brindle's own reader.
  ASSERT_EQ(RunShell("convert pack/ui/logo.png -depth 8 rgba:edited.rgba"), 0);
  console.clear();
  // Packing is run without "-png"; the import finds the PNG beside the TEX by itself.
  RunAppending({"-c", "-pc", "-tex", "-re6", "pack"}, console);
  EXPECT_NE(console.find("Updated pack\\ui\\logo.tex with PNG image data.\n"), std::string::npos) << console;
  const std::vector<uint8_t> tex = ReadBytes("pack/ui/logo.tex");
  ASSERT_EQ(tex.size(), 20u + 32 * 32 * 4);
  // One level, 32 / 4 = 8 and 32 / 2 = 16 in the packed size word.
  EXPECT_EQ(U32At(tex, 8), 1u | 8u << 8 | 16u << 20);
  const std::vector<Rgba> edited = RgbaPixels(ReadBytes("edited.rgba"));
  const std::vector<Rgba> stored = DecodeStored(Stored::Bgra, &tex[20], 32, 32);
  const std::array<int, 4> worst = WorstDifference(stored, edited, [](const Rgba&) { return true; });
  EXPECT_EQ(*std::max_element(worst.begin(), worst.end()), 0);
}

// ---- The whole program ------------------------------------------------------------------

TEST_F(TexDds, ExtractThenPackRunsTheConvertersBothWays) {
  // Three stages build on each other's files: extraction, packing from the unchanged DDS, and
  // packing from an edited one. Their order cannot be changed.
  ScratchFolder scratch;
  Re6Fields fields;
  fields.code = 23;
  fields.width = 256;
  fields.height = 128;
  fields.mips = 9;
  const std::vector<uint8_t> image = Pattern(43728, 5);  // every level in whole blocks
  const std::vector<uint8_t> tex = Re6Tex(fields, Offsets256By128(52), image, false);
  WriteBytes("pack/tex/a.tex", tex);
  RunAppending({"-c", "-pc", "-re6", "pack"}, console);
  // Kept to compare with the second pack, which must give the same bytes if the TEX is rebuilt
  // exactly.
  const std::vector<uint8_t> archive = ReadBytes("pack.arc");
  ASSERT_FALSE(archive.empty());
  // Without this the files read after the extraction could be those written by the test itself.
  fs::remove_all("pack");

  console.clear();
  RunAppending({"-x", "-pc", "-tex", "-re6", "pack.arc"}, console);
  const std::vector<uint8_t> dds = ReadBytes("pack/tex/a.dds");
  ASSERT_EQ(dds.size(), 128 + image.size());
  EXPECT_EQ(std::vector<uint8_t>(dds.begin() + 128, dds.end()), image);
  EXPECT_EQ(U32At(dds, 84), FourCC("DXT5"));
  // Uint1 is printed as a signed number: -2147483606 is 0x8000002A, with the top bit set. The
  // import has to turn it back into the same 32 bits.
  EXPECT_EQ(ReadText("pack/tex/a.txt"),
            "TEX\r\nTexversion=RE6\r\nTextype=23\r\nWidth=256\r\nHeight=128\r\nMips=9\r\n"
            "Uint1=-2147483606\r\nByte1=9\r\nByte2=200\r\nByte3=1\r\nDDSFormat=DXT5\r\n");
  EXPECT_EQ(ReadBytes("pack/tex/a.tex"), tex);
  EXPECT_NE(console.find("Wrote pack\\tex\\a.dds\nWrote pack\\tex\\a.txt\n"), std::string::npos) << console;
  const std::string logText = ReadText("log.txt");
  EXPECT_NE(logText.find("Wrote pack\\tex\\a.dds\r\n"), std::string::npos);
  EXPECT_EQ(logText.find("a.txt"), std::string::npos);

  // Pack again from the unchanged DDS: the TEX is rebuilt as it was.
  WriteBytes("pack/tex/a.tex", {0});
  fs::remove("pack.arc");
  console.clear();
  RunAppending({"-c", "-pc", "-tex", "-re6", "pack"}, console);
  EXPECT_NE(console.find("Updated pack\\tex\\a.tex with DDS image data.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("1 TEX files updated with DDS image data.\n"), std::string::npos);
  EXPECT_EQ(ReadBytes("pack/tex/a.tex"), tex);
  EXPECT_EQ(ReadBytes("pack.arc"), archive);

  // An edited DDS flows into the packed TEX.
  std::vector<uint8_t> edited = dds;
  // Offset 128 is the first byte of the image in the DDS and corresponds to offset 52 in the TEX,
  // right after its header of 16 + 36 bytes. That single byte may differ in the result.
  edited[128] ^= 0xFF;
  WriteBytes("pack/tex/a.dds", edited);
  RunAppending({"-c", "-pc", "-tex", "-re6", "pack"}, console);
  std::vector<uint8_t> expected = tex;
  expected[52] ^= 0xFF;
  EXPECT_EQ(ReadBytes("pack/tex/a.tex"), expected);
}

// The archive is made with "-re6" while its texture has the RE5 layout, so "-texre5" has to select
// the TEX version separately. Both converter runs need it, for the export as well as for the
// import.
TEST_F(TexDds, PlayStation3ArchivesConvertBigEndianTexBothWays) {
  ScratchFolder scratch;
  Re5Fields fields;
  fields.type = 21;
  fields.width = 8;
  fields.height = 4;
  fields.mips = 3;
  // The three levels need 128 + 32 + 8 = 168 bytes and the last offset lies 192 bytes into the
  // image, so 250 bytes cover both. The surplus must be carried along in each direction.
  const std::vector<uint8_t> image = Pattern(250, 6);
  const std::vector<uint8_t> tex = Re5Tex(fields, {52, 180, 244}, image, true);
  WriteBytes("ps3/a.tex", tex);
  RunAppending({"-c", "-ps3", "-re6", "ps3"}, console);
  fs::remove_all("ps3");

  RunAppending({"-x", "-ps3", "-tex", "-texre5", "-re6", "ps3.arc"}, console);
  const std::vector<uint8_t> dds = ReadBytes("ps3/a.dds");
  ASSERT_EQ(dds.size(), 128 + image.size());
  EXPECT_EQ(U32At(dds, 16), 8u);
  // Just the header is converted from big-endian; the pixels arrive in the DDS in the order the
  // TEX holds them.
  EXPECT_EQ(std::vector<uint8_t>(dds.begin() + 128, dds.end()), image);
  EXPECT_NE(ReadText("ps3/a.txt").find("\r\nTextype=21\r\nWidth=8\r\nHeight=4\r\nMips=3\r\n"), std::string::npos);

  WriteBytes("ps3/a.tex", {0});
  console.clear();
  RunAppending({"-c", "-ps3", "-tex", "-texre5", "-re6", "ps3"}, console);
  EXPECT_NE(console.find("Updated ps3\\a.tex with DDS image data.\n"), std::string::npos) << console;
  EXPECT_EQ(ReadBytes("ps3/a.tex"), tex);
}

}  // namespace
