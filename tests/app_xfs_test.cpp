/*
 * Checks the XFS converters in both directions: a binary file out to a text dump and an XML, and
 * those two texts back to a binary file. A fixture is a spec of structs and members plus the bytes
 * of a data section, which BuildXfs joins into the file a test feeds in or expects back. Export
 * and Import work on fixed names in the working folder and return the console text, so the steps
 * of a test meet through the files on disk: Import reads what Export or WriteText left there. The
 * last two tests go through packing and extracting whole archives instead. The console member they
 * and a few others use gathers text across runs, so it is cleared before a run whose text is
 * checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "common/bytes.h"
#include "common/log.h"
#include "convert/xfs_dump_reader.h"
#include "convert/xfs_export.h"
#include "convert/xfs_import.h"
#include "formats/conversion_writer.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/xfs_samples.h"

namespace fs = std::filesystem;

namespace {

// ---- Fixture builders -------------------------------------------------------------

struct Member {
  // BuildXfs stores the name as an offset into the name block and the other fields as they are,
  // which gives 24 bytes a member: 4 for the offset, 1 and 1 for type and unknown, four times 4,
  // and 2 for short1.
  std::string name;
  uint8_t type;
  uint8_t unknown = 0;
  // The zero defaults matter to the dump tests: a zero int1, int2, int3 or short1 gets no text on
  // the member's line, while unknown and Size are printed even when they are 0.
  uint32_t size = 0, int1 = 0, int2 = 0, int3 = 0;
  uint16_t short1 = 0;
};

// One struct definition. Instances and class elements refer to it in two ways: the binary data by
// its index in XfsSpec::structs, the XML by its hash.
struct Struct {
  uint32_t hash;
  // Reaches the file for versions 265 and 9; BuildXfs drops it for the others.
  uint32_t int1 = 0;
  std::vector<Member> members;
};

// All of a file except its data section. The first struct is the root's, as RootData writes an
// instance of index 0.
struct XfsSpec {
  uint16_t version = 265;
  uint16_t type = 0;
  // Version 6 has no room for either value and version 265 none for int2, so a value set here for
  // such a version is silently lost.
  uint32_t int1 = 0, int2 = 0;
  std::vector<Struct> structs;
  // A layout the import does not make itself: every name stored, extra zeros before the data.
  bool storeEveryName = false;
  // Added after the data offset was rounded up to a multiple of four, so it has to be a multiple
  // of four itself to keep the data aligned.
  uint32_t extraFill = 0;
};

// Little-endian data section bytes; instance numbers are given by the test.
class Data {
 public:
  // The appenders return the object, so that the elements of one member can be chained on one
  // line. Raw copies values as they lie in memory, so the little-endian result rests on a
  // little-endian host.
  Data& U8(uint8_t v) { return Raw(&v, 1); }
  Data& U16(uint16_t v) { return Raw(&v, 2); }
  Data& U32(uint32_t v) { return Raw(&v, 4); }
  Data& U64(uint64_t v) { return Raw(&v, 8); }
  Data& F32(float v) { return Raw(&v, 4); }
  Data& F64(double v) { return Raw(&v, 8); }
  Data& Count(uint32_t n) { return U32(n); }
  // The size plus one takes in the terminating zero, which is what ends a string in the data: an
  // empty string takes one byte.
  Data& Str(const std::string& s) { return Raw(s.c_str(), s.size() + 1); }
  // A null reference is four bytes with no size word after it, unlike an instance, whose header
  // takes eight.
  Data& Null() { return U16(0xFFFE).U16(0); }
  // An instance header whose size covers what members writes, plus extra trailing bytes.
  Data& Instance(uint16_t structIndex, uint16_t number, const std::function<void(Data&)>& members,
                 uint32_t trailing = 0) {
    // The struct index sits above a low bit that is set: index 1 is stored as 3 and index 2 as 5.
    // Tests that write a header by hand use the same sum.
    U16(uint16_t(structIndex * 2 + 1)).U16(number);
    // The size counts from its own first byte. An instance with a single u8 value has a size of 4
    // for the size word, 4 for the count and 1 for the value, which is 9.
    const std::size_t at = bytes.size();
    U32(0);
    members(*this);
    // The trailing bytes come before the size is taken, so the size covers them. They are 0xEE and
    // not zero, so that reading them as a count would show.
    bytes.resize(bytes.size() + trailing, 0xEE);
    const uint32_t size = uint32_t(bytes.size() - at);
    // The pointer is taken after members has run, as the appends in between may have moved the
    // vector's storage.
    std::memcpy(bytes.data() + at, &size, 4);
    return *this;
  }
  Data& Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Type codes as they stand in a member's type byte. The tests go by these codes and by the names
// the dump prints for them; kProperty and kEvent serve as types the converters refuse once a
// member holds an element.
enum : uint8_t {
  kClass = 1,
  kClassRef = 2,
  kBool = 3,
  kU8 = 4,
  kU16 = 5,
  kU32 = 6,
  kU64 = 7,
  kS8 = 8,
  kS16 = 9,
  kS32 = 10,
  kS64 = 11,
  kF32 = 12,
  kF64 = 13,
  kString = 14,
  kColor = 15,
  kPoint = 16,
  kSize = 17,
  kRect = 18,
  kMatrix44 = 19,
  kVector3 = 20,
  kVector4 = 21,
  kProperty = 23,
  kEvent = 24,
  kFloat3 = 34,
  kFloat4 = 35,
  kObb = 47,
  kRangeU16 = 55,
  kEnumList = 57,
  kMatrix33 = 64,
};

// Both halves are needed, as an import can succeed and still have warned, and a refused one is
// told apart by its text.
struct ImportResult {
  bool written;
  std::string console;
};

// ---- Fixture builders -------------------------------------------------------------

uint32_t HeaderSize(uint16_t version) { return version == 6 ? 16 : version == 15 ? 24 : 20; }

// Data for one root instance of struct 0 with number 0. Nested instances therefore start at number
// 1 in the fixtures that are compared with an import.
std::vector<uint8_t> RootData(const std::function<void(Data&)>& members) {
  Data d;
  d.Instance(0, 0, members);
  return d.bytes;
}

// Lays the file out as header, table of definition offsets, definitions, names, zeros, data.
// Offsets within the file count from the end of the header, so the same spec gives the same
// offsets whether the header has 16, 20 or 24 bytes. Unless the spec asks for another layout, this
// is byte for byte what the import writes, which is what lets tests compare whole files.
std::vector<uint8_t> BuildXfs(const XfsSpec& spec, const std::vector<uint8_t>& data) {
  const bool structInt1 = spec.version == 265 || spec.version == 9;
  const uint32_t n = uint32_t(spec.structs.size());
  std::vector<uint32_t> defOffsets;
  // The first definition follows the table of one 4-byte offset for each struct.
  uint32_t cursor = 4 * n;
  for (const Struct& s : spec.structs) {
    defOffsets.push_back(cursor);
    // Must match what is written below: hash and member count make 8 bytes, int1 another 4 where
    // the version has it. One member under version 265 gives 8 + 24 + 4 = 36.
    cursor += 8 + 24 * uint32_t(s.members.size()) + (structInt1 ? 4 : 0);
  }
  std::string names;
  std::map<std::string, uint32_t> placed;
  std::vector<uint32_t> nameOffsets;
  for (const Struct& s : spec.structs)
    for (const Member& m : s.members) {
      // A name seen before, in this struct or an earlier one, reuses its first offset. The
      // comparison is exact, so "flag" and "Flag" are two names.
      auto it = placed.find(m.name);
      if (it != placed.end() && !spec.storeEveryName) {
        nameOffsets.push_back(it->second);
        continue;
      }
      // One offset is recorded for each member, repeated names included, so that this list stays
      // in step with the members when they are written.
      nameOffsets.push_back(cursor + uint32_t(names.size()));
      placed.emplace(m.name, cursor + uint32_t(names.size()));
      names += m.name;
      names += '\0';
    }
  // Rounds the end of the names up to a multiple of four: definitions ending at 40 and a 5-byte
  // name give (45 + 3) / 4 * 4 = 48.
  const uint32_t dataStart = (cursor + uint32_t(names.size()) + 3) / 4 * 4 + spec.extraFill;

  Data out;
  // The length of 4 takes the zero after the three letters, which completes the magic.
  out.Raw("XFS", 4).U16(spec.version).U16(spec.type);
  // These two conditions and HeaderSize have to agree: the fields common to all versions make 16
  // bytes, int1 makes 20, and int2 makes 24 for version 15.
  if (spec.version != 6) out.U32(spec.int1);
  if (spec.version == 15) out.U32(spec.int2);
  out.U32(n).U32(dataStart);
  for (uint32_t offset : defOffsets) out.U32(offset);
  // Runs on across the structs without a reset, in the order in which the name offsets were
  // gathered.
  std::size_t k = 0;
  for (const Struct& s : spec.structs) {
    out.U32(s.hash);
    if (structInt1) out.U32(s.int1);
    out.U32(uint32_t(s.members.size()));
    for (const Member& m : s.members)
      out.U32(nameOffsets[k++]).U8(m.type).U8(m.unknown).U32(m.size).U32(m.int1).U32(m.int2).U32(m.int3).U16(m.short1);
  }
  out.Raw(names.data(), names.size());
  // Fills with zeros from the end of the names to where the stored data offset points.
  out.bytes.resize(HeaderSize(spec.version) + dataStart, 0);
  out.Raw(data.data(), data.size());
  return out.bytes;
}

// ---- Running the converters -----------------------------------------------------------

const std::string kName = "params";
// Names relative to the working folder, matching the folder "." and the name and extension that
// Export passes. The converters add .txt and .xml to the full file name, extension included.
const std::string kXfsPath = "params.xfs";
const std::string kDumpPath = "params.xfs.txt";
const std::string kXmlPath = "params.xfs.xml";

// Converts bytes in memory and leaves the dump and the XML in the working folder. Success or
// failure is seen in the returned text and in which files exist, as nothing else is reported back.
std::string Export(const std::vector<uint8_t>& file) {
  RunOptions settings;
  std::string console;
  ConsoleTextSink sink(console);
  Log log(sink);
  ExportAndWrite(ExportXfsFiles, {".", kName, "xfs", file.data(), file.size(), ConvertOptionsOf(settings)}, log);
  return console;
}

// Rebuilds params.xfs from the two texts in the working folder, through the same table row the
// program uses for "XFS". The texts have to be there first, from Export or written by the test.
ImportResult Import() {
  RunOptions settings;
  ImportResult result;
  ConsoleTextSink sink(result.console);
  Log log(sink);
  result.written = ImportThroughRow(log, settings, "XFS", "", kXfsPath);
  return result;
}

// Ends each line with CR LF, the last one too, so an empty string in the list stands for a blank
// line. Comparing with this therefore checks the line ends as well.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Changes the first occurrence only. The assertion leaves this helper and not the test, so after a
// failed search the test goes on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// ---- The fixture with every supported type ----------------------------------------------

XfsSpec EveryTypeSpec(uint16_t version) {
  XfsSpec spec;
  spec.version = version;
  spec.type = 0x0102;
  // The top bit is set, so the value shows how the dump prints it: 0x80000001 appears as
  // -2147483647.
  spec.int1 = version == 6 ? 0 : 0x80000001u;
  spec.int2 = version == 15 ? 44 : 0;
  const bool structInt1 = version == 265;
  // The five numbers after a type are unknown, size, int1, int2 and int3, then short1. From byte
  // to wide each member sets a different one of the last four, so a mixed-up field would show.
  // Struct 3 has no members, and struct 1 holds "flag" again and "Flag" in another case for the
  // test of shared names. Its hash 0x1234 is the 4660 seen in the XML.
  spec.structs = {
      {0x9A3C1F07u,
       structInt1 ? 77u : 0u,
       {{"flag", kBool, 1, 1},
        {"byte", kU8, 0, 1, 0xF0000000u},
        {"half", kU16, 0, 2, 0, 5},
        {"word", kU32, 0, 4, 0, 0, 6},
        {"wide", kU64, 0, 8, 0, 0, 0, 65535},
        {"tiny", kS8},
        {"short", kS16},
        {"int", kS32},
        {"long", kS64},
        {"ratio", kF32},
        {"precise", kF64},
        {"text", kString},
        {"tint", kColor},
        {"at", kPoint},
        {"extent", kSize},
        {"box", kRect},
        {"world", kMatrix44},
        {"pos", kVector3},
        {"posw", kVector3},
        {"dir", kVector4},
        {"f3", kFloat3},
        {"f4", kFloat4},
        {"bounds", kObb},
        {"span", kRangeU16},
        {"curve", kEnumList},
        {"m33", kMatrix33},
        {"child", kClass},
        {"refs", kClassRef},
        {"nothing", kClass},
        {"hollow", kClass},
        {"values", kS32},
        {"skipped", kEvent},
        {"unusedword", kU32}}},
      {0x1234, 0, {{"value", kS32}, {"label", kString}, {"next", kClass}, {"flag", kBool}, {"Flag", kU8}}},
      {0x55, 0, {{"weight", kF32}}},
      {0x77, 0, {}},
  };
  return spec;
}

// The values for the members of struct 0 in EveryTypeSpec, one statement or loop for each member
// in the same order; a member added there needs its count here at the same place. The parameter
// lets the archive test build the file it expects after editing "half".
std::vector<uint8_t> EveryTypeData(uint16_t half = 65535) {
  return RootData([half](Data& d) {
    d.Count(1).U8(1);
    d.Count(1).U8(255);
    d.Count(1).U16(half);
    // Signed members are given their lowest or a large negative value, cast to the unsigned type
    // of the same width, so a converter that lost the sign would change the text.
    d.Count(1).U32(4000000000u);
    d.Count(1).U64(5000000000ull);
    d.Count(1).U8(uint8_t(-128));
    d.Count(1).U16(uint16_t(-32768));
    d.Count(1).U32(uint32_t(-123456));
    d.Count(1).U64(uint64_t(-5000000000ll));
    // Written to ten decimals this is 0.1000000015, which still reads back as the same float. All
    // fractions here have to survive that rounding, or the byte comparison of the round trip would
    // fail.
    d.Count(1).F32(0.1f);
    d.Count(1).F64(-1234.0625);
    d.Count(1).Str("say \"hi\" <b");
    d.Count(1).U8(1).U8(2).U8(3).U8(255);
    d.Count(1).U32(uint32_t(-4)).U32(5);
    d.Count(1).U16(640).U16(65535);
    d.Count(1).U32(0).U32(uint32_t(-1)).U32(2).U32(3);
    d.Count(1);
    for (int i = 0; i < 16; ++i) d.F32(float(i) - 7.5f);
    // A vector3 takes four floats. With the fourth at 0 here and 1.5 in the next member, both
    // forms of the element are covered, without and with the extra attribute.
    d.Count(1).F32(1).F32(2).F32(3).F32(0);
    d.Count(1).F32(1).F32(2).F32(3).F32(1.5f);
    d.Count(1).F32(3.4e38f).F32(-0.5f).F32(0).F32(1);
    d.Count(1).F32(1).F32(2).F32(3);
    d.Count(1).F32(4).F32(3).F32(2).F32(1);
    // The element sizes are not to be guessed from the names of the type codes: this member takes
    // eight floats, the next two, "curve" sixteen and "m33" two.
    d.Count(1);
    for (int i = 0; i < 8; ++i) d.F32(float(i) * 0.25f);
    d.Count(1).F32(0.5f).F32(65535);
    d.Count(1);
    for (int i = 0; i < 16; ++i) d.F32(float(i * i));
    d.Count(1).F32(-1).F32(1);
    // Instances are numbered 1 to 5 through this function in the order they are written, and null
    // references take no number. The import assigns numbers by that rule, so any other numbering
    // here would break the byte comparison.
    d.Count(1).Instance(1, 1, [](Data& c) {
      c.Count(1).U32(uint32_t(-42));
      c.Count(2).Str("").Str("second");
      c.Count(1).Instance(2, 2, [](Data& leaf) { leaf.Count(1).F32(2.5f); });
      c.Count(1).U8(0);
      c.Count(0);
    });
    // One array mixes an instance whose member has no elements, a null, and an instance of a
    // struct without members, which are three different things in the XML.
    d.Count(3).Instance(2, 3, [](Data& leaf) { leaf.Count(0); }).Null().Instance(3, 4, [](Data&) {});
    d.Count(1).Null();
    d.Count(1).Instance(3, 5, [](Data&) {});
    d.Count(3).U32(7).U32(uint32_t(-8)).U32(9);
    // The member of type kEvent passes because it has no elements; one element would make the
    // export fail.
    d.Count(0);
    d.Count(0);
  });
}

// ---- Export ----------------------------------------------------------------------------

TEST_F(XfsTest, ExportWritesTheDumpAndXmlTextsExactly) {
  // Both texts are compared whole, so any change to wording, order, indentation or line ends shows
  // here. The values are picked for cases where the two texts differ or a value is left out.
  XfsSpec spec;
  spec.type = 2;
  spec.int1 = 11;
  // The root hash has its top bit set, which the two outputs print differently: the dump as
  // signed, 3000000000 - 4294967296 = -1294967296, the XML as unsigned 3000000000.
  spec.structs = {{3000000000u,
                   2,
                   {{"on", kBool, 1, 1},
                    {"n", kU32, 0, 4, 4000000000u, 0, 0, 3},
                    {"s", kString},
                    {"v", kVector3},
                    {"c", kClass},
                    {"r", kClassRef},
                    {"e", kClass},
                    {"tiny", kF32},
                    {"d", kF64},
                    {"big", kU64},
                    {"unused", kS32, 0, 0, 0, 7, 8}}},
                  {17, 0, {{"x", kS16}}},
                  {99, 0, {}}};
  const std::vector<uint8_t> file =
      BuildXfs(spec, RootData([](Data& d) {
                 // Any byte other than 0 counts as true, so a 2 is exported as "true". The rest of
                 // the byte is lost that way, which is why the round-trip fixture uses 1.
                 d.Count(1).U8(2);
                 d.Count(1).U32(4000000000u);
                 d.Count(1).Str("a \"q\" <b");
                 // Two elements, so the XML shows an array. The first has an extra of 0 and no
                 // extra attribute; the second has a negative zero, printed without its sign, and
                 // an extra of 2.5.
                 d.Count(2).F32(1).F32(-2.5f).F32(0).F32(-0.0f).F32(0).F32(0).F32(0).F32(2.5f);
                 d.Count(1).Instance(1, 1, [](Data& c) { c.Count(1).U16(uint16_t(-7)); });
                 // A null reference becomes an element with type 0, while the next member, an
                 // instance without members, keeps the hash of its struct.
                 d.Count(1).Null();
                 d.Count(1).Instance(2, 2, [](Data&) {});
                 // Smaller than ten decimals can show, so it comes out as 0.0000000000.
                 d.Count(1).F32(1e-12f);
                 d.Count(1).F64(0.1);
                 d.Count(1).U64(5000000000ull);
                 // No elements: the member keeps its place in the XML as an element with a name
                 // but no value.
                 d.Count(0);
               }));
  EXPECT_EQ(Export(file), "Wrote .\\params.xfs.xml\n");

  // The file stores the offset from the end of the header, at byte 16 for version 265; the dump
  // prints it from the start of the file, hence the 20 added.
  const uint32_t startOffset = LoadU32(file.data() + 16, false) + 20;
  // A struct's int1 line is there for the first struct, with 2, and missing for the others, where
  // it is 0.
  EXPECT_EQ(ReadText(kDumpPath), Lines({"XFS (v1)",
                                        "version = 265",
                                        "type = 2",
                                        "int1 = 11",
                                        "structCount = 3",
                                        "startOffset = " + std::to_string(startOffset),
                                        "",
                                        "[STRUCT0000]",
                                        "Hash = -1294967296",
                                        "int1 = 2",
                                        "Name = on; Type = bool; unknown = 1; Size = 1",
                                        "Name = n; Type = u32; unknown = 0; Size = 4; int1 = 4000000000; short1 = 3",
                                        "Name = s; Type = string; unknown = 0; Size = 0",
                                        "Name = v; Type = vector3; unknown = 0; Size = 0",
                                        "Name = c; Type = class; unknown = 0; Size = 0",
                                        "Name = r; Type = classref; unknown = 0; Size = 0",
                                        "Name = e; Type = class; unknown = 0; Size = 0",
                                        "Name = tiny; Type = f32; unknown = 0; Size = 0",
                                        "Name = d; Type = f64; unknown = 0; Size = 0",
                                        "Name = big; Type = u64; unknown = 0; Size = 0",
                                        "Name = unused; Type = s32; unknown = 0; Size = 0; int2 = 7; int3 = 8",
                                        "",
                                        "[STRUCT0001]",
                                        "Hash = 17",
                                        "Name = x; Type = s16; unknown = 0; Size = 0",
                                        "",
                                        "[STRUCT0002]",
                                        "Hash = 99"}));
  EXPECT_EQ(ReadText(kXmlPath),
            Lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<class name=\"XFS\" type=\"3000000000\">",
                   "\t<bool name=\"on\" value=\"true\"/>", "\t<u32 name=\"n\" value=\"4000000000\"/>",
                   "\t<string name=\"s\" value=\"a &quot;q&quot; &lt;b\"/>",
                   "\t<array name=\"v\" type=\"vector3\" count=\"2\">",
                   "\t\t<vector3 x=\"1.0000000000\" y=\"-2.5000000000\" z=\"0.0000000000\"/>",
                   "\t\t<vector3 x=\"0.0000000000\" y=\"0.0000000000\" z=\"0.0000000000\" extra=\"2.5000000000\"/>",
                   "\t</array>", "\t<class name=\"c\" type=\"17\">", "\t\t<s16 name=\"x\" value=\"-7\"/>", "\t</class>",
                   "\t<classref name=\"r\" type=\"0\"/>", "\t<class name=\"e\" type=\"99\"/>",
                   "\t<f32 name=\"tiny\" value=\"0.0000000000\"/>", "\t<f64 name=\"d\" value=\"0.1000000000\"/>",
                   "\t<u64 name=\"big\" value=\"5000000000\"/>", "\t<s32 name=\"unused\"/>", "</class>"}));
}

// The same structs and data under three header forms. Version 6 stores no int1 but its dump has
// the line all the same, with 0; the int2 line appears for version 15 alone.
TEST_F(XfsTest, HeaderLinesFollowTheVersion) {
  struct Case {
    uint16_t version;
    std::string int1Line, int2Line;
  };
  for (const Case& c :
       {Case{6, "int1 = 0", ""}, Case{15, "int1 = -2147483647", "int2 = 44"}, Case{265, "int1 = -2147483647", ""}}) {
    SCOPED_TRACE(c.version);
    const std::vector<uint8_t> file = BuildXfs(EveryTypeSpec(c.version), EveryTypeData());
    Export(file);
    const std::string dump = ReadText(kDumpPath);
    // The line ends on both sides make this match a whole line, so the int1 text inside a member's
    // line can't satisfy it.
    EXPECT_NE(dump.find("\r\n" + c.int1Line + "\r\n"), std::string::npos);
    EXPECT_EQ(dump.find("\r\nint2 = ") != std::string::npos, !c.int2Line.empty());
    if (!c.int2Line.empty()) {
      EXPECT_NE(dump.find("\r\n" + c.int2Line + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(dump.find("int1 = 77") != std::string::npos, c.version == 265) << "struct int1 only in version 265";
  }
}

// After the members of an instance, reading goes on where the size says and not where the last
// member ended. The member "after" is the proof: its 321 comes out right only if all three
// elements before it were left at the right byte.
TEST_F(XfsTest, InstanceSizeDecidesWhereReadingResumes) {
  XfsSpec spec;
  spec.structs = {{1, 0, {{"child", kClass}, {"empty", kClass}, {"none", kClass}, {"after", kU16}}},
                  {2, 0, {{"x", kU8}}},
                  {3, 0, {}}};
  Data d;
  d.Instance(0, 0, [](Data& r) {
    // The stored size is 4 + 4 + 1 + 6 = 15, of which the reader uses the first 9 bytes.
    r.Count(1).Instance(
        1, 1, [](Data& c) { c.Count(1).U8(9); }, 6);  // six bytes the members do not read
    // Index word 5 is struct 2, the one with hash 3. Following its size of 1000 would run far past
    // the end of the data, yet the element takes just its eight header bytes.
    r.Count(1).U16(5).U16(2).U32(1000);               // a struct without members: its size is not followed
    r.Count(1).U16(0xFFFF).U16(0);                    // any top-bit index word is null, and only 4 bytes
    r.Count(1).U16(321);
  });
  Export(BuildXfs(spec, d.bytes));
  const std::string xml = ReadText(kXmlPath);
  EXPECT_NE(xml.find("\t\t<u8 name=\"x\" value=\"9\"/>\r\n\t</class>\r\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\t<class name=\"empty\" type=\"3\"/>\r\n\t<class name=\"none\" type=\"0\"/>\r\n"),
            std::string::npos);
  EXPECT_NE(xml.find("\t<u16 name=\"after\" value=\"321\"/>\r\n</class>"), std::string::npos) << xml;
}

// The test for zero is by value: NaN is not equal to zero and is written, negative zero is equal
// to it and is left out.
TEST_F(XfsTest, Vector3ExtraIsWrittenUnlessItIsZero) {
  XfsSpec spec;
  spec.structs = {{1, 0, {{"v", kVector3}}}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Export(BuildXfs(spec, RootData([&](Data& d) {
                    // One count for two elements; the second follows in the next statement without
                    // a count of its own.
                    d.Count(2).F32(1).F32(2).F32(3).F32(nan);
                    d.F32(0).F32(0).F32(0).F32(-0.0f);
                  })));
  const std::string xml = ReadText(kXmlPath);
  EXPECT_NE(xml.find("z=\"3.0000000000\" extra=\"nan\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\t\t<vector3 x=\"0.0000000000\" y=\"0.0000000000\" z=\"0.0000000000\"/>"), std::string::npos);
}

// The dump is complete before the data is read, so it stays when the data turns out bad, while the
// XML goes. A failed export thus never leaves an XML that an import could take for a whole one.
TEST_F(XfsTest, ExportFailuresDeleteTheXmlAndKeepTheDump) {
  struct Case {
    std::string what;
    std::vector<Member> rootMembers;
    std::function<void(Data&)> data;
    std::string message;
  };
  // The @ in a message stands for a position worked out below. Struct 2 in the first case is one
  // past a table of two. 1001 is one above the largest count accepted. In the last case the size
  // of 2 is less than the size word's own four bytes, so it would send the reader backwards.
  const std::vector<Case> cases = {
      {"reference past the struct table",
       {{"c", kClass}},
       [](Data& d) { d.Count(1).U16(2 * 2 + 1).U16(1).U32(4); },
       "Error: Invalid struct during XFS conversion.\n"},
      {"1001 elements",
       {{"many", kU8}},
       [](Data& d) {
         d.Count(1001);
         for (int i = 0; i < 1001; ++i) d.U8(1);
       },
       "Error: Count too high during XFS conversion.\n"},
      {"unsupported type",
       {{"ok", kU8}, {"p", kProperty}},
       [](Data& d) { d.Count(1).U8(1).Count(1).U32(0); },
       "Error: Unsupported XFS variable type \"property\" in file params at position @\n"},
      {"type code past the table",
       {{"ok", kU8}, {"q", 80}},
       [](Data& d) { d.Count(1).U8(1).Count(1).U32(0); },
       "Error: Unsupported XFS variable type 80 in file params at position @\n"},
      {"data cut short",
       {{"ok", kU32}, {"s", kString}},
       [](Data& d) { d.Count(1).U32(1).Count(1).Raw("abc", 3); },
       "Error: Offset or count out of range in XFS file params\n"},
      {"size that goes back over read bytes",
       {{"c", kClass}, {"after", kU8}},
       [](Data& d) { d.Count(1).U16(3).U16(1).U32(2).Count(1).U8(4).Count(1).U8(5); },
       "Error: Offset or count out of range in XFS file params\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both structs are in each case, so a case may refer to struct 1, which has a single u8
    // member.
    XfsSpec spec;
    spec.structs = {{1, 0, c.rootMembers}, {2, 0, {{"x", kU8}}}};
    std::vector<uint8_t> file = BuildXfs(spec, RootData(c.data));
    std::string expected = c.message;
    // The position of an unsupported element: just past the second member's count.
    const uint32_t position = LoadU32(file.data() + 16, false) + 20 + 8 + 4 + 1 + 4;
    // Counted from the start of the data: 8 for the root's header, 4 for the first count, 1 for
    // its u8 value and 4 for the second count. This holds for the two cases that use @, as both
    // begin with one u8 element.
    if (expected.find('@') != std::string::npos) Replace(expected, "@", std::to_string(position));
    // An older XML is put in place first, so its absence afterwards shows that a failed export
    // removes it and does not merely write none.
    WriteText(kXmlPath, "old");
    EXPECT_EQ(Export(file), expected);
    EXPECT_FALSE(fs::exists(kXmlPath));
    EXPECT_TRUE(fs::exists(kDumpPath));
    // Removed so that the next round's check sees a dump of its own.
    fs::remove(kDumpPath);
  }
}

// The type is looked at when there is an element to read. With a count of zero a type that can't
// be converted passes, and a code past the table is named by its number in both texts.
TEST_F(XfsTest, CountZeroMembersNeedNoSupportedType) {
  XfsSpec spec;
  spec.structs = {{1, 0, {{"p", kProperty}, {"q", 80}}}};
  EXPECT_EQ(Export(BuildXfs(spec, RootData([](Data& d) { d.Count(0).Count(0); }))), "Wrote .\\params.xfs.xml\n");
  EXPECT_NE(ReadText(kXmlPath).find("\t<property name=\"p\"/>\r\n\t<80 name=\"q\"/>\r\n"), std::string::npos);
  EXPECT_NE(ReadText(kDumpPath).find("Name = q; Type = 80;"), std::string::npos);
}

TEST_F(XfsTest, UnrecognizedVersionWritesNothing) {
  XfsSpec spec;
  spec.structs = {{1, 0, {}}};
  std::vector<uint8_t> file = BuildXfs(spec, RootData([](Data&) {}));
  // Both bytes of the version are set, as 265 is 9 and 1 in the file; changing the low byte alone
  // would give 263.
  file[4] = 7;
  file[5] = 0;
  EXPECT_EQ(Export(file), "Error: Unrecognized XFS version 7 in file params\n");
  EXPECT_FALSE(fs::exists(kDumpPath));
  EXPECT_FALSE(fs::exists(kXmlPath));
}

// Here a target that can't be made is not an error: the call writes nothing and says nothing. Both
// failing calls are checked together, as neither may add to the console or to the folder.
TEST_F(XfsTest, OutputsThatCannotBeCreatedAreSkippedQuietly) {
  RunOptions settings;
  XfsSpec spec;
  spec.structs = {{1, 0, {{"x", kU8}}}};
  const std::vector<uint8_t> file = BuildXfs(spec, RootData([](Data& d) { d.Count(1).U8(1); }));
  console.clear();
  ExportAndWrite(ExportXfsFiles,
                 {"no-such-folder", "params", "xfs", file.data(), file.size(), ConvertOptionsOf(settings)}, log);
  // The folder and its separator take 2 characters, the name 250 and the two extensions 8, which
  // makes 260.
  const std::string longName(250, 'n');  // the XML path would pass 259 characters
  ExportAndWrite(ExportXfsFiles, {".", longName, "xfs", file.data(), file.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "");
  EXPECT_TRUE(fs::is_empty(scratch.Path()));

  fs::create_directories("out/sub");
  console.clear();
  // The name may hold folders of its own, split by backslashes as in an archive entry. On the disk
  // they become real folders, which have to exist already.
  ExportAndWrite(ExportXfsFiles, {"out", "sub\\params", "xfs", file.data(), file.size(), ConvertOptionsOf(settings)},
                 log);
  EXPECT_EQ(console, "Wrote out\\sub\\params.xfs.xml\n");
  EXPECT_TRUE(fs::exists("out/sub/params.xfs.txt"));
}

// A file with the given number of nested instances, the root included. Depth 1 is a root holding a
// null, and depth 256 is the root with 255 instances inside one another.
std::vector<uint8_t> SelfNestedFile(int depth) {
  XfsSpec spec;
  spec.structs = {{1, 0, {{"inner", kClass}}}};
  // A std::function rather than auto, as the lambda has to name itself to call itself.
  std::function<void(Data&, int)> nest = [&](Data& d, int level) {
    // The innermost instance holds a null, which ends the nesting and does not count as a level.
    if (level == depth) {
      d.Count(1).Null();
      return;
    }
    d.Count(1).Instance(0, uint16_t(level), [&](Data& inner) { nest(inner, level + 1); });
  };
  return BuildXfs(spec, RootData([&](Data& d) { nest(d, 1); }));
}

// Tries both sides of the limit. The first export leaves an XML, so the last line also shows that
// the failing one took it away.
TEST_F(XfsTest, NestingIsLimited) {
  EXPECT_EQ(Export(SelfNestedFile(256)), "Wrote .\\params.xfs.xml\n");
  EXPECT_EQ(Export(SelfNestedFile(257)), "Error: XFS data nested deeper than 256 levels in file params\n");
  EXPECT_FALSE(fs::exists(kXmlPath));
}

// Damaged files of every kind fail with an error and never leave an XML behind.
TEST_F(XfsTest, DamagedFilesFailCleanly) {
  // Cuts the file at each possible length, from empty to one byte short. A cut in the header, the
  // definitions, a name or the data must each end in an error, with no length at which a shortened
  // file passes as whole.
  const std::vector<uint8_t> good = BuildXfs(EveryTypeSpec(265), EveryTypeData());
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(length));
    // Searching backwards from position 0 can match at the very start only, so this tells that the
    // text begins with the error.
    EXPECT_EQ(Export(cut).rfind("Error: ", 0), 0u);
    ASSERT_FALSE(fs::exists(kXmlPath));
  }
  struct Patch {
    std::size_t offset;
    uint32_t value;
  };
  // Places in a version 265 file: the table of definition offsets starts after the 20 header
  // bytes, and its first entry counts from there.
  const uint32_t table = 20, firstDef = table + LoadU32(good.data() + table, false);
  // In order, these make absurd the struct count, the data offset, the first definition's offset,
  // its member count (after hash and int1) and the first member's name offset. The values are
  // large enough that adding or multiplying them in 32 bits could wrap round to something that
  // looks valid.
  for (const Patch& p : {Patch{12, 0x40000000}, Patch{16, 0xFFFFFFF0}, Patch{table, 0xFFFFFF00},
                         Patch{firstDef + 8, 0x10000000}, Patch{firstDef + 12, 0xFFFFFFFF}}) {
    SCOPED_TRACE(p.offset);
    std::vector<uint8_t> bad = good;
    StoreU32(bad.data() + p.offset, p.value, false);
    EXPECT_EQ(Export(bad), "Error: Offset or count out of range in XFS file params\n");
    EXPECT_FALSE(fs::exists(kXmlPath));
  }
}

// ---- Round trips -------------------------------------------------------------------------

TEST_F(XfsTest, EachVersionRoundTripsByteForByte) {
  // Leaves out version 9, which the fixture would build without the first struct's int1 value;
  // that version is tested through an edited dump instead.
  for (uint16_t version : {uint16_t(6), uint16_t(15), uint16_t(265)}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> original = BuildXfs(EveryTypeSpec(version), EveryTypeData());
    ASSERT_EQ(Export(original), "Wrote .\\params.xfs.xml\n");
    const std::string dump = ReadText(kDumpPath), xml = ReadText(kXmlPath);
    // Old content at the target, so the byte comparison can't pass on a file left from before.
    WriteText(kXfsPath, "stale");

    const ImportResult imported = Import();
    EXPECT_TRUE(imported.written);
    EXPECT_EQ(imported.console, "Recreated params.xfs from text file.\n");
    EXPECT_EQ(ReadBytes(kXfsPath), original);

    // The second export starts without the first one's texts, so the comparison sees new files.
    fs::remove(kDumpPath);
    fs::remove(kXmlPath);
    Export(ReadBytes(kXfsPath));
    EXPECT_EQ(ReadText(kDumpPath), dump);
    EXPECT_EQ(ReadText(kXmlPath), xml);
  }
}

// Strings and names holding the characters XML reserves are written as entities, so the XML
// is well-formed (an independent parser reads the same values) and comes back byte for byte.
TEST_F(XfsTest, StringsWithXmlCharactersComeBackAndTheXmlIsWellFormed) {
  // Includes text that already looks like an entity: "&amp;" has to come back as those five
  // characters and not as a single one.
  const std::vector<std::string> texts = {
      "a > b", "<tag attr=\"x\">", "Tom & Jerry", "&amp; is written &amp;", "it's \"quoted\"", ">", "", "plain text"};
  XfsSpec spec;
  // The second member's name needs escaping too, and the last member shows that reading stayed in
  // step after the strings.
  spec.structs = {{1, 0, {{"texts", kString}, {"w>h & \"x\"", kString}, {"after", kU8}}}};
  const std::vector<uint8_t> original = BuildXfs(spec, RootData([&](Data& d) {
                                                   d.Count(uint32_t(texts.size()));
                                                   for (const std::string& text : texts) d.Str(text);
                                                   d.Count(1).Str("<&>");
                                                   d.Count(1).U8(7);
                                                 }));
  ASSERT_EQ(Export(original), "Wrote .\\params.xfs.xml\n");
  const std::string xml = ReadText(kXmlPath);
  EXPECT_NE(xml.find("\t\t<string value=\"a &gt; b\"/>\r\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\t<string name=\"w&gt;h &amp; &quot;x&quot;\" value=\"&lt;&amp;&gt;\"/>\r\n"), std::string::npos)
      << xml;
  WriteText(kXfsPath, "stale");
  const ImportResult imported = Import();
  EXPECT_EQ(imported.console, "Recreated params.xfs from text file.\n");
  EXPECT_EQ(ReadBytes(kXfsPath), original);

  // The skip comes after the byte comparison, so that part of the test runs without Python too.
  if (!CommandWorks("python3 -c \"import xml.etree.ElementTree\"")) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(RunShell("python3 -c \"import xml.etree.ElementTree as E; r = E.parse('params.xfs.xml').getroot(); "
                     "open('values.txt', 'w', newline='').write('|'.join(e.get('name', '') + '=' + e.get('value') "
                     "for e in r.iter('string')))\""),
            0);
  // The elements of an array have no name, so each gives an empty name before the equals sign; the
  // last member stands alone and carries its name.
  std::string expected;
  for (const std::string& text : texts) expected += "=" + text + "|";
  expected += "w>h & \"x\"=<&>";
  EXPECT_EQ(ReadText("values.txt"), expected);
}

// A file laid out differently does not come back byte for byte, as the texts don't record the
// layout. What has to hold is that the rebuilt file exports to the same texts, apart from the data
// offset.
TEST_F(XfsTest, ADifferentLayoutComesBackToTheSameTexts) {
  XfsSpec spec = EveryTypeSpec(15);
  spec.storeEveryName = true;
  spec.extraFill = 12;
  const std::vector<uint8_t> original = BuildXfs(spec, EveryTypeData());
  Export(original);
  std::string dump = ReadText(kDumpPath);
  const std::string xml = ReadText(kXmlPath);
  ASSERT_TRUE(Import().written);
  const std::vector<uint8_t> rebuilt = ReadBytes(kXfsPath);
  // Smaller by the 12 extra zeros and by the second copy of "flag", give or take the padding after
  // the names.
  EXPECT_LT(rebuilt.size(), original.size());
  EXPECT_EQ(rebuilt, BuildXfs(EveryTypeSpec(15), EveryTypeData()));
  Export(rebuilt);
  const std::string again = ReadText(kDumpPath);
  // The startOffset line is the one allowed to differ, so the dumps are compared before it and
  // from its end on. The same position serves for both, as the text before the line was just found
  // equal.
  const std::size_t line = dump.find("startOffset = ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(dump.substr(0, line), again.substr(0, line));
  EXPECT_EQ(dump.substr(dump.find("\r\n", line)), again.substr(again.find("\r\n", line)));
  EXPECT_EQ(ReadText(kXmlPath), xml);
}

// Version 9 is written with the 20-byte header and struct int1 like 265; an unknown
// version keeps its number with the 24-byte header.
TEST_F(XfsTest, ImportWritesTheHeaderOfTheDumpsVersion) {
  struct Case {
    uint16_t exportedAs, importedAs;
    std::string console;
  };
  // Each pair has headers of the same length, so changing the number in the dump is all it takes
  // to get the other version: 265 and 9 use 20 bytes, 15 and 7 use 24.
  for (const Case& c : {Case{265, 9, ""}, Case{15, 7, "Warning: Unfamiliar XFS version. Assuming v15 size.\n"}}) {
    SCOPED_TRACE(c.importedAs);
    std::vector<uint8_t> expected = BuildXfs(EveryTypeSpec(c.exportedAs), EveryTypeData());
    Export(expected);
    std::string dump = ReadText(kDumpPath);
    Replace(dump, "version = " + std::to_string(c.exportedAs), "version = " + std::to_string(c.importedAs));
    WriteText(kDumpPath, dump);
    const ImportResult result = Import();
    EXPECT_EQ(result.console, c.console + "Recreated params.xfs from text file.\n");
    // The version is the one difference expected in the file. Its second byte is 0 because the new
    // numbers fit in one byte, while 265 has a 1 there.
    expected[4] = uint8_t(c.importedAs);
    expected[5] = 0;
    EXPECT_EQ(ReadBytes(kXfsPath), expected);
  }
}

TEST_F(XfsTest, NamesAreSharedOnlyWhenTheyMatchExactly) {
  Export(BuildXfs(EveryTypeSpec(265), EveryTypeData()));
  ASSERT_TRUE(Import().written);
  const std::vector<uint8_t> file = ReadBytes(kXfsPath);
  // Finds a member's name offset: the definition begins with hash, int1 and member count, 12 bytes
  // in version 265, followed by 24 bytes for each member with the name offset first.
  const auto nameOffset = [&](int structIndex, int member) {
    const uint32_t def = 20 + LoadU32(file.data() + 20 + 4 * structIndex, false);
    return LoadU32(file.data() + def + 12 + 24 * member, false);
  };
  EXPECT_EQ(nameOffset(1, 3), nameOffset(0, 0)) << "\"flag\" in two structs";
  EXPECT_NE(nameOffset(1, 4), nameOffset(0, 0)) << "\"Flag\" differs in case";
  // The offset counts from the end of the header, hence the 20.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 20 + nameOffset(1, 4)), "Flag");
  EXPECT_EQ((LoadU32(file.data() + 16, false)) % 4, 0u);
}

// ---- Import leniencies and failures ---------------------------------------------------------

std::string SimpleDump(const std::vector<std::string>& memberLines, const std::string& version = "265") {
  // A small version 265 dump by default. The struct count and data offset in it are not relied on,
  // as the import works both out again.
  std::string dump = Lines({"XFS (v1)", "version = " + version, "type = 1", "int1 = 0", "structCount = 2",
                            "startOffset = 0", "", "[STRUCT0000]", "Hash = 5"});
  for (const std::string& line : memberLines) dump += line + "\r\n";
  // The second struct has two Hash lines, and the later one holds: tests refer to this struct as
  // type 6.
  dump += Lines({"", "[STRUCT0001]", "Hash = 0x10", "Hash = 6", "Name = x; Type = u8; unknown = 0; Size = 1"});
  return dump;
}

std::string MemberLine(const std::string& name, const std::string& type) {
  return "Name = " + name + "; Type = " + type + "; unknown = 0; Size = 0";
}

// Everything from the data offset on, for comparing values without the definitions before them.
// The 20 makes it right for versions with the 20-byte header.
std::vector<uint8_t> DataSection(const std::vector<uint8_t>& file) {
  const uint32_t start = 20 + LoadU32(file.data() + 16, false);
  return std::vector<uint8_t>(file.begin() + start, file.end());
}

// Whatever XML allows, and the numbers in the base as written.
TEST_F(XfsTest, ImportReadsTheXmlAsXml) {
  // Member c has its type written in capitals, which the dump accepts like the usual spelling.
  WriteText(kDumpPath,
            SimpleDump({MemberLine("a", "u32"), MemberLine("b", "u32"), MemberLine("c", "U32"), MemberLine("d", "bool"),
                        MemberLine("e", "s32"), MemberLine("f", "vector3"), MemberLine("g", "class"),
                        MemberLine("h", "string"), MemberLine("i", "string"), MemberLine("j", "color")}));
  // Each element departs from what the export writes: other quotes, line breaks in tags,
  // attributes in another order, comments between elements, tag names in capitals, an end tag in
  // place of a self-closing one.
  WriteText(
      kXmlPath,
      "<?xml version='1.0' encoding='utf-8'?>\n<!-- made by hand: \"quoted\" -->\n<class name=\"XFS\" type=\"5\">\n"
      "<u32 value=\"0x10\" name=\"a\"/>\n<!-- between -->\n"
      "<u32 name=\"b\"></u32\n>\n"
      "<u32\n name = 'c'\tvalue=\"010\" />\n"
      "<ARRAY count=\"0x4\" name=\"d\" type=\"bool\">"
      "<bool value=\"TRUE\"/><BOOL value=\"false\"/><bool value=\"1\"/><bool value=\"0\"/></ARRAY>\n"
      "<s32 name=\"e\" value=\"-0x20\"/>\n"
      "<vector3 z=\"3\" name=\"f\" x=\"1\" y=\"2e0\"/>\n"
      "<class name=\"g\" type=\"6\"><u8 name=\"x\" value=\"255\"></u8></class>\n"
      "<string name=\"h\" value=\"&#x41;&#66;&lt;&amp;&#9;&#10;&#13;\xC3\xA9\"/>\n"
      "<string name=\"i\" bytes=\"01ff7f\"/>\n"
      "<color b=\"3\" a=\"4\" r=\"1\" g=\"2\" name=\"j\"/>\n</class >\n<!-- after the root --><?done?>\n");
  const ImportResult result = Import();
  ASSERT_TRUE(result.written) << result.console;
  Data expected;
  // Read next to the XML above: "0x10" is 16 and "010" is 8, as a leading zero means octal; the
  // element without a value has no elements at all; the vector3 without an extra gets 0; and the
  // color's attributes are stored as r, g, b, a whatever their order.
  expected.Instance(0, 0, [](Data& d) {
    d.Count(1).U32(16);
    d.Count(0);
    d.Count(1).U32(8);
    d.Count(4).U8(1).U8(0).U8(1).U8(0);
    d.Count(1).U32(uint32_t(-32));
    d.Count(1).F32(1).F32(2).F32(3).F32(0);
    d.Count(1).Instance(1, 1, [](Data& c) { c.Count(1).U8(255); });
    d.Count(1).Str("AB<&\t\n\r\xC3\xA9");
    // Given as bytes in hexadecimal, which is how a string that is not valid text stands in the
    // XML.
    d.Count(1).Str("\x01\xff\x7f");
    d.Count(1).U8(1).U8(2).U8(3).U8(4);
  });
  EXPECT_EQ(DataSection(ReadBytes(kXfsPath)), expected.bytes);
}

// An exported XML with one line edited: each value that does not parse whole or fit its
// member's type, each tag that is not XML, and each element that does not end where its
// start, its count or the root says is refused with its line, the XFS unchanged.
TEST_F(XfsTest, EditedLinesThatCannotBeStoredAreRefusedWithTheirLine) {
  struct Case {
    std::string line, edited, problem;
    std::string at = {};  // the problem is on the first line of the edited XML holding this; the edit's own if empty
  };
  const std::string pos = "<vector3 name=\"pos\" x=\"1.0000000000\" y=\"2.0000000000\" z=\"3.0000000000\"/>";
  const std::string posw =
      "<vector3 name=\"posw\" x=\"1.0000000000\" y=\"2.0000000000\" z=\"3.0000000000\" extra=\"1.5000000000\"/>";
  // Takes in the last member as well, so that the text can be found once and edits can change what
  // follows or closes the root.
  const std::string rootEnd = "<u32 name=\"unusedword\"/>\r\n</class>\r\n";
  // Each case replaces one piece of the exported XML. Numbers are tried just outside their type,
  // such as 256 for a u8, -129 for an s8 or 2147483648 for an s32, since cutting them down to fit
  // would store a different value without a word.
  const std::vector<Case> cases = {
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"lots\"/>",
       "\"lots\" is not a u32 (member word)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"-5\"/>",
       "\"-5\" is not a u32 (member word)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"99999999999\"/>",
       "\"99999999999\" is not a u32 (member word)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"12abc\"/>",
       "\"12abc\" is not a u32 (member word)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"\"/>",
       "\"\" is not a u32 (member word)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\" 7\"/>",
       "\" 7\" is not a u32 (member word)"},
      {"<u8 name=\"byte\" value=\"255\"/>", "<u8 name=\"byte\" value=\"256\"/>", "\"256\" is not a u8 (member byte)"},
      {"<s8 name=\"tiny\" value=\"-128\"/>", "<s8 name=\"tiny\" value=\"-129\"/>",
       "\"-129\" is not an s8 (member tiny)"},
      {"<u64 name=\"wide\" value=\"5000000000\"/>", "<u64 name=\"wide\" value=\"18446744073709551616\"/>",
       "\"18446744073709551616\" is not a u64 (member wide)"},
      {"<bool name=\"flag\" value=\"true\"/>", "<bool name=\"flag\" value=\"yes\"/>",
       "\"yes\" is not a bool (member flag)"},
      {"<bool name=\"flag\" value=\"true\"/>", "<bool name=\"flag\" value=\"2\"/>",
       "\"2\" is not a bool (member flag)"},
      {"<f32 name=\"ratio\" value=\"0.1000000015\"/>", "<f32 name=\"ratio\" value=\"1e39\"/>",
       "\"1e39\" is not an f32 (member ratio)"},
      {"<f32 name=\"ratio\" value=\"0.1000000015\"/>", "<f32 name=\"ratio\" value=\"0.5x\"/>",
       "\"0.5x\" is not an f32 (member ratio)"},
      {"<f64 name=\"precise\" value=\"-1234.0625000000\"/>", "<f64 name=\"precise\" value=\"1e400\"/>",
       "\"1e400\" is not an f64 (member precise)"},
      {"<color name=\"tint\" r=\"1\"", "<color name=\"tint\" r=\"300\"",
       "\"300\" is not a u8 (member tint, attribute r)"},
      {"<point name=\"at\" x=\"-4\"", "<point name=\"at\" x=\"2147483648\"",
       "\"2147483648\" is not an s32 (member at, attribute x)"},
      {"<size name=\"extent\" w=\"640\"", "<size name=\"extent\" w=\"65536\"",
       "\"65536\" is not a u16 (member extent, attribute w)"},
      {"<vector3 name=\"pos\" x=\"1.0000000000\"", "<vector3 name=\"pos\" x=\"one\"",
       "\"one\" is not an f32 (member pos, attribute x)"},
      {"<array name=\"values\" type=\"s32\" count=\"3\">", "<array name=\"values\" type=\"s32\" count=\"three\">",
       "\"three\" is not an element count (member values, attribute count)"},
      {"<class name=\"nothing\" type=\"0\"/>", "<class name=\"nothing\" type=\"none\"/>",
       "\"none\" is not a u32 (member nothing)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"1\" value=\"2\"/>",
       "attribute \"value\" appears twice in <u32>"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" value=\"4000000000/>",
       "the value of attribute \"value\" has no closing quote"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u23 name=\"word\" value=\"1\"/>",
       "<u23> is not an element of XFS data"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<s32 name=\"word\" value=\"1\"/>",
       "<s32> stands where member word of type u32 belongs"},
      {"<class name=\"nothing\" type=\"0\"/>", "<class name=\"nothing\" type=\"99\"/>",
       "hash 99 names no struct of the dump (member nothing)"},
      {"<u32 name=\"word\" value=\"4000000000\"/>", "<u32 name=\"word\" valeu=\"1\"/>",
       "attribute \"valeu\" does not belong to <u32>"},
      {"<string name=\"text\" value=\"say &quot;hi&quot; &lt;b\"/>", "<string name=\"text\" value=\"say &hi;\"/>",
       "\"&hi;\" is neither a character reference nor one of the five entities"},
      {"<string name=\"text\" value=\"say &quot;hi&quot; &lt;b\"/>", "<string name=\"text\" bytes=\"4G\"/>",
       "\"4G\" is not bytes in hexadecimal (member text)"},
      {"<string name=\"text\" value=\"say &quot;hi&quot; &lt;b\"/>", "<string name=\"text\" value=\"a\" bytes=\"41\"/>",
       "member text has both a value and bytes"},
      // Counts that disagree with the elements, where the next member would take the rest.
      {pos + "\r\n\t" + posw,
       "<array name=\"pos\" type=\"vector3\" count=\"1\">\r\n\t\t<vector3 x=\"1\" y=\"2\" z=\"3\"/>\r\n"
       "\t\t<vector3 x=\"4\" y=\"5\" z=\"6\"/>\r\n\t</array>",
       "<vector3> stands where the closing </array> of member pos belongs", "<vector3 x=\"4\""},
      {pos + "\r\n\t" + posw,
       "<array name=\"pos\" type=\"vector3\" count=\"2\">\r\n"
       "\t\t<vector3 x=\"1\" y=\"2\" z=\"3\"/>\r\n\t</array>\r\n\t" +
           posw + "\r\n\t<vector3 x=\"4\" y=\"5\" z=\"6\"/>",
       "<array> of member pos ends after 1 of the 2 elements its count gives", "</array>\r\n\t<vector3 name=\"posw\""},
      {"<array name=\"values\" type=\"s32\" count=\"3\">", "<array name=\"values\" type=\"s32\" count=\"3\"/>",
       "<array> of member values ends after 0 of the 3 elements its count gives"},
      {"<class name=\"child\" type=\"4660\">", "<class name=\"child\" type=\"4660\"/>",
       "<class> of member child ends before the element of member value"},
      {"</class>\r\n\t\t<bool name=\"flag\"", "</classref>\r\n\t\t<bool name=\"flag\"",
       "</classref> stands where the closing </class> of member next belongs"},
      {"\t\t</class>\r\n\t\t<bool name=\"flag\"", "\t\t<bool name=\"flag\"",
       "<bool> stands where the closing </class> of member next belongs"},
      {rootEnd, "<u32 name=\"unusedword\"/>\r\n", "<class> of the root has no closing </class>", "<class name=\"XFS\""},
      {rootEnd, rootEnd + "<!-- a comment may follow -->\r\n<u32 name=\"unusedword\" value=\"1\"/>\r\n",
       "nothing but comments may follow the closing </class> of the root", "<u32 name=\"unusedword\" value"},
      {rootEnd, rootEnd + "\r\nwords\r\n", "nothing but comments may follow the closing </class> of the root", "words"},
  };
  const std::vector<uint8_t> original = BuildXfs(EveryTypeSpec(265), EveryTypeData());
  Export(original);
  const std::string xml = ReadText(kXmlPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edited);
    const std::size_t at = xml.find(c.line);
    ASSERT_NE(at, std::string::npos);
    std::string edited = xml;
    edited.replace(at, c.line.size(), c.edited);
    // Where the edit spans several lines or the fault shows up later, the expected line is found
    // by its own text in the edited XML, as the edit may have moved it.
    const std::size_t problemAt = c.at.empty() ? at : edited.find(c.at);
    ASSERT_NE(problemAt, std::string::npos);
    // One more than the line feeds before the place, which is also right for text with CR LF ends.
    const std::size_t line =
        1 + std::size_t(std::count(edited.begin(), edited.begin() + std::ptrdiff_t(problemAt), '\n'));
    WriteText(kXmlPath, edited);
    // The original is put back before each case, so one that wrongly writes can't hide behind the
    // next.
    WriteBytes(kXfsPath, original);
    const ImportResult result = Import();
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.console, "Error: params.xfs.xml line " + std::to_string(line) + ": " + c.problem + ".\n");
    EXPECT_EQ(ReadBytes(kXfsPath), original);
  }
}

// Strings holding every byte value, line ends, tabs, quotes and text that is not UTF-8: the
// XML parses with a standard parser, which reads each value as it was (or its bytes), and
// what that parser writes again imports to the same file.
TEST_F(XfsTest, StringsOfEveryByteSurviveAStandardParserRewritingTheXml) {
  // Thirteen special cases come first, and later checks count on that number: line ends and
  // quotes, broken or overlong UTF-8, a surrogate, a value past the last code point, characters
  // XML has trouble with, valid text, and an empty string.
  std::vector<std::string> texts = {"\t",       "\r\n",         "a\rb\nc\td",   "\"'&<>",
                                    "\xC3\x28", "\xE2\x82",     "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                    "\xC0\xAF", "\xEF\xBF\xBE", "\xC2\x85",     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                    ""};
  // Byte 0 is left out, as it would end the string in the file. The letters around the byte make
  // each of these strings three bytes long.
  for (int byte = 1; byte < 256; ++byte) texts.push_back(std::string("a") + char(byte) + "z");
  XfsSpec spec;
  // Member names come back through the dump; the XML only has to stay well-formed with them.
  spec.structs = {{1, 0, {{"texts", kString}, {"after", kU8}, {"tab\there", kU8}, {"bad\xFFname\x01", kU8}}}};
  const std::vector<uint8_t> original = BuildXfs(spec, RootData([&](Data& d) {
                                                   d.Count(uint32_t(texts.size()));
                                                   for (const std::string& text : texts) d.Str(text);
                                                   d.Count(1).U8(7);
                                                   d.Count(1).U8(8);
                                                   d.Count(1).U8(9);
                                                 }));
  ASSERT_EQ(Export(original), "Wrote .\\params.xfs.xml\n");
  WriteText(kXfsPath, "stale");
  ASSERT_EQ(Import().console, "Recreated params.xfs from text file.\n");
  // Checked before Python is asked for, and again at the end on the XML that Python has written.
  EXPECT_EQ(ReadBytes(kXfsPath), original) << "as exported";

  if (!CommandWorks("python3 -c \"import xml.etree.ElementTree\"")) GTEST_SKIP() << "python3 is not installed";
  // Notes for each string whether it came as a value (v) or as bytes (b), followed by its content
  // in hexadecimal, then writes the parsed tree back over the XML. The quoting, declaration and
  // entities are then the parser's choice and no longer the export's.
  WriteText("rewrite.py",
            "import xml.etree.ElementTree as E\n"
            "tree = E.parse('params.xfs.xml')\n"
            "seen = []\n"
            "for e in tree.getroot().iter('string'):\n"
            "    seen.append('v' + e.get('value').encode('utf-8').hex() if e.get('value') is not None else 'b' + "
            "e.get('bytes').lower())\n"
            "names = [e.get('name').encode('utf-8').hex() for e in tree.getroot().iter('u8')]\n"
            "open('seen.txt', 'w').write('\\n'.join(seen))\n"
            "open('names.txt', 'w').write(' '.join(names))\n"
            "tree.write('params.xfs.xml', encoding='utf-8', xml_declaration=True)\n");
  ASSERT_EQ(RunShell("python3 rewrite.py"), 0);
  std::vector<std::string> seen;
  std::string all = ReadText("seen.txt");
  // Goes on while start is at most the size, so that the text after the last line feed counts as a
  // line even when it is empty.
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    seen.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(seen.size(), texts.size());
  const auto hex = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(hex(texts[i]));
    EXPECT_EQ(seen[i].substr(1), hex(texts[i])) << "the parser reads the text or its bytes";
    // The byte in the middle of a string made by the loop above. Some of the special cases are
    // three bytes long as well, which is why the check below also asks for an index of 13 or more.
    const unsigned char byte = texts[i].size() == 3 ? static_cast<unsigned char>(texts[i][1]) : 0;
    const bool printable = byte >= 0x20 && byte < 0x7F;
    // Tab, line feed and carriage return are left out, as XML can carry them as character
    // references.
    const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    // Printable bytes have to stay readable as a value, and other control characters have to go as
    // bytes. For 0x7F and above either form is accepted, as long as the content is right.
    if (i >= 13 && (printable || control)) {
      EXPECT_EQ(seen[i][0], printable ? 'v' : 'b') << "printable text stays a value";
    }
  }
  // A name has no form in bytes, so what XML can't hold is replaced by U+FFFD, in UTF-8 the bytes
  // EF BF BD. The file still comes back whole because names are taken from the dump.
  EXPECT_EQ(ReadText("names.txt"),
            hex("after") + " " + hex("tab\there") + " " + hex("bad\xEF\xBF\xBDname\xEF\xBF\xBD"));
  EXPECT_EQ(seen[0], "v09");
  EXPECT_EQ(seen[1], "v0d0a");
  EXPECT_EQ(seen[4], "bc328");
  WriteText(kXfsPath, "stale");
  const ImportResult rewritten = Import();
  EXPECT_EQ(rewritten.console, "Recreated params.xfs from text file.\n");
  EXPECT_EQ(ReadBytes(kXfsPath), original) << "after the parser wrote the XML again";
}

// Numbers run through the whole file and not within a member or struct: the instance in b gets 1,
// the null after it none, and the instance in c gets 2.
TEST_F(XfsTest, InstancesAreNumberedInWritingOrder) {
  WriteText(kDumpPath, SimpleDump({MemberLine("a", "class"), MemberLine("b", "classref"), MemberLine("c", "class")}));
  WriteText(kXmlPath,
            "<class name=\"XFS\" type=\"5\">"
            "<class name=\"a\" type=\"0\"/>"
            "<array name=\"b\" type=\"classref\" count=\"2\"><classref type=\"6\"><u8 name=\"x\" value=\"1\"/>"
            "</classref><classref type=\"0\"/></array>"
            "<class name=\"c\" type=\"6\"><u8 name=\"x\" value=\"2\"/></class></class>");
  ASSERT_TRUE(Import().written);
  Data expected;
  expected.Instance(0, 0, [](Data& d) {
    d.Count(1).Null();
    d.Count(2).Instance(1, 1, [](Data& c) { c.Count(1).U8(1); }).Null();
    d.Count(1).Instance(1, 2, [](Data& c) { c.Count(1).U8(2); });
  });
  EXPECT_EQ(DataSection(ReadBytes(kXfsPath)), expected.bytes);
}

TEST_F(XfsTest, ImportFailuresLeaveTheFileUnchanged) {
  struct Case {
    std::string what;
    std::string dump, xml;
    std::string console;
  };
  const std::string dump = SimpleDump({MemberLine("a", "u32"), MemberLine("t", "color"), MemberLine("g", "class")});
  const std::string root = "<class name=\"XFS\" type=\"5\">";
  // The elements of the first two members, complete, so a case that starts with them fails at the
  // third member or behind it.
  const std::string good = "<u32 name=\"a\" value=\"1\"/><color name=\"t\" r=\"1\" g=\"2\" b=\"3\" a=\"4\"/>";
  const std::string whole = root + good + "<class name=\"g\" type=\"0\"/></class>";
  // In several cases the XML stops right after the faulty place. That the fault is reported and
  // not the missing end shows that the text is checked in order.
  const std::vector<Case> cases = {
      {"element named for another type", dump, root + "<s32 name=\"a\" value=\"1\"/>",
       "Error: params.xfs.xml line 1: <s32> stands where member a of type u32 belongs.\n"},
      {"root hash of another struct", dump, "<class name=\"XFS\" type=\"6\">" + good + "<class name=\"g\" type=\"0\"/>",
       "Error: params.xfs.xml line 1: the root's hash 6 is not the first struct's of the dump.\n"},
      {"no root element", dump, "<?xml version=\"1.0\"?><!-- nothing -->",
       "Error: params.xfs.xml has no root element. params.xfs is left as it was.\n"},
      {"elements run out", dump, root + good,
       "Error: params.xfs.xml ends before the element of member \"g\". params.xfs is left as it was.\n"},
      {"cut inside a tag", dump, root + good + "<class name=\"g\" type=\"0\"",
       "Error: params.xfs.xml ends before the element of member \"g\". params.xfs is left as it was.\n"},
      {"unknown class hash", dump, root + good + "<class name=\"g\" type=\"99\"/>",
       "Error: params.xfs.xml line 1: hash 99 names no struct of the dump (member g).\n"},
      {"an end tag for a root", dump, "<?xml version=\"1.0\"?>\n</class>",
       "Error: params.xfs.xml line 2: </class> stands where the root <class> with its type belongs.\n"},
      {"a class that the text ends in", dump, root + good + "\n<class name=\"g\" type=\"6\"><u8 name=\"x\"/>",
       "Error: params.xfs.xml line 2: <class> of member g has no closing </class>.\n"},
      {"negative array count", dump, root + "<array name=\"a\" type=\"u32\" count=\"-1\"/>",
       "Error: params.xfs.xml line 1: \"-1\" is not an element count (member a, attribute count).\n"},
      {"too few attributes", dump, root + "<u32 name=\"a\" value=\"1\"/><color name=\"t\" r=\"1\" g=\"2\" b=\"3\"/>",
       "Error: XML key value count wrong.\n"},
      {"unsupported type", SimpleDump({MemberLine("e", "event")}), root + "<event name=\"e\" value=\"1\"/>",
       "Error: Unsupported XFS variable type \"event\" when making file params.xfs\n"},
      {"dump without magic", "XSF (v1)\r\n" + dump, root, "Error: Magic is not as expected in params.xfs.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three files are written anew for each case, so no case depends on the one before.
    WriteText(kXfsPath, "unchanged");
    WriteText(kDumpPath, c.dump);
    WriteText(kXmlPath, c.xml);
    const ImportResult result = Import();
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(ReadText(kXfsPath), "unchanged");
  }
  {
    SCOPED_TRACE("the file cannot be replaced");
    fs::remove(kXfsPath);
    // A folder that is not empty stands at the target's name, so the finished file can't take its
    // place. The texts are valid here, which leaves the writing as the one thing to fail.
    fs::create_directories(kXfsPath + "/inside");
    WriteText(kDumpPath, dump);
    WriteText(kXmlPath, whole);
    const ImportResult result = Import();
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.console, "Error: Could not open params.xfs for writing.\n");
    EXPECT_TRUE(fs::is_directory(kXfsPath));
    EXPECT_FALSE(fs::exists(kXfsPath + ".brindle-tmp"));
    // The loop below expects a plain file at this name again.
    fs::remove_all(kXfsPath);
    WriteText(kXfsPath, "unchanged");
  }
  for (const std::string& missing : {kDumpPath, kXmlPath}) {
    SCOPED_TRACE(missing);
    WriteText(kDumpPath, dump);
    WriteText(kXmlPath, whole);
    fs::remove(missing);
    const ImportResult result = Import();
    EXPECT_FALSE(result.written);
    // The message names the text that was found first and then the one that is absent.
    const std::string& present = missing == kDumpPath ? kXmlPath : kDumpPath;
    EXPECT_EQ(result.console, "Error: Found " + present + " but not " + missing +
                                  ", which the rebuild of params.xfs needs too. It is left as it was.\n");
    EXPECT_EQ(ReadText(kXfsPath), "unchanged");
  }
  // The last round of the loop removed the XML, so now both texts are gone, and that is no error
  // but a file with nothing to rebuild from.
  fs::remove(kDumpPath);
  const ImportResult neither = Import();
  EXPECT_FALSE(neither.written);
  EXPECT_EQ(neither.console, "") << "a file that was never exported";
}

// Two faults in the dump that don't stop the import: a first line without a version, and a type
// name that is not known. The second prints an error, yet the file is written.
TEST_F(XfsTest, DumpProblemsThatOnlyWarn) {
  std::string dump = SimpleDump({MemberLine("a", "blob"), MemberLine("b", "u16")});
  Replace(dump, "XFS (v1)", "XFS dump");
  WriteText(kDumpPath, dump);
  WriteText(kXmlPath, "<class name=\"XFS\" type=\"5\"><undefined name=\"a\"/><u16 name=\"b\" value=\"7\"/></class>");
  const ImportResult result = Import();
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.console,
            "Failed to acquire version number for params.xfs.txt. Assuming version 1.\n"
            "Error: Could not identify XFS var type blob\n"
            "Recreated params.xfs from text file.\n");
  const std::vector<uint8_t> file = ReadBytes(kXfsPath);
  // As in the test of shared names, members start 12 bytes into the definition, and the type byte
  // follows the 4-byte name offset.
  const uint32_t def = 20 + LoadU32(file.data() + 20, false);
  EXPECT_EQ(file[def + 12 + 4], 0) << "an unknown type name is stored as type 0";
  EXPECT_EQ(file[def + 12 + 24 + 4], kU16);
}

TEST_F(XfsTest, DumpFieldsKeepTheirBits) {
  // Fields take signed and unsigned spellings alike: -1 and 4294967295 are the same 32 bits, and
  // -2 is 0xFFFFFFFE. The struct count of 99 is false on purpose, and there is no startOffset line
  // at all.
  WriteText(kDumpPath, Lines({"XFS (v1)", "version = 15", "type = 65535", "int1 = -1", "int2 = 4294967295",
                              "structCount = 99", "", "[STRUCT0000]", "Hash = -1", "int1 = 3",
                              "Name = m; Type = u8; unknown = 255; Size = 4294967295; int1 = 2147483648; "
                              "int2 = -2; int3 = 3; short1 = 65535",
                              "int1 = 9"}));
  WriteText(kXmlPath, "<class name=\"XFS\" type=\"4294967295\"><u8 name=\"m\"/></class>");
  ASSERT_TRUE(Import().written);
  const std::vector<uint8_t> file = ReadBytes(kXfsPath);
  // Header, one table entry, a definition without int1 and one member. Checked with an assertion,
  // as the reads below would otherwise run off the end of a short file.
  ASSERT_GE(file.size(), 24u + 4 + 8 + 24);
  EXPECT_EQ(LoadU16(file.data() + 4, false), 15);
  EXPECT_EQ(LoadU16(file.data() + 6, false), 65535);
  EXPECT_EQ(LoadU32(file.data() + 8, false), 0xFFFFFFFFu);
  EXPECT_EQ(LoadU32(file.data() + 12, false), 0xFFFFFFFFu);
  EXPECT_EQ(LoadU32(file.data() + 16, false), 1u) << "the struct count is recomputed";
  const uint8_t* def = file.data() + 24 + 4;
  EXPECT_EQ(LoadU32(def, false), 0xFFFFFFFFu);
  EXPECT_EQ(LoadU32(def + 4, false), 1u) << "no struct int1 in version 15";
  // Offsets within a member: type at 4, unknown at 5, size at 6, int1 at 10, int2 at 14, int3 at
  // 18 and short1 at 22.
  const uint8_t* m = def + 8;
  EXPECT_EQ(m[5], 255);
  EXPECT_EQ(LoadU32(m + 6, false), 0xFFFFFFFFu);
  EXPECT_EQ(LoadU32(m + 10, false), 9u) << "an int1 after the member belongs to it";
  EXPECT_EQ(LoadU32(m + 14, false), 0xFFFFFFFEu);
  EXPECT_EQ(LoadU32(m + 18, false), 3u);
  EXPECT_EQ(LoadU16(m + 22, false), 65535);
}

TEST_F(XfsTest, ImportNestingIsLimited) {
  WriteText(kDumpPath, SimpleDump({MemberLine("inner", "class")}));
  // Opens the root and depth - 1 elements, puts a null in the innermost and closes them all. The
  // depth counts the root, as in SelfNestedFile, so import and export are held to the same limit
  // of 256.
  const auto nested = [](int depth) {
    std::string xml = "<class name=\"XFS\" type=\"5\">";
    for (int i = 1; i < depth; ++i) xml += "<class name=\"inner\" type=\"5\">";
    xml += "<class name=\"inner\" type=\"0\"/>";
    for (int i = 0; i < depth; ++i) xml += "</class>";
    return xml;
  };
  WriteText(kXmlPath, nested(256));
  EXPECT_TRUE(Import().written);
  WriteText(kXmlPath, nested(257));
  const ImportResult result = Import();
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.console, "Error: XFS data nested deeper than 256 levels in params.xfs\n");
}

// ---- Through the archive passes -------------------------------------------------------------

TEST_F(XfsTest, ExtractEditAndPackThroughTheArchive) {
  // The entry's extension is a hexadecimal number, as for a type without a name, so the converter
  // has to recognize it by something other than "xfs".
  const std::vector<uint8_t> original = BuildXfs(EveryTypeSpec(265), EveryTypeData());
  WriteBytes("mod/data/params.0A1B2C3D", original);
  console.clear();
  RunAppending({"-c", "-pc", "mod"}, console);
  // The folder is deleted so that what is found after the extraction came out of the archive.
  fs::remove_all("mod");

  console.clear();
  RunAppending({"-x", "-xfs", "-pc", "mod.arc"}, console);
  EXPECT_NE(console.find("Wrote mod\\data\\params.0A1B2C3D.xml\n"), std::string::npos) << console;
  // The extracted file stays as it was beside its texts; converting adds files and does not
  // replace the entry.
  EXPECT_EQ(ReadBytes("mod/data/params.0A1B2C3D"), original);
  std::string xml = ReadText("mod/data/params.0A1B2C3D.xml");
  // Written in hexadecimal to follow an edited value all the way: through the pack it becomes the
  // number 0x1234, and the next export prints it as 4660.
  Replace(xml, "<u16 name=\"half\" value=\"65535\"/>", "<u16 name=\"half\" value=\"0x1234\"/>");
  WriteText("mod/data/params.0A1B2C3D.xml", xml);

  console.clear();
  console.clear();
  RunAppending({"-c", "-xfs", "-pc", "mod"}, console);
  EXPECT_NE(console.find("Recreated mod\\data\\params.0A1B2C3D from text file.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("1 XFS files recreated from text/xml files.\n"), std::string::npos) << console;
  // Deletes the edited XML and the rebuilt file with the folder, so the checks that follow depend
  // on the archive alone.
  fs::remove_all("mod");

  console.clear();
  RunAppending({"-x", "-xfs", "-pc", "mod.arc"}, console);
  EXPECT_EQ(ReadBytes("mod/data/params.0A1B2C3D"), BuildXfs(EveryTypeSpec(265), EveryTypeData(0x1234)));
  // Brings the kept XML to the form the export gives it, decimal. Everything else in it has to
  // match without a change.
  Replace(xml, "value=\"0x1234\"", "value=\"4660\"");
  EXPECT_EQ(ReadText("mod/data/params.0A1B2C3D.xml"), xml);
  EXPECT_FALSE(fs::exists("mod/data/params.0A1B2C3D.txt.xml")) << "companions are not packed";
}

// A 2 MB file whose XML takes some 50 MB, under a 60 MB address space limit: the export runs
// out of memory, says so, leaves no output behind, and the next entry is still converted.
TEST_F(XfsTest, RunningOutOfMemoryIsAnErrorAndTheRunGoesOn) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs a shell that can limit a program's memory";
#elif defined(BRINDLE_SANITIZED)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit of the address space";
#else
  XfsSpec spec;
  spec.structs = {{1, 0, {{"items", kClass}}}, {2, 0, {{"a", kString}, {"b", kString}}}};
  // 1000 items of two members with 1000 empty strings each, all at the highest count accepted. An
  // empty string is one byte in the file but a whole element in the XML, so some 2 million bytes
  // grow to about 25 times their size.
  const std::vector<uint8_t> huge = BuildXfs(spec, RootData([](Data& d) {
                                               d.Count(1000);
                                               for (uint16_t i = 0; i < 1000; ++i)
                                                 d.Instance(1, uint16_t(i + 1), [](Data& item) {
                                                   for (int member = 0; member < 2; ++member) {
                                                     item.Count(1000);
                                                     for (int k = 0; k < 1000; ++k) item.Str("");
                                                   }
                                                 });
                                             }));
  // Packed after the large file to show that the run recovers: it is converted under the same
  // limit.
  const std::vector<uint8_t> small = BuildXfs(EveryTypeSpec(265), EveryTypeData());
  WriteBytes("big/data/huge.0A1B2C3D", huge);
  WriteBytes("big/data/small.0A1B2C3D", small);
  console.clear();
  RunAppending({"-c", "-pc", "big"}, console);
  fs::remove_all("big");

  const std::string exe = BRINDLE_EXE;
  // The limit is given in units of 1024 bytes and holds for this shell and what it starts, so the
  // test program itself is not limited.
  RunShell("ulimit -v 60000 && " + exe + " -x -xfs -pc big.arc > out.txt 2>&1");
  const std::string out = ReadText("out.txt");
  EXPECT_NE(out.find("Error: Not enough memory to convert big\\data\\huge.0A1B2C3D.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Wrote big\\data\\small.0A1B2C3D.xml\n"), std::string::npos) << out;
  // The log has CR LF line ends where the console has LF alone.
  EXPECT_NE(ReadText("log.txt").find("Error: Not enough memory to convert big\\data\\huge.0A1B2C3D.\r\n"),
            std::string::npos);
  // Neither text may be left half written, as a later pack would try to rebuild the entry from it.
  // The entry itself is extracted whole.
  EXPECT_FALSE(fs::exists("big/data/huge.0A1B2C3D.xml"));
  EXPECT_FALSE(fs::exists("big/data/huge.0A1B2C3D.txt"));
  EXPECT_EQ(ReadBytes("big/data/huge.0A1B2C3D"), huge);
  EXPECT_EQ(ReadBytes("big/data/small.0A1B2C3D"), small);

  // Without the limit the same file converts.
  RunShell(exe + " -x -xfs -pc big.arc > out.txt 2>&1");
  // Shows that memory was the one thing missing, and that the file is large enough for the limit
  // to matter: 40 << 20 is 41943040 bytes.
  EXPECT_GT(fs::file_size("big/data/huge.0A1B2C3D.xml"), 40u << 20);
#endif
}

}  // namespace
