/*
 * Tests converting TEX textures to DDS images with a text description, and building TEX files back
 * from edited pictures. Export tests build a TEX in memory from chosen header fields, mip offsets
 * and pattern bytes, run it through ExportDds, then compare header words, image bytes, description
 * text or the printed message. Import tests go the other way: they parse descriptions, estimate
 * mip offsets, choose between a DDS and a PNG, and decode every level of a freshly built TEX.
 * Tests on the TexDds fixture share its settings, log and console, so the TEX version has to be
 * set before an export and the console cleared before a message is compared.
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

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "tests/dds_samples.h"
#include "tests/stored_pixels.h"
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

// The export in memory in the chosen TEX version, its messages printed.
bool ExportDds(Log& log, const RunOptions& settings, const std::vector<uint8_t>& tex, const std::string& baseName,
               bool bigEndian, DdsExport& dds) {
  // Messages are collected first and printed whether or not the conversion succeeded, because the
  // refusal tests read the error text from the console after a false result.
  Diagnostics diagnostics;
  const bool exported =
      ConvertTexToDds(tex.data(), tex.size(), baseName, bigEndian, settings.texVersion, diagnostics, dds);
  diagnostics.Print(log);
  return exported;
}

// ---- Format codes and kinds -------------------------------------------------------------

struct FormatCase {
  TexVersion version;
  uint8_t code;
  // An empty string differs from nullptr: it means the export succeeds with a FourCC field of
  // zero, as for uncompressed images.
  const char* expectedFourCC;  // nullptr: refused with the message
  const char* message;
};

// The same code can mean different formats in the two versions: 25 gives DXT1 for RE6 but ATI1 for
// DMC4SE, and 31 gives DXT5 or ATI2. Refusals come in two wordings, "Unrecognized" and
// "Unsupported", so a code moved from one group to the other fails here too.
TEST_F(TexDds, Re6FormatCodesChooseTheirKindOrAreRefused) {
  const FormatCase cases[] = {
      {TexVersion::RE6, 25, "DXT1", nullptr},
      {TexVersion::DMC4SE, 25, "ATI1", nullptr},
      {TexVersion::RE6, 31, "DXT5", nullptr},
      {TexVersion::DMC4SE, 31, "ATI2", nullptr},
      {TexVersion::RE6, 27, "ATI2", nullptr},
      {TexVersion::DMC4SE, 27, "ATI2", nullptr},
      {TexVersion::RE6, 7, "", nullptr},
      {TexVersion::DMC4SE, 45, "", nullptr},
      {TexVersion::RE6, 20, "DXT1", nullptr},
      {TexVersion::RE6, 30, "DXT1", nullptr},
      {TexVersion::RE6, 21, "DXT3", nullptr},
      {TexVersion::DMC4SE, 22, "DXT3", nullptr},
      {TexVersion::RE6, 47, "DXT5", nullptr},
      {TexVersion::RE6, 33, "DXT5", nullptr},
      {TexVersion::RE6, 55, nullptr, "Error: Unrecognized DDS format 0x37 with some\\tex.tex.\n"},
      {TexVersion::DMC4SE, 255, nullptr, "Error: Unrecognized DDS format 0xFF with some\\tex.tex.\n"},
      {TexVersion::RE6, 10, nullptr, "Error: Unsupported DDS format 0xA with some\\tex.tex.\n"},
      {TexVersion::RE6, 0, nullptr, "Error: Unsupported DDS format 0x0 with some\\tex.tex.\n"},
      {TexVersion::DMC4SE, 54, nullptr, "Error: Unsupported DDS format 0x36 with some\\tex.tex.\n"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(int(c.code));
    // The version is set for each case because ExportDds reads it from the settings, and
    // neighbouring cases switch between RE6 and DMC4SE.
    settings.texVersion = c.version;
    console.clear();
    Re6Fields fields;
    fields.code = c.code;
    // The one mip offset is 20: a 16-byte header plus one 4-byte offset entry.
    const std::vector<uint8_t> tex = Re6Tex(fields, {20}, Pattern(8), false);
    DdsExport dds;
    const bool exported = ExportDds(log, settings, tex, "some\\tex", false, dds);
    // A refused export ends the case here, since the header in dds has no meaning after a false
    // result.
    if (!c.expectedFourCC) {
      EXPECT_FALSE(exported);
      EXPECT_EQ(console, c.message);
      continue;
    }
    ASSERT_TRUE(exported);
    EXPECT_EQ(console, "");
    // Starting from zero lets the empty string work as well: nothing is copied and the expected
    // FourCC stays 0. A four-letter code fills all four bytes, without its terminator.
    uint32_t expected = 0;
    std::memcpy(&expected, c.expectedFourCC, std::strlen(c.expectedFourCC));
    EXPECT_EQ(LoadU32(&dds.header[84], false), expected);
  }
}

// RE5 stores the format as a 32-bit type that is either a FourCC or a plain number. Type 21
// exports with a FourCC of 0, while 22 and ATI2 are refused, although ATI2 is a valid kind for the
// other versions.
TEST_F(TexDds, Re5TextureTypesChooseTheirKindOrAreRefused) {
  settings.texVersion = TexVersion::RE5;
  struct Case {
    uint32_t type;
    uint32_t expectedFourCC;
    bool exported;
  };
  for (const Case& c : {Case{FourCC("DXT1"), FourCC("DXT1"), true}, Case{FourCC("DXT3"), FourCC("DXT3"), true},
                        Case{FourCC("DXT5"), FourCC("DXT5"), true}, Case{21, 0, true}, Case{FourCC("ATI2"), 0, false},
                        Case{22, 0, false}}) {
    console.clear();
    Re5Fields fields;
    fields.type = c.type;
    // The offset 44 is a 40-byte RE5 header plus one 4-byte offset entry.
    const std::vector<uint8_t> tex = Re5Tex(fields, {44}, Pattern(8), false);
    DdsExport dds;
    EXPECT_EQ(ExportDds(log, settings, tex, "a\\b", false, dds), c.exported) << c.type;
    // The refusal message prints the type as a signed decimal number, so ATI2 (0x32495441) appears
    // as 843666497. Unlike the RE6 message, it names the texture without adding ".tex".
    if (c.exported)
      EXPECT_EQ(LoadU32(&dds.header[84], false), c.expectedFourCC);
    else
      EXPECT_EQ(console, "Error: Unrecognized DDS format " + std::to_string(int32_t(c.type)) + " with a\\b.\n");
  }
}

// ---- DDS header bytes -------------------------------------------------------------------

struct HeaderCase {
  DdsKind kind;
  uint32_t width, height, mips;
  // For the uncompressed kind, pitch is the bytes of one row; for the block formats it is the byte
  // size of the whole top level.
  uint32_t flags, pitch, pixelFlags, fourCC, bitCount, caps;
  bool rgbMasks;
};

// Block counts round up: 10 x 6 pixels need 3 x 2 blocks, so DXT1 has a linear size of 3 * 2 * 8 =
// 48, while RGBA has a row of 10 * 4 = 40 bytes. The caps word follows the kind and not the mip
// count: RGBA with 3 levels expects 0x1000, and ATI1 with a single level expects 0x401008.
TEST(DdsHeader, EveryKindWritesItsFieldsAndPitchOrLinearSize) {
  const HeaderCase cases[] = {
      {DdsKind::Rgba, 10, 6, 3, 0x0000100F, 40, 0x41, 0, 32, 0x00001000, true},
      {DdsKind::Dxt1, 10, 6, 2, 0x00021007, 3 * 2 * 8, 0x4, FourCC("DXT1"), 0, 0x00001000, false},
      {DdsKind::Dxt3, 10, 6, 1, 0x00021007, 3 * 2 * 16, 0x4, FourCC("DXT3"), 0, 0x00001000, false},
      {DdsKind::Dxt5, 256, 128, 9, 0x00021007, 64 * 32 * 16, 0x4, FourCC("DXT5"), 0, 0x00401008, false},
      {DdsKind::Ati1, 5, 5, 1, 0x000A1007, 2 * 2 * 8, 0x4, FourCC("ATI1"), 0, 0x00401008, false},
      {DdsKind::Ati2, 4, 12, 4, 0x000A1007, 1 * 3 * 16, 0x80000004, FourCC("ATI2"), FourCC("A2XY"), 0x00401008, false},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(DdsKindName(c.kind));
    // The buffer starts as zeros and is compared whole, so a field that is not put below must be
    // zero in the built header as well. The 128 bytes are the 4-byte magic and the 124-byte
    // header, whose own size goes in at offset 4.
    std::vector<uint8_t> expected(128, 0);
    auto put = [&](std::size_t offset, uint32_t value) { StoreU32(&expected[offset], value, false); };
    put(0, FourCC("DDS "));
    put(4, 124);
    put(8, c.flags);
    // Height comes before width in a DDS header.
    put(12, c.height);
    put(16, c.width);
    put(20, c.pitch);
    put(28, c.mips);
    put(76, 32);
    put(80, c.pixelFlags);
    put(84, c.fourCC);
    put(88, c.bitCount);
    // The masks put blue in the lowest byte and alpha in the highest, so a pixel lies in memory as
    // blue, green, red, alpha.
    if (c.rgbMasks) {
      put(92, 0x00FF0000);
      put(96, 0x0000FF00);
      put(100, 0x000000FF);
      put(104, 0xFF000000);
    }
    put(108, c.caps);
    const auto header = BuildDdsHeader(c.kind, c.width, c.height, c.mips);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
  }
}

// The image is 100 bytes, fewer than the two DXT3 levels would take (96 + 32 = 128). The export
// must pass on exactly the bytes after the offset table, without padding them or measuring them
// against the dimensions.
TEST_F(TexDds, ExportPutsTheHeaderBeforeTheImageBytesAndDropsTheOffsetTable) {
  settings.texVersion = TexVersion::RE5;
  Re5Fields fields;
  fields.type = FourCC("DXT3");
  fields.width = 10;
  fields.height = 6;
  fields.mips = 2;
  const std::vector<uint8_t> image = Pattern(100);
  // The offsets follow from the layout: the 40-byte header and two 4-byte entries end at 48, and
  // the 96 bytes of the first level put the second at 144.
  const std::vector<uint8_t> tex = Re5Tex(fields, {48, 144}, image, false);
  DdsExport dds;
  ASSERT_TRUE(ExportDds(log, settings, tex, "t", false, dds));
  const std::vector<uint8_t> header(dds.header.begin(), dds.header.end());
  EXPECT_EQ(U32At(header, 8), 0x00021007u) << "a DXT1-style header";
  EXPECT_EQ(U32At(header, 20), 3u * 2 * 16);
  EXPECT_EQ(U32At(header, 28), 2u);
  EXPECT_EQ(U32At(header, 108), 0x00001000u);
  EXPECT_EQ(std::vector<uint8_t>(dds.image, dds.image + dds.imageSize), image);
}

// ---- Description text -------------------------------------------------------------------

TEST_F(TexDds, DescriptionsListTheirFieldsInOrderWithCrLf) {
  settings.texVersion = TexVersion::RE5;
  Re5Fields re5;
  re5.type = FourCC("DXT5");
  re5.width = 512;
  re5.height = 256;
  re5.mips = 1;
  re5.uint3 = 0xFFFFFFFE;
  const std::vector<uint8_t> re5Tex = Re5Tex(re5, {44}, Pattern(16), false);
  DdsExport dds;
  ASSERT_TRUE(ExportDds(log, settings, re5Tex, "t", false, dds));
  EXPECT_EQ(dds.description,
            "TEX\r\nTexversion=RE5\r\nTextype=894720068\r\nWidth=512\r\nHeight=256\r\nMips=1\r\n"
            "Byte1=5\r\nByte2=6\r\nByte3=7\r\nFloat1=0.500000\r\nFloat2=-2.250000\r\nFloat3=1024.125000\r\n"
            "Uint1=16909060\r\nUint2=-559038737\r\nUint3=-2\r\n");

  // The two versions share one layout and differ only in the Texversion line. The same dds is
  // filled again each time, so an export has to replace the previous description and not append to
  // it.
  for (TexVersion version : {TexVersion::RE6, TexVersion::DMC4SE}) {
    settings.texVersion = version;
    Re6Fields re6;
    re6.code = 27;
    re6.width = 1024;
    re6.height = 2;
    re6.mips = 1;
    const std::vector<uint8_t> re6Tex = Re6Tex(re6, {20}, Pattern(16), false);
    ASSERT_TRUE(ExportDds(log, settings, re6Tex, "t", false, dds));
    EXPECT_EQ(dds.description, std::string("TEX\r\nTexversion=") + (version == TexVersion::RE6 ? "RE6" : "DMC4SE") +
                                   "\r\nTextype=27\r\nWidth=1024\r\nHeight=2\r\nMips=1\r\nUint1=-2147483606\r\n"
                                   "Byte1=9\r\nByte2=200\r\nByte3=1\r\nDDSFormat=3Dc/ATI2\r\n");
  }
}

// ---- Export to files --------------------------------------------------------------------

TEST_F(TexDds, BigEndianHeadersAreReadInTheirOwnOrderAndTheImageIsCopiedAsIs) {
  const std::vector<uint8_t> image = Pattern(40);
  DdsExport little, big;

  settings.texVersion = TexVersion::RE5;
  Re5Fields re5;
  re5.type = FourCC("DXT5");
  re5.width = 64;
  re5.height = 32;
  re5.mips = 2;
  // A 64 x 32 DXT5 level is 16 * 8 blocks of 16 bytes, 2048 in all, so the second level is listed
  // at 48 + 2048 = 2096. The 40 bytes of image do not reach that far, and the export must still
  // succeed.
  const std::vector<uint8_t> re5Big = Re5Tex(re5, {48, 2096}, image, true);
  // The magic is stored as a 32-bit word as well, so in big-endian order "TEX" and its zero byte
  // come out reversed.
  EXPECT_EQ(std::vector<uint8_t>(re5Big.begin(), re5Big.begin() + 4), (std::vector<uint8_t>{0, 'X', 'E', 'T'}));
  ASSERT_TRUE(ExportDds(log, settings, re5Big, "t", true, big));
  const std::vector<uint8_t> re5Little = Re5Tex(re5, {48, 2096}, image, false);
  ASSERT_TRUE(ExportDds(log, settings, re5Little, "t", false, little));
  EXPECT_EQ(big.header, little.header);
  EXPECT_EQ(big.description, little.description);
  EXPECT_EQ(std::vector<uint8_t>(big.image, big.image + big.imageSize), image);

  settings.texVersion = TexVersion::RE6;
  Re6Fields re6;
  re6.width = 64;
  re6.height = 32;
  re6.mips = 2;
  // Here the table ends at 16 + 2 * 4 = 24, and a first level of 16 * 8 blocks of 8 bytes puts the
  // second at 1048.
  const std::vector<uint8_t> re6Big = Re6Tex(re6, {24, 1048}, image, true);
  EXPECT_EQ(re6Big[11], 2) << "the mip count is the last byte of the big-endian dimension word";
  ASSERT_TRUE(ExportDds(log, settings, re6Big, "t", true, big));
  const std::vector<uint8_t> re6Little = Re6Tex(re6, {24, 1048}, image, false);
  ASSERT_TRUE(ExportDds(log, settings, re6Little, "t", false, little));
  EXPECT_EQ(big.header, little.header);
  EXPECT_EQ(big.description, little.description);
  EXPECT_EQ(std::vector<uint8_t>(big.image, big.image + big.imageSize), image);
}

// The word packs mips into bits 0 to 7, width / 4 into bits 8 to 19 and height / 2 into bits 20 to
// 31. For 256 x 128 both stored sizes are 64.
TEST(TexHeaderRe6, DimensionWordHoldsMipsQuarterWidthAndHalfHeight) {
  TexHeaderRe6 header;
  header.width = 256;
  header.height = 128;
  header.mipCount = 9;
  EXPECT_EQ(header.DimensionWord(), 9u | 64u << 8 | 64u << 20);
  TexHeaderRe6 decoded;
  // With every size bit set, each 12-bit field holds 4095, which gives the largest sizes the word
  // can carry: 4095 * 4 = 16380 and 4095 * 2 = 8190. The low byte must not leak into the width.
  decoded.SetDimensionWord(0xFFFFFF05);
  EXPECT_EQ(decoded.mipCount, 5);
  EXPECT_EQ(decoded.width, 16380u);
  EXPECT_EQ(decoded.height, 8190u);
}

// ---- Reading descriptions ---------------------------------------------------------------

struct AcceptanceCase {
  TexVersion version;
  // A view with its length, not a C string, because one case has a zero byte inside its text.
  std::string_view text;
  bool accepted;
};

// RE6 and DMC4SE accept each other's descriptions, while RE5 stands apart in both directions. A
// description without a Texversion line is refused, and so is one where a later Texversion line
// disagrees with an earlier one.
TEST(TexDescriptionReading, TexversionDecidesWhichDescriptionsAreAccepted) {
  using namespace std::literals;
  // Matching is loose in places: the first line may go on after "TEX", the version may sit inside
  // a longer value ("xxRE5yy"), and the key may sit inside a longer key. It is strict in others: a
  // line without an equals sign refuses the description, even when a good Texversion follows.
  const AcceptanceCase cases[] = {
      {TexVersion::RE6, "TEX\r\nTexversion=DMC4SE\r\n"sv, true},
      {TexVersion::DMC4SE, "TEX\r\nTexversion=RE6\r\n"sv, true},
      {TexVersion::RE6, "TEX\r\nTexversion=RE5\r\n"sv, false},
      {TexVersion::RE5, "TEX\r\nTexversion=RE6\r\n"sv, false},
      {TexVersion::RE5, "TEX\r\nTexversion=DMC4SE\r\n"sv, false},
      {TexVersion::RE5, "TEX\nTexversion=xxRE5yy\n"sv, true},
      {TexVersion::RE6, "TEX\r\nTextype=19\r\nWidth=4\r\nHeight=4\r\nMips=1\r\nUint1=1\r\n"sv, false},
      {TexVersion::RE6, "TEXTURE\r\nTexversion=RE6"sv, true},
      {TexVersion::RE6, "DDS\r\nTexversion=RE6\r\n"sv, false},
      {TexVersion::RE6, ""sv, false},
      {TexVersion::RE6, "TEX\r\nNo equals sign\r\nTexversion=RE6\r\n"sv, false},
      {TexVersion::RE6, "TEX\r\nTexversion=RE6\r\nTexversion=RE5\r\n"sv, false},
      {TexVersion::RE6, "TEX\r\nMyTexversionKey=DMC4SE\r\n"sv, true},
      {TexVersion::RE6, "T\0EX\r\nTexversion=RE6\r\n"sv, false},
  };
  for (const AcceptanceCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::string_view text = c.text;
    // The header type selects the parser, so the version of the case decides which one is filled.
    // RE6 and DMC4SE use the same type.
    if (c.version == TexVersion::RE5) {
      TexHeaderRe5 header;
      EXPECT_EQ(ParseTexDescription(text, header), c.accepted);
    } else {
      TexHeaderRe6 header;
      EXPECT_EQ(ParseTexDescription(text, header), c.accepted);
    }
  }
}

// Pins how loosely lines are read. A key matches when it contains a known name, the first name
// that fits wins, and a later line overwrites an earlier one.
TEST(TexDescriptionReading, KeysMatchBySubstringInOrderAndValuesKeepLaterEquals) {
  TexHeaderRe5 re5;
  ASSERT_TRUE(
      ParseTexDescription("TEX\r\n"
                          "Texversion=RE5\r\n"
                          "Uint1=5=6\r\n"
                          "Uint12=9\r\n"          // contains "Uint1": sets Uint1 again
                          "TextypeWidth=300\r\n"  // "Width" is tried before "Textype"
                          "Height=  -3\r\n"
                          "Mips=258\r\n"  // truncated to the byte
                          "Byte2=abc\r\n"
                          "Float2=1.5e1\r\n"
                          "Uint3=4294967295\r\n"
                          "Uint2=-1\r\n"
                          "\r\n"
                          "Byte1=8\r\n",
                          re5));
  // "5=6" set this to 5 first, and the Uint12 line then replaced it with 9.
  EXPECT_EQ(re5.uint1, 9u);
  EXPECT_EQ(re5.width, 300);
  EXPECT_EQ(re5.textureType, 0u);
  // -3 wraps in the 16-bit field to 65533; the spaces before the number are skipped.
  EXPECT_EQ(re5.height, uint16_t(-3));
  // 258 is 0x102, of which the byte keeps 0x02.
  EXPECT_EQ(re5.mipCount, 2);
  EXPECT_EQ(re5.byte2, 0);
  EXPECT_EQ(re5.float2, 15.0f);
  EXPECT_EQ(re5.uint3, 0x7FFFFFFFu) << "values past the 32-bit range saturate";
  // -1 is within the signed range, so it keeps its bits and does not saturate as 4294967295 does.
  EXPECT_EQ(re5.uint2, 0xFFFFFFFFu);
  EXPECT_EQ(re5.byte1, 0) << "the empty line ends the reading";

  TexHeaderRe6 re6;
  ASSERT_TRUE(
      ParseTexDescription("TEX\r\nTexversion=RE6\r\nUint1=5=6\r\nTextype=31\r\nByte1=1\r\nByte2=2\r\n"
                          "Byte3=3\r\nMips=4\r\nWidth=512\r\nFloat1=2.0\r\nDDSFormat=DXT5\r\n",
                          re6));
  // The value is everything after the first equals sign, and the number ends at the second one.
  EXPECT_EQ(re6.uint1, 5u);
  EXPECT_EQ(re6.formatCode, 31);
  // From the lowest byte up, the word holds byte1 (1), the format code (31 = 0x1F), byte2 (2) and
  // byte3 (3).
  EXPECT_EQ(re6.FormatWord(), 0x03021F01u);
  EXPECT_EQ(re6.mipCount, 4);
  EXPECT_EQ(re6.width, 0u) << "the width comes from the DDS";
}

// "Byte1=" and 1054 digits make exactly 1060 characters, so "Uint1=12" begins the second piece and
// is parsed as a line of its own. Changing the digit count shifts the cut and breaks the test.
TEST(TexDescriptionReading, LongLinesAreReadInPiecesOf1060Characters) {
  // The key of the second piece decides: "Uint1" hides at its start.
  const std::string text = "TEX\nTexversion=RE6\nByte1=" + std::string(1054, '7') + "Uint1=12\n";
  TexHeaderRe6 header;
  ASSERT_TRUE(ParseTexDescription(text, header));
  // Read as one line, the text would belong to the key "Byte1" and uint1 would not become 12.
  EXPECT_EQ(header.uint1, 12u);
}

// ---- Import -----------------------------------------------------------------------------

TEST(DdsImportOffsets, EstimatesFollowThePixelFormatAndFixUpTheLastLevel) {
  struct Case {
    // headerLength is the offset of the first level, which is where every expected list starts.
    uint32_t width, height, mips, fourCC, bitCount, headerLength;
    std::vector<uint32_t> expected;
  };
  // Sizes are counted from pixels, without rounding up to whole blocks. The first case has half a
  // byte per pixel, so 256 x 256 takes 32768 bytes (76 to 32844) and 2 x 2 takes 2 (43764 to
  // 43766). The last offset is not always the plain sum: in the 256 x 128 DXT5 case the 2 x 1
  // level would take 2 bytes, yet the final offset lies 10 further on.
  const Case cases[] = {
      {256, 256, 9, FourCC("DXT1"), 0, 76, {76, 32844, 41036, 43084, 43596, 43724, 43756, 43764, 43766}},
      {256, 128, 9, FourCC("DXT5"), 0, 52, {52, 32820, 41012, 43060, 43572, 43700, 43732, 43740, 43750}},
      {256, 128, 9, FourCC("DXT1"), 0, 52, {52, 16436, 20532, 21556, 21812, 21876, 21892, 21896, 21901}},
      {8, 4, 3, 0, 32, 52, {52, 180, 244}},
      {8, 4, 3, 0, 24, 52, {52, 148, 196}},
      {8, 4, 3, 0, 16, 52, {52, 84, 100}},
      {4, 4, 1, FourCC("ATI2"), FourCC("A2XY"), 16, {16}},
      {4, 2, 2, FourCC("ATI1"), 0, 24, {24, 36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bitCount);
    DdsImageInfo info;
    info.width = c.width;
    info.height = c.height;
    info.mipCount = c.mips;
    info.fourCC = c.fourCC;
    info.rgbBitCount = c.bitCount;
    EXPECT_EQ(EstimateMipOffsets(info, c.mips, c.headerLength), c.expected);
  }
}

// When both files are there, the newer one wins and a warning names it. With equal times the
// description decides: an "Image=PNG" line names the PNG, and its absence the DDS. With one file
// there is no warning, and with neither the DDS path is returned even if the description names the
// PNG.
TEST_F(TexDds, OfAnExportedImageAndAPngTheNewerIsImportedAndTheRunSaysWhich) {
  ScratchFolder scratch;
  const std::string dds = "a.dds", png = "a.png";
  const std::string ddsDescription = "TEX\r\nTexversion=RE6\r\nTextype=7\r\n";
  const std::string pngDescription = ddsDescription + "Image=PNG\r\n";
  struct Case {
    const char* name;
    bool dds, png;
    int pngAge;  // seconds the PNG is older than the DDS (negative: newer)
    std::string description;
    std::string chosen;
    const char* message;
  };
  const Case cases[] = {
      {"only the DDS", true, false, 0, ddsDescription, dds, ""},
      {"only the PNG", false, true, 0, ddsDescription, png, ""},
      {"neither", false, false, 0, pngDescription, dds, ""},
      {"a newer PNG beside the exported DDS", true, true, -60, ddsDescription, png,
       "Warning: Both a.dds and a.png are there; a.png is imported, the newer.\n"},
      {"a newer DDS beside the exported PNG", true, true, 60, pngDescription, dds,
       "Warning: Both a.dds and a.png are there; a.dds is imported, the newer.\n"},
      {"as new, the description's DDS", true, true, 0, ddsDescription, dds,
       "Warning: Both a.dds and a.png are there; a.dds is imported, the one its description names.\n"},
      {"as new, the description's PNG", true, true, 0, pngDescription, png,
       "Warning: Both a.dds and a.png are there; a.png is imported, the one its description names.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed first, so that one left from the previous case cannot count as
    // present. Removing a missing file is no error.
    fs::remove(dds);
    fs::remove(png);
    if (c.dds) WriteText(dds, "d");
    if (c.png) WriteText(png, "p");
    // The PNG's time is derived from the DDS's and not from the clock, so that equal times are
    // exactly equal. An age of -60 makes the PNG 60 seconds newer.
    if (c.dds && c.png) fs::last_write_time(png, fs::last_write_time(dds) - std::chrono::seconds(c.pngAge));
    Diagnostics diagnostics;
    EXPECT_EQ(ChooseImageToImport(dds, png, c.description, diagnostics), c.chosen);
    console.clear();
    diagnostics.Print(log);
    EXPECT_EQ(console, c.message);
  }
}

// ---- Edited images of every kind go back into the TEX ----------------------------------

// The largest difference of each channel between two pictures, where `where` holds.
// The next mip level: each pixel the mean of a 2 x 2 block (a side of 1 stays 1).
std::vector<float> HalvedByBox(const std::vector<float>& level, uint32_t width, uint32_t height) {
  // The level holds four floats per pixel in packed rows. Source rows and columns are clamped to
  // the last one, so a side of 1 is read twice and the sum of four samples can still be divided by
  // 4: a 2 x 1 level with values 0.2 and 0.6 gives (0.2 + 0.6 + 0.2 + 0.6) / 4 = 0.4.
  const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
  std::vector<float> half(std::size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (uint32_t dy = 0; dy < 2; ++dy)
          for (uint32_t dx = 0; dx < 2; ++dx)
            sum += level[(std::min(2 * y + dy, height - 1) * std::size_t(width) + std::min(2 * x + dx, width - 1)) * 4 +
                         c];
        half[(std::size_t(y) * w + x) * 4 + c] = sum / 4;
      }
  return half;
}

// Rounds a level of floats from 0 to 1 to the nearest bytes. This happens only for the comparison;
// the next level is made from the unrounded floats, so rounding errors do not add up down the
// chain.
std::vector<Rgba> Quantised(const std::vector<float>& level) {
  std::vector<Rgba> pixels(level.size() / 4);
  const auto byte = [](float value) { return uint8_t(std::lround(value * 255)); };
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {byte(level[4 * i]), byte(level[4 * i + 1]), byte(level[4 * i + 2]), byte(level[4 * i + 3])};
  return pixels;
}

// The header is given no width or height, so the sizes found in the TEX must come from the
// picture, while the level count and the other fields come from the header. 32 x 16 with 6 levels
// is a full chain, since the longer side goes 32, 16, 8, 4, 2, 1.
TEST_F(TexDds, PictureTakesItsSizeAndTheTexLevelsMadeByTheBoxFilter) {
  struct Case {
    const char* name;
    uint8_t code;
    Stored stored;
    uint32_t width, height, texLevels;
  };
  const Case cases[] = {
      {"RGBA, larger, every level", 7, Stored::Bgra, 32, 16, 6},
      {"RGBA, one level", 7, Stored::Bgra, 16, 16, 1},
      {"DXT1, three levels", 19, Stored::Dxt1, 16, 16, 3},
      {"DXT5, smaller, every level", 23, Stored::Dxt5, 8, 8, 4},
      {"DXT3, wide", 21, Stored::Dxt3, 32, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexHeaderRe6 header;
    header.uint1 = 0x8000002A;
    header.formatCode = c.code;
    header.mipCount = uint8_t(c.texLevels);
    header.byte1 = 9;
    const std::vector<uint8_t> rgba = EditedPicture(c.width, c.height);
    std::vector<uint8_t> tex;
    Diagnostics diagnostics;
    ASSERT_TRUE(BuildTexFromPicture(header, TexVersion::RE6, FloatPicture(rgba, c.width, c.height), false, "p.png",
                                    diagnostics, tex));
    const std::size_t headerLength = 16 + 4 * c.texLevels;
    ASSERT_GE(tex.size(), headerLength);
    EXPECT_EQ(U32At(tex, 4), 0x8000002Au);
    // For 32 x 16 with 6 levels this is 6 | 8 << 8 | 8 << 20 = 0x00800806.
    EXPECT_EQ(U32At(tex, 8), c.texLevels | c.width / 4 << 8 | c.height / 2 << 20);
    EXPECT_EQ(U32At(tex, 12), 9u | uint32_t(c.code) << 8);

    std::vector<float> level(rgba.begin(), rgba.end());
    for (float& value : level) value /= 255.0f;
    std::size_t at = headerLength;
    // Levels lie one after the other from the largest down, straight after the offset table, and
    // at moves along by the stored size of each.
    for (uint32_t i = 0; i < c.texLevels; ++i) {
      SCOPED_TRACE(testing::Message() << "level " << i);
      const uint32_t w = std::max(1u, c.width >> i), h = std::max(1u, c.height >> i);
      // The halving needs the size of the level it reads, hence i - 1. Level 0 is the picture
      // itself.
      if (i > 0) level = HalvedByBox(level, std::max(1u, c.width >> (i - 1)), std::max(1u, c.height >> (i - 1)));
      // This must stop the test before the decoder reads past the end of a TEX that is too short.
      ASSERT_LE(at + StoredBytes(c.stored, w, h), tex.size());
      ExpectWithinFormatError(c.stored, DecodeStored(c.stored, &tex[at], w, h), Quantised(level), i == 0);
      at += StoredBytes(c.stored, w, h);
    }
    EXPECT_EQ(at, tex.size()) << "the data is every level and nothing more";
  }

  // The TEX keeps its level count, which a picture too small for it cannot fill.
  TexHeaderRe6 header;
  header.formatCode = 7;
  header.mipCount = 5;
  std::vector<uint8_t> tex;
  Diagnostics diagnostics;
  // A 4 x 2 picture has only the levels 4 x 2, 2 x 1 and 1 x 1, so 5 levels cannot be filled. The
  // build must fail and not quietly lower the count.
  EXPECT_FALSE(BuildTexFromPicture(header, TexVersion::RE6, FloatPicture(EditedPicture(4, 2), 4, 2), false, "p.png",
                                   diagnostics, tex));
  diagnostics.Print(log);
  EXPECT_EQ(console,
            "Error: p.png is 4 x 2 pixels, too small for the 5 mip levels of its TEX (3 at most). TEX not updated.\n");
}

}  // namespace
