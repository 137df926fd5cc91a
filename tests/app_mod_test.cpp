/*
 * Checks that a MOD file's header and mesh records are listed as text, and that an edited text
 * changes just the material and level of detail of the records. BuildMod makes images whose
 * claimed mesh count and offset can disagree with the records stored. ExportToText gives the text
 * of an image, while Patch writes an image and a text side by side and imports the text.
 * SetRecordFields makes the same change to a copy of the image, so whole files can be compared
 * byte for byte. Paths are relative, so each test creates its ScratchFolder first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "app/console_sink.h"
#include "common/byte_reader.h"
#include "common/log.h"
#include "convert/mod.h"
#include "formats/conversion_writer.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Size of one mesh record as BuildMod writes it: 8 bytes up to the level of detail, 4 single
// bytes, 24 bytes of 32-bit values, 2 single bytes, three 16-bit values and the 4-byte hash.
constexpr std::size_t kRecordSize = 48;

// A MOD image: the 128-byte header, then (when there are any) zeros up to meshOffset and storedRecords mesh
// records whose fields differ by record.
std::vector<uint8_t> BuildMod(int16_t meshCount, int32_t meshOffset, int storedRecords) {
  ByteWriter w;
  // The header adds up to 4 + 8 + 52 + 48 + 16 = 128 bytes. meshCount is the third 16-bit value
  // and meshOffset the tenth 32-bit one.
  w.Bytes("MOD", 4);
  for (int16_t v : {int16_t(210), int16_t(-2), meshCount, int16_t(4)}) w.U16(static_cast<uint16_t>(v));
  for (int32_t v : {1000, 2000, -3000, 4000, 5, 6, 7, 8, 9, meshOffset, 11, 12, 130000})
    w.U32(static_cast<uint32_t>(v));
  for (int k = 0; k < 12; ++k) w.F32(0.25f * static_cast<float>(k) - 1.0f);
  for (int32_t v : {-20, 21, 22, 23}) w.U32(static_cast<uint32_t>(v));
  // Without padding the records begin at 128, so a fixture that stores records needs an offset of
  // at least 128 for them to lie where the header says.
  if (storedRecords > 0 && meshOffset > 128) w.Zeros(static_cast<std::size_t>(meshOffset) - 128);
  for (int i = 0; i < storedRecords; ++i) {
    w.U16(static_cast<uint16_t>(-(i + 1)));  // MeshType
    w.U16(static_cast<uint16_t>(100 + i));   // VertexCount
    w.U8(static_cast<uint8_t>(200 + i));     // Group_Index
    w.U16(static_cast<uint16_t>(10 + i));    // Material_Index
    w.U8(static_cast<uint8_t>(1 + i));       // Level_of_Detail_Index
    for (uint8_t v : {2, 3, 0x20, 4}) w.U8(v);
    // Two of these lie above the signed range, so printing them as signed would show: 0xFFFFFFF0
    // has to appear as 4294967280.
    for (uint32_t v : {0xFFFFFFF0u + i, 16u, 0x80000001u, 24u, 28u, 32u}) w.U32(v);
    w.U8(36);
    w.U8(37);
    for (int16_t v : {int16_t(i), int16_t(-40), int16_t(42)}) w.U16(static_cast<uint16_t>(v));
    w.U32(0xDEADBEEFu);
  }
  return w.Data();
}

// Exports through the command line's sink, with a log.txt when openLog says so.
std::string ExportToText(const std::vector<uint8_t>& mod, std::string* console = nullptr, bool openLog = false) {
  RunOptions settings;
  std::string shown;
  TextConsole showing(shown);
  ConsoleSink sink(showing);
  if (openLog) sink.Open();
  Log log(sink);
  // The result is not passed on; a failed export shows as an empty return value. Callers create
  // out/model beforehand.
  ExportAndWrite(ExportModText, {"out", "model\\m01", "mod", mod.data(), mod.size(), ConvertOptionsOf(settings)}, log);
  sink.Close();
  if (console) *console = shown;
  const fs::path text = fs::path("out") / "model" / "m01.mod.txt";
  // Asks for a regular file because one test puts a folder at this path.
  return fs::is_regular_file(text) ? ReadText(text) : std::string();
}

// Writes the MOD file and its edited text, patches, and gives the result.
bool Patch(const std::vector<uint8_t>& mod, const std::string& text, std::string* console = nullptr) {
  RunOptions settings;
  // Both files are written anew on each call, so an earlier patch or a removed file does not carry
  // over into the next one.
  WriteBytes("m.mod", mod);
  WriteText("m.mod.txt", text);
  std::string sink;
  ConsoleTextSink lines(sink);
  Log log(lines);
  const bool result = ImportThroughRow(log, settings, "MOD", "", "m.mod");
  if (console) *console = sink;
  return result;
}

// record counts from 1, as the headings do, and has to be stored in mod. The material takes bytes
// 5 and 6, low byte first, behind MeshType, VertexCount and Group_Index (2 + 2 + 1 bytes); the
// level takes byte 7.
void SetRecordFields(std::vector<uint8_t>& mod, std::size_t offset, int record, uint16_t material, uint8_t level) {
  uint8_t* p = mod.data() + offset + kRecordSize * static_cast<std::size_t>(record - 1);
  p[5] = static_cast<uint8_t>(material);
  p[6] = static_cast<uint8_t>(material >> 8);
  p[7] = level;
}

// Fits images built with a count of 2 and an offset of 160, since both numbers are part of the
// text.
const char* const kHeaderText =
    "MOD (v1)\r\nVersion = 210\r\nBoneCount = -2\r\nMeshCount = 2\r\nMaterialCount = 4\r\nVertCount = 1000\r\n"
    "FaceNum = 2000\r\nEdgeNum = -3000\r\nVertexBufferSize = 4000\r\nunk1 = 5\r\nGroupsCount = 6\r\nBoneOffset = 7\r\n"
    "GroupsOffset = 8\r\nMaterialOffset = 9\r\nMeshOffset = 160\r\nVertOffset = 11\r\nFaceOffset = 12\r\n"
    "FileSize = 130000\r\nBoundingSphere0 = -1.000000\r\nBoundingSphere1 = -0.750000\r\n"
    "BoundingSphere2 = -0.500000\r\nBoundingSphere3 = -0.250000\r\nBoundingBoxMin0 = 0.000000\r\n"
    "BoundingBoxMin1 = 0.250000\r\nBoundingBoxMin2 = 0.500000\r\nBoundingBoxMin3 = 0.750000\r\n"
    "BoundingBoxMax0 = 1.000000\r\nBoundingBoxMax1 = 1.250000\r\nBoundingBoxMax2 = 1.500000\r\n"
    "BoundingBoxMax3 = 1.750000\r\nunk2 = -20\r\nunk3 = 21\r\nunk4 = 22\r\nunk5 = 23\r\n\r\n";

// i counts from 0 as in BuildMod, the heading from 1. The three zeros are fixed, so i has to stay
// below 9 to keep the number at four digits.
std::string MeshBlock(int i) {
  return "[MESH000" + std::to_string(i + 1) + "]\r\nMeshType = " + std::to_string(-(i + 1)) +
         "\r\nVertexCount = " + std::to_string(100 + i) + "\r\nGroup_Index = " + std::to_string(200 + i) +
         "\r\nMaterial_Index = " + std::to_string(10 + i) + "\r\nLevel_of_Detail_Index = " + std::to_string(1 + i) +
         "\r\n_class = 2\r\nmesh_class = 3\r\nVertex_Stride = 32\r\nRender_Mode = 4\r\nVertex_Position = " +
         std::to_string(0xFFFFFFF0u + i) +
         "\r\nVertex_Offset = 16\r\nVertex_Format = 2147483649\r\nFace_Position = 24\r\nFace_Count = 28\r\n"
         "Face_Offset = 32\r\nbone_id_start = 36\r\nunique_boneids = 37\r\nMesh_Index = " +
         std::to_string(i) + "\r\nMin_Index = -40\r\nMax_Index = 42\r\nHash = 3735928559\r\n\r\n";
}

}  // namespace

// The records start at 160, 32 bytes past the header, so the listing comes out right only if the
// exporter follows the stored offset.
TEST(ModExport, ListsTheHeaderAndEachMeshRecord) {
  ScratchFolder scratch;
  fs::create_directories("out/model");
  std::string console;
  const std::string text = ExportToText(BuildMod(2, 160, 2), &console, true);
  EXPECT_EQ(text, kHeaderText + MeshBlock(0) + MeshBlock(1));
  EXPECT_EQ(console, "Wrote out\\model\\m01.mod.txt\n");
  EXPECT_EQ(ReadText("log.txt"), "") << "the closing line goes to the console only";
}

// One record is stored in both cases, so it is the count of zero or below that keeps it out of the
// text.
TEST(ModExport, WithoutMeshesOnlyTheHeaderBlock) {
  for (int16_t count : {int16_t(0), int16_t(-5)}) {
    ScratchFolder scratch;
    fs::create_directories("out/model");
    std::string console;
    const std::string text = ExportToText(BuildMod(count, 160, 1), &console);
    EXPECT_EQ(text.find("[MESH"), std::string::npos) << count;
    // The last 13 characters are the nine of "unk5 = 23" and two line ends.
    EXPECT_EQ(text.substr(text.size() - 13), "unk5 = 23\r\n\r\n") << count;
    EXPECT_EQ(console, "Wrote out\\model\\m01.mod.txt\n");
  }
}

TEST(ModExport, RecordsOutsideTheFileAreNotRead) {
  struct Case {
    int16_t count;
    int32_t offset;
    int stored, listed;
  };
  // In turn: two of three claimed records are stored, the offset lies far past the end, the offset
  // is negative, and a record at 200 would end at 248.
  for (const Case& c : {Case{3, 160, 2, 2}, Case{2, 1000000, 0, 0}, Case{2, -48, 0, 0}, Case{1, 200, 0, 0}}) {
    ScratchFolder scratch;
    fs::create_directories("out/model");
    std::vector<uint8_t> mod = BuildMod(c.count, c.offset, c.stored);
    // Short images grow to 247 bytes, which leaves the record at 200 one byte short. The first
    // case already has 160 + 2 * 48 = 256 bytes and keeps its size.
    mod.resize(std::max<std::size_t>(mod.size(), 200 + kRecordSize - 1));
    std::string console;
    const std::string text = ExportToText(mod, &console);
    std::size_t blocks = 0;
    for (std::size_t at = text.find("[MESH"); at != std::string::npos; at = text.find("[MESH", at + 1)) ++blocks;
    EXPECT_EQ(blocks, static_cast<std::size_t>(c.listed)) << c.offset;
    EXPECT_NE(console.find("Warning: Only " + std::to_string(c.listed) + " of the " + std::to_string(c.count) +
                           " mesh records of model\\m01 lie inside the file; the rest are not listed.\n"),
              std::string::npos)
        << console;
  }
}

TEST(ModExport, ShortHeaderAndUnwritableTextWriteNothing) {
  ScratchFolder scratch;
  fs::create_directories("out/model");
  std::string console;
  std::vector<uint8_t> mod = BuildMod(0, 128, 0);
  // Leaves 127 bytes, one less than the header takes.
  mod.pop_back();
  ExportToText(mod, &console);
  EXPECT_EQ(console, "Error: model\\m01 is shorter than a MOD header; no text written.\n");
  EXPECT_FALSE(fs::exists(fs::path("out") / "model" / "m01.mod.txt"));

  // A folder in the place of the text makes opening it for writing fail.
  fs::create_directories(fs::path("out") / "model" / "m01.mod.txt");
  ExportToText(BuildMod(0, 128, 0), &console);
  EXPECT_EQ(console, "Error: Couldn't open out\\model\\m01.mod.txt for writing.\n");
}

TEST(ModExport, WithoutAFolderTheTextSitsBesideThePath) {
  ScratchFolder scratch;
  RunOptions settings;
  const std::vector<uint8_t> mod = BuildMod(1, 128, 1);
  std::string console;
  ConsoleTextSink lines(console);
  Log log(lines);
  // With an empty folder no separator may come before the name, or the text would not land in the
  // current folder.
  ExportAndWrite(ExportModText, {"", "m02", "mod", mod.data(), mod.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Wrote m02.mod.txt\n");
  EXPECT_TRUE(fs::exists("m02.mod.txt"));
}

TEST(ModImport, OnlyMaterialAndLevelOfDetailChange) {
  ScratchFolder scratch;
  fs::create_directories("out/model");
  std::vector<uint8_t> mod = BuildMod(3, 160, 3);
  // Bytes behind the last record, to show that the import carries them over.
  mod.insert(mod.end(), {9, 9, 9});
  // Every value of the exported text, header lines included, becomes 77.
  const std::string edited = std::regex_replace(ExportToText(mod), std::regex(" = [^\r]*"), " = 77");
  std::string console;
  ASSERT_TRUE(Patch(mod, edited, &console));
  EXPECT_EQ(console, "Updated m.mod with info from text file.\n");
  for (int record = 1; record <= 3; ++record) SetRecordFields(mod, 160, record, 77, 77);
  EXPECT_EQ(ReadBytes("m.mod"), mod);
  EXPECT_FALSE(fs::exists("m.mod.brindle-tmp"));
}

// Blocks may repeat and come in any order, and their fields merge per record. Record 3 gets
// material 5 and then -1, stored as 0xFFFF, but keeps level 6 from its first block; record 1 ends
// with 5 and 44. Record 2 keeps its material of 11, as VertexCount and the Material_Index ahead of
// the first heading have no effect.
TEST(ModImport, LaterBlocksWinAndValuesKeepTheirBits) {
  ScratchFolder scratch;
  std::vector<uint8_t> mod = BuildMod(3, 128, 3);
  ASSERT_TRUE(Patch(mod,
                    "MOD (v1)\r\nMaterial_Index = 1\r\n"
                    "[MESH0003]\r\nMaterial_Index = 5\r\nLevel_of_Detail_Index = 6\r\n"
                    "[MESH0001]\r\nmaterial_index\t=\t65535 (all bits)\r\nLEVEL_OF_DETAIL_INDEX = 44\r\n"
                    "[MESH0001]\r\nmaterial_index = 5\r\n"
                    "[MESH0003]\r\nMaterial_Index = -1\r\n"
                    "[MESH0002]\r\n  Level_of_Detail_Index = 255\r\nVertexCount = 9\r\n"));
  SetRecordFields(mod, 128, 1, 5, 44);
  SetRecordFields(mod, 128, 2, 11, 255);
  SetRecordFields(mod, 128, 3, 0xFFFF, 6);
  EXPECT_EQ(ReadBytes("m.mod"), mod);
}

TEST(ModImport, ValuesThatDoNotFitTheirFieldAreRefusedWithTheirLine) {
  struct Case {
    std::string line, problem;
  };
  // The material may be written with either sign, so its cases lie one step beyond 65535 and
  // -32768. The level is unsigned and already refuses -1.
  const std::vector<Case> cases = {
      {"Material_Index = 65536", "\"65536\" is not a 16-bit integer (Material_Index)"},
      {"Material_Index = -32769", "\"-32769\" is not a 16-bit integer (Material_Index)"},
      {"Material_Index = 7x", "\"7x\" is not a 16-bit integer (Material_Index)"},
      {"Level_of_Detail_Index = 256", "\"256\" is not an 8-bit unsigned integer (Level_of_Detail_Index)"},
      {"Level_of_Detail_Index = -1", "\"-1\" is not an 8-bit unsigned integer (Level_of_Detail_Index)"},
      {"Level_of_Detail_Index = lots", "\"lots\" is not an 8-bit unsigned integer (Level_of_Detail_Index)"},
  };
  ScratchFolder scratch;
  const std::vector<uint8_t> mod = BuildMod(3, 128, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string console;
    // The tested line is the fifth, with the blank one counted. The valid Material_Index = 3
    // before it must not reach the file: one refused value holds back the whole patch.
    EXPECT_FALSE(Patch(mod, "MOD (v1)\r\n\r\n[MESH0002]\r\nMaterial_Index = 3\r\n" + c.line + "\r\n", &console));
    EXPECT_EQ(console, "Error: m.mod.txt line 5: " + c.problem + ".\n");
    EXPECT_EQ(ReadBytes("m.mod"), mod);
  }
}

TEST(ModImport, HeadingsOutsideTheRecordsChangeNothing) {
  struct Case {
    int16_t count;
    int32_t offset;
    int stored;
    std::string heading;
    long long named;
    int available;
  };
  // A heading is checked against the records inside the file and not just the count: with a count
  // of 3 and two stored records, mesh 3 is refused. A heading without a number reads as mesh 0,
  // which is refused because numbering starts at 1.
  for (const Case& c :
       {Case{3, 128, 3, "[MESH0004]", 4, 3}, Case{3, 128, 3, "[MESH0000]", 0, 3}, Case{3, 128, 3, "[MESH-001]", -1, 3},
        Case{3, 128, 3, "[MESH]", 0, 3}, Case{3, 128, 2, "[MESH0003]", 3, 2}, Case{2, 5000, 0, "[MESH0001]", 1, 0},
        Case{2, -1, 0, "[MESH0001]", 1, 0}}) {
    ScratchFolder scratch;
    const std::vector<uint8_t> mod = BuildMod(c.count, c.offset, c.stored);
    std::string console;
    // Where records exist the first block is valid, yet its 7 must not be written once the second
    // heading is refused.
    EXPECT_FALSE(Patch(
        mod, "MOD (v1)\r\n[MESH0001]\r\nMaterial_Index = 7\r\n" + c.heading + "\r\nMaterial_Index = 8\r\n", &console))
        << c.heading;
    EXPECT_EQ(ReadBytes("m.mod"), mod) << c.heading;
    if (c.available == 0) continue;  // the first heading is already refused
    EXPECT_EQ(console, "Error: m.mod.txt names mesh " + std::to_string(c.named) + ", but m.mod has " +
                           std::to_string(c.available) + " mesh records inside the file; it is left unchanged.\n")
        << c.heading;
  }
}

TEST(ModImport, RefusedTextsLeaveTheModAlone) {
  ScratchFolder scratch;
  RunOptions settings;
  const std::vector<uint8_t> mod = BuildMod(1, 128, 1);
  std::string console;
  EXPECT_FALSE(Patch(mod, "LOT (v1)\r\n[MESH0001]\r\nMaterial_Index = 3\r\n", &console));
  EXPECT_EQ(console, "Error: Magic is not as expected in m.mod.txt\n");
  EXPECT_EQ(ReadBytes("m.mod"), mod);

  EXPECT_FALSE(Patch(std::vector<uint8_t>(mod.begin(), mod.begin() + 127), "MOD (v1)\r\n", &console));
  EXPECT_EQ(console, "Error: m.mod is shorter than a MOD header; it is left unchanged.\n");

  // A missing version is a warning here too; the update goes on with version 1.
  EXPECT_TRUE(Patch(mod, "MOD\r\n[MESH0001]\r\nMaterial_Index = 3\r\n", &console));
  EXPECT_EQ(console,
            "Failed to acquire version number for m.mod.txt. Assuming version 1.\n"
            "Updated m.mod with info from text file.\n");

  for (const char* missing : {"m.mod.txt", "m.mod"}) {
    // Puts both files back, so that exactly one of them is missing in each round.
    Patch(mod, "MOD (v1)\r\n", nullptr);
    fs::remove(missing);
    console.clear();
    ConsoleTextSink lines(console);
    Log log(lines);
    EXPECT_FALSE(ImportThroughRow(log, settings, "MOD", "", "m.mod")) << missing;
    // No text: nothing was exported. A text without its MOD: nothing to update.
    EXPECT_EQ(console, std::string(missing) == "m.mod" ? "Error: Couldn't open m.mod for reading.\n" : "") << missing;
  }
}

// Packs, extracts with text, edits the text, then packs and extracts again. pack is removed before
// both extractions, so what is compared comes out of the archive.
TEST(ModEndToEnd, ExtractEditPackExtract) {
  ScratchFolder scratch;
  const std::vector<uint8_t> mod = BuildMod(2, 128, 2);
  WriteBytes(fs::path("pack") / "model" / "m01.mod", mod);
  std::string console;
  RunAppending({"-c", "-pc", "-dd", "pack"}, console);
  fs::remove_all("pack");
  RunAppending({"-x", "-pc", "-dd", "-mod", "pack.arc"}, console);
  const fs::path text = fs::path("pack") / "model" / "m01.mod.txt";
  ASSERT_TRUE(fs::exists(text)) << console;
  EXPECT_NE(console.find("Wrote pack\\model\\m01.mod.txt\n"), std::string::npos);

  std::string edited = ReadText(text);
  // Reaches from the heading of mesh 2 to its material, so the edit cannot hit another record. The
  // last two characters, 11, are then replaced by 42.
  const std::string from =
      "[MESH0002]\r\nMeshType = -2\r\nVertexCount = 101\r\nGroup_Index = 201\r\nMaterial_Index = 11";
  ASSERT_NE(edited.find(from), std::string::npos) << edited;
  edited.replace(edited.find(from) + from.size() - 2, 2, "42");
  WriteText(text, edited);

  console.clear();
  RunAppending({"-c", "-pc", "-dd", "-mod", "pack"}, console);
  fs::remove_all("pack");
  RunAppending({"-x", "-pc", "-dd", "-mod", "pack.arc"}, console);
  EXPECT_NE(console.find("Updated pack\\model\\m01.mod with info from text file.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("1 MOD files updated with info from text files.\n"), std::string::npos) << console;
  std::vector<uint8_t> expected = mod;
  // Level 2 is what BuildMod gave the second record, so the material is the one expected change.
  SetRecordFields(expected, 128, 2, 42, 2);
  EXPECT_EQ(ReadBytes(fs::path("pack") / "model" / "m01.mod"), expected);
  EXPECT_EQ(ReadText(text), edited);
}
