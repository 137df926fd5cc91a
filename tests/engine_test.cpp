/*
 * Checks the archive engine from its small parts upwards: the bytes of headers and records, the
 * tables that pair extensions with hashes, stage numbers in entry paths, the order in which a
 * folder is walked, and the choice and running of conversions. Format rows are looked up with
 * FindFormat or by name, and their exports and imports are run either in memory or on files. Tests
 * that touch the disk create a ScratchFolder before they use relative paths such as "p". Messages
 * go through a Log into a sink and are compared as text, and work done by several threads is
 * compared with the result of one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/options.h"
#include "arc/entry_paths.h"
#include "arc/registry.h"
#include "arc/stage.h"
#include "arc/xmem_parameters.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/lot.h"
#include "convert/mod.h"
#include "convert/xfs_import.h"
#include "engine/arc_file.h"
#include "engine/conversion.h"
#include "engine/create.h"
#include "engine/extract.h"
#include "engine/file_list.h"
#include "engine/folder_scan.h"
#include "formats/conversion_writer.h"
#include "tests/archive_builder.h"
#include "tests/row_samples.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texture/dds_import.h"
#include "texture/tga_import.h"
#include "xmem/xmem.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- container layout

TEST(Container, SizeWordPackingByByteOrder) {
  uint8_t record[80];
  // The size word is at bytes 72 to 75 and holds a size of 100 and flags of 2. On PC the flags are
  // above the size, 2 << 29 | 100 = 0x40000064, stored low byte first. On Xbox they are below it,
  // 100 << 3 | 2 = 0x322, stored high byte first.
  EncodeArcRecord(record, "a", 0, 100, 100, 0, Platform::Pc);
  EXPECT_EQ(std::vector<uint8_t>(record + 72, record + 76), (std::vector<uint8_t>{0x64, 0x00, 0x00, 0x40}));
  EncodeArcRecord(record, "a", 0, 100, 100, 0, Platform::Xbox);
  EXPECT_EQ(std::vector<uint8_t>(record + 72, record + 76), (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x22}));

  uint32_t real = 0, flags = 0;
  // The word is passed as a number already loaded from its bytes; the bool selects which end of it
  // holds the flags.
  UnpackSizeWord(0x40000064, false, real, flags);
  EXPECT_EQ(real, 100u);
  EXPECT_EQ(flags, 2u);
  UnpackSizeWord(0x322, true, real, flags);
  EXPECT_EQ(real, 100u);
  EXPECT_EQ(flags, 2u);
}

TEST(Container, DataStartIsRoundedExceptOnPs3) {
  struct Case {
    std::size_t entries;
    Platform platform;
    uint32_t start;
  };
  // The header takes 8 bytes and each record 80. With 409 entries that is 32728, which rounds up
  // to 32768; with 410 it is 32808, which no longer fits and rounds up to 65536. An empty archive
  // still starts its data at 32768, except on PS3, where the data follows the last record
  // directly.
  for (const Case& c : {Case{0, Platform::Pc, 32768}, Case{409, Platform::Pc, 32768}, Case{410, Platform::Pc, 65536},
                        Case{410, Platform::Xbox, 65536}, Case{409, Platform::Ps3, 8 + 80 * 409},
                        Case{410, Platform::Ps3, 8 + 80 * 410}, Case{0, Platform::Ps3, 8}})
    EXPECT_EQ(DataStartFor(c.entries, c.platform), c.start) << c.entries << " entries";
}

TEST(Container, HeaderMagicAndFieldsFollowThePlatform) {
  struct Case {
    Platform platform;
    std::vector<uint8_t> bytes;
  };
  // The magic and the two 16-bit fields do not share one byte order on every platform: ThreeDs has
  // the magic as PC writes it but the fields high byte first, as Xbox and PS3 have them.
  for (const Case& c :
       {Case{Platform::Pc, {'A', 'R', 'C', 0, 7, 0, 3, 0}}, Case{Platform::Xbox, {0, 'C', 'R', 'A', 0, 7, 0, 3}},
        Case{Platform::Ps3, {0, 'C', 'R', 'A', 0, 7, 0, 3}}, Case{Platform::ThreeDs, {'A', 'R', 'C', 0, 0, 7, 0, 3}}}) {
    uint8_t header[8];
    EncodeArcHeader(header, c.platform, 7, 3);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8), c.bytes);
  }
}

// ---------------------------------------------------------------- registry

TEST(Registry, GameTablesLoadTheirRowCounts) {
  struct Case {
    Game game;
    std::size_t rows;
    std::string message;
  };
  // ResidentEvil0 has no table of its own: it loads the Resident Evil HD rows and names that game
  // in its message.
  const std::vector<Case> cases = {
      {Game::DragonsDogma, 139, "Loaded Dragon's Dogma extensions.\n"},
      {Game::Revelations, 50, "Loaded Resident Evil Revelations extensions.\n"},
      {Game::Revelations2, 50, "Loaded Resident Evil Revelations 2 extensions.\n"},
      {Game::DevilMayCry4Se, 50, "Loaded DMC4 Special Edition extensions.\n"},
      {Game::ResidentEvilHd, 66, "Loaded Resident Evil HD extensions.\n"},
      {Game::ResidentEvil0, 66, "Loaded Resident Evil HD extensions.\n"},
      {Game::ResidentEvil5, 65, "Loaded Resident Evil 5 extensions.\n"},
      {Game::ResidentEvil6, 45, "Loaded Resident Evil 6 extensions.\n"},
      {Game::DevilMayCry4, 5, "Loaded Devil May Cry 4 extensions.\n"},
      {Game::LostPlanet, 2, "Loaded Lost Planet extensions.\n"},
      {Game::MarvelVsCapcom3, 1, "Loaded Ultimate Marvel vs Capcom 3 extensions.\n"},
  };
  for (const Case& c : cases) {
    TypeRegistry types;
    brindle::CollectingSink lines;
    types.Load(c.game, lines);
    EXPECT_EQ(types.Rows().size(), c.rows) << c.message;
    // The whole text has to equal the one message, so a duplicate reported by the table would fail
    // here.
    EXPECT_EQ(lines.Text(), c.message) << "no duplicate inside a table";
    EXPECT_EQ(lines.Count(brindle::Severity::Info), 1);
  }
}

TEST(Registry, AllExtensionsFirstTableWinsSilently) {
  TypeRegistry types;
  brindle::CollectingSink lines;
  types.Load(Game::AllExtensions, lines);
  EXPECT_EQ(types.Rows().size(), 210u);
  for (const brindle::CollectingSink::Line& line : lines.Lines())
    EXPECT_FALSE(Contains(line.text, "Error")) << line.text;
  // A repeated extension or hash is skipped without a line. The Info count and the count of all
  // lines are both nine, so nothing but the load messages was written.
  EXPECT_EQ(lines.Count(brindle::Severity::Info), 9);
  EXPECT_EQ(lines.Lines().size(), 9u);
  // The pair loaded first keeps "msl". The later pair is dropped as a whole, so its hash 54DC440A
  // finds no extension either.
  EXPECT_EQ(types.HashTextForExtension("msl"), "48C0AF2D");
  std::string name = "54DC440A";
  // The name is replaced in place when its hash has a row and left alone when it has none, so a
  // caller sees a miss as an unchanged text.
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "54DC440A") << "the Resident Evil HD msl pair was skipped";
}

TEST(Registry, LookupsAreExactTextComparisons) {
  TypeRegistry types;
  brindle::CollectingSink lines;
  types.Load(Game::DragonsDogma, lines);
  std::string name = "1BCC4966";
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "srq");
  // Loading another game replaces the rows and does not add to them: the hash that gave "srq" now
  // gives "srqr".
  types.Load(Game::ResidentEvilHd, lines);
  name = "1BCC4966";
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "srqr");
  name = "1bcc4966";
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "1bcc4966") << "hash texts compare exactly";
  types.Load(Game::ResidentEvil5, lines);
  EXPECT_EQ(types.HashTextForExtension("lot"), "15302EF4");
  // A text without a row comes back as it is, so a name part that is already a hash passes through
  // unchanged.
  EXPECT_EQ(types.HashTextForExtension("15302EF4"), "15302EF4");
  EXPECT_EQ(types.HashTextForExtension("LOT"), "LOT") << "extensions compare case-sensitively";
}

TEST(Registry, DuplicatesAreReportedOutsideAllExtensions) {
  TypeRegistry types;
  // An empty text means the pair was added. Extension and hash each have to be new; if either is
  // taken, the whole pair is refused, so one row is left at the end.
  EXPECT_EQ(types.Add("abc", "00000001"), "");
  EXPECT_EQ(types.Add("abc", "00000002"), "Tried to add ext abc which has already been defined!\n");
  EXPECT_EQ(types.Add("def", "00000001"), "Tried to add hash 00000001 which has already been defined!\n");
  EXPECT_EQ(types.Rows().size(), 1u);
}

TEST(Registry, HashTextRoundTrip) {
  // The text is padded to eight digits and written in capitals. Reading takes either case, but the
  // registry compares texts exactly, so a hash in small letters has to go through the number to
  // match a row.
  EXPECT_EQ(HashText(0xABCD), "0000ABCD");
  EXPECT_EQ(HashText(0x241F5DEB), "241F5DEB");
  EXPECT_EQ(HashFromText("241F5DEB"), 0x241F5DEBu);
  EXPECT_EQ(HashFromText("5f36b659"), 0x5F36B659u);
  EXPECT_TRUE(IsHashText("0000abcd"));
  EXPECT_FALSE(IsHashText("tex"));
  // The length is right here, but "G" is not a hexadecimal digit.
  EXPECT_FALSE(IsHashText("0000ABCG"));
}

// ---------------------------------------------------------------- stage renaming

TEST(StageRenaming, OverwritesDigitsByGameWidth) {
  struct Case {
    Game game;
    int number;
    std::string text;
    std::size_t position;
    std::string expected;
  };
  // Resident Evil 5 has three digits after the "s" and Resident Evil 6 four, padded with zeros, so
  // 402 becomes "0402". The digits are overwritten in place and the text never changes length:
  // 1234 in three digits gives "123". If one of the places holds no digit, as in "s40x" or "s401"
  // under Resident Evil 6, nothing is changed. Only the number at the given position is touched,
  // so "s401_lot" stays in the second case.
  const std::vector<Case> cases = {
      {Game::ResidentEvil5, 402, "s401", 0, "s402"},
      {Game::ResidentEvil5, 402, "stage\\s401\\s401_lot", 6, "stage\\s402\\s401_lot"},
      {Game::ResidentEvil5, 402, "s40x", 0, "s40x"},
      {Game::ResidentEvil5, 1234, "s401", 0, "s123"},
      {Game::ResidentEvil6, 402, "s0401", 0, "s0402"},
      {Game::ResidentEvil6, 1234, "s0401", 0, "s1234"},
      {Game::ResidentEvil6, 402, "s401", 0, "s401"},
  };
  for (const Case& c : cases) {
    RunOptions settings;
    settings.game = c.game;
    settings.stageNumber = c.number;
    std::string text = c.text;
    RenameStageNumber(text, c.position, settings);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(StageRenaming, EntryPathsOfStageTypesOnly) {
  RunOptions settings;
  settings.game = Game::ResidentEvil5;
  settings.stageNumber = 402;
  struct Case {
    std::string path, namePart, expected;
  };
  // The type decides which paths are renamed as much as the path does. For "efl" the folder in
  // x\s401\auto is renamed but x\s401, where the number is the file's own name, is not; for
  // 45E867D7 that same path is. A "tex" keeps its number, and so does an "sdl" whose path begins
  // with the stage folder.
  const std::vector<Case> cases = {
      {"stage\\s401\\s401_lot", "lot", "stage\\s402\\s402_lot"},
      {"stage\\s401\\s401_tex", "tex", "stage\\s401\\s401_tex"},
      {"s401\\light\\s401", "sdl", "s401\\light\\s401"},
      {"x\\s401\\s401", "sdl", "x\\s402\\s402"},
      {"x\\s401\\chara", "lmt", "x\\s401\\chara"},
      {"x\\s401\\auto", "efl", "x\\s402\\auto"},
      {"x\\s401", "efl", "x\\s401"},
      {"x\\s401", "45E867D7", "x\\s402"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    RenameStageInEntryPath(path, c.namePart, settings);
    EXPECT_EQ(path, c.expected) << c.path << " " << c.namePart;
  }
}

// ---------------------------------------------------------------- creation

TEST(Creation, FolderWalkOrderReusesRowsLowestFirst) {
  ScratchFolder scratch;
  // Root holds a file and folders A and B; A holds folder 0 and a file. After the root,
  // A is searched; 0 takes the root's freed row 0 and is searched before B.
  WriteText("p/root.bin", "r");
  WriteText("p/A/a.bin", "a");
  WriteText("p/A/0/c.bin", "c");
  WriteText("p/B/b.bin", "b");
  WriteText("p/.git/hidden.bin", "h");
  WriteText("p/.skip.bin", "h");
  brindle::CollectingSink lines;
  Log log(lines);
  const FileList list = ScanFolder("p", 1, log);
  std::vector<std::string> order;
  // The slots in rows are reused during the walk, so their sequence means nothing; order lists the
  // indexes in the sequence in which files are packed.
  for (std::size_t index : list.order) order.push_back(list.rows[index].relativePath);
  EXPECT_EQ(order, (std::vector<std::string>{"root.bin", "A\\a.bin", "A\\0\\c.bin", "B\\b.bin"}));
}

TEST(Creation, FolderWalkGivesTheSameListAndMessagesWhateverListsTheFolders) {
  ScratchFolder scratch;
  // Enough folders, nested and named so that case decides the order, for the listing
  // threads to finish in every order; beside them what the walk passes over with a message
  // (links) or silently (hidden items).
  std::size_t files = 0;
  for (int top = 0; top < 8; ++top)
    for (int middle = 0; middle < 4; ++middle) {
      // Top folders alternate between capital and small letters, A0, b1, C2, d3 and so on, so a
      // plain byte comparison would put all the capitals first. The inner folders are created from
      // m3 down to m0, against their sorted order.
      const std::string folder = "p/" + std::string(1, char((top % 2 ? 'a' : 'A') + top)) + std::to_string(top) + "/m" +
                                 std::to_string(3 - middle);
      WriteText(folder + "/f.bin", "f");
      WriteText(folder + "/deeper/" + std::to_string(middle) + "/g.bin", "g");
      if (middle % 3 == 0) WriteText(folder + "/.hidden/h.bin", "h");
      // Only f.bin and g.bin count, not the hidden file. With Top.bin that makes 8 * 4 * 2 + 1 =
      // 65.
      files += 2;
    }
  WriteText("p/Top.bin", "t");
  WriteText("p/.git/objects/x.bin", "x");
  files += 1;
  const bool linked = MakeLink(fs::absolute("p/A0"), "p/b1/linked") && MakeLink(fs::absolute("p/Top.bin"), "p/a3/file");

  // Runs one walk and returns the number of files and a single text: the messages followed by the
  // file order. Comparing two such texts compares both at once.
  auto walk = [](int workers) {
    std::string console;
    ConsoleTextSink lines(console);
    Log log(lines);
    const FileList list = ScanFolder("p", workers, log);
    for (std::size_t index : list.order) console += "| " + list.rows[index].relativePath + "\n";
    return std::make_pair(list.order.size(), console);
  };
  // The walk with one worker is the reference for the others.
  const auto [count, alone] = walk(1);
  EXPECT_EQ(count, files);
  if (linked) {
    EXPECT_TRUE(Contains(alone, "p\\b1\\linked")) << alone;
  }
  EXPECT_FALSE(Contains(alone, "hidden")) << alone;
  // Threads finish in a different order from run to run, so each number of workers is tried three
  // times.
  for (int workers : {2, 8, 64})
    for (int round = 0; round < 3; ++round) EXPECT_EQ(walk(workers).second, alone) << workers << " workers";
}

// ---------------------------------------------------------------- conversion passes

namespace {

// The name of the row the table chooses, or "" for none.
std::string ChosenRow(const RunOptions& settings, ConversionPass pass, const std::string& namePart,
                      const uint8_t* bytes, std::size_t size) {
  // FindFormat reports through use as well, but these tests look only at the row. It returns null
  // when no row takes the file.
  FormatUse use = FormatUse::None;
  const FormatRow* row = FindFormat({pass, namePart, bytes, size, settings.platform, &settings}, use);
  return row ? row->name : "";
}

}  // namespace

TEST(ConversionPasses, ExtractionRowsByNamePartPlatformAndMagic) {
  RunOptions settings;
  const std::vector<uint8_t> xfs = {'X', 'F', 'S', 0}, lot = {'l', 'o', 't', 0}, other = {1, 2, 3, 4};
  struct Case {
    std::string namePart;
    Platform platform;
    std::vector<uint8_t> content;
    std::string expected;  // the row's name
  };
  // With every switch on, the result depends only on the name part, the platform and the first
  // bytes.
  settings.convertTex = settings.convertGmd = settings.convertPla = settings.convertMod = true;
  settings.convertXfs = settings.convertLot = true;
  // Rows found by name go first and take the name in any letter case. XFS and LOT go by the first
  // four bytes, so an entry named "xfs" with LOT content is a LOT, and three bytes of "lot" are
  // too few to match. A "pla" or "mod" on Xbox gets no row, even when its bytes begin with a magic
  // that another row looks for.
  const std::vector<Case> cases = {
      {"gmd", Platform::Xbox, xfs, "GMD"},
      {"TEX", Platform::Xbox, other, "TEX to TGA"},
      {"tex", Platform::Ps3, other, "TEX to DDS"},
      {"tex", Platform::Pc, other, "TEX to DDS"},
      {"tex", Platform::ThreeDs, other, "TEX to DDS"},
      {"pla", Platform::Pc, other, "PLA"},
      {"pla", Platform::Xbox, xfs, ""},
      {"mod", Platform::Pc, other, "MOD"},
      {"mod", Platform::Xbox, lot, ""},
      {"241F5DEB", Platform::Xbox, xfs, "XFS"},
      {"xfs", Platform::Pc, lot, "LOT"},
      {"xfs", Platform::Pc, {'l', 'o', 't'}, ""},
  };
  for (const Case& c : cases) {
    settings.platform = c.platform;
    EXPECT_EQ(ChosenRow(settings, ConversionPass::Extraction, c.namePart, c.content.data(), c.content.size()),
              c.expected)
        << c.namePart;
  }
  settings.convertTex = false;
  settings.platform = Platform::Pc;
  EXPECT_EQ(ChosenRow(settings, ConversionPass::Extraction, "tex", xfs.data(), 4), "") << "tex never tests the magic";
}

TEST(ConversionPasses, PackingRowsAndSplitting) {
  RunOptions settings;
  const uint8_t xfs[] = {'X', 'F', 'S', 0}, lot[] = {'l', 'o', 't', 0}, other[] = {0, 0, 0, 0};
  // The XFS and PLA switches stay off, which is why "bin" with an XFS magic finds no row below.
  settings.convertTex = settings.convertGmd = settings.convertMod = settings.convertLot = true;
  struct Case {
    std::string extension;
    Platform platform;
    const uint8_t* magic;
    std::string expected;
  };
  // Packing does not mirror extraction in every case: a "tex" for ThreeDs has no row here, while a
  // "mod" for Xbox has one. The extension still goes before the magic, so "gmd" with LOT bytes is
  // a GMD.
  const std::vector<Case> cases = {
      {"tex", Platform::Xbox, other, "TEX to TGA"},
      {"TEX", Platform::Pc, other, "TEX to DDS"},
      {"tex", Platform::Ps3, other, "TEX to DDS"},
      {"tex", Platform::ThreeDs, other, ""},
      {"gmd", Platform::Pc, lot, "GMD"},
      {"bin", Platform::Pc, xfs, ""},
      {"mod", Platform::Pc, xfs, "MOD"},
      {"bin", Platform::Pc, lot, "LOT"},
      {"mod", Platform::Xbox, other, "MOD"},
  };
  for (const Case& c : cases) {
    settings.platform = c.platform;
    EXPECT_EQ(ChosenRow(settings, ConversionPass::Packing, c.extension, c.magic, 4), c.expected) << c.extension;
  }
  // As extraction names files: an entry's path, ".", its name part.
  struct Split {
    std::string path, base, extension;
  };
  // The cut is at the last dot, but only if it is in the file name: the dot in "sub.d/readme"
  // belongs to the folder, so the extension is empty. Both kinds of slash end a folder.
  for (const Split& c : {Split{"dir\\a.b.tex", "dir\\a.b", "tex"}, Split{"sub.d\\greet.gmd", "sub.d\\greet", "gmd"},
                         Split{"sub.d/readme", "sub.d/readme", ""}, Split{"top.gmd", "top", "gmd"}}) {
    std::string base, extension;
    SplitAtExtension(c.path, base, extension);
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

namespace {

// One entry's conversion as extraction runs it: exported, then claimed and written.
void ConvertExtractedEntry(Log& log, const RunOptions& settings, const ArcEntry& entry, const std::string& namePart,
                           const uint8_t* content, std::size_t size, ExtractionCompanions& companions) {
  // The export only builds the files in memory; nothing is claimed or written until
  // WriteExtractedConversion.
  const ConversionResult result =
      ExportExtractedEntry(entry, namePart, "out", content, uint32_t(size), ConvertOptionsOf(settings), settings);
  // The kept edits last for this entry alone, while companions belongs to the caller, so that
  // names claimed by one entry are still known when the next one comes.
  KeptEdits kept(settings.overwriteEdits, "the archive");
  WriteExtractedConversion(result, "out\\" + entry.path + "." + namePart, companions, kept, log);
}

}  // namespace

// The companions of one extraction: a name another entry's conversion wrote is refused
// (in any letter case), one the same entry writes again is not, and a "tex" entry that is
// no texture writes nothing and so claims nothing.
TEST(ConversionPasses, ExtractionConversionsKeepToTheirOwnCompanions) {
  ScratchFolder scratch;
  RunOptions settings;
  settings.platform = Platform::Pc;
  settings.convertTex = settings.convertGmd = true;
  const std::vector<uint8_t> notTex = {1, 2, 3, 4, 5, 6, 7, 8};
  // A GMD of version 66049 in English with no variables and no texts.
  const std::vector<uint8_t> gmd = {'G', 'M', 'D', 0, 0x01, 0x02, 0x01, 0, 1,   0,   0,   0,   0,   0,   0,   0, 0,
                                    0,   0,   0,   0, 0,    0,    0,    0, 0,   0,   0,   0,   0,   0,   0,   0, 0,
                                    0,   0,   0,   0, 7,    0,    0,    0, 'R', 'u', 'z', 'a', 'Z', 'i', 'r', 0};
  ArcEntry tex, text, again;
  // The two paths differ only in letter case, so their companions would be one file where case is
  // ignored.
  tex.path = "ui\\a";
  text.path = "UI\\A";
  std::string console;
  ConsoleTextSink lines(console);
  Log log(lines);
  ExtractionCompanions companions;
  ConvertExtractedEntry(log, settings, tex, "tex", notTex.data(), notTex.size(), companions);
  ConvertExtractedEntry(log, settings, text, "gmd", gmd.data(), gmd.size(), companions);
  EXPECT_EQ(console, "Wrote out\\UI\\A.txt\n") << "the texture that is none took no name";
  console.clear();
  ConvertExtractedEntry(log, settings, text, "gmd", gmd.data(), gmd.size(), companions);
  EXPECT_EQ(console, "Wrote out\\UI\\A.txt\n") << "an entry that comes twice writes its own text again";
  console.clear();
  // A 4 x 2 DXT1 TEX (RE6 header) with one level.
  const std::vector<uint8_t> texture = {'T', 'E', 'X', 0, 0, 0, 0, 0, 1, 1, 0x10, 0, 0, 0x13, 0, 0, 20, 0, 0, 0};
  // The texture's export has a text beside its picture, and the GMD entry already holds that name.
  // The conversion is refused as a whole, so no a.dds is left without its text.
  ConvertExtractedEntry(log, settings, tex, "tex", texture.data(), texture.size(), companions);
  EXPECT_EQ(console,
            "Error: out\\ui\\a.tex is not converted: out\\ui\\a.txt was already written for out\\UI\\A.gmd "
            "in this run.\n");
  EXPECT_FALSE(fs::exists("out/ui/a.dds"));
}

namespace {

// The resource rebuilt in memory from its export's files by its row's import.
std::vector<uint8_t> ImportExported(const RowSample& sample, const ConversionResult& exported,
                                    const ConvertOptions& options) {
  // PLA entries come back as the Xbox 360 textures they are exported as.
  const std::string row = std::string(sample.row) == "PLA" ? "TEX to TGA" : sample.row;
  std::vector<ImportedFile> files;
  // The import is given these files in memory, under the paths the export would have written them
  // to, so nothing goes through the disk.
  for (const ConvertedFile& file : exported.files) files.push_back({exported.PathOf(file), true, file.bytes});
  const std::string resource = "out\\dir\\a." + sample.namePart;
  const ImportedFile resourceFile{resource, true, sample.bytes};
  // The files in the order the row's reader gives them.
  std::vector<ImportedFile> read = files;
  // The readers of these rows take the second exported file first. It is used without a check, so
  // the export must have given at least two files. Rows not named here take the files as exported.
  if (row == "TEX to DDS" || row == "XFS") read = {files[1], files[0]};
  if (row == "TEX to TGA") read = {files[1], resourceFile, files[0]};
  if (row == "MOD") read = {files[0], resourceFile};
  const ConversionResult imported = FormatRowNamed(row).import.rebuild({resource, read, options});
  // A rebuild that gave nothing becomes an empty vector, so the caller's comparison fails and no
  // missing element is read.
  return imported.files.empty() ? std::vector<uint8_t>() : imported.files[0].bytes;
}

// Every file of every row's export (suffix, then bytes), each followed by the resource its
// import rebuilds from them.
std::vector<std::vector<uint8_t>> ExportAll(const std::vector<RowSample>& samples, const RunOptions& switches) {
  std::vector<std::vector<uint8_t>> files;
  for (const RowSample& sample : samples) {
    ConvertOptions options = ConvertOptionsOf(switches);
    // Each sample brings its own platform, which replaces the one taken from the shared switches.
    options.platform = sample.platform;
    ArcEntry entry;
    // The path has to fit the resource name in ImportExported, out\dir\a, since the import is
    // given files named after it.
    entry.path = "dir\\a";
    const ConversionResult result = ExportExtractedEntry(entry, sample.namePart, "out", sample.bytes.data(),
                                                         uint32_t(sample.bytes.size()), options, switches);
    EXPECT_FALSE(result.files.empty()) << sample.row;
    for (const ConvertedFile& file : result.files) {
      // The suffix is stored as bytes too, so one comparison of the results catches a changed file
      // name as well as changed content.
      files.emplace_back(file.suffix.begin(), file.suffix.end());
      files.push_back(file.bytes);
    }
    const std::vector<uint8_t> rebuilt = ImportExported(sample, result, options);
    // A TGA comes back through a new encoding of whole tiles behind the TEX's own header,
    // the others byte for byte.
    const bool reencoded = sample.platform == Platform::Xbox || std::string(sample.row) == "PLA";
    if (reencoded) {
      EXPECT_GT(rebuilt.size(), 20u) << sample.row;
      // EXPECT_GT does not stop the test, so the size is checked again before std::equal reads 20
      // bytes. Only this header can be compared, because the pixels were encoded anew.
      EXPECT_TRUE(rebuilt.size() > 20 && std::equal(sample.bytes.begin(), sample.bytes.begin() + 20, rebuilt.begin()))
          << sample.row;
    } else {
      EXPECT_EQ(rebuilt, sample.bytes) << sample.row << " comes back as it was";
    }
    files.push_back(rebuilt);
  }
  return files;
}

}  // namespace

// The converters share nothing: two threads exporting every row's sample and importing it
// back at once give the bytes one thread gives.
TEST(ConversionPasses, EveryRowConvertsTheSameBytesInTwoThreads) {
  RunOptions settings;
  settings.convertTex = settings.convertGmd = settings.convertPla = settings.convertMod = true;
  settings.convertXfs = settings.convertLot = true;
  const std::vector<RowSample> samples = RowSamples();
  std::vector<std::string> rows;
  for (const RowSample& sample : samples) {
    FormatUse use = FormatUse::None;
    const FormatRow* row = FindFormat({ConversionPass::Extraction, sample.namePart, sample.bytes.data(),
                                       sample.bytes.size(), sample.platform, &settings},
                                      use);
    // The row is found from the sample's own name and bytes, not from the row name it carries, so
    // a sample that another row would take shows up in the comparison below.
    rows.push_back(row ? row->name : "");
  }
  std::vector<std::string> names;
  for (const FormatRow& row : FormatTable()) names.push_back(row.name);
  EXPECT_EQ(rows, names) << "one sample per row, in the table's order";

  const RunOptions switches = settings;
  const auto alone = ExportAll(samples, switches);
  std::vector<std::vector<uint8_t>> first, second;
  // Each thread writes only its own vector and reads the shared samples and switches, which do not
  // change. Twenty rounds give the threads more chances to overlap in different places.
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { first = ExportAll(samples, switches); });
    std::thread b([&] { second = ExportAll(samples, switches); });
    // Both threads are joined before the assertions: a failing ASSERT leaves the function, and
    // destroying a thread that is still joinable would end the whole program.
    a.join();
    b.join();
    ASSERT_EQ(first, alone);
    ASSERT_EQ(second, alone);
  }
}

TEST(ConversionPasses, UnopenableListedFileWarns) {
  ScratchFolder scratch;
  fs::create_directories("p/a.00000001");
  WriteText("p.arc.txt", "a.00000001\r\n");
  // Listed but a folder: the size probe opens it on some systems, the pass warns or skips.
  FileList list;
  // The list is built by hand, because a scan would not list a file that does not exist. The 0 in
  // order is the index of this row.
  list.rows = {FileRow{"gone.00000001", true, 0, false}};
  list.order = {0};
  // "-xfs" tells its files by their first bytes, whatever their extension, so the file is
  // opened; with no conversion on it could be nothing to import and is never opened.
  const TypeRegistry types;
  for (const bool convertXfs : {true, false}) {
    RunOptions settings;
    settings.convertXfs = convertXfs;
    std::string console;
    ConsoleTextSink lines(console);
    Log log(lines);
    TryToConvertFiles(list, "p", {settings, types, log});
    EXPECT_EQ(console,
              convertXfs ? "Warning: Could not open p\\gone.00000001 for reading during TryToConvertFiles()\n" : "")
        << convertXfs;
  }
}

// The packing pass knows what an import depends on from its row's importPaths, so every file
// a reader reads is one of them or the resource.
TEST(ConversionPasses, EachImportReadsOnlyTheFilesItsRowNames) {
  // The option is passed to paths as well as to read, so both settings are tried in case it
  // changes the names.
  for (const bool renamed : {false, true}) {
    for (const FormatRow& row : FormatTable()) {
      if (!row.import.read) continue;
      // A new folder for each row, so that a reader cannot find files written for the row before
      // it.
      ScratchFolder scratch;
      ConvertOptions options;
      options.platform = Platform::Xbox;
      options.renameConvertedTex = renamed;
      const std::string resource = "a.res";
      const std::vector<std::string> named = row.import.paths("a", resource, options);
      WriteText(resource, "resource");
      // Every file the row names is made to exist, so that a reader does not stop at a missing one
      // before it has asked for the rest.
      for (const std::string& path : named) WriteText(path, "TEX companion");
      // The input starts without files; the reader adds the ones it reads, and those are checked
      // below.
      ImportInput input{resource, {}, options};
      Diagnostics diagnostics;
      EXPECT_TRUE(row.import.read("a", input, diagnostics)) << row.name;
      EXPECT_FALSE(input.files.empty()) << row.name;
      for (const ImportedFile& file : input.files)
        EXPECT_TRUE(file.path == resource || std::count(named.begin(), named.end(), file.path))
            << row.name << " reads " << file.path;
    }
  }
}

// An import that looks at a file an earlier import of the pass writes sees it written, however
// many workers read it first: a GMD's rebuild is written as m.new and renamed over m.gmd,
// which takes a listed m.new (a LOT file here, with its text) away before its turn.
TEST(ConversionPasses, AnImportSeesWhatAnEarlierImportWrote) {
  std::string alone;
  const TypeRegistry types;
  // One worker has to come first, since its console text is what the run with eight is compared
  // with.
  for (const int workers : {1, 8}) {
    ScratchFolder scratch;
    RunOptions settings;
    settings.platform = Platform::Pc;
    settings.convertGmd = settings.convertLot = true;
    settings.workers = workers;
    fs::create_directories("p");
    WriteBytes("p/m.gmd", Pattern(40));
    WriteText("p/m.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Edited.\r\n");
    const std::vector<uint8_t> lot = {'l', 'o', 't', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    WriteBytes("p/m.new", lot);
    std::string console;
    ConsoleTextSink lines(console);
    Log log(lines);
    // The LOT export writes the text that m.new would be imported from. Without it the second row
    // would have nothing to import, whatever the first one did.
    EXPECT_TRUE(ExportAndWrite(FormatRowNamed("LOT").exportFiles, {"p", "m", "new", lot.data(), lot.size(), {}}, log));
    // The export's own messages are dropped, so that only those of the pass are compared.
    console.clear();
    FileList list;
    list.rows = {FileRow{"m.gmd", true, 40, false}, FileRow{"m.new", true, lot.size(), false}};
    // The GMD goes first, so that its rename has removed m.new by the time that row's turn comes.
    list.order = {0, 1};
    TryToConvertFiles(list, "p", {settings, types, log});
    EXPECT_TRUE(Contains(console, "Recreated p\\m.gmd from text file.\n")) << console;
    if (workers == 1)
      alone = console;
    else
      EXPECT_EQ(console, alone);
  }
}

// ---------------------------------------------------------------- XMem payloads

TEST(XMemPayloads, ParameterTextReader) {
  struct Case {
    const char* text;
    uint32_t window, partition;
  };
  // The first number is the window and the second the partition; a missing one keeps its default,
  // 131072 or 524288. "0x8000", "$10" and "1h0" are read as hexadecimal, the last two both giving
  // 16. "-1" wraps round to 0xFFFFFFFF, and "12ab" ends at the "a" and gives 12.
  for (const Case& c : {Case{"0x8000", 32768, 524288}, Case{"", 131072, 524288}, Case{"65536 $10", 65536, 16},
                        Case{"1h0, 200", 16, 200}, Case{"-1", 0xFFFFFFFFu, 524288}, Case{"12ab", 12, 524288}}) {
    const CodecParameters parameters = ReadCodecParameterText(c.text);
    EXPECT_EQ(parameters.flags, 0u) << c.text;
    EXPECT_EQ(parameters.windowSize, c.window) << c.text;
    EXPECT_EQ(parameters.partitionSize, c.partition) << c.text;
  }
}

// ---------------------------------------------------------------- safety

TEST(Safety, NamesAreShownWithUnsafeAndInvalidBytesEscaped) {
  struct Case {
    const char* text;
    const char* shown;
    bool control;
  };
  // Two kinds of bytes are escaped, but only the first counts as a control character: valid
  // characters such as BEL, DEL, U+0085 or the direction marks U+202E and U+2068. The second is
  // bytes that are not valid UTF-8: a lone E9, the overlong C0 AF, the surrogate ED A0 80, F4 90
  // 80 80 above U+10FFFF and sequences cut short. U+00A0 lies just past the control range and is
  // shown as it is. After a broken sequence reading goes on with the next byte, so the "x" behind
  // E6 97 survives.
  const Case cases[] = {
      {"plain", "plain", false},
      {"bell\x07", "bell\\x07", true},
      {"del\x7F", "del\\x7F", true},
      {"\xC2\x85nel", "\\xC2\\x85nel", true},
      {"\xC2\x9F", "\\xC2\\x9F", true},
      {"\xE2\x80\xAE", "\\xE2\\x80\\xAE", true},
      {"\xE2\x81\xA8", "\\xE2\\x81\\xA8", true},
      {"\xC2\xA0\xC2\xB9", "\xC2\xA0\xC2\xB9", false},
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80", false},
      {"caf\xE9", "caf\\xE9", false},
      {"\x9B[2J", "\\x9B[2J", false},
      {"over\xC0\xAF", "over\\xC0\\xAF", false},
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", false},
      {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80", false},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", false},
      {"cut\xE6\x97", "cut\\xE6\\x97", false},
      {"\xE6\x97x", "\\xE6\\x97x", false},
      {"\xFF\xFE", "\\xFF\\xFE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.shown;
    EXPECT_EQ(HasControlCharacter(c.text), c.control) << c.shown;
  }
}
