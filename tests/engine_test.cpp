#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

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
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texture/dds_import.h"
#include "texture/tga_import.h"
#include "xmem/xmem.h"

namespace fs = std::filesystem;

namespace {

// Lines of the console text, in order.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The entries a listing written by "-l" holds.
std::size_t ListedEntries(const std::string& listing) {
  const std::string text = ReadText(listing);
  std::size_t count = 0;
  for (std::size_t at = text.find("Path="); at != std::string::npos; at = text.find("Path=", at + 1)) ++count;
  return count;
}

}  // namespace

// ---------------------------------------------------------------- container layout

TEST(Container, SizeWordPackingByByteOrder) {
  uint8_t record[80];
  EncodeArcRecord(record, "a", 0, 100, 100, 0, Platform::Pc);
  EXPECT_EQ(std::vector<uint8_t>(record + 72, record + 76), (std::vector<uint8_t>{0x64, 0x00, 0x00, 0x40}));
  EncodeArcRecord(record, "a", 0, 100, 100, 0, Platform::Xbox);
  EXPECT_EQ(std::vector<uint8_t>(record + 72, record + 76), (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x22}));

  uint32_t real = 0, flags = 0;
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
  for (const Case& c :
       {Case{Platform::Pc, {'A', 'R', 'C', 0, 7, 0, 3, 0}}, Case{Platform::Xbox, {0, 'C', 'R', 'A', 0, 7, 0, 3}},
        Case{Platform::Ps3, {0, 'C', 'R', 'A', 0, 7, 0, 3}}, Case{Platform::ThreeDs, {'A', 'R', 'C', 0, 0, 7, 0, 3}}}) {
    uint8_t header[8];
    EncodeArcHeader(header, c.platform, 7, 3);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8), c.bytes);
  }
}

namespace {

// The platform the header check of the archive settles on under these options.
Platform HeaderCheckPlatform(const std::string& name, const std::vector<std::string>& options) {
  std::string console;
  ConsoleTextSink lines(console);
  Log log(lines);
  const RunOptions settings = ScanArguments(options, log).options;
  const TypeRegistry types;
  ArcFile archive;
  archive.stream = OpenFileToRead(name);
  EXPECT_TRUE(ReadArcHeader(archive, {settings, types, log})) << console;
  std::fclose(archive.stream);
  return archive.platform;
}

}  // namespace

TEST(Container, HeaderCheckMessagesAndPlatformCorrection) {
  struct Case {
    bool bigEndianArchive;
    std::vector<std::string> platformOption;
    std::string message;
    Platform platformAfter;
  };
  const std::vector<Case> cases = {
      {false, {"-pc"}, "Little endian ARC detected.\n", Platform::Pc},
      {false, {"-xbox"}, "Xbox or ps3, but this is a PC or 3DS ARC. Assuming it's PC.", Platform::Pc},
      {false, {"-ps3"}, "Xbox or ps3, but this is a PC or 3DS ARC. Assuming it's PC.", Platform::Pc},
      {true, {"-xbox"}, "Big endian ARC detected.\n", Platform::Xbox},
      {true, {"-ps3"}, "Big endian ARC detected.\n", Platform::Ps3},
      {true, {}, "PC or 3DS platform was defined, but this is a console ARC. Assuming it's xbox.", Platform::Xbox},
      {true, {"-pc"}, "PC or 3DS platform was defined, but this is a console ARC.", Platform::Xbox},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    WriteBytes("a.arc", BuildArchive({{"x", 0x11, Bytes("raw"), false}}, c.bigEndianArchive));
    std::vector<std::string> args = {"-l"};
    args.insert(args.end(), c.platformOption.begin(), c.platformOption.end());
    args.push_back("a.arc");
    const CommandResult result = RunCommand(args);
    EXPECT_TRUE(Contains(result.console, c.message)) << result.console;
    EXPECT_EQ(HeaderCheckPlatform("a.arc", c.platformOption), c.platformAfter);
    EXPECT_TRUE(Contains(ReadText("a.arc.verbose.txt"), "  realSize=3\r\n")) << "decoded in the corrected byte order";
  }
}

TEST(Container, SfhPrefixIsSkippedAndBadMagicRefused) {
  ScratchFolder scratch;
  WriteBytes("s.arc", BuildArchive({{"dir\\file", 0x241F5DEB, Bytes("payload"), true}}, false, true));
  CommandResult result = RunCommand({"-x", "-re6", "s.arc"});
  EXPECT_TRUE(Contains(result.console, "SFH header detected. These files are not correctly supported.\n"));
  EXPECT_EQ(ReadText("s/dir/file.tex"), "payload");

  WriteText("bad.arc", "NOPE and more bytes");
  result = RunCommand({"-x", "bad.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't detect this as valid ARC file.\n"));
  EXPECT_FALSE(Contains(result.console, "Process complete."));
}

TEST(Container, EntryLimitStopsAtFiftyThousand) {
  ScratchFolder scratch;
  // A header claiming 50001 entries, backed by a table of that many empty records.
  std::vector<uint8_t> archive(8 + 80 * 50001, 0);
  const char magic[] = "ARC";
  std::copy(magic, magic + 4, archive.begin());
  PutU16(archive, 6, 50001 & 0xFFFF, false);
  for (std::size_t i = 0; i < 50001; ++i) archive[8 + 80 * i] = 'e';
  WriteBytes("big.arc", archive);
  const CommandResult result = RunCommand({"-l", "-pc", "big.arc"});
  EXPECT_EQ(ListedEntries("big.arc.verbose.txt"), 50000u);
  EXPECT_TRUE(Contains(result.console, "Error: Entry limit of 50000 reached!\n"));
}

// ---------------------------------------------------------------- registry

TEST(Registry, GameTablesLoadTheirRowCounts) {
  struct Case {
    Game game;
    std::size_t rows;
    std::string message;
  };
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
  EXPECT_EQ(lines.Count(brindle::Severity::Info), 9);
  EXPECT_EQ(lines.Lines().size(), 9u);
  EXPECT_EQ(types.HashTextForExtension("msl"), "48C0AF2D");
  std::string name = "54DC440A";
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
  types.Load(Game::ResidentEvilHd, lines);
  name = "1BCC4966";
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "srqr");
  name = "1bcc4966";
  types.ExtensionForHash(name);
  EXPECT_EQ(name, "1bcc4966") << "hash texts compare exactly";
  types.Load(Game::ResidentEvil5, lines);
  EXPECT_EQ(types.HashTextForExtension("lot"), "15302EF4");
  EXPECT_EQ(types.HashTextForExtension("15302EF4"), "15302EF4");
  EXPECT_EQ(types.HashTextForExtension("LOT"), "LOT") << "extensions compare case-sensitively";
}

TEST(Registry, DuplicatesAreReportedOutsideAllExtensions) {
  TypeRegistry types;
  EXPECT_EQ(types.Add("abc", "00000001"), "");
  EXPECT_EQ(types.Add("abc", "00000002"), "Tried to add ext abc which has already been defined!\n");
  EXPECT_EQ(types.Add("def", "00000001"), "Tried to add hash 00000001 which has already been defined!\n");
  EXPECT_EQ(types.Rows().size(), 1u);
}

TEST(Registry, HashTextRoundTrip) {
  EXPECT_EQ(HashText(0xABCD), "0000ABCD");
  EXPECT_EQ(HashText(0x241F5DEB), "241F5DEB");
  EXPECT_EQ(HashFromText("241F5DEB"), 0x241F5DEBu);
  EXPECT_EQ(HashFromText("5f36b659"), 0x5F36B659u);
  EXPECT_TRUE(IsHashText("0000abcd"));
  EXPECT_FALSE(IsHashText("tex"));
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

TEST(StageRenaming, ExtractionRenamesFolderPathsAndOrderFile) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"stage\\s401\\s401_lot", 0x15302EF4, Bytes("lot data"), true},
                                       {"stage\\s401\\s401_tex", 0x241F5DEB, Bytes("tex data"), false}},
                                      false));
  const CommandResult result = RunCommand({"-x", "-re5", "-txt", "-tostage", "402", "s401.arc"});
  EXPECT_TRUE(Contains(result.console, "Renaming stage to s402.\n"));
  EXPECT_EQ(ReadText("s402/stage/s402/s402_lot.lot"), "lot data");
  EXPECT_EQ(ReadText("s402/stage/s401/s401_tex.tex"), "tex data");
  EXPECT_EQ(ReadText("s402.arc.txt"), "stage\\s402\\s402_lot.lot\r\nstage\\s401\\s401_tex.tex\r\n");
}

TEST(StageRenaming, RefusedForOtherGamesAndShortNumbers) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"s401_lot", 0x15302EF4, Bytes("x"), false}}, false));
  CommandResult result = RunCommand({"-x", "-tostage", "402", "s401.arc"});
  EXPECT_TRUE(Contains(result.console, "Stage renaming only works with RE5 and RE6.\n"));
  EXPECT_TRUE(fs::exists("s401/s401_lot.15302EF4"));

  for (const char* number : {"99", "-5"}) {
    result = RunCommand({"-x", "-re6", "-tostage", number, "s401.arc"});
    EXPECT_TRUE(Contains(result.console, "Error: Stage number")) << number;
    EXPECT_FALSE(Contains(result.console, "Renaming stage"));
    EXPECT_TRUE(fs::exists("s401/s401_lot.lot")) << "extracted without renaming";
  }
  result = RunCommand({"-x", "-re6", "-tostage", "402", "s401.arc"});
  EXPECT_TRUE(Contains(result.console, "Renaming stage to s0402.\n"));
}

// ---------------------------------------------------------------- extraction and listing

TEST(Extraction, NamesEntriesByRegistryOrHashText) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"chr\\pl0000", 0x241F5DEB, Bytes("texture"), true}}, false));
  CommandResult result = RunCommand({"-x", "a.arc"});
  EXPECT_EQ(ReadText("a/chr/pl0000.241F5DEB"), "texture");
  EXPECT_TRUE(Contains(result.console, "Wrote a\\chr\\pl0000.241F5DEB (uncompressed)\n"));
  result = RunCommand({"-x", "-re6", "a.arc"});
  EXPECT_EQ(ReadText("a/chr/pl0000.tex"), "texture");
  result = RunCommand({"-x", "-re6", "-noextcorrect", "a.arc"});
  EXPECT_TRUE(Contains(result.console, "Wrote a\\chr\\pl0000.241F5DEB"));
}

TEST(Extraction, OutputFolderRules) {
  struct Case {
    std::string name;
    bool intoArchiveFolder;
    std::string folder;
  };
  for (const Case& c :
       {Case{"data\\s401.arc", true, "data\\s401"}, Case{"s401", true, "s401"}, Case{"data\\s401.arc", false, "data"},
        Case{"s401.arc", false, "."}, Case{"a/b/c.arc", false, "a/b"}, Case{"a.b\\c", true, "a"}})
    EXPECT_EQ(OutputFolderFor(c.name, c.intoArchiveFolder), c.folder) << c.name;

  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"chr\\pl0000", 0x241F5DEB, Bytes("t"), false}}, false));
  RunCommand({"-x", "-re6", "-noextractdir", "a.arc"});
  EXPECT_EQ(ReadText("chr/pl0000.tex"), "t");
}

TEST(Extraction, ClosingCountsAndCopiedEntries) {
  ScratchFolder scratch;
  WriteBytes("e.arc", BuildArchive({}, false));
  CommandResult result = RunCommand({"-x", "e.arc"});
  EXPECT_TRUE(
      Contains(result.console, "Process complete.\nExtracted 0 files. 0 were compressed and 0 uncompressed.\n"));

  const std::vector<uint8_t> binary = RandomBytes(3000, 7);
  WriteBytes("m.arc",
             BuildArchive({{"a", 1, binary, false}, {"b", 2, Bytes(std::string(500, 'z')), true}, {"c", 3, {}, false}},
                          false));
  result = RunCommand({"-x", "m.arc"});
  EXPECT_EQ(ReadBytes("m/a.00000001"), binary);
  EXPECT_EQ(ReadText("m/b.00000002"), std::string(500, 'z'));
  EXPECT_TRUE(fs::exists("m/c.00000003"));
  EXPECT_TRUE(Contains(result.console, "Wrote m\\a.00000001 (copied)\n"));
  EXPECT_TRUE(Contains(result.console, "Extracted 3 files. 1 were compressed and 2 uncompressed.\n"));
}

namespace {

// The stored bytes of the entry whose record starts at that offset of a PC archive.
uint8_t* StoredBytes(std::vector<uint8_t>& archive, std::size_t record) {
  return archive.data() + LoadU32Le(archive, record + 76);
}

}  // namespace

TEST(Extraction, ZlibStreamsThatDoNotGiveTheRealSizeExactlyFail) {
  ScratchFolder scratch;
  // Noise, so that the streams hold a stored block, which an overlong stream is cut in.
  const std::vector<uint8_t> content = RandomBytes(600, 5);
  struct Case {
    std::string name;
    void (*spoil)(std::vector<uint8_t>& archive, std::size_t record);  // record: the entry's table offset
    const char* error;  // the text after "Failed to uncompress <file>.", or nullptr when it extracts
  };
  const std::vector<Case> cases = {
      {"cut", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 68, LoadU32Le(a, r + 68) / 2, false); },
       " Data error."},
      {"checksum", [](std::vector<uint8_t>& a, std::size_t r) { StoredBytes(a, r)[LoadU32Le(a, r + 68) - 1] ^= 1; },
       " Data error."},
      {"dictionary",
       [](std::vector<uint8_t>& a, std::size_t r) {
         // The header asks for a preset dictionary and still passes its own check.
         uint8_t* header = StoredBytes(a, r);
         const unsigned flags = (header[1] & 0xC0) | 0x20;
         header[1] = uint8_t(flags + (31 - (header[0] * 256 + flags) % 31) % 31);
       },
       " Data error."},
      {"short", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 72, 700 | 0x40000000u, false); },
       " Data error."},
      {"long", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 72, 100 | 0x40000000u, false); }, nullptr},
      // Bytes after the stream, as packing with "-alwayscomp" appends to a stream the size of its file.
      {"trailing",
       [](std::vector<uint8_t>& a, std::size_t r) {
         PutU32(a, r + 68, LoadU32Le(a, r + 68) + 4, false);
         a.insert(a.end(), 4, 0);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> archive = BuildArchive({{c.name, 1, content, true}}, false);
    c.spoil(archive, 8);
    WriteBytes("z.arc", archive);
    const CommandResult result = RunCommand({"-x", "z.arc"});
    const std::string failure = "Error: Failed to uncompress z\\" + c.name + ".00000001.";
    const std::string file = "z/" + c.name + ".00000001";
    if (!c.error) {
      EXPECT_FALSE(Contains(result.console, "Error:")) << result.console;
      if (c.name != "long") {
        EXPECT_TRUE(ReadBytes(file) == content);
      }
    } else {
      EXPECT_TRUE(Contains(result.console, failure + c.error + " Offset: ")) << result.console;
      EXPECT_FALSE(fs::exists(file)) << "nothing is written for a failed entry";
    }
  }
  // An overlong stream keeps its first real-size bytes, with a warning.
  EXPECT_TRUE(ReadBytes("z/long.00000001") == std::vector<uint8_t>(content.begin(), content.begin() + 100));
}

TEST(Extraction, AlwaysCompressExpandsRawEntriesToo) {
  ScratchFolder scratch;
  WriteBytes("r.arc", BuildArchive({{"raw", 1, Bytes("plain text"), false}}, false));
  const CommandResult result = RunCommand({"-x", "-alwayscomp", "r.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress r\\raw.00000001."));
}

TEST(Extraction, EntriesLeavingTheOutputFolderAreSkipped) {
  ScratchFolder scratch;
  fs::create_directory("inner");
  fs::current_path("inner");
  WriteBytes("a.arc", BuildArchive({{"..\\escape", 1, Bytes("x"), false},
                                    {"ok\\..\\..\\escape2", 1, Bytes("x"), false},
                                    {"\\rooted", 1, Bytes("x"), false},
                                    {"C:\\drive", 1, Bytes("x"), false},
                                    {"fine\\..name", 1, Bytes("kept"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "a.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\escape: its path leaves the output folder.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ok\\..\\..\\escape2"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping \\rooted"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping C:\\drive"));
  EXPECT_EQ(ReadText("a/fine/..name.00000001"), "kept");
  fs::current_path("..");
  EXPECT_FALSE(fs::exists("escape.00000001"));
  EXPECT_FALSE(fs::exists("inner/escape.00000001"));
  EXPECT_TRUE(Contains(result.console, "Extracted 1 files."));
}

TEST(Extraction, NamesWindowsCannotHoldAreSkippedEverywhere) {
  const std::vector<std::string> refused = {
      "CON",       "con.txt",  "sub\\Aux", "Nul.tar\\inner", "prn",       "COM1", "lpt9.log",
      "com\u00b9", "CON .txt", "name.",    "folder.\\x",     "blank \\x", "x ",   "...",
      "a<b",       "a>b",      "ab:c",     "a\"b",           "a|b",       "a?b",  "a*b",
  };
  const std::vector<std::string> kept = {"CONSOLE", "com10", "lpt", "nul_x", "auxiliary.dat", ".hidden", " lead"};
  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  for (std::size_t i = 0; i < refused.size() || i < kept.size(); ++i) {
    if (i < refused.size()) entries.push_back({refused[i], 1, Bytes("refused"), false});
    if (i < kept.size()) entries.push_back({kept[i], 1, Bytes(kept[i]), true});
  }
  WriteBytes("n.arc", BuildArchive(entries, false));
  const CommandResult result = RunCommand({"-x", "n.arc"});

  std::size_t errorLines = 0;
  for (const std::string& line : Lines(result.console)) errorLines += line.rfind("Error: ", 0) == 0;
  EXPECT_EQ(errorLines, refused.size()) << result.console;
  for (const std::string& name : refused)
    EXPECT_TRUE(Contains(result.console, "Error: Skipping " + name + ": its path has a name Windows does not allow.\n"))
        << name;
  for (const std::string& name : kept) EXPECT_EQ(ReadText("n/" + name + ".00000001"), name) << name;
  EXPECT_TRUE(Contains(result.console, "Extracted " + std::to_string(kept.size()) + " files."));
  EXPECT_FALSE(fs::exists("n/sub")) << "no folder is made for a skipped entry";
}

TEST(Extraction, EntryPathBytesNameTheFilesAndPackBackAsUtf8) {
  ScratchFolder scratch;
  const std::string folder = "\u00dcbung\u65e5\u672c", file = "\u30c7\u30fc\u30bf";
  const std::string utf8 = folder + "\\" + file;
  // E9 is not UTF-8 on its own: Windows reads it in its code page (1252, Wine's for an
  // English locale, gives an e acute); elsewhere file names are bytes and keep it.
#ifdef _WIN32
  const std::string latin = "caf\u00e9";
#else
  const std::string latin = "caf\xE9";
#endif
  WriteBytes("p.arc", BuildArchive({{utf8, 1, Bytes("utf8"), false}, {"caf\xE9", 2, Bytes("latin"), false}}, false));
  RunCommand({"-x", "p.arc"});
  EXPECT_EQ(ReadText(Utf8Path("p/" + folder + "/" + file + ".00000001")), "utf8");
  EXPECT_EQ(ReadText(Utf8Path("p/" + latin + ".00000002")), "latin");
  const std::string log = ReadText("log.txt");
  EXPECT_TRUE(Contains(log, "Wrote p\\" + utf8 + ".00000001 (copied)\r\n")) << log;
  EXPECT_TRUE(Contains(log, "Wrote p\\" + latin + ".00000002 (copied)\r\n")) << log;

  fs::remove("p.arc");
  RunCommand({"-c", "-pc", "p"});
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  ASSERT_EQ(packed.size() > 8 + 2 * 80 ? LoadU16(&packed[6], false) : 0, 2);
  // Files of the top folder come first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8])), latin);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8 + 80])), utf8);
}

TEST(Extraction, CorruptTablesAndOffsetsGiveOneErrorEach) {
  ScratchFolder scratch;
  std::vector<uint8_t> archive = BuildArchive(
      {{"first", 1, Bytes("11111"), false}, {"second", 2, Bytes("22222"), false}, {"third", 3, Bytes("33333"), false}},
      false);
  PutU32(archive, 8 + 80 + 76, 0x7FFFFFF0, false);  // second entry's offset past the end
  PutU32(archive, 8 + 160 + 68, 4, false);          // third: compressed, real size absurd
  PutU32(archive, 8 + 160 + 72, 0x1FFFFFFF, false);
  WriteBytes("c.arc", archive);
  CommandResult result = RunCommand({"-x", "c.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping c\\second.00000002: its data runs past the end"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping c\\third.00000003: its real size"));
  EXPECT_EQ(ReadText("c/first.00000001"), "11111");
  EXPECT_TRUE(Contains(result.console, "Extracted 1 files."));

  // A table shorter than its count: the records present are read.
  std::vector<uint8_t> cut(archive.begin(), archive.begin() + 8 + 80 + 40);
  WriteBytes("cut.arc", cut);
  result = RunCommand({"-l", "cut.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: The entry table is cut short: only 1 of 3 entries are in the file.\n"));
  EXPECT_EQ(ListedEntries("cut.arc.verbose.txt"), 1u);
}

TEST(Listing, VerboseLinesPerEntry) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"chr\\pl", 0x80000001u, Bytes("abc"), false}}, false));
  const CommandResult result = RunCommand({"-l", "a.arc"});
  EXPECT_EQ(ReadText("a.arc.verbose.txt"),
            "Path=chr\\pl\r\n  filenameHash=-2147483647\r\n  correctExt=80000001\r\n  compressedSize=3\r\n"
            "  offset=88\r\n  flags=1073741827\r\n  realSize=3\r\n  unknownFlag=2\r\n");
  EXPECT_TRUE(Contains(result.console, "Wrote a.arc.verbose.txt.\n"));
  EXPECT_FALSE(fs::exists("a"));
}

// The console gets a line for each entry, named as extraction names it, and a total; the
// columns are as wide as their widest number.
TEST(Listing, ConsoleLinesPerEntryAndATotal) {
  ScratchFolder scratch;
  std::string text;
  for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i % 10) + "\n";
  const std::vector<TestEntry> entries = {{"chr\\pl0000", 0x241F5DEB, Bytes("abc"), false},
                                          {"ui\\menu", 0x80000001u, Bytes(text), true},
                                          {"ctl\x01", 0x241F5DEB, {}, false}};
  WriteBytes("a.arc", BuildArchive(entries, false));
  const std::size_t storedSize = ZlibCompress(Bytes(text)).size();
  ASSERT_LT(storedSize, 1000u) << "narrower than the heading";
  const std::string stored = std::string(6 - std::to_string(storedSize).size(), ' ') + std::to_string(storedSize);
  const std::string table =
      " Size  Stored  Kind  Type      Name\n"
      "    3       3  raw   241F5DEB  chr\\pl0000.tex\n"
      "3,000  " +
      stored +
      "  zlib  80000001  ui\\menu.80000001\n"
      "    0       0  raw   241F5DEB  ctl\\x01.tex\n"
      "Total: 3 files, 3,003 bytes, " +
      std::to_string(3 + storedSize) + " stored.\n";
  for (const char* quiet : {"", "-q"}) {
    std::vector<std::string> arguments = {"-l", "-re6", "a.arc"};
    if (*quiet) arguments.insert(arguments.begin(), quiet);
    const CommandResult result = RunCommand(arguments);
    EXPECT_TRUE(Contains(result.console, table)) << quiet << "\n" << result.console;
    EXPECT_TRUE(Contains(ReadText("log.txt"), "    3       3  raw   241F5DEB  chr\\pl0000.tex\r\n"));
    EXPECT_EQ(ListedEntries("a.arc.verbose.txt"), 3u);
  }
}

// "-l -json" puts the archive on standard output as JSON alone, the messages going to
// standard error; Python reads the records from the archive's bytes and compares every field,
// paths of any bytes included.
TEST(Listing, JsonOnStandardOutputHoldsEveryRecord) {
  if (!CommandWorks("python3 --version")) GTEST_SKIP() << "python3 missing";
  ScratchFolder scratch;
  WriteText("compare.py",
            "import json, struct, sys\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "listing = json.load(open('out.json', encoding='utf-8'))\n"
            "big = data[:4] == b'\\0CRA'\n"
            "order = '>' if big else '<'\n"
            "count = struct.unpack_from(order + 'H', data, 6)[0]\n"
            "assert listing['archive'] == sys.argv[1], listing['archive']\n"
            "assert listing['platform'] == sys.argv[2], listing['platform']\n"
            "assert listing['version'] == struct.unpack_from(order + 'H', data, 4)[0]\n"
            "assert len(listing['entries']) == count, len(listing['entries'])\n"
            "for i, entry in enumerate(listing['entries']):\n"
            "    record = 8 + 80 * i\n"
            "    path = data[record:record + 64].split(b'\\0')[0]\n"
            "    type_hash, stored, word, offset = struct.unpack_from(order + '4I', data, record + 64)\n"
            "    real, flags = (word >> 3, word & 7) if big else (word & 0x1FFFFFFF, word >> 29)\n"
            "    extension = sys.argv[3 + i]\n"
            "    expected = {'name': path + b'.' + extension.encode(), 'path': path, 'filenameHash': type_hash,\n"
            "                'correctExt': extension.encode(), 'compressedSize': stored, 'offset': offset,\n"
            "                'flags': word, 'realSize': real, 'unknownFlag': flags,\n"
            "                'kind': 'raw' if stored == real else sys.argv[2] == 'xbox' and 'xmem' or 'zlib'}\n"
            "    got = {key: value.encode('utf-8', 'surrogateescape') if isinstance(value, str) and key != 'kind'\n"
            "           else value for key, value in entry.items()}\n"
            "    assert got == expected, (got, expected)\n");
  std::string text;
  for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i % 10) + "\n";
  struct Case {
    bool bigEndian;
    std::string platform;
    std::vector<TestEntry> entries;
    std::string extensions;  // as the listing names each entry with -re6
  };
  const std::vector<Case> cases = {
      {false,
       "pc",
       {{"chr\\pl0000", 0x241F5DEB, Bytes("abc"), false},
        {"ui\\\"quoted\" caf\xC3\xA9", 0x80000001u, Bytes(text), true},
        {"bytes\xE9\xFF\\tab\tctl\x01", 0x241F5DEB, Bytes(text), true, {}, 5}},
       "tex 80000001 tex"},
      {true, "xbox", {{"s401\\s401_lot", 0x241F5DEB, Bytes("raw bytes"), false}}, "tex"},
  };
  const std::string exe = BRINDLE_EXE;
  for (const Case& c : cases) {
    WriteBytes("a.arc", BuildArchive(c.entries, c.bigEndian));
    ASSERT_EQ(RunShell(exe + " -l -json -re6 a.arc > out.json 2> messages.txt"), 0) << c.platform;
    EXPECT_EQ(RunShell("python3 compare.py a.arc " + c.platform + " " + c.extensions), 0) << c.platform;
    EXPECT_TRUE(Contains(ReadText("messages.txt"), "Wrote a.arc.verbose.txt.\n")) << ReadText("messages.txt");
    EXPECT_EQ(ListedEntries("a.arc.verbose.txt"), c.entries.size());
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
      const std::string folder = "p/" + std::string(1, char((top % 2 ? 'a' : 'A') + top)) + std::to_string(top) + "/m" +
                                 std::to_string(3 - middle);
      WriteText(folder + "/f.bin", "f");
      WriteText(folder + "/deeper/" + std::to_string(middle) + "/g.bin", "g");
      if (middle % 3 == 0) WriteText(folder + "/.hidden/h.bin", "h");
      files += 2;
    }
  WriteText("p/Top.bin", "t");
  WriteText("p/.git/objects/x.bin", "x");
  files += 1;
  const bool linked = MakeLink(fs::absolute("p/A0"), "p/b1/linked") && MakeLink(fs::absolute("p/Top.bin"), "p/a3/file");

  auto walk = [](int workers) {
    std::string console;
    ConsoleTextSink lines(console);
    Log log(lines);
    const FileList list = ScanFolder("p", workers, log);
    for (std::size_t index : list.order) console += "| " + list.rows[index].relativePath + "\n";
    return std::make_pair(list.order.size(), console);
  };
  const auto [count, alone] = walk(1);
  EXPECT_EQ(count, files);
  if (linked) {
    EXPECT_TRUE(Contains(alone, "p\\b1\\linked")) << alone;
  }
  EXPECT_FALSE(Contains(alone, "hidden")) << alone;
  for (int workers : {2, 8, 64})
    for (int round = 0; round < 3; ++round) EXPECT_EQ(walk(workers).second, alone) << workers << " workers";
}

TEST(Creation, RecordsHashesAndLayout) {
  ScratchFolder scratch;
  WriteText("p/sub/model.mod", "mmmm");
  WriteText("p/1234ABCD.5F36B659", std::string(2000, 'w'));
  WriteText("p/x.dds", "companion");
  CommandResult result = RunCommand({"-c", "-pc", "-dd", "-v", "7", "p"});
  const std::vector<uint8_t> arc = ReadBytes("p.arc");
  ASSERT_EQ(arc.size(), 32768u + 4 + (arc.size() - 32768 - 4));
  EXPECT_EQ(std::vector<uint8_t>(arc.begin(), arc.begin() + 8), (std::vector<uint8_t>{'A', 'R', 'C', 0, 7, 0, 2, 0}));
  // Root files come first: 1234ABCD.5F36B659 (stored compressed), then sub\model.mod.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&arc[8])), "1234ABCD");
  EXPECT_EQ(LoadU32Le(arc, 8 + 64), 0x5F36B659u);
  EXPECT_EQ(LoadU32Le(arc, 8 + 76), 32768u);
  const uint32_t firstStored = LoadU32Le(arc, 8 + 68);
  EXPECT_LT(firstStored, 2000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&arc[88])), "sub\\model");
  EXPECT_EQ(LoadU32Le(arc, 88 + 64), 0x58A15856u);
  EXPECT_EQ(LoadU32Le(arc, 88 + 68), 4u) << "a file that doesn't shrink is stored raw";
  EXPECT_EQ(LoadU32Le(arc, 88 + 72), 4u | 0x40000000u);
  EXPECT_EQ(LoadU32Le(arc, 88 + 76), 32768u + firstStored);
  EXPECT_EQ(arc.size(), 32768u + firstStored + 4);
  EXPECT_TRUE(Contains(result.console, "p\\1234ABCD.5F36B659 (compressed)\n"));
  EXPECT_TRUE(Contains(result.console, "p\\sub\\model.mod (copied)\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 2 files. 1 were compressed, and 1 not compressed.\n"));
  EXPECT_FALSE(Contains(result.console, "x.dds"));
}

TEST(Creation, PayloadsOfEverySizeLieEndToEndInEntryOrder) {
  // Small payloads are written gathered and large ones directly: sizes on either side of a
  // megabyte, one that fills it exactly, runs of small ones between, and one larger than
  // the payloads the writing thread lets wait.
  const std::size_t sizes[] = {600000, 500000, 3, 1 << 20, 0, (1 << 20) + 1, 70000, 1048575, 2, 5 << 20, 9, 9 << 20, 4};
  std::vector<TestEntry> entries;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "f%02zu", i);
    entries.push_back({name, 1, RandomBytes(sizes[i], uint32_t(i))});
  }
  const std::vector<uint8_t> expected = BuildArchive(entries, false, false, 32768);
  for (const char* workers : {"1", "8"}) {
    ScratchFolder scratch;
    for (const TestEntry& entry : entries) WriteBytes("p/" + entry.path + ".00000001", entry.content);
    const CommandResult result = RunCommand({"-c", "-pc", "-nocomp", "-v", "7", "-j", workers, "p"});
    EXPECT_TRUE(Contains(result.console, "p.arc created with 13 files. No files compressed.\n")) << result.console;
    EXPECT_TRUE(ReadBytes("p.arc") == expected) << workers;
  }
}

TEST(Creation, ClosingLinesAndPs3Layout) {
  ScratchFolder scratch;
  WriteText("only/a.tga", "t");
  WriteText("only/b.TXT", "t");
  CommandResult result = RunCommand({"-c", "-pc", "only"});
  EXPECT_TRUE(Contains(result.console, "only.arc created with 0 files. No files compressed.\n"));
  EXPECT_EQ(ReadBytes("only.arc").size(), 32768u);

  WriteText("z/a.00000001", std::string(4000, 'a'));
  result = RunCommand({"-c", "-ps3", "z"});
  EXPECT_TRUE(Contains(result.console, "z.arc created with 1 files. All files compressed.\n"));
  const std::vector<uint8_t> arc = ReadBytes("z.arc");
  EXPECT_EQ(std::vector<uint8_t>(arc.begin(), arc.begin() + 8), (std::vector<uint8_t>{0, 'C', 'R', 'A', 0, 17, 0, 1}));
  EXPECT_EQ(arc[8 + 79], 88) << "PS3 data starts right after the table";

  result = RunCommand({"-c", "-pc", "-nocomp", "z"});
  EXPECT_TRUE(Contains(result.console, "z.arc created with 1 files. No files compressed.\n"));

  WriteText("empty/e.00000001", "");
  result = RunCommand({"-c", "-pc", "-alwayscomp", "empty"});
  EXPECT_TRUE(Contains(result.console, "empty.arc created with 1 files. All files compressed.\n"));
}

TEST(Creation, FailuresLeaveTheOldArchiveAsItWas) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "aaaa");
  WriteText("p.arc", "the old archive");
  CommandResult result = RunCommand({"-c", "-txt", "-pc", "p", "missing.txt"});
  EXPECT_TRUE(Contains(result.console, "Error: missing.txt does not exist.\n"));
  EXPECT_TRUE(ReadText("p.arc") == "the old archive");

  // The new archive can't be created beside the old one.
  fs::create_directory(TemporaryNameFor("p.arc"));
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't open p.arc for writing."));
  EXPECT_TRUE(ReadText("p.arc") == "the old archive");
  fs::remove(TemporaryNameFor("p.arc"));

  result = RunCommand({"-c", "p"});
  EXPECT_TRUE(Contains(result.console, "No platform was defined. Going with default: pc.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  EXPECT_FALSE(fs::exists(TemporaryNameFor("p.arc")));
}

TEST(Creation, FilesWithoutUsableNamesAreRefused) {
  ScratchFolder scratch;
  WriteText("p/noextension", "x");
  WriteText("p/.hiddenfile", "x");
  WriteText("p/" + std::string(70, 'n') + ".00000001", "x");
  WriteText("p/good.00000001", "x");
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Error: noextension has no extension"));
  EXPECT_TRUE(Contains(result.console, "Error: " + std::string(70, 'n') + ".00000001 has no extension"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
}

TEST(Creation, FilesTooLargeForARecordAreSkipped) {
  ScratchFolder scratch;
  WriteText("p/good.00000001", "x");
  for (const auto& [name, size] : {std::pair<const char*, uintmax_t>{"p/large.00000001", 0x20000000u},
                                   std::pair<const char*, uintmax_t>{"p/huge.00000001", 0x100000001u}}) {
    WriteText(name, "");
    fs::resize_file(name, size);  // sparse: nothing is read from either
  }
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  for (const char* name : {"large.00000001", "huge.00000001"})
    EXPECT_TRUE(Contains(result.console, std::string("Error: ") + name +
                                             " is larger than 536870911 bytes, the most an archive entry can hold. "
                                             "Skipping file.\n"))
        << name << "\n"
        << result.console;
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
}

// ---------------------------------------------------------------- file order

TEST(FileOrder, WrittenWhileReadingTheTable) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"chr\\a", 0x241F5DEB, Bytes("1"), false},
                                    {"chr\\b", 0x241F5DEB, Bytes("2"), false},
                                    {"sys\\c", 0x12345678, Bytes("3"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "-re6", "-txt", "a.arc"});
  EXPECT_EQ(ReadText("a.arc.txt"), "chr\\a.tex\r\nchr\\b.tex\r\nsys\\c.12345678\r\n");
  EXPECT_TRUE(Contains(result.console, "Wrote file order to a.arc.txt.\n"));
  RunCommand({"-l", "-txt", "a.arc"});
  EXPECT_FALSE(fs::exists("a.arc.txt.txt"));
}

TEST(FileOrder, ReadingSkipsDuplicatesMissingFilesAndEmptyLines) {
  ScratchFolder scratch;
  WriteText("p/b.00000002", "bb");
  WriteText("p/a.00000001", "a");
  WriteText("p/B.00000002", "BB");
  WriteText("p/extra.00000003", "not listed");
  WriteText("p/c.dds", "listed companion");
  WriteText("p.arc.txt", "b.00000002\r\n\r\nmissing.00000009\nb.00000002\na.00000001\r\nB.00000002\nc.dds");
  const CommandResult result = RunCommand({"-c", "-pc", "-txt", "p"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Couldn't open p\\missing.00000009 for reading during text processing. "
                       "Skipping file.\n"));
  EXPECT_EQ(result.status, 1) << "a listed file that is missing is an error";
  EXPECT_TRUE(
      Contains(result.console, "Text file loaded.\nFound and skipped 1 duplicate file entries in text file.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 4 files."));
  EXPECT_TRUE(Contains(result.console, "Used file order from text file.\n"));
  const std::vector<uint8_t> arc = ReadBytes("p.arc");
  const char* names[] = {"b", "a", "B", "c"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(reinterpret_cast<const char*>(&arc[8 + 80 * i])), names[i]);
}

// ---------------------------------------------------------------- conversion passes

namespace {

// The name of the row the table chooses, or "" for none.
std::string ChosenRow(const RunOptions& settings, ConversionPass pass, const std::string& namePart,
                      const uint8_t* bytes, std::size_t size) {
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
  settings.convertTex = settings.convertGmd = settings.convertPla = settings.convertMod = true;
  settings.convertXfs = settings.convertLot = true;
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
  settings.convertTex = settings.convertGmd = settings.convertMod = settings.convertLot = true;
  struct Case {
    std::string extension;
    Platform platform;
    const uint8_t* magic;
    std::string expected;
  };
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
  const ConversionResult result =
      ExportExtractedEntry(entry, namePart, "out", content, uint32_t(size), ConvertOptionsOf(settings), settings);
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
  ConvertExtractedEntry(log, settings, tex, "tex", texture.data(), texture.size(), companions);
  EXPECT_EQ(console,
            "Error: out\\ui\\a.tex is not converted: out\\ui\\a.txt was already written for out\\UI\\A.gmd "
            "in this run.\n");
  EXPECT_FALSE(fs::exists("out/ui/a.dds"));
}

namespace {

struct RowSample {
  const char* row;
  Platform platform;
  std::string namePart;
  std::vector<uint8_t> bytes;
};

// A resource of every row's format, small and whole enough to give files.
std::vector<RowSample> RowSamples() {
  ScratchFolder scratch;
  RunOptions settings;
  brindle::CollectingSink lines;
  Log log(lines);
  settings.platform = Platform::Pc;
  WriteText("p.sdl.txt",
            "XFS (v1)\r\nversion = 15\r\ntype = 1\r\nint1 = 0\r\nstructCount = 1\r\nstartOffset = 0\r\n\r\n"
            "[STRUCT0000]\r\nHash = 1234567\r\nName = name; Type = string; unknown = 0; Size = 0\r\n"
            "Name = health; Type = u32; unknown = 0; Size = 4\r\n");
  WriteText("p.sdl.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<class name=\"XFS\" type=\"1234567\">\r\n"
            "\t<string name=\"name\" value=\"Zombie\"/>\r\n\t<u32 name=\"health\" value=\"120\"/>\r\n</class>\r\n");
  EXPECT_TRUE(ImportThroughRow(log, settings, "XFS", "", "p.sdl"));
  WriteText("g.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Welcome.\r\nTEXT0001=Bye.");
  WriteBytes("g.gmd", {});
  EXPECT_TRUE(ImportThroughRow(log, settings, "GMD", "g", "g.gmd"));
  Re6Fields fields;
  fields.width = fields.height = 32;
  const std::vector<uint8_t> xboxTex = Re6Tex(fields, {20}, Pattern(2048), true);
  return {
      {"TEX to DDS", Platform::Pc, "tex", Re6Tex(fields, {20}, Pattern(512), false)},
      {"TEX to TGA", Platform::Xbox, "tex", xboxTex},
      {"GMD", Platform::Pc, "gmd", ReadBytes("g.gmd")},
      {"XFS", Platform::Pc, "sdl", ReadBytes("p.sdl")},
      {"LOT", Platform::Pc, "lot", {'l', 'o', 't', 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"MOD", Platform::Pc, "mod", Pattern(400)},
      {"PLA", Platform::Pc, "pla", xboxTex},
  };
}

// The resource rebuilt in memory from its export's files by its row's import.
std::vector<uint8_t> ImportExported(const RowSample& sample, const ConversionResult& exported,
                                    const ConvertOptions& options) {
  // PLA entries come back as the Xbox 360 textures they are exported as.
  const std::string row = std::string(sample.row) == "PLA" ? "TEX to TGA" : sample.row;
  std::vector<ImportedFile> files;
  for (const ConvertedFile& file : exported.files) files.push_back({exported.PathOf(file), true, file.bytes});
  const std::string resource = "out\\dir\\a." + sample.namePart;
  const ImportedFile resourceFile{resource, true, sample.bytes};
  // The files in the order the row's reader gives them.
  std::vector<ImportedFile> read = files;
  if (row == "TEX to DDS" || row == "XFS") read = {files[1], files[0]};
  if (row == "TEX to TGA") read = {files[1], resourceFile, files[0]};
  if (row == "MOD") read = {files[0], resourceFile};
  const ConversionResult imported = FormatRowNamed(row).import.rebuild({resource, read, options});
  return imported.files.empty() ? std::vector<uint8_t>() : imported.files[0].bytes;
}

// Every file of every row's export (suffix, then bytes), each followed by the resource its
// import rebuilds from them.
std::vector<std::vector<uint8_t>> ExportAll(const std::vector<RowSample>& samples, const RunOptions& switches) {
  std::vector<std::vector<uint8_t>> files;
  for (const RowSample& sample : samples) {
    ConvertOptions options = ConvertOptionsOf(switches);
    options.platform = sample.platform;
    ArcEntry entry;
    entry.path = "dir\\a";
    const ConversionResult result = ExportExtractedEntry(entry, sample.namePart, "out", sample.bytes.data(),
                                                         uint32_t(sample.bytes.size()), options, switches);
    EXPECT_FALSE(result.files.empty()) << sample.row;
    for (const ConvertedFile& file : result.files) {
      files.emplace_back(file.suffix.begin(), file.suffix.end());
      files.push_back(file.bytes);
    }
    const std::vector<uint8_t> rebuilt = ImportExported(sample, result, options);
    // A TGA comes back through a new encoding of whole tiles behind the TEX's own header,
    // the others byte for byte.
    const bool reencoded = sample.platform == Platform::Xbox || std::string(sample.row) == "PLA";
    if (reencoded) {
      EXPECT_GT(rebuilt.size(), 20u) << sample.row;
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
    rows.push_back(row ? row->name : "");
  }
  std::vector<std::string> names;
  for (const FormatRow& row : FormatTable()) names.push_back(row.name);
  EXPECT_EQ(rows, names) << "one sample per row, in the table's order";

  const RunOptions switches = settings;
  const auto alone = ExportAll(samples, switches);
  std::vector<std::vector<uint8_t>> first, second;
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { first = ExportAll(samples, switches); });
    std::thread b([&] { second = ExportAll(samples, switches); });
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
  for (const bool renamed : {false, true}) {
    for (const FormatRow& row : FormatTable()) {
      if (!row.import.read) continue;
      ScratchFolder scratch;
      ConvertOptions options;
      options.platform = Platform::Xbox;
      options.renameConvertedTex = renamed;
      const std::string resource = "a.res";
      const std::vector<std::string> named = row.import.paths("a", resource, options);
      WriteText(resource, "resource");
      for (const std::string& path : named) WriteText(path, "TEX companion");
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
    EXPECT_TRUE(ExportAndWrite(FormatRowNamed("LOT").exportFiles, {"p", "m", "new", lot.data(), lot.size(), {}}, log));
    console.clear();
    FileList list;
    list.rows = {FileRow{"m.gmd", true, 40, false}, FileRow{"m.new", true, lot.size(), false}};
    list.order = {0, 1};
    TryToConvertFiles(list, "p", {settings, types, log});
    EXPECT_TRUE(Contains(console, "Recreated p\\m.gmd from text file.\n")) << console;
    if (workers == 1)
      alone = console;
    else
      EXPECT_EQ(console, alone);
  }
}

// ---------------------------------------------------------------- round trip

namespace {

void MakeVariedFolder(const fs::path& root) {
  std::mt19937 random(42);
  auto randomBytes = [&](std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
  };
  WriteBytes(root / "top.00000001", randomBytes(5000));
  WriteText(root / "chr/pl0000.241F5DEB", std::string(70000, 'q') + "tail");
  WriteText(root / "chr/pl0001.58A15856", "");
  WriteBytes(root / "chr/deep/er/x.12345678", randomBytes(1));
  WriteText(root / "sys/readme.00000002", "text that repeats text that repeats text that repeats\n");
  WriteBytes(root / "sys/bin.00000003", ReadBytes("/bin/sh"));
}

// The files a pack takes: all but the record of how the folder was made.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FolderContents(const fs::path& root) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file() && item.path().filename() != ".brindle")
      files.emplace_back(fs::relative(item.path(), root).generic_string(), ReadBytes(item));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(RoundTrip, PackExtractAndRepackFromTheOrderFile) {
  for (const char* platform : {"-pc", "-ps3"}) {
    ScratchFolder scratch;
    MakeVariedFolder("src");
    CommandResult result = RunCommand({"-c", platform, "src"});
    ASSERT_TRUE(Contains(result.console, "src.arc created with 6 files.")) << result.console;
    fs::rename("src.arc", "copy.arc");
    result = RunCommand({"-x", platform, "-txt", "copy.arc"});
    EXPECT_TRUE(FolderContents("copy") == FolderContents("src")) << platform;

    result = RunCommand({"-c", platform, "-txt", "copy", "copy.arc.txt"});
    EXPECT_TRUE(Contains(result.console, "Used file order from text file.\n"));
    fs::rename("copy.arc", "again.arc");
    result = RunCommand({"-c", platform, "src"});
    EXPECT_TRUE(ReadBytes("again.arc") == ReadBytes("src.arc")) << platform;
  }
}

TEST(RoundTrip, TheRealExecutableExtractsAndRepacks) {
  ScratchFolder scratch;
  MakeVariedFolder("src");
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -c -pc src > out.txt"), 0);
  fs::rename("src.arc", "e.arc");
  ASSERT_EQ(RunShell(exe + " -x -txt e.arc > out.txt"), 0);
  EXPECT_TRUE(FolderContents("e") == FolderContents("src"));
  ASSERT_EQ(RunShell(exe + " -c -pc -txt e > out.txt"), 0);
  fs::rename("e.arc", "again.arc");
  ASSERT_EQ(RunShell(exe + " -c -pc src > out.txt"), 0);
  EXPECT_TRUE(ReadBytes("again.arc") == ReadBytes("src.arc"));
  const std::string log = ReadText("log.txt");
  EXPECT_TRUE(Contains(log, "src.arc created with 6 files. 3 were compressed, and 3 not compressed.\r\n")) << log;
}

TEST(RoundTrip, PackedZlibStreamsExpandWithPythonsZlib) {
  if (!CommandWorks("python3 --version")) GTEST_SKIP() << "python3 missing";
  ScratchFolder scratch;
  MakeVariedFolder("src");
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += "entry " + std::to_string(i * 7919 % 100003) + "\n";
  WriteText("src/sys/lines.00000004", lines);  // long enough for several deflate blocks
  const CommandResult packed = RunCommand({"-c", "-pc", "src"});
  ASSERT_TRUE(Contains(packed.console, "src.arc created with 7 files. 4 were compressed, and 3 not compressed."))
      << packed.console;
  // Every compressed entry must be one whole zlib stream of exactly its real size.
  WriteText("inflate.py",
            "import os, struct, sys, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "for i in range(struct.unpack_from('<H', data, 6)[0]):\n"
            "    record = 8 + 80 * i\n"
            "    path = data[record:record + 64].split(b'\\0')[0].decode()\n"
            "    type_hash, stored, size_word, offset = struct.unpack_from('<4I', data, record + 64)\n"
            "    real = size_word & 0x1FFFFFFF\n"
            "    payload = data[offset:offset + stored]\n"
            "    if stored != real:\n"
            "        inflater = zlib.decompressobj()\n"
            "        payload = inflater.decompress(payload)\n"
            "        if not inflater.eof or inflater.unused_data or len(payload) != real:\n"
            "            sys.exit(path + ': not one whole zlib stream of its real size')\n"
            "    name = os.path.join(sys.argv[2], *path.split('\\\\')) + '.%08X' % type_hash\n"
            "    os.makedirs(os.path.dirname(name), exist_ok=True)\n"
            "    open(name, 'wb').write(payload)\n");
  ASSERT_EQ(RunShell("python3 inflate.py src.arc out"), 0);
  EXPECT_TRUE(FolderContents("out") == FolderContents("src"));
}

namespace {

// The options the round trips of dotted names run with.
const char* const kDottedNameConversions = " -dd -gmd -xfs -tex ";

// Extracts, with the real executable and the conversions on, a PC archive e.arc of a GMD,
// an XFS and a texture whose names hold a second dot into e/.
void ExtractDottedNames() {
  const std::vector<RowSample> samples = RowSamples();
  const auto sample = [&](const std::string& row) {
    return std::find_if(samples.begin(), samples.end(), [&](const RowSample& s) { return s.row == row; })->bytes;
  };
  WriteBytes("e.arc", BuildArchive({{"msg\\greet.v2", 0x242BB29A, sample("GMD"), true},
                                    {"data\\enemy.v2", 0x4C0DB839, sample("XFS"), true},
                                    {"ui\\logo.v2", 0x241F5DEB, sample("TEX to DDS"), true}},
                                   false));
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -x" + kDottedNameConversions + "e.arc > out.txt"), 0) << ReadText("out.txt");
}

}  // namespace

// Extraction names the companions of greet.v2.gmd, enemy.v2.sdl and logo.v2.tex after all
// of the name before the type (greet.v2.txt, enemy.v2.sdl.xml, logo.v2.dds); packing finds
// each edit under that name, and single-file mode writes and reads the same names.
TEST(RoundTrip, DottedNamesBringTheirEditsBackThroughTheRealExecutable) {
  ScratchFolder scratch;
  ASSERT_NO_FATAL_FAILURE(ExtractDottedNames());
  const std::string dds = ReadText("e/ui/logo.v2.dds");
  ASSERT_GT(dds.size(), 128u);
  struct Edit {
    std::string companion;
    std::string from, to;  // its first from becomes to
  };
  const std::vector<Edit> edits = {
      {"e/msg/greet.v2.txt", "Welcome.", "Hello again."},
      {"e/data/enemy.v2.sdl.xml", "Zombie", "Ghoul"},
      {"e/ui/logo.v2.dds", dds.substr(dds.size() - 8), "\x11\x22\x33\x44\x55\x66\x77\x08"},  // the last DXT1 block
  };
  std::map<std::string, std::string> edited;
  for (const Edit& edit : edits) {
    std::string text = ReadText(edit.companion);
    const std::size_t at = text.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.companion;
    text.replace(at, edit.from.size(), edit.to);
    WriteText(edit.companion, text);
    edited[edit.companion] = text;
  }
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -c -pc" + kDottedNameConversions + "e > out.txt"), 0) << ReadText("out.txt");
  const std::string packing = ReadText("out.txt");  // lines end in CR LF on Windows
  for (const char* counted : {"1 TEX files updated with DDS image data.", "1 GMD files recreated from text files.",
                              "1 XFS files recreated from text/xml files."})
    EXPECT_TRUE(Contains(packing, counted)) << packing;
  fs::rename("e", "edited");
  ASSERT_EQ(RunShell(exe + " -x" + kDottedNameConversions + "e.arc > out.txt"), 0) << ReadText("out.txt");
  for (const auto& [companion, text] : edited) EXPECT_EQ(ReadText(companion), text) << companion << " arrived";

  struct Dropped {
    std::string resource;                 // in e/
    std::vector<std::string> companions;  // what dropping it writes beside it
    std::string rebuiltFrom;              // the companion dropped to rebuild it; none for XFS
  };
  const std::vector<Dropped> drops = {
      {"msg/greet.v2.gmd", {"greet.v2.txt"}, "greet.v2.txt"},
      {"data/enemy.v2.sdl", {"enemy.v2.sdl.xml", "enemy.v2.sdl.txt"}, ""},
      {"ui/logo.v2.tex", {"logo.v2.dds", "logo.v2.txt"}, "logo.v2.dds"},
  };
  for (const Dropped& drop : drops) {
    fs::remove_all("drop");
    fs::create_directory("drop");
    const fs::path resource = fs::path("e") / drop.resource;
    const std::string name = resource.filename().string();
    fs::copy_file(resource, fs::path("drop") / name);
    EXPECT_EQ(RunShell("cd drop && " + exe + " " + name + " > out.txt"), 0) << ReadText("drop/out.txt");
    for (const std::string& companion : drop.companions)
      EXPECT_EQ(ReadText(fs::path("drop") / companion), ReadText(resource.parent_path() / companion)) << companion;
    if (drop.rebuiltFrom.empty()) continue;
    fs::remove(fs::path("drop") / name);
    EXPECT_EQ(RunShell("cd drop && " + exe + " " + drop.rebuiltFrom + " > out.txt"), 0) << ReadText("drop/out.txt");
    EXPECT_EQ(ReadText(fs::path("drop") / name), ReadText(resource)) << name << " rebuilt from " << drop.rebuiltFrom;
  }
}

// A companion missing beside the other file its export wrote is an error, and the resource
// is packed as it was.
TEST(RoundTrip, DottedNamesMissingACompanionAreErrors) {
  ScratchFolder scratch;
  ASSERT_NO_FATAL_FAILURE(ExtractDottedNames());
  const std::string texture = ReadText("e/ui/logo.v2.tex");
  fs::remove("e/ui/logo.v2.dds");
  fs::remove("e/data/enemy.v2.sdl.xml");
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " -c -pc" + kDottedNameConversions + "e > out.txt"), 1);
  const std::string packing = ReadText("out.txt");
  EXPECT_TRUE(Contains(packing, "Error: Couldn't open e\\ui\\logo.v2.dds for reading.")) << packing;
  EXPECT_TRUE(Contains(packing, "Error: Found e\\data\\enemy.v2.sdl.txt but not e\\data\\enemy.v2.sdl.xml")) << packing;
  EXPECT_FALSE(Contains(packing, "Warning: ")) << packing;
  EXPECT_EQ(ReadText("e/ui/logo.v2.tex"), texture);
}

// ---------------------------------------------------------------- workers

namespace {

// A folder of every kind of payload: empty, tiny, incompressible, long runs across XMem's
// 32 KB chunks, nested folders, and a GMD whose edited text is rebuilt when packing with
// "-gmd"; with its file-order text, which lists the files out of walk order.
void MakeWorkloadFolder(const fs::path& root) {
  std::vector<std::string> listed;
  auto add = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(root / Utf8Path(path), bytes);
    std::string backslashed = path;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    listed.insert(listed.begin(), backslashed);
  };
  for (uint32_t i = 0; i < 24; ++i) {
    const std::string folder = "set" + std::to_string(i % 5) + (i % 3 ? "/deep/" : "/");
    add(folder + "random" + std::to_string(i) + ".00000001", RandomBytes(500 + 3001 * i, i));
    add(folder + "runs" + std::to_string(i) + ".241F5DEB", Bytes(std::string(700 * i * i, char('a' + i)) + "tail"));
  }
  add("empty.00000002", {});
  add("one.00000003", {7});
  std::vector<uint8_t> gmd;
  const std::string text = "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Old words.\r\nTEXT0001=More.";
  Diagnostics messages;
  ASSERT_TRUE(ParseGmdText(text, Platform::Pc, "words.txt", messages, gmd));
  add("message/words.gmd", gmd);
  WriteText(root / "message/words.txt", text + " Edited.");
  std::string order;
  for (const std::string& path : listed) order += path + "\r\n";
  WriteText(root.string() + ".arc.txt", order);
}

// What one run leaves: the console text, the log, and the archive or the extracted files.
struct RunTrace {
  std::string console, log;
  std::vector<uint8_t> archive;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

RunTrace PackAndExtract(const std::vector<std::string>& options, const std::string& workers,
                        const std::function<void()>& makeFolder) {
  ScratchFolder scratch;
  makeFolder();
  RunTrace trace;
  std::vector<std::string> pack = {"-c", "-j", workers};
  pack.insert(pack.end(), options.begin(), options.end());
  pack.push_back("p");
  trace.console = RunCommand(pack).console;
  trace.log = ReadText("log.txt");
  if (!fs::exists("p.arc")) {
    ADD_FAILURE() << "no archive packed:\n" << trace.console;
    return trace;
  }
  trace.archive = ReadBytes("p.arc");
  fs::rename("p.arc", "q.arc");
  std::vector<std::string> extract = {"-x", "-j", workers};
  extract.insert(extract.end(), options.begin(), options.end());
  extract.push_back("q.arc");
  trace.console += RunCommand(extract).console;
  trace.log += ReadText("log.txt");
  trace.files = FolderContents("q");
  if (fs::exists("q.arc.txt")) trace.files.emplace_back("q.arc.txt", ReadBytes("q.arc.txt"));
  return trace;
}

}  // namespace

TEST(Workers, AnyWorkerCountPacksAndExtractsTheSameBytesAndLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"-pc", "-dd", "-gmd"},      {"-pc", "-dd", "-gmd", "-txt"},   {"-pc", "-alwayscomp"},
      {"-ps3", "-nocomp", "-txt"}, {"-xbox", "-dd", "-gmd", "-txt"}, {"-xbox", "-alwayscomp"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::string name;
    for (const std::string& option : options) name += option + " ";
    const auto make = [] { MakeWorkloadFolder("p"); };
    const RunTrace one = PackAndExtract(options, "1", make), eight = PackAndExtract(options, "8", make);
    EXPECT_TRUE(Contains(one.console, "p.arc created with 51 files.")) << name << one.console;
    EXPECT_TRUE(Contains(one.console, "Extracted ")) << name;
    if (Contains(name, "-gmd")) {
      EXPECT_TRUE(Contains(one.console, "1 GMD files recreated from text files.\n")) << name;
    }
    EXPECT_EQ(one.console, eight.console) << name;
    EXPECT_EQ(one.log, eight.log) << name;
    EXPECT_TRUE(one.archive == eight.archive) << name;
    EXPECT_TRUE(one.files == eight.files) << name;
  }
}

namespace {

// Makes ConvertingFolder's entries: writes the file and lists it.
struct ListedFolder {
  std::string order;
  void Add(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(Utf8Path(path), bytes);
    std::string backslashed = path.substr(2);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    order += backslashed + "\r\n";
  }
  // The files an export wrote, listed in the order it wrote them.
  void AddExported(const FormatRow& row, const std::string& folder, const std::string& base,
                   const std::string& namePart, const std::vector<uint8_t>& resource, Platform platform) {
    ConvertOptions options;
    options.platform = platform;
    const ConversionResult result =
        row.exportFiles({folder, base, namePart, resource.data(), resource.size(), options});
    brindle::CollectingSink lines;
    Log log(lines);
    EXPECT_TRUE(WriteConversion(result, log));
    for (const ConvertedFile& file : result.files) {
      std::string path = result.PathOf(file);
      std::replace(path.begin(), path.end(), '\\', '/');
      Add(path, ReadBytes(Utf8Path(path)));
    }
  }
};

// An exported image with some pixels changed, so that its TEX must be rebuilt.
void EditImage(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 48; ++i) bytes[i] ^= 0x5A;
  WriteBytes(path, bytes);
}

// A folder p that packing converts in, with its order file: five textures of the platform
// exported with edited images (TGAs on Xbox 360, DDSs elsewhere), one of them without its
// description, and five GMD files with edited texts, one of which is no GMD text.
void MakeConvertingFolder(Platform platform) {
  const bool xbox = platform == Platform::Xbox;
  const FormatRow& texRow = FormatRowNamed(xbox ? "TEX to TGA" : "TEX to DDS");
  const char* image = xbox ? ".tga" : ".dds";
  for (const char* made : {"p/tex", "p/message"}) fs::create_directories(made);
  ListedFolder folder;
  Re6Fields fields;
  fields.width = fields.height = 32;
  auto tex = [&](uint32_t seed) { return Re6Tex(fields, {20}, Pattern(xbox ? 8192 : 1024, seed), xbox); };
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string base = "t" + std::to_string(i);
    folder.Add("p/tex/" + base + ".tex", tex(i + 1));
    folder.AddExported(texRow, "p\\tex", base, "tex", tex(i + 1), platform);
    EditImage("p/tex/" + base + image);
  }
  fs::remove("p/tex/t3.txt");
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string base = "p/message/m" + std::to_string(i);
    folder.Add(base + ".gmd", Pattern(40, i));
    folder.Add(base + ".txt", Bytes(i == 4 ? std::string("no message text")
                                           : "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Edited " +
                                                 std::to_string(i) + ".\r\n"));
  }
  WriteText("p.arc.txt", folder.order);
}

}  // namespace

// Conversions made on the workers are written, and their lines printed, in list order: the
// archive, the files and the lines are those of one thread, failures included.
TEST(Workers, AnyWorkerCountConvertsWhilePackingAsOneThreadDoes) {
  struct Case {
    std::vector<std::string> options;
    Platform platform;
    const char* texturesLine;
  };
  // "-lot" and "-xfs" look at the first bytes of every file.
  const std::vector<Case> cases = {
      {{"-xbox", "-tex", "-gmd", "-txt"}, Platform::Xbox, "4 TEX files updated with converted TGA image data.\n"},
      {{"-pc", "-tex", "-gmd", "-lot", "-xfs", "-txt"}, Platform::Pc, "4 TEX files updated with DDS image data.\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& option : c.options) name += option + " ";
    const auto make = [&] { MakeConvertingFolder(c.platform); };
    const RunTrace one = PackAndExtract(c.options, "1", make), eight = PackAndExtract(c.options, "8", make);
    EXPECT_TRUE(Contains(one.console, c.texturesLine)) << name << one.console;
    EXPECT_TRUE(Contains(one.console, "4 GMD files recreated from text files.\n")) << name;
    EXPECT_TRUE(Contains(one.console, "Error: Found p\\tex\\t3")) << name;
    EXPECT_EQ(one.console, eight.console) << name;
    EXPECT_EQ(one.log, eight.log) << name;
    EXPECT_TRUE(one.archive == eight.archive) << name;
    EXPECT_TRUE(one.files == eight.files) << name;
  }
}

TEST(Workers, EntriesWhoseFilesMeetAreWrittenInTableOrder) {
  // The first entry makes the folder d.00000001, which is the second entry's file.
  const std::vector<uint8_t> archive = BuildArchive(
      {{"d.00000001\\e", 2, Bytes("inner"), false}, {"d", 1, Bytes("outer"), false}, {"f", 1, Bytes("last"), false}},
      false);
  std::string first;
  for (const char* workers : {"1", "8"}) {
    ScratchFolder scratch;
    WriteBytes("m.arc", archive);
    const CommandResult result = RunCommand({"-x", "-j", workers, "m.arc"});
    EXPECT_TRUE(
        Contains(result.console, "Error: Skipping m\\d.00000001: something that is not a plain file has its name.\n"))
        << result.console;
    EXPECT_EQ(ReadText("m/d.00000001/e.00000002"), "inner");
    EXPECT_EQ(ReadText("m/f.00000001"), "last");
    if (first.empty())
      first = result.console;
    else
      EXPECT_EQ(result.console, first);
  }
}

// ---------------------------------------------------------------- repacking unchanged files

namespace {

// Each entry's stored bytes by its path field.
std::map<std::string, std::vector<uint8_t>> StoredPayloads(const std::vector<uint8_t>& archive, bool bigEndian) {
  std::map<std::string, std::vector<uint8_t>> payloads;
  for (uint32_t i = 0; i < LoadU16(&archive[6], bigEndian); ++i) {
    const uint8_t* record = &archive[8 + 80 * i];
    const std::string path(reinterpret_cast<const char*>(record));
    const uint32_t stored = LoadU32(record + 68, bigEndian), offset = LoadU32(record + 76, bigEndian);
    payloads[path].assign(archive.begin() + offset, archive.begin() + offset + stored);
  }
  return payloads;
}

std::vector<uint8_t> XMemStream(const std::vector<uint8_t>& data, uint32_t window) {
  const CodecParameters parameters{0, window, 0};
  XMemContext* context = nullptr;
  EXPECT_EQ(CreateCompressionContext(0, &parameters, 0, &context), kXMemOk);
  std::vector<uint8_t> stream(data.size() * 2 + 65536);
  std::size_t length = stream.size();
  EXPECT_EQ(CompressBuffer(context, stream.data(), &length, data.data(), data.size()), kXMemOk);
  DestroyContext(context);
  stream.resize(length);
  return stream;
}

// Words in no pattern: zlib's level 9 and this packer's level 6 make different streams of them.
std::vector<uint8_t> WordText(uint32_t seed, std::size_t words) {
  static const char* const kWords[] = {"stone ", "river ", "ash ", "lantern ", "moss ", "gate ", "ember ", "salt "};
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < words; ++i) text += kWords[random() % 8];
  return Bytes(text);
}

// An archive p.arc as another packer stores it: for Xbox 360 XMem streams of this codec with
// bytes after their end (as "-alwayscomp" leaves some), otherwise level 9 zlib streams; the
// last entry is raw, and one carries flags other than this packer's. It is extracted with
// its order file into p.
std::vector<uint8_t> MakeOtherPackersArchive(bool xbox) {
  std::vector<TestEntry> entries;
  for (uint32_t i = 0; i < 4; ++i) {
    TestEntry entry{"text\\words" + std::to_string(i), 0x241F5DEB, WordText(i, 3000 + 2000 * i), true};
    if (xbox) {
      entry.stored = XMemStream(entry.content, 32768);
      entry.stored.insert(entry.stored.end(), 4, 0);
    } else {
      entry.stored = ZlibCompress(entry.content, 9);
    }
    entries.push_back(entry);
  }
  entries[1].flags = 3;
  entries.push_back({"noise", 0x00000001, RandomBytes(3000, 5), false});
  const std::vector<uint8_t> archive = BuildArchive(entries, true, false, xbox ? 32768 : 1);
  WriteBytes("p.arc", archive);
  RunCommand({"-x", xbox ? "-xbox" : "-ps3", "-txt", "p.arc"});
  // As another tool would leave it: packing is given its options by each test.
  fs::remove("p/.brindle");
  return archive;
}

}  // namespace

TEST(Repacking, AnotherPackersStreamsAreKeptAndOnlyTheEditedEntryChanges) {
  for (const bool xbox : {false, true}) {
    ScratchFolder scratch;
    const std::vector<uint8_t> old = MakeOtherPackersArchive(xbox);
    const std::vector<std::string> pack = {"-c", xbox ? "-xbox" : "-ps3", "-v", "7", "-txt", "p", "p.arc.txt"};
    CommandResult result = RunCommand(pack);
    // The raw entry too: compressing its file did not pay, and it holds the file as it is.
    EXPECT_TRUE(Contains(result.console,
                         "p.arc created with 5 files. 4 were compressed, and 1 not compressed.\n"
                         "5 unchanged files kept their stored data.\n"))
        << result.console;
    EXPECT_TRUE(Contains(result.console, "p\\text\\words2.241F5DEB (compressed)\n")) << result.console;
    EXPECT_TRUE(ReadBytes("p.arc") == old) << "xbox " << xbox;

    std::vector<uint8_t> edited = ReadBytes("p/text/words2.241F5DEB");
    edited[100] = 'X';
    WriteBytes("p/text/words2.241F5DEB", edited);
    result = RunCommand(pack);
    EXPECT_TRUE(Contains(result.console, "4 unchanged files kept their stored data.\n")) << result.console;
    std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(old, true),
                                                after = StoredPayloads(ReadBytes("p.arc"), true);
    EXPECT_TRUE(after["text\\words2"] != before["text\\words2"]);
    after.erase("text\\words2");
    before.erase("text\\words2");
    EXPECT_TRUE(after == before) << "xbox " << xbox;
    fs::rename("p.arc", "q.arc");
    RunCommand({"-x", xbox ? "-xbox" : "-ps3", "q.arc"});
    EXPECT_TRUE(FolderContents("q") == FolderContents("p")) << "xbox " << xbox;
  }
}

TEST(Repacking, AnEntryIsKeptOnlyWhenEveryRuleHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void()> change;
    std::set<std::string> kept;  // the entries that keep their stored data
  };
  auto rewrite = [](const char* path, std::size_t size) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(size, 'a');
    bytes[0] ^= 1;
    WriteBytes(path, bytes);
  };
  const std::set<std::string> all = {"text\\words0", "text\\words1", "text\\words2", "text\\words3"};
  std::set<std::string> allButTwo = all;
  allButTwo.erase("text\\words2");
  const std::vector<Case> cases = {
      {"content", {"-ps3"}, [&] { rewrite("p/text/words2.241F5DEB", 11000); }, allButTwo},
      {"size", {"-ps3"}, [&] { rewrite("p/text/words2.241F5DEB", 11001); }, allButTwo},
      {"type", {"-ps3"}, [] { fs::rename("p/text/words2.241F5DEB", "p/text/words2.241F5DEC"); }, allButTwo},
      {"raw content", {"-ps3"}, [&] { rewrite("p/noise.00000001", 3000); }, all},
      {"kind: -nocomp stores raw", {"-ps3", "-nocomp"}, [] {}, {}},
      {"kind: -alwayscomp compresses the raw one", {"-ps3", "-alwayscomp"}, [] {}, all},
      {"kind: XMem over zlib", {"-ps3", "-xmem"}, [] {}, {}},
      {"window", {"-xbox", "-noxmemmagic"}, [] {}, {}},
      {"damaged stream",
       {"-ps3"},
       [] {
         std::vector<uint8_t> archive = ReadBytes("p.arc");
         archive[LoadU32(&archive[8 + 80 * 2 + 76], true) + 20] ^= 0x55;
         WriteBytes("p.arc", archive);
       },
       allButTwo},
      {"-fresh", {"-ps3", "-fresh"}, [] {}, {}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    const bool xbox = c.options[0] == "-xbox";
    const std::vector<uint8_t> old = MakeOtherPackersArchive(xbox);
    c.change();
    const std::vector<uint8_t> damaged = ReadBytes("p.arc");
    std::vector<std::string> pack = {"-c", "-v", "7", "-fresh"};
    pack.insert(pack.end(), c.options.begin(), c.options.end());
    pack.push_back("p");
    RunCommand(pack);
    const std::map<std::string, std::vector<uint8_t>> fresh = StoredPayloads(ReadBytes("p.arc"), true);
    WriteBytes("p.arc", damaged);
    // The old archive is only read: a second name for its bytes still holds them afterwards.
    std::error_code noLink;
    fs::create_hard_link("p.arc", "second.arc", noLink);
    pack.erase(std::find(pack.begin(), pack.end(), "-fresh"));
    const CommandResult result = RunCommand(pack);
    EXPECT_FALSE(Contains(result.console, "Error")) << c.what << result.console;
    if (!noLink) {
      EXPECT_TRUE(ReadBytes("second.arc") == damaged) << c.what;
    }
    EXPECT_EQ(Contains(result.console, "unchanged files kept"), c.what != std::string("-fresh")) << c.what;
    const std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(old, true);
    const std::map<std::string, std::vector<uint8_t>> after = StoredPayloads(ReadBytes("p.arc"), true);
    for (const auto& [path, stored] : after) {
      if (c.kept.count(path)) {
        EXPECT_TRUE(stored == before.at(path)) << c.what << ": " << path << " keeps its stored data";
      } else {
        EXPECT_TRUE(stored == fresh.at(path)) << c.what << ": " << path << " is compressed afresh";
        if (path != "noise") {
          EXPECT_TRUE(!before.count(path) || stored != before.at(path)) << c.what << ": " << path;
        }
      }
    }
  }
}

// The stored data that the first entries are expected to keep is written ahead of their
// comparison; wherever a file turns out changed (the first one large, and one far on, so that
// writing runs ahead of it), the archive is the one a fresh pack writes, this packer's
// streams being the old ones.
TEST(Repacking, WhereverAFileChangedTheArchiveIsTheOneAFreshPackWrites) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  auto edit = [](const std::string& path, std::size_t size) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(size, 'b');
    bytes[size / 2] ^= 1;
    WriteBytes(path, bytes);
  };
  auto file = [](int i) { return "p/f" + std::to_string(100 + i) + ".txt_"; };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"the large first file", [&] { edit(file(0), ReadBytes(file(0)).size()); }},
      {"the second, same size", [&] { edit(file(1), ReadBytes(file(1)).size()); }},
      {"the second, shorter", [&] { edit(file(1), 100); }},
      {"the raw one, longer", [&] { edit(file(20), 5000); }},
      {"the last, longer", [&] { edit(file(39), 90000); }},
      {"one far on, same size, much smaller stored",
       [&] { WriteBytes(file(30), std::vector<uint8_t>(ReadBytes(file(30)).size(), 'a')); }},
      {"one removed", [&] { fs::remove(file(7)); }},
      // Last in the folder, where packing puts the files the old archive does not hold.
      {"one added", [] { WriteBytes("p/f140.txt_", WordText(99, 4000)); }},
  };
  for (const char* workers : {"1", "8"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", -j " << workers);
      ScratchFolder scratch;
      fs::create_directories("p");
      for (int i = 0; i < 40; ++i)
        WriteBytes(file(i), i == 20 ? RandomBytes(3000, 7) : WordText(i, i == 0 ? 200000 : 500 + 300 * i));
      RunCommand({"-c", "-pc", "-fresh", "p"});
      c.change();
      const CommandResult repack = RunCommand({"-c", "-pc", "-j", workers, "p"});
      EXPECT_TRUE(Contains(repack.console, "unchanged files kept their stored data.\n")) << repack.console;
      const std::vector<uint8_t> reused = ReadBytes("p.arc");
      RunCommand({"-c", "-pc", "-fresh", "p"});
      EXPECT_TRUE(reused == ReadBytes("p.arc")) << reused.size() << " bytes against " << ReadBytes("p.arc").size();
    }
  }
}

// An edited text rebuilds its GMD and only that entry changes; "-txt" packs keep the rest.
TEST(Repacking, ConvertedFilesAreKeptWhenTheirSourcesDidNotChange) {
  ScratchFolder scratch;
  MakeWorkloadFolder("p");
  const std::vector<std::string> pack = {"-c", "-pc", "-dd", "-gmd", "-txt", "p", "p.arc.txt"};
  const CommandResult first = RunCommand(pack);
  EXPECT_FALSE(Contains(first.console, "unchanged files kept")) << first.console;
  const std::vector<std::string> lines = Lines(first.console);
  const auto packedFiles = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(" (compressed)") || line.ends_with(" (copied)");
  });
  ASSERT_GT(packedFiles, 10);
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  CommandResult again = RunCommand(pack);
  EXPECT_TRUE(Contains(again.console, "1 GMD files recreated from text files.\n")) << again.console;
  EXPECT_TRUE(Contains(again.console, std::to_string(packedFiles) + " unchanged files kept their stored data.\n"))
      << again.console;
  EXPECT_TRUE(ReadBytes("p.arc") == packed);
  WriteText("p/message/words.txt",
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=New words.\r\nTEXT0001=More.");
  again = RunCommand(pack);
  const std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(packed, false);
  std::map<std::string, std::vector<uint8_t>> after = StoredPayloads(ReadBytes("p.arc"), false);
  EXPECT_TRUE(after["message\\words"] != before.at("message\\words"));
  for (const auto& [path, stored] : before)
    if (path != "message\\words") {
      EXPECT_TRUE(after.at(path) == stored) << path;
    }
}

namespace {

std::string XxhText(const std::vector<uint8_t>& bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

// The record's entry lines.
std::vector<std::string> EntryLines(const std::string& record) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(record))
    if (line.starts_with("entry=")) lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

// Folder p of a few compressible files, two of them twins that differ in one letter found
// nowhere else (so that their streams are of one size), and a raw one, packed into p.arc and
// extracted over itself, so that p\.brindle records every entry.
void MakeRecordedFolder(const std::string& platform = "-pc") {
  for (int i = 0; i < 6; ++i) WriteBytes("p/text/words" + std::to_string(i) + ".00000001", WordText(i, 800 + 700 * i));
  std::vector<uint8_t> twin = WordText(7, 2000);
  for (const char letter : {'X', 'Q'}) {
    twin[twin.size() / 2] = uint8_t(letter);
    WriteBytes(std::string("p/text/twin") + letter + ".00000001", twin);
  }
  WriteBytes("p/noise.00000001", RandomBytes(3000, 5));
  RunCommand({"-c", platform, "-fresh", "p"});
  RunCommand({"-x", platform, "p.arc"});
}

// Changes one hexadecimal digit of the record's line for the entry, in its file hash (3rd
// field) or its stored-data hash (5th).
void EditRecordedHash(const std::string& path, int field) {
  std::string record = ReadText("p/.brindle");
  const std::size_t line = record.find("entry=");
  std::size_t at = record.find(" " + path + "\r\n", line);
  ASSERT_NE(at, std::string::npos);
  at = record.rfind('\n', at) + 1;
  for (int blanks = 0; blanks < field - 1; ++at) blanks += record[at] == ' ';
  record[at] = record[at] == '0' ? '1' : '0';
  WriteText("p/.brindle", record);
}

}  // namespace

// Extraction records each entry's file and stored data by size and content hash.
TEST(Repacking, ExtractionRecordsTheHashesOfEachFileAndItsStoredData) {
  ScratchFolder scratch;
  MakeRecordedFolder();
  const std::vector<uint8_t> archive = ReadBytes("p.arc");
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < LoadU16(&archive[6], false); ++i) {
    const uint8_t* record = &archive[8 + 80 * i];
    const std::string path(reinterpret_cast<const char*>(record));
    const uint32_t stored = LoadU32(record + 68, false), offset = LoadU32(record + 76, false);
    std::string name = "p/" + path + ".00000001";
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::vector<uint8_t> file = ReadBytes(name);
    expected.push_back(
        "entry=00000001 " + std::to_string(file.size()) + " " + XxhText(file) + " " + std::to_string(stored) + " " +
        XxhText(std::vector<uint8_t>(archive.begin() + offset, archive.begin() + offset + stored)) + " " + path);
  }
  EXPECT_EQ(EntryLines(ReadText("p/.brindle")), expected);
}

// Where the record's hashes no longer hold, packing falls back on comparing the files with
// the expanded entries, and then on compressing afresh: the archive is the one a fresh pack
// writes. An unchanged folder packs to it without its record being written again.
TEST(Repacking, WhereTheRecordNoLongerHoldsTheArchiveIsTheOneAFreshPackWrites) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int kept;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 9},
      {"a file edited at the same size",
       [] {
         std::vector<uint8_t> bytes = ReadBytes("p/text/words2.00000001");
         bytes[bytes.size() / 2] ^= 1;
         WriteBytes("p/text/words2.00000001", bytes);
       },
       8},
      // Another archive of the same names, with other contents but for two entries; the twins
      // swapped, so that their stored data is of the recorded sizes.
      {"the old archive swapped for another",
       [] {
         fs::copy("p", "q", fs::copy_options::recursive);
         fs::remove("q/.brindle");
         for (const auto& item : fs::recursive_directory_iterator("q"))
           if (item.is_regular_file() && item.path().filename().string().starts_with("words") &&
               item.path().filename() != "words0.00000001") {
             std::vector<uint8_t> bytes = ReadBytes(item.path());
             bytes[bytes.size() / 3] ^= 4;
             WriteBytes(item.path(), bytes);
           }
         fs::rename("q/text/twinX.00000001", "q/twin");
         fs::rename("q/text/twinQ.00000001", "q/text/twinX.00000001");
         fs::rename("q/twin", "q/text/twinQ.00000001");
         RunCommand({"-c", "-pc", "-fresh", "q"});
         const auto old = StoredPayloads(ReadBytes("p.arc"), false),
                    swapped = StoredPayloads(ReadBytes("q.arc"), false);
         ASSERT_EQ(old.at("text\\twinX").size(), swapped.at("text\\twinX").size());
         ASSERT_TRUE(old.at("text\\twinX") != swapped.at("text\\twinX"));
         fs::rename("q.arc", "p.arc");
       },
       2},
      {"a file hash edited in the record", [] { EditRecordedHash("text\\words3", 3); }, 9},
      {"a stored-data hash edited in the record", [] { EditRecordedHash("text\\words4", 5); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    MakeRecordedFolder();
    c.change();
    const auto recordTime = fs::last_write_time("p/.brindle");
    const CommandResult repack = RunCommand({"-c", "p"});
    EXPECT_TRUE(Contains(repack.console, std::to_string(c.kept) + " unchanged files kept their stored data.\n"))
        << repack.console;
    const std::vector<uint8_t> repacked = ReadBytes("p.arc");
    const std::string refreshed = ReadText("p/.brindle");
    if (c.what == std::string("nothing")) {
      EXPECT_EQ(fs::last_write_time("p/.brindle"), recordTime);
    }
    RunCommand({"-c", "-fresh", "p"});
    EXPECT_TRUE(repacked == ReadBytes("p.arc"));
    // The record now holds what the fresh pack's does.
    EXPECT_EQ(refreshed, ReadText("p/.brindle"));
  }
}

// The record vouches for the engine file that the conversions leave to be packed: a GMD
// rebuilt from its edited text is compressed afresh, as a fresh pack does.
TEST(Repacking, AFileRebuiltFromItsEditedTextIsNotVouchedFor) {
  ScratchFolder scratch;
  MakeWorkloadFolder("p");
  RunCommand({"-c", "-pc", "-dd", "-gmd", "-fresh", "p"});
  RunCommand({"-x", "-pc", "-dd", "-gmd", "p.arc"});
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  WriteText("p/message/words.txt",
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=New words.\r\nTEXT0001=More.");
  const CommandResult repack = RunCommand({"-c", "p"});
  EXPECT_TRUE(Contains(repack.console, "1 GMD files recreated from text files.\n")) << repack.console;
  const std::vector<uint8_t> repacked = ReadBytes("p.arc");
  EXPECT_TRUE(StoredPayloads(repacked, false).at("message\\words") !=
              StoredPayloads(packed, false).at("message\\words"));
  RunCommand({"-c", "-fresh", "p"});
  EXPECT_TRUE(repacked == ReadBytes("p.arc"));
}

// A record speaks of stored data of its compression kind and XMem window: packing in
// another neither trusts it nor keeps what the record vouches for.
TEST(Repacking, ARecordOfAnotherKindOrWindowIsNotTrusted) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"-ps3", "-xmem"}, {"-xbox", "-noxmemmagic"}};
  for (const auto& [extracted, packed] : cases) {
    SCOPED_TRACE(extracted + " packed with " + packed);
    ScratchFolder scratch;
    MakeRecordedFolder(extracted);
    RunCommand({"-c", packed, "p"});
    const std::vector<uint8_t> repacked = ReadBytes("p.arc");
    RunCommand({"-c", packed, "-fresh", "p"});
    EXPECT_TRUE(repacked == ReadBytes("p.arc"));
  }
}

// The record is trusted where it vouches for both the file and the stored data: such an
// entry is kept without being expanded, even a stream that no longer expands.
TEST(Repacking, AnEntryTheRecordVouchesForIsKeptWithoutBeingExpanded) {
  for (const bool vouched : {false, true}) {
    SCOPED_TRACE(vouched ? "vouched for" : "as extracted");
    ScratchFolder scratch;
    MakeRecordedFolder();
    std::vector<uint8_t> archive = ReadBytes("p.arc");
    const std::vector<uint8_t> stored = StoredPayloads(archive, false).at("text\\words5");
    std::vector<uint8_t> damaged = stored;
    damaged[damaged.size() / 2] ^= 0x55;
    const auto at = std::search(archive.begin(), archive.end(), stored.begin(), stored.end());
    std::copy(damaged.begin(), damaged.end(), at);
    WriteBytes("p.arc", archive);
    if (vouched) {
      std::string record = ReadText("p/.brindle");
      record.replace(record.find(XxhText(stored)), 32, XxhText(damaged));
      WriteText("p/.brindle", record);
    }
    RunCommand({"-c", "p"});
    const std::vector<uint8_t> kept = StoredPayloads(ReadBytes("p.arc"), false).at("text\\words5");
    EXPECT_EQ(kept == damaged, vouched);
    EXPECT_EQ(kept == stored, !vouched);
  }
}

#ifndef _WIN32
namespace {

// Packs p with an unreadable file among many, leaving the console text and log. As root
// every file is readable, so the real executable then runs as an unprivileged user.
std::string PackWithAnUnreadableFile(const std::string& workers) {
  ScratchFolder scratch;
  for (int i = 0; i < 40; ++i)
    WriteText("p/f" + std::to_string(100 + i) + ".00000001", std::string(20000 + i, char('a' + i % 26)));
  WriteText("p.arc", "the old archive");
  fs::permissions("p/f120.00000001", fs::perms::none);
  std::string console;
  if (geteuid() != 0) {
    console = RunCommand({"-c", "-pc", "-j", workers, "p"}).console;
  } else {
    fs::permissions(".", fs::perms::all);
    const std::string exe = BRINDLE_EXE;
    EXPECT_EQ(RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups " + exe + " -c -pc -j " + workers +
                       " p > out.txt"),
              1);
    console = ReadText("out.txt");
  }
  EXPECT_EQ(ReadText("p.arc"), "the old archive");
  EXPECT_FALSE(fs::exists(TemporaryNameFor("p.arc")));
  return console + ReadText("log.txt");
}

}  // namespace
#endif

// Entries that fit in memory one at a time but not side by side: a worker short of memory
// leaves its entry to be read again alone, so every worker count tests and extracts what one
// thread does. The limit is one of address space, which glibc also reserves without using
// it (an arena per thread, cached thread stacks); one arena and small stacks leave the limit
// to the memory entries take.
TEST(Workers, AnEntryShortOfMemoryBesideOthersIsReadAgainAlone) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs a shell that can limit a program's memory";
#elif defined(BRINDLE_SANITIZED)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit of the address space";
#else
  ScratchFolder scratch;
  // One entry's 100 MB fit under the limit of about 146 MB beside the program's own 15; two don't.
  constexpr uint32_t kRealSize = 100u << 20;
  const std::vector<uint8_t> stream = ZlibCompress(std::vector<uint8_t>(kRealSize, 0));
  const std::vector<std::string> names = {"a", "b", "c"};
  std::vector<TestEntry> entries;
  for (const std::string& name : names) entries.push_back({name, 1, Bytes("x"), true, stream});
  std::vector<uint8_t> archive = BuildArchive(entries, false);
  for (std::size_t i = 0; i < entries.size(); ++i) PutU32(archive, 8 + 80 * i + 72, kRealSize | 0x40000000u, false);
  WriteBytes("m.arc", archive);
  const std::string limited = "ulimit -s 2048 && ulimit -v 150000 && MALLOC_ARENA_MAX=1 " + std::string(BRINDLE_EXE);
  for (const std::string action : {"-t", "-x"}) {
    std::string oneThread;
    for (const char* workers : {"1", "3", "8"}) {
      fs::remove_all("m");
      const int status = RunShell(limited + " " + action + " -j " + workers + " m.arc > out.txt 2>&1");
      const std::string out = ReadText("out.txt");
      EXPECT_EQ(status, 0) << action << " -j " << workers << ":\n" << out;
      if (oneThread.empty())
        oneThread = out;
      else
        EXPECT_EQ(out, oneThread) << action << " -j " << workers;
    }
    EXPECT_TRUE(Contains(oneThread, action == "-t" ? "m.arc: 3 entries, all sound.\n"
                                                   : "Extracted 3 files. 3 were compressed and 0 uncompressed.\n"))
        << oneThread;
  }
  for (const std::string& name : names) EXPECT_EQ(fs::file_size("m/" + name + ".00000001"), kRealSize) << name;
#endif
}

TEST(Workers, AnUnreadableFileStopsPackingAndKeepsTheOldArchive) {
#ifdef _WIN32
  GTEST_SKIP() << "a file every Windows user can read can't be made unreadable by its owner here";
#else
  if (geteuid() == 0 && !CommandWorks("setpriv --reuid=nobody --regid=nogroup --clear-groups true"))
    GTEST_SKIP() << "running as root without setpriv: every file is readable";
  const std::string one = PackWithAnUnreadableFile("1");
  EXPECT_TRUE(Contains(one, "p\\f119.00000001 (compressed)\nError: Couldn't open p\\f120.00000001 for reading.\n"))
      << one;
  EXPECT_FALSE(Contains(one, "f121")) << one;
  EXPECT_FALSE(Contains(one, "created with")) << one;
  EXPECT_EQ(PackWithAnUnreadableFile("8"), one);
#endif
}

TEST(Workers, TheFileListGrowsToWhatAnArchiveHoldsAndRefusesMore) {
  ScratchFolder scratch;
  // 50,001 files, in folders as a game's data lies: one more than an archive holds.
  for (int i = 0; i <= 50000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "p/d%d/f%d.00000001", i / 1000, i);
    const fs::path file = name;
    if (i % 1000 == 0) fs::create_directories(file.parent_path());
    std::FILE* created = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
  }
  WriteText("p.arc", "the old archive");
  CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: p holds more than 50000 files, the most an archive can hold. Nothing was packed.\n"))
      << result.console.substr(0, 2000);
  EXPECT_EQ(result.console.find("Error: "), result.console.rfind("Error: ")) << "one error line";
  EXPECT_FALSE(Contains(result.console, "Processing files"));
  EXPECT_EQ(ReadText("p.arc"), "the old archive");

  fs::remove("p/d50/f50000.00000001");
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "p.arc created with 50000 files. No files compressed.\n"));
  const std::vector<uint8_t> archive = ReadBytes("p.arc");
  ASSERT_GE(archive.size(), 8u);
  EXPECT_EQ(LoadU16(&archive[6], false), 50000u);
}

// ---------------------------------------------------------------- XMem payloads

TEST(XMemPayloads, ParameterTextReader) {
  struct Case {
    const char* text;
    uint32_t window, partition;
  };
  for (const Case& c : {Case{"0x8000", 32768, 524288}, Case{"", 131072, 524288}, Case{"65536 $10", 65536, 16},
                        Case{"1h0, 200", 16, 200}, Case{"-1", 0xFFFFFFFFu, 524288}, Case{"12ab", 12, 524288}}) {
    const CodecParameters parameters = ReadCodecParameterText(c.text);
    EXPECT_EQ(parameters.flags, 0u) << c.text;
    EXPECT_EQ(parameters.windowSize, c.window) << c.text;
    EXPECT_EQ(parameters.partitionSize, c.partition) << c.text;
  }
}

TEST(XMemPayloads, XboxArchivesRoundTripWithEitherWindow) {
  for (const char* magic : {"", "-noxmemmagic"}) {
    ScratchFolder scratch;
    MakeVariedFolder("src");
    std::vector<std::string> pack = {"-c", "-xbox", "src"}, extract = {"-x", "-txt", "copy.arc"};
    if (*magic) pack.push_back(magic), extract.push_back(magic);
    CommandResult result = RunCommand(pack);
    ASSERT_TRUE(Contains(result.console, "src.arc created with 6 files. 2 were compressed, and 4 not compressed."))
        << result.console;
    const std::vector<uint8_t> arc = ReadBytes("src.arc");
    EXPECT_EQ(std::vector<uint8_t>(arc.begin(), arc.begin() + 4), (std::vector<uint8_t>{0, 'C', 'R', 'A'}));
    fs::rename("src.arc", "copy.arc");
    result = RunCommand(extract);
    EXPECT_TRUE(Contains(result.console, "Big endian ARC with XMem streams: Xbox.\n")) << result.console;
    EXPECT_FALSE(Contains(result.console, "Error:")) << result.console;
    EXPECT_TRUE(FolderContents("copy") == FolderContents("src")) << magic;
  }
}

TEST(XMemPayloads, AWindowMismatchFailsThatEntryOnly) {
  ScratchFolder scratch;
  // Text repeating at distances beyond the small window cannot be read with it.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the test text\n";
  WriteText("src/a.00000001", text);
  RunCommand({"-c", "-xbox", "-noxmemmagic", "src"});
  const CommandResult result = RunCommand({"-x", "-xbox", "src.arc"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Failed to uncompress src\\a.00000001. Offset: 32768; the file was not "
                       "written.\n"))
      << result.console;
  EXPECT_EQ(ReadText("src/a.00000001"), text) << "the source file is kept as it was";
}

TEST(XMemPayloads, AlwaysCompressStoresIncompressibleFilesCompressed) {
  ScratchFolder scratch;
  const std::vector<uint8_t> noise = RandomBytes(40000, 3);
  WriteBytes("n/noise.00000001", noise);
  CommandResult result = RunCommand({"-c", "-xbox", "-alwayscomp", "n"});
  EXPECT_TRUE(Contains(result.console, "n.arc created with 1 files. All files compressed.\n"));
  const std::vector<uint8_t> arc = ReadBytes("n.arc");
  const uint32_t stored = LoadU32(&arc[8 + 68], true);
  EXPECT_GT(stored, noise.size());
  fs::rename("n", "n.source");
  result = RunCommand({"-x", "-xbox", "-alwayscomp", "n.arc"});
  EXPECT_TRUE(ReadBytes("n/noise.00000001") == noise);
}

// ---------------------------------------------------------------- safety

namespace {

// Every name below a folder, with "/" separators, sorted.
std::vector<std::string> NamesBelow(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(item.path(), root).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Extracts the archive as "-x -pc" does, on disks that have this much free space.
CommandResult ExtractWithFreeSpace(const std::string& archive, uint64_t freeBytes) {
  CommandResult result;
  ConsoleTextSink lines(result.console);
  Log log(lines);
  RunOptions options = ScanArguments({"-x", "-pc"}, log).options;
  options.archiveName = archive;
  const brindle::FreeSpaceFunction freeSpace = [&](const std::string&) { return std::optional<uint64_t>(freeBytes); };
  const TypeRegistry types;
  ReadArchive({options, types, log, &freeSpace});
  return result;
}

}  // namespace

TEST(Safety, OrderFileLinesNeverLeaveThePackFolder) {
  ScratchFolder scratch;
  WriteText("secret.txt", "SECRET");
  fs::create_directory("work");
  fs::current_path("work");
  // The CR hides the hash text that extraction appends, and the line then names the outside file.
  WriteBytes("h.arc",
             BuildArchive({{"..\\..\\secret.txt\r", 1, Bytes("x"), false}, {"ok", 1, Bytes("ok"), false}}, false));
  CommandResult result = RunCommand({"-x", "-txt", "-pc", "h.arc"});
  EXPECT_EQ(ReadText("h.arc.txt"), "ok.00000001\r\n");
  WriteText("h.arc.txt", "ok.00000001\r\n..\\..\\secret.txt\r\n");
  result = RunCommand({"-c", "-txt", "-pc", "h"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\..\\secret.txt from the file order: it leaves the pack"));
  const std::string packed = ReadText("h.arc");
  EXPECT_FALSE(Contains(packed, "SECRET"));
  EXPECT_TRUE(Contains(result.console, "h.arc created with 1 files."));

  // Each refused line gives one error; a CR LF end is no fault.
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"..\\up.00000001", "Error: Skipping ..\\up.00000001 from the file order: it leaves the pack folder.\n"},
      {"\\rooted.00000001", "Error: Skipping \\rooted.00000001 from the file order"},
      {"/rooted.00000001", "Error: Skipping /rooted.00000001 from the file order"},
      {"C:\\drive.00000001", "Error: Skipping C:\\drive.00000001 from the file order"},
      {"mid\rcr.00000001", "Error: Skipping mid\\x0Dcr.00000001 from the file order: it holds control characters.\n"},
      {"bell\x07.00000001", "Error: Skipping bell\\x07.00000001 from the file order: it holds control characters.\n"},
      {"..\\caf\xE9", "Error: Skipping ..\\caf\\xE9 from the file order: it leaves the pack folder.\n"},
      {"\xE2\x80\xAEtxt.exe",
       "Error: Skipping \\xE2\\x80\\xAEtxt.exe from the file order: it holds control characters.\n"},
      {".\\", "Error: Skipping .\\ from the file order: it names no file.\n"},
  };
  std::string list = "ok.00000001\r\n";
  for (const Case& c : cases) list += std::string(c.line) + "\r\n";
  WriteText("h.arc.txt", list);
  result = RunCommand({"-c", "-txt", "-pc", "h"});
  for (const Case& c : cases) EXPECT_TRUE(Contains(result.console, c.error)) << c.error << "\n" << result.console;
  EXPECT_TRUE(Contains(result.console, "h.arc created with 1 files."));
}

TEST(Safety, AFailedExpansionNeverWritesOverAFile) {
  ScratchFolder scratch;
  std::vector<uint8_t> archive = BuildArchive({{"good", 1, Bytes(std::string(300, 'g')), true},
                                               {"corrupt", 2, Bytes(std::string(300, 'c')), true},
                                               {"short", 3, Bytes(std::string(300, 's')), true},
                                               {"overflow", 4, Bytes(std::string(300, 'o')), true},
                                               // A stored block longer than the real size, cut off within it.
                                               {"cut",
                                                5,
                                                Bytes(std::string(100, 'k')),
                                                true,
                                                {0x78, 0x01, 0x01, 0xE8, 0x03, 0x17, 0xFC, 'k', 'k', 'k', 'k', 'k'}}},
                                              false);
  // Corrupt the second stream's deflate data; the third claims more than its stream
  // gives, the fourth less.
  const uint32_t corruptOffset = LoadU32Le(archive, 8 + 80 + 76);
  archive[corruptOffset + 2] ^= 0xFF;
  archive[corruptOffset + 3] ^= 0xFF;
  PutU32(archive, 8 + 160 + 72, 400 | 0x40000000u, false);
  PutU32(archive, 8 + 240 + 72, 100 | 0x40000000u, false);
  WriteBytes("z.arc", archive);
  WriteText("z/corrupt.00000002", "edited");
  WriteText("z/short.00000003", "edited too");
  const CommandResult result = RunCommand({"-x", "z.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\corrupt.00000002. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\short.00000003. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\cut.00000005. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "; the file was not written.\n"));
  EXPECT_TRUE(Contains(result.console,
                       "Warning: z\\overflow.00000004 expands to more than its real size of 100 "
                       "bytes; only those are kept.\n"));
  EXPECT_EQ(ReadText("z/good.00000001"), std::string(300, 'g'));
  EXPECT_EQ(ReadText("z/corrupt.00000002"), "edited");
  EXPECT_EQ(ReadText("z/short.00000003"), "edited too");
  EXPECT_EQ(ReadText("z/overflow.00000004"), std::string(100, 'o'));
  EXPECT_FALSE(fs::exists("z/cut.00000005"));
  EXPECT_TRUE(Contains(result.console,
                       "Extracted 2 files. 2 were compressed and 0 uncompressed.\n"
                       "3 files failed to uncompress and were not written.\n"))
      << result.console;
}

TEST(Safety, TheDetectedByteOrderDecidesTheCodec) {
  struct Case {
    const char* packPlatform;
    std::vector<std::string> extractOptions;
    bool readable;
    const char* message;
  };
  const Case cases[] = {
      {"-xbox", {"-pc"}, true, "Big endian ARC with XMem streams: Xbox."},
      {"-xbox", {"-3ds"}, true, "Big endian ARC with XMem streams: Xbox."},
      {"-pc", {"-xbox"}, true, "Assuming it's PC."},
      {"-xbox", {"-pc", "-zlib"}, false, "Assuming it's xbox."},  // the kind named explicitly is kept
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    WriteText("src/a.00000001", std::string(5000, 'a') + "end");
    RunCommand({"-c", c.packPlatform, "src"});
    fs::rename("src", "original");
    std::vector<std::string> extract = {"-x"};
    extract.insert(extract.end(), c.extractOptions.begin(), c.extractOptions.end());
    extract.push_back("src.arc");
    const CommandResult result = RunCommand(extract);
    EXPECT_TRUE(Contains(result.console, c.message)) << result.console;
    EXPECT_EQ(Contains(result.console, "Error:"), !c.readable) << result.console;
    EXPECT_EQ(fs::exists("src/a.00000001") && ReadText("src/a.00000001") == ReadText("original/a.00000001"), c.readable)
        << c.packPlatform << " " << c.extractOptions[0];
  }
}

TEST(Safety, EmptyFilesNeedNoCodec) {
  for (const char* platform : {"-xbox", "-pc"}) {
    ScratchFolder scratch;
    WriteText("src/empty.00000001", "");
    RunCommand({"-c", platform, "-alwayscomp", "src"});
    fs::remove_all("src");
    const CommandResult result = RunCommand({"-x", platform, "src.arc"});
    EXPECT_FALSE(Contains(result.console, "Error:")) << platform << "\n" << result.console;
    EXPECT_TRUE(fs::exists("src/empty.00000001") && fs::file_size("src/empty.00000001") == 0) << platform;
  }
}

namespace {

// Content whose zlib stream is exactly as long as itself: packing with "-alwayscomp" pads
// such a stream with four zero bytes so that the sizes differ.
std::vector<uint8_t> ContentAsLongAsItsStream() {
  for (std::size_t run = 0; run < 400; ++run) {
    std::vector<uint8_t> content = RandomBytes(200, 7);
    content.insert(content.end(), run, 'a');
    if (ZlibCompress(content).size() == content.size()) return content;
  }
  return {};
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

// Stored bytes that no content comes from are damage the record hides: extraction and the
// test warn of them and go on; the padding packing itself adds is no damage.
TEST(Safety, StoredBytesTheContentDoesNotUseAreWarnedOf) {
  const std::vector<uint8_t> text = Bytes(std::string(300, 'z'));
  const std::vector<uint8_t> stream = ZlibCompress(text);
  const std::vector<uint8_t> fourZeros(4, 0);
  const std::vector<uint8_t> asLong = ContentAsLongAsItsStream();
  ASSERT_FALSE(asLong.empty());
  const std::string after = " has 4 bytes after the end of its stream; they are not used.\n";
  const std::string notEmpty = " stored bytes are not an empty stream; they are not used.\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool bigEndian;
    std::vector<uint8_t> content, stored;
    std::string warning;  // what follows the entry's name, or empty for none
  };
  const std::vector<Case> cases = {
      {"bytes after a zlib stream", {}, false, text, Joined(stream, Bytes("junk")), after},
      {"bytes after a PS3 zlib stream", {"-ps3"}, true, text, Joined(stream, Bytes("junk")), after},
      {"zero bytes after a stream shorter than its file", {}, false, text, Joined(stream, fourZeros), after},
      {"packing's padding of a stream as long as its file",
       {},
       false,
       asLong,
       Joined(ZlibCompress(asLong), fourZeros),
       ""},
      {"a zlib stream of something, real size 0",
       {},
       false,
       {},
       stream,
       " has a real size of 0, but its " + std::to_string(stream.size()) + notEmpty},
      {"a PS3 zlib stream of something, real size 0",
       {"-ps3"},
       true,
       {},
       stream,
       " has a real size of 0, but its " + std::to_string(stream.size()) + notEmpty},
      {"XMem stored bytes, real size 0",
       {"-xbox"},
       true,
       {},
       Bytes("no stream"),
       " has a real size of 0, but its 9" + notEmpty},
      {"an empty zlib stream", {}, false, {}, ZlibCompress({}), ""},
      {"packing's empty XMem stream", {"-xbox"}, true, {}, fourZeros, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    WriteBytes("a.arc", BuildArchive({{"e", 1, c.content, true, c.stored}}, c.bigEndian));
    const std::string warning = c.warning.empty() ? "" : "Warning: a\\e.00000001" + c.warning;
    std::vector<std::string> extract = c.options;
    extract.insert(extract.end(), {"-x", "a.arc"});
    const CommandResult extracted = RunCommand(extract);
    EXPECT_EQ(extracted.status, 0) << extracted.console;
    EXPECT_TRUE(Contains(extracted.console, warning + "Wrote a\\e.00000001 (uncompressed)\n")) << extracted.console;
    EXPECT_EQ(Contains(extracted.console, "Warning"), !c.warning.empty()) << extracted.console;
    EXPECT_EQ(ReadBytes("a/e.00000001"), c.content);

    std::vector<std::string> test = c.options;
    test.insert(test.end(), {"-t", "a.arc"});
    const CommandResult tested = RunCommand(test);
    EXPECT_EQ(tested.status, 0) << tested.console;
    const std::string testWarning = c.warning.empty() ? "" : "Warning: e.00000001" + c.warning;
    EXPECT_TRUE(Contains(tested.console, testWarning + "a.arc: 1 entry, all sound.\n")) << tested.console;
    EXPECT_EQ(Contains(tested.console, "Warning"), !c.warning.empty()) << tested.console;
  }
}

TEST(Safety, ExtractionNeedsRoomForEveryFileFirst) {
  ScratchFolder scratch;
  // Two entries sharing one stream, each claiming 600 bytes.
  std::vector<uint8_t> archive =
      BuildArchive({{"a", 1, Bytes(std::string(600, 'a')), true}, {"b", 1, Bytes(std::string(600, 'a')), true}}, false);
  PutU32(archive, 8 + 80 + 76, LoadU32Le(archive, 8 + 76), false);
  WriteBytes("bomb.arc", archive);
  const CommandResult result = ExtractWithFreeSpace("bomb.arc", 1000);
  EXPECT_TRUE(Contains(result.console,
                       "Error: The archive's files need 1200 bytes, but the disk of bomb has only "
                       "1000 bytes free. Nothing was extracted.\n"))
      << result.console;
  EXPECT_FALSE(fs::exists("bomb"));
  ExtractWithFreeSpace("bomb.arc", 1200);
  EXPECT_EQ(ReadText("bomb/b.00000001"), std::string(600, 'a'));
}

TEST(Safety, ExtractionNeverWritesThroughALink) {
  ScratchFolder scratch;
  fs::create_directories("outside");
  WriteText("victim.txt", "keep me");
  fs::create_directories("l");
  if (!MakeLink("../outside", "l/linked") || !MakeLink("../victim.txt", "l/file.00000001"))
    GTEST_SKIP() << "cannot create symbolic links here";
  WriteBytes("l.arc", BuildArchive({{"linked\\x", 1, Bytes("through the folder"), false},
                                    {"file", 1, Bytes("through the file"), false},
                                    {"fine", 1, Bytes("fine"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "-pc", "l.arc"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Skipping l\\linked\\x.00000001: a link on its path inside the output "
                       "folder would be written through.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping l\\file.00000001: a link"));
  EXPECT_TRUE(fs::is_empty("outside"));
  EXPECT_EQ(ReadText("victim.txt"), "keep me");
  EXPECT_EQ(ReadText("l/fine.00000001"), "fine");
}

// What is already in the output folder decides how each file is written, alike with any
// number of workers and whether the files are renamed into place (conversions on) or not;
// "-y" writes over the plain files that differ.
TEST(Safety, ExtractingOverAnOutputFolderKeepsWhatMayNotBeWrittenOver) {
  std::vector<uint8_t> archive = BuildArchive({{"plain", 1, Bytes("new plain"), true},
                                               {"folder", 1, Bytes("not written"), false},
                                               {"link", 1, Bytes("through the link"), false},
                                               {"corrupt", 1, Bytes(std::string(300, 'c')), true},
                                               {"left", 1, Bytes("new left"), false},
                                               {"fresh\\deep\\new", 1, Bytes("new deep"), false}},
                                              false);
  // Damage the corrupt entry's stream: its link must still be what is said of it.
  const uint32_t corruptOffset = LoadU32Le(archive, 8 + 3 * 80 + 76);
  archive[corruptOffset + 2] ^= 0xFF;
  archive[corruptOffset + 3] ^= 0xFF;
  std::string first;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-j", "1"}, {"-j", "8"}, {"-j", "8", "-tex"}}) {
    ScratchFolder scratch;
    WriteBytes("o.arc", archive);
    WriteText("o/plain.00000001", "old plain");
    fs::create_directories("o/folder.00000001");
    WriteText("victim.txt", "keep me");
    WriteText("o/left.00000001", "old left");
    if (!MakeLink("../victim.txt", "o/link.00000001") || !MakeLink("../victim.txt", "o/corrupt.00000001") ||
        !MakeLink("../victim.txt", TemporaryNameFor("o/left.00000001")))
      GTEST_SKIP() << "cannot create symbolic links here";
    std::vector<std::string> command = {"-x", "-pc", "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("o.arc");
    const CommandResult result = RunCommand(command);
    const std::string name = options.back();
    EXPECT_TRUE(Contains(result.console,
                         "Error: Skipping o\\folder.00000001: something that is not a plain file has "
                         "its name.\n"))
        << name << result.console;
    for (const char* linked : {"link", "corrupt"})
      EXPECT_TRUE(Contains(result.console, "Error: Skipping o\\" + std::string(linked) +
                                               ".00000001: a link on its path inside the output folder would be "
                                               "written through.\n"))
          << name << result.console;
    EXPECT_FALSE(Contains(result.console, "Failed to uncompress")) << name << result.console;
    EXPECT_EQ(ReadText("victim.txt"), "keep me") << name;
    EXPECT_EQ(ReadText("o/plain.00000001"), "new plain") << name;
    EXPECT_EQ(ReadText("o/left.00000001"), "new left") << name;
    EXPECT_EQ(ReadText("o/fresh/deep/new.00000001"), "new deep") << name;
    EXPECT_TRUE(fs::is_empty("o/folder.00000001")) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(TemporaryNameFor("o/left.00000001")))) << name;
    EXPECT_TRUE(Contains(result.console, "Extracted 3 files.")) << name << result.console;
    if (first.empty())
      first = result.console;
    else
      EXPECT_EQ(result.console, first) << name;
  }
}

TEST(Safety, PackingPassesOverLinksAndSpecialFiles) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  WriteText("victim.00000001", "outside");
  if (!MakeLink("..", "p/loop") || !MakeLink("../victim.00000001", "p/link.00000001"))
    GTEST_SKIP() << "cannot create symbolic links here";
  CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\loop is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "Warning: p\\link.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));

  WriteText("p.arc.txt", "a.00000001\nlink.00000001\nloop\\p\\a.00000001\n");
  result = RunCommand({"-c", "-pc", "-txt", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\link.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "Warning: p\\loop\\p\\a.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
#ifndef _WIN32
  // A FIFO would block whoever opens it.
  fs::remove("p/link.00000001");
  fs::remove("p/loop");
  ASSERT_EQ(RunShell("mkfifo p/pipe.00000001 pipe.arc"), 0);
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\pipe.00000001 is not a plain file; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  result = RunCommand({"-x", "-pc", "pipe.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't open pipe.arc for reading.\n"));
  WriteBytes("f.arc", BuildArchive({{"pipe", 1, Bytes("x"), false}}, false));
  ASSERT_EQ(RunShell("mkdir f && mkfifo f/pipe.00000001"), 0);
  result = RunCommand({"-x", "-pc", "f.arc"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Skipping f\\pipe.00000001: something that is not a plain file has "
                       "its name.\n"));
#endif
}

TEST(Safety, PackingAMissingFolderKeepsTheArchive) {
  ScratchFolder scratch;
  WriteText("gone.arc", "the old archive");
  CommandResult result = RunCommand({"-c", "-pc", "gone"});
  EXPECT_TRUE(Contains(result.console, "Error: gone does not exist.\n"));
  EXPECT_EQ(ReadText("gone.arc"), "the old archive");
  result = RunCommand({"-c", "-pc", "-txt", "gone", "gone.arc"});
  EXPECT_EQ(ReadText("gone.arc"), "the old archive");

  WriteText("t/a.00000001", "a");
  for (const char* name : {"t/", "t\\", "t\\\\"}) {
    fs::remove("t.arc");
    result = RunCommand({"-c", "-pc", name});
    EXPECT_TRUE(Contains(result.console, "t.arc created with 1 files.")) << name << "\n" << result.console;
    EXPECT_TRUE(fs::is_regular_file("t.arc")) << name;
    EXPECT_EQ(NamesBelow("t"), std::vector<std::string>{"a.00000001"}) << name;
  }
}

TEST(Safety, TwoFilesOfOneRecordNameAreRefused) {
  ScratchFolder scratch;
  // The dot of the folder name is the last one among the first 64 characters of both.
  const std::string stem = "d.x\\" + std::string(70, 'n');
  const std::string file = "p/d.x/" + std::string(70, 'n');
  WriteText(file + "1.00000001", "first");
  WriteText(file + "2.00000001", "second");
  WriteText(file + "3.00000002", "another type");
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Error: " + stem +
                                           "2.00000001 would have the same name and type in the "
                                           "archive as " +
                                           stem + "1.00000001. Skipping file.\n"))
      << result.console;
  EXPECT_TRUE(Contains(result.console, "p.arc created with 2 files.")) << result.console;
}

TEST(Safety, ControlCharactersInEntryPathsAreShownEscaped) {
  ScratchFolder scratch;
  WriteBytes("c.arc", BuildArchive({{"bell\x07", 1, Bytes("x"), false},
                                    {"..\\esc\x1b[2J", 1, Bytes("x"), false},
                                    {"del\x7f", 1, Bytes("x"), false},
                                    {"fine", 1, Bytes("fine"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "-pc", "c.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping bell\\x07: its path holds control characters.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\esc\\x1B[2J: its path holds control characters.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping del\\x7F: its path holds control characters.\n"));
  EXPECT_EQ(NamesBelow("c"), (std::vector<std::string>{".brindle", "fine.00000001"}));
  for (const std::string& text : {result.console, ReadText("log.txt")})
    for (char c : text) EXPECT_TRUE(c == '\n' || c == '\r' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
}

TEST(Safety, ConsoleControlsAndMoreDeviceNamesAreSkippedEverywhere) {
  struct Case {
    std::string path, shown, problem;
  };
  const std::string device = "its path has a name Windows does not allow";
  const std::string control = "its path holds control characters";
  const std::vector<Case> refused = {
      {"CONIN$", "CONIN$", device},
      {"conout$.txt", "conout$.txt", device},
      {"sub\\Clock$", "sub\\Clock$", device},
      {"COM0", "COM0", device},
      {"lpt0.log", "lpt0.log", device},
      {"LPT\u00b3", "LPT\u00b3", device},
      {"csi\xC2\x9B[2J", "csi\\xC2\\x9B[2J", control},
      {"nel\xC2\x85", "nel\\xC2\\x85", control},
      {"c1\xC2\x80", "c1\\xC2\\x80", control},
      {"lre\xE2\x80\xAA", "lre\\xE2\\x80\\xAA", control},
      {"gpj\xE2\x80\xAE.exe", "gpj\\xE2\\x80\\xAE.exe", control},
      {"lri\xE2\x81\xA6", "lri\\xE2\\x81\\xA6", control},
      {"pdi\xE2\x81\xA9", "pdi\\xE2\\x81\\xA9", control},
  };
  // Neighbours of the refused ranges, and names that only look like devices.
  const std::vector<std::string> kept = {
      "nbsp\xC2\xA0", "zwsp\xE2\x80\x8B", "nnbsp\xE2\x80\xAF", "iss\xE2\x81\xAA", "lrm\xE2\x80\x8E", "COM10", "clock",
      "CONIN"};
  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  for (const Case& c : refused) entries.push_back({c.path, 1, Bytes("refused"), false});
  for (const std::string& name : kept) entries.push_back({name, 1, Bytes(name), false});
  WriteBytes("d.arc", BuildArchive(entries, false));
  const CommandResult result = RunCommand({"-x", "-pc", "d.arc"});
  for (const Case& c : refused)
    EXPECT_TRUE(Contains(result.console, "Error: Skipping " + c.shown + ": " + c.problem + ".\n")) << c.shown << "\n"
                                                                                                   << result.console;
  for (const std::string& name : kept) EXPECT_EQ(ReadText(Utf8Path("d/" + name + ".00000001")), name) << name;
  EXPECT_TRUE(Contains(result.console, "Extracted " + std::to_string(kept.size()) + " files."));
  EXPECT_FALSE(fs::exists("d/sub"));
}

TEST(Safety, NamesAreShownWithUnsafeAndInvalidBytesEscaped) {
  struct Case {
    const char* text;
    const char* shown;
    bool control;
  };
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

TEST(Safety, EntriesOfOneFileAreWrittenOnceByTheRealExecutable) {
  // Each pair names one file on some system; the first entry's file is kept on every one.
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"a\\b", "a/b"}, {"same", "same"}, {"Dir\\x", "dir\\X"}, {"f\\g", "f\\\\g"}, {"h/i", "H\\i"},
  };
  const std::string exe = BRINDLE_EXE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    ScratchFolder scratch;
    WriteBytes("m.arc", BuildArchive({{c.first, 1, Bytes("first"), false},
                                      {"other", 1, Bytes("other"), false},
                                      {c.second, 1, Bytes("second"), false}},
                                     false));
    EXPECT_EQ(RunShell(exe + " -x -txt m.arc > out.txt"), 1);
    const std::string log = ReadText("log.txt");  // CR LF line ends on every system
    EXPECT_TRUE(Contains(log, "Error: Skipping m\\" + std::string(c.second) +
                                  ".00000001: it would write the same file as m\\" + c.first + ".00000001.\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "Extracted 2 files.")) << log;
    std::string firstFile = c.first;
    std::replace(firstFile.begin(), firstFile.end(), '\\', '/');
    EXPECT_EQ(ReadText("m/" + firstFile + ".00000001"), "first");
    std::vector<std::string> expected = {".brindle", firstFile + ".00000001", "other.00000001"};
    if (firstFile.find('/') != std::string::npos) expected.push_back(firstFile.substr(0, firstFile.find('/')));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesBelow("m"), expected);
    EXPECT_EQ(ReadText("m.arc.txt"), std::string(c.first) + ".00000001\r\nother.00000001\r\n");
  }
}

TEST(Safety, OrderFileSpellingsOfOneFilePackItOnce) {
  ScratchFolder scratch;
  WriteText("o/sub/a.00000001", "a");
  WriteText("o/b.00000001", "b");
  WriteText("o.arc.txt",
            "sub\\a.00000001\r\nsub/a.00000001\r\n./sub/a.00000001\r\nsub\\\\a.00000001\r\n.\\sub\\.\\a.00000001\r\n"
            "b.00000001\r\n");
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " -c -pc -txt o > out.txt"), 0);
  const std::string log = ReadText("log.txt");  // CR LF line ends on every system
  EXPECT_TRUE(Contains(log, "Found and skipped 4 duplicate file entries in text file.\r\n")) << log;
  EXPECT_TRUE(Contains(log, "o.arc created with 2 files.")) << log;
  const std::vector<uint8_t> packed = ReadBytes("o.arc");
  ASSERT_GE(packed.size(), 8u + 2 * 80);
  EXPECT_EQ(LoadU16(&packed[6], false), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8])), "sub\\a");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8 + 80])), "b");
}

#ifndef _WIN32
// A backslash is a name character here, but a separator in an entry path.
TEST(Safety, NamesThatCannotBeEntryPathsAreNotPackedAndNothingOutsideIsRead) {
  ScratchFolder scratch;
  WriteText("secret.00000001", "SECRET");
  WriteText("outside/hidden.00000001", "OUTSIDE");
  WriteText("p/ok.00000001", "ok");
  fs::create_directories("p/x");
  fs::create_directories("p/y");
  struct Case {
    std::string name, why;
    bool folder;
  };
  const std::string backslash = "holds a backslash, which separates folders in an archive";
  const std::string control = "holds control characters";
  const std::vector<Case> cases = {
      {"x\\..\\..\\secret.00000001", backslash, false},
      {"y\\..\\..\\outside", backslash, true},
      {"bell\x07.00000001", control, false},
      {"nel\xC2\x85", control, true},
  };
  for (const Case& c : cases) {
    if (c.folder)
      fs::create_directory("p/" + c.name);
    else
      WriteText("p/" + c.name, "refused");
  }
  WriteText("p/nel\xC2\x85/inner.00000001", "refused");
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " -c -pc p > out.txt"), 1);
  const std::string log = ReadText("log.txt");  // CR LF line ends on every system
  for (const Case& c : cases)
    EXPECT_TRUE(Contains(
        log, "Error: The name of p\\" + EscapeControlCharacters(c.name) + " " + c.why + "; it is not packed.\r\n"))
        << c.name << "\n"
        << log;
  EXPECT_TRUE(Contains(log, "p.arc created with 1 files.")) << log;
  const std::string packed = ReadText("p.arc");
  for (const char* outside : {"SECRET", "OUTSIDE", "refused"}) EXPECT_FALSE(Contains(packed, outside)) << outside;
}
#endif

TEST(Safety, LeftoversOfAStoppedRunAreRemovedNotWrittenThrough) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  WriteText("victim.txt", "keep me");
  if (!MakeLink("victim.txt", TemporaryNameFor("p.arc"))) GTEST_SKIP() << "cannot create symbolic links here";
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  EXPECT_EQ(ReadText("victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("p.arc"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(TemporaryNameFor("p.arc"))));

  // A file that is gone by the time it is read ends its message with a line end.
  std::string console;
  {
    ConsoleTextSink lines(console);
    Log log(lines);
    std::vector<uint8_t> contents;
    Diagnostics messages;
    EXPECT_FALSE(ReadPackFile("p\\vanished.00000001", contents, messages));
    messages.Print(log);
  }
  EXPECT_EQ(console, "Error: Couldn't open p\\vanished.00000001 for reading.\n");
}

// ---------------------------------------------------------------- PS3 and Xbox 360 archives told apart

TEST(ConsoleKind, TheFirstStreamThatIsNotRawTellsPs3FromXbox) {
  const std::vector<uint8_t> text = WordText(11, 12000);  // more than one XMem frame
  const std::vector<uint8_t> small = Bytes(std::string(3000, 's'));
  const std::vector<uint8_t> xmem = XMemStream(text, 32768);
  // XMem framing whose first chunk length, 0x789C, is also a zlib header; its data is noise.
  std::vector<uint8_t> zlibSpelledByXMem = {0x78, 0x9C};
  zlibSpelledByXMem.resize(2 + 0x789C, 0x55);
  zlibSpelledByXMem.insert(zlibSpelledByXMem.end(), {0xFF, 0x00, 0x0A, 0x00, 0x03, 1, 2, 3, 0, 0, 0, 0, 0});
  const std::string ps3 = "Big endian ARC with zlib streams: PS3.\n";
  const std::string xbox = "Big endian ARC with XMem streams: Xbox.\n";
  const std::string assumed = "PC or 3DS platform was defined, but this is a console ARC. Assuming it's xbox.";
  const std::string given = "Big endian ARC detected.\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<TestEntry> entries;
    std::string message;
    bool readable;
    bool firstDataPastTheEnd = false;
  };
  const std::vector<Case> cases = {
      {"a zlib stream", {}, {{"a", 1, text, true}}, ps3, true},
      {"a raw entry, then a zlib stream", {}, {{"r", 1, Bytes("raw"), false}, {"a", 1, text, true}}, ps3, true},
      {"an XMem stream", {}, {{"a", 1, text, true, xmem}}, xbox, true},
      {"an XMem stream of the larger window",
       {"-noxmemmagic"},
       {{"a", 1, text, true, XMemStream(text, 131072)}},
       xbox,
       true},
      {"a short XMem stream", {}, {{"a", 1, small, true, XMemStream(small, 32768)}}, xbox, true},
      {"only raw entries", {}, {{"r", 1, Bytes("raw"), false}}, assumed, true},
      {"XMem framing that spells a zlib header",
       {},
       {{"a", 1, Bytes(std::string(32778, 'a')), true, zlibSpelledByXMem}},
       xbox,
       false},
      {"XMem framing of another real size", {}, {{"a", 1, Joined(text, Bytes("x")), true, xmem}}, assumed, false},
      {"a first stream that is neither, then a zlib stream",
       {},
       {{"g", 1, text, true, Bytes("no stream here")}, {"a", 1, text, true}},
       assumed,
       false},
      {"a first stream past the end of the archive", {}, {{"a", 1, text, true}}, assumed, false, true},
      {"zlib streams, -zlib given", {"-zlib"}, {{"a", 1, text, true}}, assumed, true},
      {"zlib streams, -pc given", {"-pc"}, {{"a", 1, text, true}}, ps3, true},
      {"XMem streams, -3ds given", {"-3ds"}, {{"a", 1, text, true, xmem}}, xbox, true},
      {"zlib streams, -ps3 given", {"-ps3"}, {{"a", 1, text, true}}, given, true},
      {"XMem streams, -xbox given", {"-xbox"}, {{"a", 1, text, true, xmem}}, given, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    std::vector<uint8_t> archive = BuildArchive(c.entries, true);
    if (c.firstDataPastTheEnd) PutU32(archive, 8 + 76, 0x7FFFFFF0, true);
    WriteBytes("c.arc", archive);
    std::vector<std::string> extract = c.options;
    extract.insert(extract.end(), {"-x", "c.arc"});
    const CommandResult result = RunCommand(extract);
    for (const std::string& message : {ps3, xbox, assumed, given})
      EXPECT_EQ(Contains(result.console, message), message == c.message) << result.console;
    EXPECT_EQ(Contains(result.console, "Error:"), !c.readable) << result.console;
    if (!c.readable) continue;
    for (const TestEntry& entry : c.entries) EXPECT_EQ(ReadBytes("c/" + entry.path + ".00000001"), entry.content);
  }
}

TEST(ConsoleKind, ArchivesPackedForEitherConsoleReadBackWithoutAPlatform) {
  struct Case {
    std::vector<std::string> pack, read;  // the options of both
    std::string message;
  };
  const Case cases[] = {
      {{"-ps3"}, {}, "Big endian ARC with zlib streams: PS3.\n"},
      {{"-xbox"}, {}, "Big endian ARC with XMem streams: Xbox.\n"},
      {{"-xbox", "-noxmemmagic"}, {"-noxmemmagic"}, "Big endian ARC with XMem streams: Xbox.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack.back());
    ScratchFolder scratch;
    MakeVariedFolder("src");
    std::vector<std::string> pack = {"-c"};
    pack.insert(pack.end(), c.pack.begin(), c.pack.end());
    pack.push_back("src");
    ASSERT_FALSE(Contains(RunCommand(pack).console, "Error:"));
    fs::rename("src", "original");
    auto run = [&](const char* action) {
      std::vector<std::string> arguments = c.read;
      if (*action) arguments.push_back(action);
      arguments.push_back("src.arc");
      const CommandResult result = RunCommand(arguments);
      EXPECT_TRUE(Contains(result.console, c.message)) << action << "\n" << result.console;
      EXPECT_FALSE(Contains(result.console, "Error:")) << action << "\n" << result.console;
      return result.console;
    };
    EXPECT_TRUE(Contains(run("-t"), "src.arc: 6 entries, all sound.\n"));
    run("-l");
    EXPECT_EQ(ListedEntries("src.arc.verbose.txt"), 6u);
    for (const char* action : {"-x", ""}) {
      run(action);
      EXPECT_TRUE(FolderContents("src") == FolderContents("original")) << action;
      fs::remove_all("src");
    }
  }
}

// ---------------------------------------------------------------- edits kept

namespace {

// Gives each file a time well before the run, so that a file written again shows.
std::map<std::string, fs::file_time_type> AgeFiles(const fs::path& root) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) {
      const fs::file_time_type old = fs::last_write_time(item.path()) - std::chrono::hours(1000);
      fs::last_write_time(item.path(), old);
      times[fs::relative(item.path(), root).generic_string()] = old;
    }
  return times;
}

// Changes a file's bytes as an editor would: one byte of the same size, or more bytes.
std::vector<uint8_t> Edited(std::vector<uint8_t> bytes, bool sameSize) {
  if (sameSize && !bytes.empty())
    bytes[bytes.size() / 2] ^= 0x20;
  else
    bytes.insert(bytes.end(), {'\r', '\n', 'e', 'd', 'i', 't'});
  return bytes;
}

std::string KeptWarning(std::size_t kept, const std::string& source) {
  if (kept == 1) return "Warning: 1 file differs from " + source + " and was kept; -y overwrites it.\n";
  return "Warning: " + std::to_string(kept) + " files differ from " + source + " and were kept; -y overwrites them.\n";
}

// The console's last line but the count of errors.
std::string LastLineBeforeErrorCount(const std::string& console) {
  std::vector<std::string> lines = Lines(console);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (!lines.empty() && Contains(lines.back(), "; see log.txt")) lines.pop_back();
  return lines.empty() ? "" : lines.back() + "\n";
}

}  // namespace

// Extracting over a folder made from the archive leaves every file that holds what would be
// written as it is (its time stays), and keeps every file, an entry's or a conversion's, that
// differs, saying so; "-y" writes those over. The same whichever way the files are put in
// place (straight from the workers, renamed in table order, written by the calling thread).
TEST(Edits, ExtractingAgainKeepsEditedFilesUnlessTold) {
  const std::vector<RowSample> samples = RowSamples();
  const auto sample = [&](const std::string& row) {
    return std::find_if(samples.begin(), samples.end(), [&](const RowSample& s) { return s.row == row; })->bytes;
  };
  std::vector<TestEntry> entries = {
      {"msg\\greet", 0x242BB29A, sample("GMD"), true},
      {"data\\enemy", 0x4C0DB839, sample("XFS"), true},
      {"ui\\logo", 0x241F5DEB, sample("TEX to DDS"), true},
      {"stage\\s_lot", 0x15302EF4, sample("LOT"), false},
      {"chr\\body", 0x58A15856, sample("MOD"), true},
      {"plain", 1, Bytes("plain bytes"), false},
      {"stage\\bad", 0x15302EF4, {'l', 'o', 't', 0, 1, 0, 0, 0, 1, 0, 0, 0}, false},
  };
  const std::vector<uint8_t> archive = BuildArchive(entries, false);
  entries.push_back({"PLAIN", 1, Bytes("the same file again"), false});
  const std::vector<uint8_t> meeting = BuildArchive(entries, false);
  // A text an earlier archive's LOT file gave, which this one's can't give.
  const std::string staleText = "stage/bad.lot.txt";

  struct Way {
    const char* name;
    std::vector<std::string> options;
    const std::vector<uint8_t>* archive;
  };
  const std::vector<std::string> convert = {"-x", "-dd", "-gmd", "-xfs", "-tex", "-lot", "-mod", "-txt"};
  const auto with = [](std::vector<std::string> options, std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  const std::vector<Way> ways = {
      {"no conversions", {"-x", "-dd", "-txt", "-j", "8"}, &archive},
      {"conversions, 8 workers", with(convert, {"-j", "8"}), &archive},
      {"conversions, 1 worker", with(convert, {"-j", "1"}), &archive},
      {"files that meet", with(convert, {"-j", "8"}), &meeting},
  };
  enum class Edits { None, One, Every };
  for (const Way& way : ways)
    for (const Edits edits : {Edits::None, Edits::One, Edits::Every})
      for (const bool overwrite : {false, true}) {
        const std::string what =
            std::string(way.name) + ", " + std::to_string(int(edits)) + " edits" + (overwrite ? ", -y" : "");
        ScratchFolder scratch;
        WriteBytes("e.arc", *way.archive);
        std::vector<std::string> command = way.options;
        command.push_back("e.arc");
        RunCommand(command);
        const auto fresh = FolderContents("e");
        const std::string order = ReadText("e.arc.txt");
        const auto times = AgeFiles("e");
        const bool converting = way.options != ways[0].options;

        std::map<std::string, std::vector<uint8_t>> edited;
        for (const auto& [file, bytes] : fresh)
          if (edits == Edits::Every || (edits == Edits::One && file == "plain.00000001"))
            edited[file] = Edited(bytes, edited.size() % 2 == 0);
        if (edits == Edits::Every && converting) edited[staleText] = Bytes("version = 1\r\n");
        for (const auto& [file, bytes] : edited) WriteBytes(fs::path("e") / file, bytes);

        if (overwrite) command.insert(command.begin(), "-y");
        const CommandResult result = RunCommand(command);
        for (const auto& [file, bytes] : fresh) {
          const fs::path path = fs::path("e") / file;
          const bool kept = edited.count(file) && !overwrite;
          EXPECT_EQ(ReadBytes(path), kept ? edited[file] : bytes) << what << ": " << file;
          if (!edited.count(file)) {
            EXPECT_EQ(fs::last_write_time(path), times.at(file)) << what << ": " << file;
          }
          std::string shown = "e/" + file;
          std::replace(shown.begin(), shown.end(), '/', '\\');
          EXPECT_EQ(Contains(result.console, "Kept " + shown + ": it differs from the archive.\n"), kept)
              << what << ": " << file << "\n"
              << result.console;
        }
        if (edited.count(staleText)) {
          EXPECT_EQ(fs::exists(fs::path("e") / staleText), !overwrite) << what << ": " << staleText;
        }
        const std::size_t kept = overwrite ? 0 : edited.size();
        if (kept) {
          EXPECT_EQ(LastLineBeforeErrorCount(result.console), KeptWarning(kept, "the archive")) << what;
        } else {
          EXPECT_FALSE(Contains(result.console, "differ")) << what << "\n" << result.console;
        }
        EXPECT_EQ(ReadText("e.arc.txt"), order) << what << ": the order file lists every entry";
        EXPECT_EQ(fs::last_write_time("e/.brindle"), times.at(".brindle")) << what << ": the record still holds";
      }
}

// A dropped resource's conversion meets the files beside it as extraction's does: a companion
// that holds what it would write is left as it is, one that differs is kept, and "-y" writes
// it over.
TEST(Edits, ADroppedResourceKeepsItsEditedCompanions) {
  const std::vector<RowSample> samples = RowSamples();
  struct Drop {
    const char* row;
    const char* name;
    const char* shownFolder;  // what the conversion's messages put before the companion's name
  };
  for (const Drop drop :
       {Drop{"GMD", "greet.gmd", "d/"}, Drop{"TEX to DDS", "logo.tex", "d/"}, Drop{"XFS", "enemy.sdl", ".\\d/"}})
    for (const bool overwrite : {false, true}) {
      const std::string what = std::string(drop.name) + (overwrite ? ", -y" : "");
      ScratchFolder scratch;
      fs::create_directory("d");
      const auto sample = std::find_if(samples.begin(), samples.end(),
                                       [&](const RowSample& s) { return s.row == std::string(drop.row); });
      WriteBytes(fs::path("d") / drop.name, sample->bytes);
      const std::string dropped = std::string("d/") + drop.name;
      RunCommand({dropped});
      fs::remove(fs::path("d") / drop.name);
      const auto fresh = FolderContents("d");
      ASSERT_FALSE(fresh.empty()) << what;
      const auto times = AgeFiles("d");
      const std::string editedFile = fresh.front().first;
      const std::vector<uint8_t> edited = Edited(fresh.front().second, true);
      WriteBytes(fs::path("d") / editedFile, edited);
      WriteBytes(fs::path("d") / drop.name, sample->bytes);

      std::vector<std::string> command = {dropped};
      if (overwrite) command.insert(command.begin(), "-y");
      const CommandResult result = RunCommand(command);
      for (const auto& [file, bytes] : fresh) {
        const fs::path path = fs::path("d") / file;
        const bool kept = file == editedFile && !overwrite;
        EXPECT_EQ(ReadBytes(path), kept ? edited : bytes) << what << ": " << file;
        if (file != editedFile) {
          EXPECT_EQ(fs::last_write_time(path), times.at(file)) << what << ": " << file;
        }
      }
      const std::string warning = KeptWarning(1, "the conversion of " + dropped);
      EXPECT_EQ(Contains(result.console, warning), !overwrite) << what << "\n" << result.console;
      EXPECT_EQ(Contains(result.console, "Kept " + std::string(drop.shownFolder) + editedFile +
                                             ": it differs from the conversion of " + dropped + ".\n"),
                !overwrite)
          << what << "\n"
          << result.console;
    }
}
