/*
 * Checks the conversion of LOT files to text and back, from single fields up to a full pack and
 * extract run. BuildLot turns TestEntry fixtures into a binary image, Export writes the text of
 * such an image below out, and Import rebuilds a.lot from a text written beside it. The images are
 * laid out here, independently of the converter, so a layout mistake shared by export and import
 * still shows. Paths are relative, so each test creates its ScratchFolder before it touches a
 * file.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "common/byte_reader.h"
#include "common/log.h"
#include "common/text_line.h"
#include "convert/lot.h"
#include "formats/conversion_writer.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// One entry of a LOT fixture. Its fixed fields are derived from seed so that every field
// holds a different value, with negative ones among them.
struct TestEntry {
  uint32_t number;
  uint32_t type;
  // Has to hold as many bytes as type calls for (none for 3, one for 27, thirty for 23).
  // AppendEntry writes it unchecked, and a wrong length would shift the fields that follow.
  std::vector<int8_t> extra;
  std::string string1;
  std::string typeName;
  int seed;
};

// With a positive seed, even k gives a positive value and odd k a negative one: seed 1 yields 100,
// -101, 102.
int32_t IntField(int seed, int k) { return (k % 2 ? -1 : 1) * (seed * 100 + k); }
// The cast wraps into the signed byte range: seed 1 with k = 7 gives 20 + 119 = 139, stored as
// -117. Expected texts list the wrapped values.
int8_t ByteField(int seed, int k) { return static_cast<int8_t>(seed * 20 + k * 17); }
// Steps of one half are exact in binary, so ten decimals in the text are enough to get the same
// bits back. Seed 3 with k = 0 gives 1.0.
float FloatField(int seed, int k) { return static_cast<float>(seed) + 0.5f * static_cast<float>(k) - 2.0f; }

// Writes the fields in file order. Each lambda advances its own counter, so a value depends on the
// field's place among those of its kind: int7 is the fifth integer and gets k = 4, which is 104
// for seed 1. Adding, dropping or moving a call changes later values that the tests spell out.
void AppendEntry(ByteWriter& w, const TestEntry& e) {
  int ints = 0, bytes = 0, floats = 0;
  auto i32 = [&] { w.U32(static_cast<uint32_t>(IntField(e.seed, ints++))); };
  auto i8 = [&] { w.U8(static_cast<uint8_t>(ByteField(e.seed, bytes++))); };
  auto f32 = [&] { w.F32(FloatField(e.seed, floats++)); };
  // The length takes in the terminator of c_str(), so an empty string still takes one byte.
  auto text = [&](const std::string& s) { w.Bytes(s.c_str(), s.size() + 1); };
  w.U32(e.number);
  w.U32(e.type);
  for (int8_t x : e.extra) w.U8(static_cast<uint8_t>(x));
  i32();                              // int2
  for (int k = 0; k < 7; ++k) i8();   // byte11..byte14, byte1..byte3
  for (int k = 0; k < 3; ++k) i32();  // int4..int6
  for (int k = 0; k < 3; ++k) i8();   // byte4, byte5, byte7
  i32();                              // int7
  text(e.string1);
  i8();                                // byte8
  for (int k = 0; k < 12; ++k) i32();  // int8..int19
  text(e.typeName);
  i32();                              // int20
  for (int k = 0; k < 5; ++k) f32();  // position, float1, float2
  i32();                              // int21
  for (int k = 0; k < 4; ++k) f32();  // scale, float3
  i8();                               // byte10
}

// Puts a 12-byte header (magic, version, count) before the entries; the magic's fourth byte is the
// NUL of the literal. An entry with two empty strings takes 134 bytes plus its extra bytes, the
// figure behind the size checks further down.
std::vector<uint8_t> BuildLot(uint32_t version, const std::vector<TestEntry>& entries) {
  ByteWriter w;
  w.Bytes("lot", 4);
  w.U32(version);
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const TestEntry& e : entries) AppendEntry(w, e);
  return w.Data();
}

// Values start at -100 and rise by 9. From the 27th on they pass 127 and wrap: i = 29 gives 161,
// stored as -95.
std::vector<int8_t> Extras(int count) {
  std::vector<int8_t> extra;
  for (int i = 0; i < count; ++i) extra.push_back(static_cast<int8_t>(i * 9 - 100));
  return extra;
}

// Exports data as "stage\\s01" with extension "lot"; the text path is stage\s01.lot.txt.
bool Export(const std::vector<uint8_t>& data, std::string* console = nullptr) {
  RunOptions settings;
  fs::create_directories("out/stage");
  std::string sink;
  ConsoleTextSink lines(sink);
  Log log(lines);
  const bool result = ExportAndWrite(
      ExportLotText, {"out", "stage\\s01", "lot", data.data(), data.size(), ConvertOptionsOf(settings)}, log);
  // Replaced, not appended to, so a test can reuse one string and still compare the output of its
  // latest call alone.
  if (console) *console = sink;
  return result;
}

const fs::path kTextPath = fs::path("out") / "stage" / "s01.lot.txt";

// Writes text as a.lot.txt beside a.lot and rebuilds a.lot from it.
bool Import(const std::string& text, std::string* console = nullptr) {
  RunOptions settings;
  WriteText("a.lot.txt", text);
  std::string sink;
  ConsoleTextSink lines(sink);
  Log log(lines);
  // a.lot need not exist beforehand, as its contents come from the text alone.
  const bool result = ImportThroughRow(log, settings, "LOT", "", "a.lot");
  if (console) *console = sink;
  return result;
}

// int1 is the entry's type. The number goes in without the zero padding that export uses ([ENTRY5]
// against [ENTRY0005]); import takes both forms.
std::string Section(uint32_t number, uint32_t type, const std::string& fields) {
  return "\r\n[ENTRY" + std::to_string(number) + "]\r\nint1 = " + std::to_string(type) + "\r\n" + fields;
}

// Entry numbers of a LOT image, read by hand for the uniqueness checks.
std::vector<uint32_t> EntryNumbers(const std::vector<uint8_t>& lot) {
  std::vector<uint32_t> numbers;
  ByteReader r(lot);
  r.Skip(8);
  const uint32_t count = r.U32();
  // Stopping at the first failed read keeps a bad count from running the loop on.
  for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
    numbers.push_back(r.U32());
    const uint32_t type = r.U32();
    EXPECT_TRUE(type == 3 || type == 0) << "the fixtures below use types without extra bytes";
    // Skips int2, seven bytes, int4 to int6, three bytes and int7. The strings vary in length, so
    // they are read up to their NUL between fixed stretches of 30, 49 and 45 bytes.
    r.Skip(4 + 7 + 12 + 3 + 4);
    r.CString();
    r.Skip(1 + 48);
    r.CString();
    r.Skip(4 + 20 + 4 + 16 + 1);
  }
  // Together these show that the stored count covers the image exactly, with no entry cut short
  // and no bytes left over.
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Remaining(), 0u);
  return numbers;
}

}  // namespace

// The file's own version, 9, is separate from the v1 in the text's first line. The entry number is
// padded to four digits, and Type gains a name in brackets that the binary does not hold.
TEST(LotExport, WritesEveryFieldInLayoutOrder) {
  ScratchFolder scratch;
  const std::vector<uint8_t> lot = BuildLot(9, {{7, 27, {-5}, "obj_a", "em0100", 1}});
  std::string console;
  ASSERT_TRUE(Export(lot, &console));
  EXPECT_EQ(console, "Wrote out\\stage\\s01.lot.txt\n");
  EXPECT_EQ(ReadText(kTextPath),
            "LOT (v1)\r\nversion = 9\r\ncount = 1\r\n"
            "\r\n[ENTRY0007]\r\nint1 = 27\r\nextra1 = -5\r\n"
            "int2 = 100\r\nbyte11 = 20\r\nbyte12 = 37\r\nbyte13 = 54\r\nbyte14 = 71\r\nbyte1 = 88\r\nbyte2 = 105\r\n"
            "byte3 = 122\r\nint4 = -101\r\nint5 = 102\r\nint6 = -103\r\nbyte4 = -117\r\nbyte5 = -100\r\nbyte7 = -83\r\n"
            "int7 = 104\r\nstring1 = obj_a\r\nbyte8 = -66\r\nint8 = -105\r\nint9 = 106\r\nint10 = -107\r\n"
            "int11 = 108\r\nint12 = -109\r\nint13 = 110\r\nint14 = -111\r\nint15 = 112\r\nint16 = -113\r\n"
            "int17 = 114\r\nint18 = -115\r\nint19 = 116\r\nType = em0100 (Goblin)\r\nint20 = -117\r\n"
            "PositionX = -1.0000000000\r\nPositionY = -0.5000000000\r\nPositionZ = 0.0000000000\r\n"
            "float1 = 0.5000000000\r\nfloat2 = 1.0000000000\r\nint21 = 118\r\nScaleX = 1.5000000000\r\n"
            "ScaleY = 2.0000000000\r\nScaleZ = 2.5000000000\r\nfloat3 = 3.0000000000\r\nbyte10 = -49\r\n");
}

TEST(LotExport, TypeDecidesHowManyExtraBytesAreListed) {
  struct Case {
    uint32_t type;
    int extraBytes;
  };
  for (const Case& c : {Case{3, 0}, Case{73, 0}, Case{27, 1}, Case{11, 2}, Case{14, 4}, Case{45, 5}, Case{6, 6},
                        Case{4, 7}, Case{34, 8}, Case{56, 9}, Case{19, 11}, Case{66, 29}, Case{23, 30}}) {
    ScratchFolder scratch;
    ASSERT_TRUE(Export(BuildLot(1, {{1, c.type, Extras(c.extraBytes), "", "x", 2}}))) << "type " << c.type;
    const std::string text = ReadText(kTextPath);
    // The " = " after the number keeps extra1 from matching extra10, and the line break added in
    // the searches ties a match to the start of a line.
    const std::string last = "extra" + std::to_string(c.extraBytes) + " = ";
    const std::string beyond = "extra" + std::to_string(c.extraBytes + 1) + " = ";
    if (c.extraBytes > 0) {
      EXPECT_NE(text.find("\r\n" + last), std::string::npos) << "type " << c.type;
    }
    EXPECT_EQ(text.find("\r\n" + beyond), std::string::npos) << "type " << c.type;
    // Seed 2 gives int2 = 200. With a wrong number of extra bytes consumed, int2 would be read
    // from shifted bytes and show another value.
    EXPECT_NE(text.find("int2 = 200\r\n"), std::string::npos) << "the fields follow the extra bytes";
  }
}

// The first entry is valid and the second is not: one bad entry gives up the whole export, not
// just its own block.
TEST(LotExport, UnsupportedTypeLeavesNoText) {
  ScratchFolder scratch;
  std::string console;
  EXPECT_FALSE(Export(BuildLot(1, {{1, 3, {}, "", "a", 1}, {2, 7, {}, "", "b", 2}}), &console));
  EXPECT_EQ(console, "Error: Unsupported type 7 with LOT file stage\\s01\n");
  EXPECT_FALSE(fs::exists(kTextPath));
}

TEST(LotExport, DataEndingInsideAnEntryLeavesNoText) {
  const std::vector<uint8_t> lot = BuildLot(1, {{1, 23, Extras(30), "abc", "em0100", 1}});
  // Every cut, from inside the first number to the last byte missing, also cuts a string
  // off from its NUL at the two places that matter.
  for (std::size_t size = 13; size < lot.size(); ++size) {
    ScratchFolder scratch;
    std::string console;
    const std::vector<uint8_t> cut(lot.begin(), lot.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(Export(cut, &console)) << size;
    EXPECT_EQ(console, "Error: Entry 1 of LOT file stage\\s01 runs past the end of its data.\n") << size;
    EXPECT_FALSE(fs::exists(kTextPath)) << size;
  }
}

// Data too short for the magic counts as a wrong magic. The message about the header needs a
// correct magic first, here with seven of the twelve bytes present.
TEST(LotExport, WrongMagicOrShortHeaderWritesNothing) {
  ScratchFolder scratch;
  std::string console;
  EXPECT_FALSE(Export({'l', 'o', 'x', 0, 1, 0, 0, 0, 0, 0, 0, 0}, &console));
  EXPECT_EQ(console, "Error: Magic is not correct for LOT file.\n");
  EXPECT_FALSE(Export({'l', 'o'}, &console));
  EXPECT_EQ(console, "Error: Magic is not correct for LOT file.\n");
  EXPECT_FALSE(Export({'l', 'o', 't', 0, 1, 0, 0}, &console));
  EXPECT_EQ(console, "Error: LOT file stage\\s01 ends inside its header.\n");
  EXPECT_FALSE(fs::exists(kTextPath));
}

// The walk takes the count as -1 and lists nothing although one entry is stored, while the count
// line prints the same bits unsigned. The export still succeeds.
TEST(LotExport, CountIsSignedAndBoundsTheWalk) {
  ScratchFolder scratch;
  std::vector<uint8_t> lot = BuildLot(1, {{1, 3, {}, "", "a", 1}});
  lot[8] = lot[9] = lot[10] = lot[11] = 0xFF;  // -1 entries: none listed
  ASSERT_TRUE(Export(lot));
  EXPECT_EQ(ReadText(kTextPath), "LOT (v1)\r\nversion = 1\r\ncount = 4294967295\r\n");
}

// The version and the number 4000000000 lie above the largest signed 32-bit value, and the entries
// mix 0, 4, 30 and 29 extra bytes with empty strings in either field, so a slip in sign or length
// in one direction breaks the comparison.
TEST(LotRoundTrip, RebuildsTheSameBytes) {
  ScratchFolder scratch;
  RunOptions settings;
  const std::vector<uint8_t> lot = BuildLot(0x80000001u, {
                                                             {5, 3, {}, "", "em0100", 1},
                                                             {6, 14, Extras(4), "marker_01", "npc", -3},
                                                             {4000000000u, 23, Extras(30), "", "em5101_00", 7},
                                                             {8, 66, Extras(29), "s", "", 12},
                                                         });
  ASSERT_TRUE(Export(lot));
  fs::copy_file(kTextPath, "a.lot.txt");
  WriteText("a.lot", "lot");
  std::string console;
  {
    ConsoleTextSink lines(console);
    Log log(lines);
    ASSERT_TRUE(ImportThroughRow(log, settings, "LOT", "", "a.lot"));
  }
  EXPECT_EQ(console, "Recreated a.lot from text file.\n");
  EXPECT_EQ(ReadBytes("a.lot"), lot);
  EXPECT_FALSE(fs::exists("a.lot.brindle-tmp"));
}

TEST(LotImport, ByteValuesTakeEitherSignAndExportSigned) {
  ScratchFolder scratch;
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 3, "byte11 = 200\r\nbyte10 = 1\r\nint2 = -2\r\n")));
  const std::vector<uint8_t> lot = ReadBytes("a.lot");
  ASSERT_GT(lot.size(), 24u);
  // Offset 24 is the 12-byte header plus three 32-bit fields. The text names int2 last, so the
  // order of the bytes comes from the layout and not from the text.
  EXPECT_EQ(lot[24], 0xC8) << "byte11 follows number, type and int2";
  EXPECT_EQ(lot.back(), 0x01) << "byte10 ends the entry";
  ASSERT_TRUE(Export(lot));
  const std::string text = ReadText(kTextPath);
  EXPECT_NE(text.find("\r\nbyte11 = -56\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nint2 = -2\r\n"), std::string::npos);
}

// Leading blanks are skipped and a value ends at the next blank or tab. This drops the bracketed
// name that export adds to Type, so "(Goblin)" stays out of the binary and comes back with the
// next export.
TEST(LotImport, StringsKeepTheirFirstWordAndEmptyOnesAreOneNul) {
  ScratchFolder scratch;
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 3, "Type = em0100 (Goblin)\r\nstring1 =   two words\r\n") +
                     Section(2, 3, "Type\t=\tem0200\t(Wolf)\r\n")));
  ASSERT_TRUE(Export(ReadBytes("a.lot")));
  const std::string text = ReadText(kTextPath);
  EXPECT_NE(text.find("[ENTRY0001]\r\nint1 = 3\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nstring1 = two\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nType = em0100 (Goblin)\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nType = em0200 (Wolf)\r\n"), std::string::npos);
  // The same position from both ends means a single occurrence.
  EXPECT_EQ(text.find("string1"), text.rfind("string1")) << "the second entry's empty string1 has no line";
  // Two empty-string entries of type 3: 134 bytes each, strings one NUL apiece.
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 3, "") + Section(2, 3, "")));
  EXPECT_EQ(ReadBytes("a.lot").size(), 12u + 2 * 134u);
}

// The first use of a number is kept and a repeat gets one above the largest: with 5 and 12 taken,
// the repeats become 13, 14 and 15. A heading without a number counts as 0, so the first stays 0
// and the second becomes 16.
TEST(LotImport, RepeatedEntryNumbersGetFreshOnes) {
  ScratchFolder scratch;
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(5, 3, "") + Section(12, 3, "") + Section(5, 3, "") + Section(12, 3, "") +
                     Section(5, 3, "") + "\r\n[ENTRY]\r\n\r\n[ENTRY]\r\n"));
  EXPECT_EQ(EntryNumbers(ReadBytes("a.lot")), (std::vector<uint32_t>{5, 12, 13, 14, 15, 0, 16}));
}

// [ENTRY-1] is stored as 0xFFFFFFFF, so one above the largest wraps to 0. As 0 and 1 are in use,
// the repeat gets 2.
TEST(LotImport, RenumberingPastTheLargestNumberSkipsUsedOnes) {
  ScratchFolder scratch;
  ASSERT_TRUE(Import("LOT (v1)\r\n\r\n[ENTRY0]\r\n\r\n[ENTRY1]\r\n\r\n[ENTRY-1]\r\n\r\n[ENTRY-1]\r\n"));
  EXPECT_EQ(EntryNumbers(ReadBytes("a.lot")), (std::vector<uint32_t>{0, 1, 0xFFFFFFFFu, 2}));
}

TEST(LotImport, TypeChoosesTheExtraBytesWritten) {
  ScratchFolder scratch;
  // Type 10 takes two extra bytes: extra3 is dropped, and a missing extra2 is written as 0.
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 10, "extra1 = 7\r\nextra3 = 9\r\nint2 = 1\r\n")));
  std::vector<uint8_t> lot = ReadBytes("a.lot");
  ASSERT_GT(lot.size(), 26u);
  EXPECT_EQ(lot.size(), 12u + 136u);
  // From offset 20, past header, number and type: extra1, the filled-in extra2, then int2 = 1 with
  // its low byte first.
  EXPECT_EQ(std::vector<uint8_t>(lot.begin() + 20, lot.begin() + 26), (std::vector<uint8_t>{7, 0, 1, 0, 0, 0}));
  // An unknown type writes no extra bytes; extra30 of type 23 is kept.
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 7, "extra1 = 7\r\n") + Section(2, 23, "EXTRA30 = -1\r\n")));
  lot = ReadBytes("a.lot");
  EXPECT_EQ(lot.size(), 12u + 134u + 164u);
  // Past the header, the first entry and the second entry's number and type, index 29 is extra30;
  // -1 is stored as 0xFF.
  EXPECT_EQ(lot[12 + 134 + 8 + 29], 0xFF);
}

// Ahead of the first heading, version is taken and int2 has no effect. The count line is ignored
// too: the stored count is 1, for the one heading, and not 9.
TEST(LotImport, HeaderTakesVersionAndCountsTheHeadings) {
  ScratchFolder scratch;
  ASSERT_TRUE(
      Import("LOT (v1)\r\nint2 = 5\r\nVERSION = 4294967295\r\ncount = 9\r\n" + Section(1, 3, "version = 3\r\n")));
  const std::vector<uint8_t> lot = ReadBytes("a.lot");
  ASSERT_EQ(lot.size(), 12u + 134u);
  EXPECT_EQ(std::vector<uint8_t>(lot.begin(), lot.begin() + 12),
            (std::vector<uint8_t>{'l', 'o', 't', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
  EXPECT_EQ(lot[16], 3) << "the entry keeps its type; the version inside it is no field";
}

// The float nearest to 0.1 prints as 0.1000000015 with ten decimals, which shows that the value
// went through an f32.
TEST(LotImport, KeysIgnoreCaseAndFloatsAreSingles) {
  ScratchFolder scratch;
  ASSERT_TRUE(Import("LOT (v1)\r\n" + Section(1, 3, "positionx = 0.1\r\nSCALEZ = inf\r\nfloat3 = -2.5\r\n")));
  ASSERT_TRUE(Export(ReadBytes("a.lot")));
  const std::string text = ReadText(kTextPath);
  EXPECT_NE(text.find("\r\nPositionX = 0.1000000015\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nScaleZ = inf\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nfloat3 = -2.5000000000\r\n"), std::string::npos);
}

// A value that is not a whole number fitting its field is refused with the text's line, and
// the LOT is left as it was.
TEST(LotImport, ValuesThatDoNotFitTheirFieldAreRefusedWithTheirLine) {
  struct Case {
    std::string line, problem;
  };
  // The number limits are passed by one step: 4294967296 is one above the largest unsigned value
  // and -2147483649 one below the smallest signed one; 256 and -129 do the same for bytes. 1e39
  // exceeds the largest float, about 3.4e38.
  const std::vector<Case> cases = {
      {"int2 = lots", "\"lots\" is not a 32-bit integer (int2)"},
      {"int2 = 12abc", "\"12abc\" is not a 32-bit integer (int2)"},
      {"int2 = 4294967296", "\"4294967296\" is not a 32-bit integer (int2)"},
      {"int2 = -2147483649", "\"-2147483649\" is not a 32-bit integer (int2)"},
      {"int2 =", "\"\" is not a 32-bit integer (int2)"},
      {"byte10 = 256", "\"256\" is not an 8-bit integer (byte10)"},
      {"byte10 = -129", "\"-129\" is not an 8-bit integer (byte10)"},
      {"extra1 = 0x10", "\"0x10\" is not an 8-bit integer (extra1)"},
      {"int1 = three", "\"three\" is not a 32-bit integer (int1)"},
      {"ScaleX = 1e39", "\"1e39\" is not an f32 (ScaleX)"},
      {"PositionY = 1.5.2", "\"1.5.2\" is not an f32 (PositionY)"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteText("a.lot", "old");
    std::string console;
    // The tested line is the eighth: before it come the magic, version, a blank line, the heading
    // and int1 from Section, int2 and another blank line. Blank lines count, so a change to this
    // prefix moves the number in the message.
    EXPECT_FALSE(
        Import("LOT (v1)\r\nversion = 2\r\n" + Section(1, 10, "int2 = 5\r\n\r\n" + c.line + "\r\n"), &console));
    EXPECT_EQ(console, "Error: a.lot.txt line 8: " + c.problem + ".\n");
    EXPECT_EQ(ReadText("a.lot"), "old");
  }
  std::string console;
  // Lines ending in a bare newline are numbered the same way, and header fields are checked as
  // well as entry fields.
  EXPECT_FALSE(Import("LOT (v1)\nversion = -\n", &console));
  EXPECT_EQ(console, "Error: a.lot.txt line 2: \"-\" is not a 32-bit integer (version).\n");
  EXPECT_EQ(ReadText("a.lot"), "old");
}

TEST(LotImport, HeadingAndVersionChecks) {
  ScratchFolder scratch;
  RunOptions settings;
  WriteText("a.lot", "old");
  std::string console;
  EXPECT_FALSE(Import("MOD (v1)\r\n" + Section(1, 3, ""), &console));
  EXPECT_EQ(console, "Error: Magic is not as expected in a.lot.txt\n");
  EXPECT_FALSE(Import("", &console));
  EXPECT_EQ(console, "Error: Magic is not as expected in a.lot.txt\n");
  EXPECT_EQ(ReadText("a.lot"), "old");

  // A missing, zero or malformed version brings a warning and not an error: the import goes on and
  // replaces a.lot.
  for (const std::string first : {"LOT", "LOT (v0)", "LOT (x1)", "LOT (v)"}) {
    EXPECT_TRUE(Import(first + "\r\n", &console)) << first;
    EXPECT_EQ(console,
              "Failed to acquire version number for a.lot.txt. Assuming version 1.\n"
              "Recreated a.lot from text file.\n")
        << first;
  }
  EXPECT_TRUE(Import("LOT (v20)\r\n", &console));
  EXPECT_EQ(console, "Recreated a.lot from text file.\n");

  fs::remove("a.lot.txt");
  // The last Import left its message here, which would spoil the comparison with an empty string.
  // A missing text gives a false result without a message.
  console.clear();
  ConsoleTextSink lines(console);
  Log log(lines);
  EXPECT_FALSE(ImportThroughRow(log, settings, "LOT", "", "a.lot"));
  EXPECT_EQ(console, "");
}

// A folder that is not empty stands where the LOT should go, so the new file cannot take its
// place. The folder has to survive and the temporary file has to be gone.
TEST(LotImport, UnwritableTargetKeepsWhatWasThere) {
  ScratchFolder scratch;
  fs::create_directories("a.lot/inside");
  std::string console;
  EXPECT_FALSE(Import("LOT (v1)\r\n" + Section(1, 3, ""), &console));
  EXPECT_EQ(console, "Error: Could not open a.lot for writing.\n");
  EXPECT_TRUE(fs::is_directory("a.lot/inside"));
  EXPECT_FALSE(fs::exists("a.lot.brindle-tmp"));
}

// Packs a folder, extracts it with its text, edits the text, then packs and extracts again.
// Removing pack before both extractions means that the files checked afterwards come out of the
// archive.
TEST(LotEndToEnd, ExtractEditPackExtract) {
  ScratchFolder scratch;
  const std::vector<uint8_t> lot = BuildLot(2, {{1, 14, Extras(4), "spawn", "em0200", 3}, {2, 3, {}, "", "em9999", 4}});
  WriteBytes(fs::path("pack") / "stage" / "s01.lot", lot);
  std::string console;
  RunAppending({"-c", "-pc", "-dd", "pack"}, console);
  fs::remove_all("pack");
  RunAppending({"-x", "-pc", "-dd", "-lot", "pack.arc"}, console);
  const fs::path text = fs::path("pack") / "stage" / "s01.lot.txt";
  ASSERT_TRUE(fs::exists(text)) << console;
  EXPECT_EQ(ReadBytes(fs::path("pack") / "stage" / "s01.lot"), lot);
  EXPECT_NE(console.find("Wrote pack\\stage\\s01.lot.txt\n"), std::string::npos);

  std::string edited = ReadText(text);
  // Seed 3 puts the first entry's PositionX at 1.0, while seed 4 gives the second entry 2.0, so
  // the search can match just the first.
  const std::string from = "PositionX = 1.0000000000\r\n", to = "PositionX = 2.2500000000\r\n";
  ASSERT_NE(edited.find(from), std::string::npos) << edited;
  edited.replace(edited.find(from), from.size(), to);
  WriteText(text, edited);

  console.clear();
  RunAppending({"-c", "-pc", "-dd", "-lot", "pack"}, console);
  fs::remove_all("pack");
  RunAppending({"-x", "-pc", "-dd", "-lot", "pack.arc"}, console);
  EXPECT_NE(console.find("Recreated pack\\stage\\s01.lot from text file.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("1 LOT files recreated from text files.\n"), std::string::npos) << console;
  EXPECT_EQ(ReadText(text), edited);
  std::vector<uint8_t> expected = lot;
  // PositionX of the first entry: after 8 + 4 extra + 4 + 7 + 12 + 3 + 4 + "spawn\0" + 1 + 48 + "em0200\0" + 4.
  const std::size_t positionX = 12 + 8 + 4 + 4 + 7 + 12 + 3 + 4 + 6 + 1 + 48 + 7 + 4;
  const float value = 2.25f;
  // 2.25 is exact in a float. The copy uses the machine's own byte order, so it matches the file
  // on a little-endian machine.
  std::memcpy(expected.data() + positionX, &value, 4);
  EXPECT_EQ(ReadBytes(fs::path("pack") / "stage" / "s01.lot"), expected);
}
