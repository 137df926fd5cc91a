/*
 * Runs an ARC archive tool through packing, extracting, listing and testing, and checks the
 * console text, the files left on disk and the archive bytes. A typical test opens a
 * ScratchFolder, writes files or an archive from BuildArchive there, calls RunCommand in process,
 * and reads the results back by relative path; a few start the real executable through a shell.
 * Offsets written out in the tests follow one layout: an 8-byte header with the count at 6, then
 * 80-byte records holding the path at 0, the type at 64, the stored size at 68, the size word at
 * 72 and the data offset at 76.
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
#include "tests/console_lines.h"
#include "tests/folder_contents.h"
#include "tests/row_samples.h"
#include "tests/run_command.h"
#include "tests/stream_samples.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texture/dds_import.h"
#include "texture/tga_import.h"
#include "xmem/xmem.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- container layout

namespace {

// The platform the header check of the archive settles on under these options.
Platform HeaderCheckPlatform(const std::string& name, const std::vector<std::string>& options) {
  // Calls ReadArcHeader directly, because the line "Big endian ARC detected." is the same for Xbox
  // and PS3 and so cannot show which platform was chosen. The console text is collected only to
  // explain a failure.
  std::string console;
  ConsoleTextSink lines(console);
  Log log(lines);
  const RunOptions settings = ScanArguments(options, log).options;
  const TypeRegistry types;
  ArcFile archive;
  archive.stream = OpenFileToRead(name);
  // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value,
  // and the stream still has to be closed after a failure.
  EXPECT_TRUE(ReadArcHeader(archive, {settings, types, log})) << console;
  std::fclose(archive.stream);
  return archive.platform;
}

}  // namespace

// Pairs the byte order of the archive with the platform asked for. A platform that contradicts the
// byte order is replaced: little endian archives end as Pc, big endian ones as Xbox unless PS3 was
// named.
TEST(Container, HeaderCheckMessagesAndPlatformCorrection) {
  struct Case {
    bool bigEndianArchive;
    std::vector<std::string> platformOption;
    // Looked up as a substring of the console text, so a row may give only the start of the line.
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
    // A single raw entry of three bytes is enough: its size word is packed differently in the two
    // byte orders, so the realSize=3 checked below comes out only if the corrected order is used
    // for the table as well as the header.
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

// The last argument of BuildArchive puts the SFH prefix in front of the archive. The entry must
// still extract whole despite the warning, while an unknown magic ends the run before the closing
// "Process complete." line.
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
  // The array has four elements, the three letters and the terminating zero, and all four are
  // copied because the little endian magic is "ARC" followed by a zero byte.
  const char magic[] = "ARC";
  std::copy(magic, magic + 4, archive.begin());
  // The count is a 16-bit field. 50001 is below 65536, so the mask leaves it unchanged and the
  // header really claims one entry more than the limit.
  PutU16(archive, 6, 50001 & 0xFFFF, false);
  // A one-letter path at the start of each record; the sizes, type and offset stay zero. The table
  // is complete, so the listing stops because of the limit and not because the file ends early.
  for (std::size_t i = 0; i < 50001; ++i) archive[8 + 80 * i] = 'e';
  WriteBytes("big.arc", archive);
  const CommandResult result = RunCommand({"-l", "-pc", "big.arc"});
  EXPECT_EQ(ListedEntries("big.arc.verbose.txt"), 50000u);
  EXPECT_TRUE(Contains(result.console, "Error: Entry limit of 50000 reached!\n"));
}

// ---------------------------------------------------------------- stage renaming

TEST(StageRenaming, ExtractionRenamesFolderPathsAndOrderFile) {
  // The new number reaches the output folder, the order file's name and the lot entry's path, both
  // its folder and its file part. The tex entry keeps its own s401 path, so after extraction it
  // lies in s402/stage/s401.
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

// A refused renaming is not a refused extraction: the entry is still written under its old stage
// number in each refused run.
TEST(StageRenaming, RefusedForOtherGamesAndShortNumbers) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"s401_lot", 0x15302EF4, Bytes("x"), false}}, false));
  CommandResult result = RunCommand({"-x", "-tostage", "402", "s401.arc"});
  EXPECT_TRUE(Contains(result.console, "Stage renaming only works with RE5 and RE6.\n"));
  EXPECT_TRUE(fs::exists("s401/s401_lot.15302EF4"));

  // "99" is too short and "-5" is negative. The second also looks like an option, yet it has to be
  // taken as the value of -tostage for the stage number error to appear.
  for (const char* number : {"99", "-5"}) {
    result = RunCommand({"-x", "-re6", "-tostage", number, "s401.arc"});
    EXPECT_TRUE(Contains(result.console, "Error: Stage number")) << number;
    EXPECT_FALSE(Contains(result.console, "Renaming stage"));
    EXPECT_TRUE(fs::exists("s401/s401_lot.lot")) << "extracted without renaming";
  }
  // RE6 writes the number with four digits, so 402 becomes s0402, whereas RE5 in the test above
  // gives s402.
  result = RunCommand({"-x", "-re6", "-tostage", "402", "s401.arc"});
  EXPECT_TRUE(Contains(result.console, "Renaming stage to s0402.\n"));
}

// ---------------------------------------------------------------- extraction and listing

TEST(Extraction, NamesEntriesByRegistryOrHashText) {
  // The same entry is extracted three times. Without a game its type is written as eight
  // hexadecimal digits, -re6 turns 241F5DEB into tex, and -noextcorrect brings the digits back
  // even with the game given.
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

// Checks the folder rule on its own first, then once through the command. Both kinds of slash
// separate folders.
TEST(Extraction, OutputFolderRules) {
  struct Case {
    std::string name;
    // True strips the extension so that the archive gets a folder of its own; false gives the
    // folder the archive lies in, or "." when the name has no folder part. The strip looks at the
    // whole name: "a.b\\c" becomes "a", since its only dot lies in the folder part.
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

// Covers an archive without entries, which still prints its closing counts, and one that mixes
// raw, compressed and empty entries.
TEST(Extraction, ClosingCountsAndCopiedEntries) {
  ScratchFolder scratch;
  WriteBytes("e.arc", BuildArchive({}, false));
  CommandResult result = RunCommand({"-x", "e.arc"});
  EXPECT_TRUE(
      Contains(result.console, "Process complete.\nExtracted 0 files. 0 were compressed and 0 uncompressed.\n"));

  // Noise goes in raw, the run of z compressed and the empty entry raw, which gives the "1 were
  // compressed and 2 uncompressed" checked below. An entry of no bytes still produces a file and
  // counts as extracted.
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
  // The pointer leads into the vector's own buffer and is valid only until the vector grows, so a
  // case that appends bytes must not keep it across the insert.
  return archive.data() + LoadU32Le(archive, record + 76);
}

}  // namespace

// One archive of a single zlib entry is built for each case, then damaged in one place. Streams
// that are broken or end before the real size fail; a stream with more output than the real size,
// or with bytes after its end, still extracts.
TEST(Extraction, ZlibStreamsThatDoNotGiveTheRealSizeExactlyFail) {
  ScratchFolder scratch;
  // Noise, so that the streams hold a stored block, which an overlong stream is cut in.
  const std::vector<uint8_t> content = RandomBytes(600, 5);
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they need from the archive and the record offset.
    void (*spoil)(std::vector<uint8_t>& archive, std::size_t record);  // record: the entry's table offset
    const char* error;  // the text after "Failed to uncompress <file>.", or nullptr when it extracts
  };
  // The content is 600 bytes. "cut" halves the stored size, "checksum" flips a bit in the stream's
  // last byte, which belongs to the Adler-32 sum, "short" claims a real size of 700 and "long" one
  // of 100. The 0x40000000 added to those sizes sets the three flag bits above the 29-bit size to
  // 2.
  const std::vector<Case> cases = {
      {"cut", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 68, LoadU32Le(a, r + 68) / 2, false); },
       " Data error."},
      {"checksum", [](std::vector<uint8_t>& a, std::size_t r) { StoredBytes(a, r)[LoadU32Le(a, r + 68) - 1] ^= 1; },
       " Data error."},
      {"dictionary",
       [](std::vector<uint8_t>& a, std::size_t r) {
         // The header asks for a preset dictionary and still passes its own check.
         uint8_t* header = StoredBytes(a, r);
         // Keeps the two level bits, sets bit 5, which announces a preset dictionary, and clears
         // the five check bits for the next line to fill in.
         const unsigned flags = (header[1] & 0xC0) | 0x20;
         // A zlib header is valid when its two bytes, read big endian, are a multiple of 31. For
         // 78 9C the flags are now A0: 0x78A0 is 30880, which leaves 4, so 27 is added and the
         // header becomes 78 BB, or 30907 = 31 * 997. The outer remainder turns an addition of 31
         // into 0.
         header[1] = uint8_t(flags + (31 - (header[0] * 256 + flags) % 31) % 31);
       },
       " Data error."},
      {"short", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 72, 700 | 0x40000000u, false); },
       " Data error."},
      {"long", [](std::vector<uint8_t>& a, std::size_t r) { PutU32(a, r + 72, 100 | 0x40000000u, false); }, nullptr},
      // Bytes after the stream, as packing with "-alwayscomp" appends to a stream the size of its file.
      {"trailing",
       [](std::vector<uint8_t>& a, std::size_t r) {
         // The stored size has to grow together with the data, or the four added bytes would lie
         // outside the entry and test nothing. They can go at the end of the archive because it
         // has a single entry.
         PutU32(a, r + 68, LoadU32Le(a, r + 68) + 4, false);
         a.insert(a.end(), 4, 0);
       },
       nullptr},
  };
  // The cases share one scratch folder and one output folder z, so each entry is named after its
  // case. With a common name, a file left by an earlier case could satisfy or break the checks of
  // a later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> archive = BuildArchive({{c.name, 1, content, true}}, false);
    // The first record starts at 8, right behind the header.
    c.spoil(archive, 8);
    WriteBytes("z.arc", archive);
    const CommandResult result = RunCommand({"-x", "z.arc"});
    const std::string failure = "Error: Failed to uncompress z\\" + c.name + ".00000001.";
    const std::string file = "z/" + c.name + ".00000001";
    if (!c.error) {
      EXPECT_FALSE(Contains(result.console, "Error:")) << result.console;
      // The file of "long" holds 100 of the 600 bytes and is compared after the loop.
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

// On extraction -alwayscomp makes the tool treat an entry as compressed even though its stored and
// real sizes are equal. This text is no zlib stream, so it must fail and not be copied.
TEST(Extraction, AlwaysCompressExpandsRawEntriesToo) {
  ScratchFolder scratch;
  WriteBytes("r.arc", BuildArchive({{"raw", 1, Bytes("plain text"), false}}, false));
  const CommandResult result = RunCommand({"-x", "-alwayscomp", "r.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress r\\raw.00000001."));
}

TEST(Extraction, EntriesLeavingTheOutputFolderAreSkipped) {
  ScratchFolder scratch;
  fs::create_directory("inner");
  // One level down, so that a path climbing out of inner/a still lands inside the scratch folder,
  // where the checks below can find it.
  fs::current_path("inner");
  WriteBytes("a.arc", BuildArchive({{"..\\escape", 1, Bytes("x"), false},
                                    {"ok\\..\\..\\escape2", 1, Bytes("x"), false},
                                    {"\\rooted", 1, Bytes("x"), false},
                                    {"C:\\drive", 1, Bytes("x"), false},
                                    {"fine\\..name", 1, Bytes("kept"), false}},
                                   false));
  // Covers a direct step up, a step up hidden behind a real folder name, a rooted path and a drive
  // letter. "..name" merely begins with two dots and is an ordinary file name, so it is the one
  // entry extracted.
  const CommandResult result = RunCommand({"-x", "a.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\escape: its path leaves the output folder.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ok\\..\\..\\escape2"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping \\rooted"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping C:\\drive"));
  EXPECT_EQ(ReadText("a/fine/..name.00000001"), "kept");
  // Back to the scratch folder, since the next two checks name the outer and the inner level from
  // there.
  fs::current_path("..");
  EXPECT_FALSE(fs::exists("escape.00000001"));
  EXPECT_FALSE(fs::exists("inner/escape.00000001"));
  EXPECT_TRUE(Contains(result.console, "Extracted 1 files."));
}

TEST(Extraction, NamesWindowsCannotHoldAreSkippedEverywhere) {
  // Device names count in any letter case, with an extension, before a space, as a folder, and
  // with a superscript digit. The rest end a path part in a dot or a space or use a forbidden
  // character. The rule applies to the path as stored: "name." is refused although the type added
  // after it would give a file name that no longer ends in a dot.
  const std::vector<std::string> refused = {
      "CON",       "con.txt",  "sub\\Aux", "Nul.tar\\inner", "prn",       "COM1", "lpt9.log",
      "com\u00b9", "CON .txt", "name.",    "folder.\\x",     "blank \\x", "x ",   "...",
      "a<b",       "a>b",      "ab:c",     "a\"b",           "a|b",       "a?b",  "a*b",
  };
  // Names that only resemble device names, or that begin with a dot or a space, which is allowed.
  const std::vector<std::string> kept = {"CONSOLE", "com10", "lpt", "nul_x", "auxiliary.dat", ".hidden", " lead"};
  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  // Refused and kept entries alternate while both last, so kept ones follow refused ones and show
  // that a skip does not end the extraction.
  for (std::size_t i = 0; i < refused.size() || i < kept.size(); ++i) {
    if (i < refused.size()) entries.push_back({refused[i], 1, Bytes("refused"), false});
    if (i < kept.size()) entries.push_back({kept[i], 1, Bytes(kept[i]), true});
  }
  WriteBytes("n.arc", BuildArchive(entries, false));
  const CommandResult result = RunCommand({"-x", "n.arc"});

  std::size_t errorLines = 0;
  // rfind with position 0 can match only at the start of the line, so this counts the lines that
  // begin with "Error: ". The total must equal the refused names, which rules out a second error
  // for the same entry.
  for (const std::string& line : Lines(result.console)) errorLines += line.rfind("Error: ", 0) == 0;
  EXPECT_EQ(errorLines, refused.size()) << result.console;
  for (const std::string& name : refused)
    EXPECT_TRUE(Contains(result.console, "Error: Skipping " + name + ": its path has a name Windows does not allow.\n"))
        << name;
  for (const std::string& name : kept) EXPECT_EQ(ReadText("n/" + name + ".00000001"), name) << name;
  EXPECT_TRUE(Contains(result.console, "Extracted " + std::to_string(kept.size()) + " files."));
  EXPECT_FALSE(fs::exists("n/sub")) << "no folder is made for a skipped entry";
}

// Follows path bytes out to file names and back into an archive: one path in valid UTF-8 with
// non-Latin letters, and one with a lone byte that is not UTF-8.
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

  // The archive goes and the extracted folder p stays, so the p.arc read below can only come from
  // the packing.
  fs::remove("p.arc");
  RunCommand({"-c", "-pc", "p"});
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  // The size is tested before the count is read, and ASSERT ends the test here, because the
  // following lines index into both records without another check.
  ASSERT_EQ(packed.size() > 8 + 2 * 80 ? LoadU16(&packed[6], false) : 0, 2);
  // Files of the top folder come first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8])), latin);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8 + 80])), utf8);
}

// Damage in one record must cost that entry only. The second part cuts the file within the table
// itself.
TEST(Extraction, CorruptTablesAndOffsetsGiveOneErrorEach) {
  ScratchFolder scratch;
  std::vector<uint8_t> archive = BuildArchive(
      {{"first", 1, Bytes("11111"), false}, {"second", 2, Bytes("22222"), false}, {"third", 3, Bytes("33333"), false}},
      false);
  PutU32(archive, 8 + 80 + 76, 0x7FFFFFF0, false);  // second entry's offset past the end
  // The third record starts at 8 + 160 = 168. Four stored bytes claim 0x1FFFFFFF real ones, the
  // largest value the 29-bit size can hold; because the two sizes differ, the entry counts as
  // compressed.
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
  // 128 bytes remain: the header, one whole record and half of the second. The header still says
  // 3, hence "only 1 of 3".
  WriteBytes("cut.arc", cut);
  result = RunCommand({"-l", "cut.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: The entry table is cut short: only 1 of 3 entries are in the file.\n"));
  EXPECT_EQ(ListedEntries("cut.arc.verbose.txt"), 1u);
}

TEST(Listing, VerboseLinesPerEntry) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"chr\\pl", 0x80000001u, Bytes("abc"), false}}, false));
  const CommandResult result = RunCommand({"-l", "a.arc"});
  // The type 80000001 shows as -2147483647 because filenameHash is printed as a signed number. The
  // flags field is the whole size word, 0x40000000 + 3 = 1073741827, which splits into realSize 3
  // and unknownFlag 2. The offset 88 is the header plus one record.
  EXPECT_EQ(ReadText("a.arc.verbose.txt"),
            "Path=chr\\pl\r\n  filenameHash=-2147483647\r\n  correctExt=80000001\r\n  compressedSize=3\r\n"
            "  offset=88\r\n  flags=1073741827\r\n  realSize=3\r\n  unknownFlag=2\r\n");
  EXPECT_TRUE(Contains(result.console, "Wrote a.arc.verbose.txt.\n"));
  // Listing must not extract anything.
  EXPECT_FALSE(fs::exists("a"));
}

// The console gets a line for each entry, named as extraction names it, and a total; the
// columns are as wide as their widest number.
TEST(Listing, ConsoleLinesPerEntryAndATotal) {
  ScratchFolder scratch;
  std::string text;
  // Each row is six characters, so the text is exactly 3000 bytes and appears as "3,000", the
  // widest number in its column.
  for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i % 10) + "\n";
  const std::vector<TestEntry> entries = {{"chr\\pl0000", 0x241F5DEB, Bytes("abc"), false},
                                          {"ui\\menu", 0x80000001u, Bytes(text), true},
                                          {"ctl\x01", 0x241F5DEB, {}, false}};
  WriteBytes("a.arc", BuildArchive(entries, false));
  // The expected stored size is measured and not written out, so the table below does not depend
  // on how small a particular zlib makes the text.
  const std::size_t storedSize = ZlibCompress(Bytes(text)).size();
  ASSERT_LT(storedSize, 1000u) << "narrower than the heading";
  // Pads the number to the six characters of the heading "Stored". This holds only while the
  // number needs no thousands separator, which the assertion above ensures.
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
  // The table is the result of the command and not a progress message, so -q must not remove it.
  // The empty string stands for a run without the option.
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
  // The script decodes the records itself, so a mistake in the tool's own reader cannot hide.
  // Little endian size words keep the size in the low 29 bits and the flags above them, big endian
  // ones keep the flags in the low 3 bits. Path bytes that are not UTF-8 come back from the JSON
  // as surrogates, and surrogateescape turns them into the original bytes for the comparison.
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
    // Separated by spaces and in entry order, since the shell splits them into the script's
    // arguments from the third on, one for each entry.
    std::string extensions;  // as the listing names each entry with -re6
  };
  // The paths hold what JSON must escape or cannot express directly: quotes, backslashes, a tab, a
  // control character and bytes that are not UTF-8. The big endian archive has only a raw entry,
  // so no stream tells its console and it is listed as xbox.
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
    // Standard output and standard error go to different files. A message on the wrong one would
    // make out.json invalid and the script fail.
    ASSERT_EQ(RunShell(exe + " -l -json -re6 a.arc > out.json 2> messages.txt"), 0) << c.platform;
    EXPECT_EQ(RunShell("python3 compare.py a.arc " + c.platform + " " + c.extensions), 0) << c.platform;
    EXPECT_TRUE(Contains(ReadText("messages.txt"), "Wrote a.arc.verbose.txt.\n")) << ReadText("messages.txt");
    EXPECT_EQ(ListedEntries("a.arc.verbose.txt"), c.entries.size());
  }
}

// ---------------------------------------------------------------- creation

TEST(Creation, RecordsHashesAndLayout) {
  // Checks a small archive field by field. The records start at 8 and 88, and the PC data starts
  // at 32768.
  ScratchFolder scratch;
  WriteText("p/sub/model.mod", "mmmm");
  // A name made of eight hexadecimal digits is still stored as the path, and the digits after the
  // dot become the type.
  WriteText("p/1234ABCD.5F36B659", std::string(2000, 'w'));
  WriteText("p/x.dds", "companion");
  CommandResult result = RunCommand({"-c", "-pc", "-dd", "-v", "7", "p"});
  const std::vector<uint8_t> arc = ReadBytes("p.arc");
  ASSERT_EQ(arc.size(), 32768u + 4 + (arc.size() - 32768 - 4));
  // The magic with its zero byte, then the version 7 from -v and the count 2, both as little
  // endian 16-bit numbers.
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
  // The real size 4 with the flag value 2 in the top three bits. Stored and real size being equal
  // is what marks the entry as raw.
  EXPECT_EQ(LoadU32Le(arc, 88 + 72), 4u | 0x40000000u);
  // The second payload starts where the first ends, with no padding between them.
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
    // Two digits keep alphabetical order equal to entry order, f00 to f12; with a single digit,
    // f10 would sort before f2 and the archive would no longer match the expected one.
    std::snprintf(name, sizeof name, "f%02zu", i);
    entries.push_back({name, 1, RandomBytes(sizes[i], uint32_t(i))});
  }
  // The reference is built without the tool's writer, with its data starting at 32768 as in a PC
  // archive. The command below uses -nocomp and -v 7 so that its bytes can match exactly.
  const std::vector<uint8_t> expected = BuildArchive(entries, false, false, 32768);
  // One worker and eight must give the same bytes: the order in which workers finish may not show
  // in the archive.
  for (const char* workers : {"1", "8"}) {
    ScratchFolder scratch;
    for (const TestEntry& entry : entries) WriteBytes("p/" + entry.path + ".00000001", entry.content);
    const CommandResult result = RunCommand({"-c", "-pc", "-nocomp", "-v", "7", "-j", workers, "p"});
    EXPECT_TRUE(Contains(result.console, "p.arc created with 13 files. No files compressed.\n")) << result.console;
    EXPECT_TRUE(ReadBytes("p.arc") == expected) << workers;
  }
}

// The closing line has its own wording when all files or no files were compressed, and none of
// them may depend on there being any entries.
TEST(Creation, ClosingLinesAndPs3Layout) {
  ScratchFolder scratch;
  WriteText("only/a.tga", "t");
  WriteText("only/b.TXT", "t");
  CommandResult result = RunCommand({"-c", "-pc", "only"});
  // Both files are of types that are left out of the archive, whatever the case of the extension.
  // The archive is written all the same, padded to where PC data would start.
  EXPECT_TRUE(Contains(result.console, "only.arc created with 0 files. No files compressed.\n"));
  EXPECT_EQ(ReadBytes("only.arc").size(), 32768u);

  WriteText("z/a.00000001", std::string(4000, 'a'));
  result = RunCommand({"-c", "-ps3", "z"});
  EXPECT_TRUE(Contains(result.console, "z.arc created with 1 files. All files compressed.\n"));
  const std::vector<uint8_t> arc = ReadBytes("z.arc");
  EXPECT_EQ(std::vector<uint8_t>(arc.begin(), arc.begin() + 8), (std::vector<uint8_t>{0, 'C', 'R', 'A', 0, 17, 0, 1}));
  // Offset 79 is the last byte of the record's big endian offset word, so it holds the low part of
  // the value: 8 + 80 = 88.
  EXPECT_EQ(arc[8 + 79], 88) << "PS3 data starts right after the table";

  result = RunCommand({"-c", "-pc", "-nocomp", "z"});
  EXPECT_TRUE(Contains(result.console, "z.arc created with 1 files. No files compressed.\n"));

  WriteText("empty/e.00000001", "");
  // With -alwayscomp even a file of no bytes is stored as a compressed stream and is counted as
  // one.
  result = RunCommand({"-c", "-pc", "-alwayscomp", "empty"});
  EXPECT_TRUE(Contains(result.console, "empty.arc created with 1 files. All files compressed.\n"));
}

// An existing archive may be replaced only by a complete new one. The first failure comes from the
// arguments, the second from the temporary file the new archive is written to.
TEST(Creation, FailuresLeaveTheOldArchiveAsItWas) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "aaaa");
  WriteText("p.arc", "the old archive");
  // The order file named here is missing, so the packing stops before p.arc is touched, although
  // the folder itself could be packed.
  CommandResult result = RunCommand({"-c", "-txt", "-pc", "p", "missing.txt"});
  EXPECT_TRUE(Contains(result.console, "Error: missing.txt does not exist.\n"));
  EXPECT_TRUE(ReadText("p.arc") == "the old archive");

  // The new archive can't be created beside the old one.
  fs::create_directory(TemporaryNameFor("p.arc"));
  // A folder now occupies the temporary name, so opening it as a file fails. The error still names
  // p.arc, the file the user asked for.
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't open p.arc for writing."));
  EXPECT_TRUE(ReadText("p.arc") == "the old archive");
  fs::remove(TemporaryNameFor("p.arc"));

  // With the folder gone the same packing succeeds, and the temporary name must no longer exist
  // afterwards. Leaving out the platform also shows the default.
  result = RunCommand({"-c", "p"});
  EXPECT_TRUE(Contains(result.console, "No platform was defined. Going with default: pc.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  EXPECT_FALSE(fs::exists(TemporaryNameFor("p.arc")));
}

TEST(Creation, FilesWithoutUsableNamesAreRefused) {
  ScratchFolder scratch;
  WriteText("p/noextension", "x");
  WriteText("p/.hiddenfile", "x");
  // 70 characters do not fit the 64-byte path field of a record. Such a name is refused and not
  // shortened, since a shortened path would extract under another name.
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
  // 0x20000000 is 536870912, one more than the 29-bit size can hold. 0x100000001 would become 1 if
  // it were cut to 32 bits, so it catches a size check made after such a cut.
  for (const auto& [name, size] : {std::pair<const char*, uintmax_t>{"p/large.00000001", 0x20000000u},
                                   std::pair<const char*, uintmax_t>{"p/huge.00000001", 0x100000001u}}) {
    // resize_file needs an existing file, so each is created empty first.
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
  // The order file lists the names as extraction writes them, so a type unknown to the game stays
  // as digits. It uses backslashes and CR LF line ends.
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
  // b and B differ only in case and are separate files, so they must not be taken for duplicates
  // of each other.
  WriteText("p/b.00000002", "bb");
  WriteText("p/a.00000001", "a");
  WriteText("p/B.00000002", "BB");
  WriteText("p/extra.00000003", "not listed");
  WriteText("p/c.dds", "listed companion");
  // Mixes CR LF and LF, with an empty line in the middle and no line end after the last name. Of
  // the six names one is missing and one repeats, which leaves b, a, B and c. A dds file is packed
  // here because it is listed, and extra is left out because it is not.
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
  // The records must follow the text file and not the alphabet. Each path ends at its first zero
  // byte, where the string constructor stops.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(reinterpret_cast<const char*>(&arc[8 + 80 * i])), names[i]);
}

// ---------------------------------------------------------------- round trip

namespace {

// Six files that cover the cases packing tells apart: noise, a long run that shrinks well, an
// empty file, a single byte, short text and a program. They lie at several folder depths.
void MakeVariedFolder(const fs::path& root) {
  // The fixed seed makes each call write the same bytes. The calls below share one generator, so
  // adding or moving one changes the content of the files after it.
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
  // Taken from the machine that runs the tests, so no test may rely on its exact size or bytes.
  WriteBytes(root / "sys/bin.00000003", ReadBytes("/bin/sh"));
}

}  // namespace

TEST(RoundTrip, PackExtractAndRepackFromTheOrderFile) {
  for (const char* platform : {"-pc", "-ps3"}) {
    ScratchFolder scratch;
    MakeVariedFolder("src");
    CommandResult result = RunCommand({"-c", platform, "src"});
    ASSERT_TRUE(Contains(result.console, "src.arc created with 6 files.")) << result.console;
    // Renaming makes the extraction go to copy/ and leaves src/ untouched to compare with.
    fs::rename("src.arc", "copy.arc");
    result = RunCommand({"-x", platform, "-txt", "copy.arc"});
    EXPECT_TRUE(FolderContents("copy") == FolderContents("src")) << platform;

    result = RunCommand({"-c", platform, "-txt", "copy", "copy.arc.txt"});
    EXPECT_TRUE(Contains(result.console, "Used file order from text file.\n"));
    fs::rename("copy.arc", "again.arc");
    result = RunCommand({"-c", platform, "src"});
    // Equal bytes show two things at once: the order file reproduces the order packing chooses by
    // itself, and packing the same files twice gives the same archive.
    EXPECT_TRUE(ReadBytes("again.arc") == ReadBytes("src.arc")) << platform;
  }
}

TEST(RoundTrip, TheRealExecutableExtractsAndRepacks) {
  ScratchFolder scratch;
  MakeVariedFolder("src");
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -c -pc src > out.txt"), 0);
  // The archive's name decides the output folder, so this sends the extraction to e/ and not back
  // into src/.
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
  // Multiplying by 7919 and taking the remainder scatters the numbers, so neighbouring lines
  // differ: 7919 follows 0, then 15838. The text stays the same in each run but does not collapse
  // into a few long matches.
  for (int i = 0; i < 40000; ++i) lines += "entry " + std::to_string(i * 7919 % 100003) + "\n";
  WriteText("src/sys/lines.00000004", lines);  // long enough for several deflate blocks
  const CommandResult packed = RunCommand({"-c", "-pc", "src"});
  // One more file and one more compressed entry than MakeVariedFolder alone gives.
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
  // The script exits with an error if a stream does not reach its end, leaves bytes over or
  // expands to another size. It names its files as the tool does without a game, the path and
  // eight digits, so the folders can be compared directly.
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
  // The name must be one of the rows RowSamples holds, because the iterator found is used without
  // a check.
  const auto sample = [&](const std::string& row) {
    return std::find_if(samples.begin(), samples.end(), [&](const RowSample& s) { return s.row == row; })->bytes;
  };
  WriteBytes("e.arc", BuildArchive({{"msg\\greet.v2", 0x242BB29A, sample("GMD"), true},
                                    {"data\\enemy.v2", 0x4C0DB839, sample("XFS"), true},
                                    {"ui\\logo.v2", 0x241F5DEB, sample("TEX to DDS"), true}},
                                   false));
  const std::string exe = BRINDLE_EXE;
  // The options constant brings its own spaces at both ends. A fatal failure here returns from
  // this helper only, which is why its callers wrap it in ASSERT_NO_FATAL_FAILURE.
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
  // A DDS file starts with 128 bytes of magic and header, so a longer file has image data for the
  // edit below to change.
  ASSERT_GT(dds.size(), 128u);
  // The replacement may have another length in the text files. In the DDS it is eight bytes for
  // eight, so the image data keeps the size its header describes.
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
  // Moves the edited folder away so that the texts compared next can only have come out of the
  // archive.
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
    // A new folder for each resource, so that its companions and out.txt cannot be mistaken for
    // those of the one before.
    fs::remove_all("drop");
    fs::create_directory("drop");
    const fs::path resource = fs::path("e") / drop.resource;
    const std::string name = resource.filename().string();
    fs::copy_file(resource, fs::path("drop") / name);
    // Runs inside drop with a bare file name, the single-file mode. The executable's path must be
    // absolute for this, as the shell has changed folder by then.
    EXPECT_EQ(RunShell("cd drop && " + exe + " " + name + " > out.txt"), 0) << ReadText("drop/out.txt");
    for (const std::string& companion : drop.companions)
      EXPECT_EQ(ReadText(fs::path("drop") / companion), ReadText(resource.parent_path() / companion)) << companion;
    // XFS is only checked in the direction of its export.
    if (drop.rebuiltFrom.empty()) continue;
    // Without this the old copy would satisfy the comparison even if nothing had been rebuilt.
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
  // Each deletion leaves the other file of its export, logo.v2.txt and enemy.v2.sdl.txt. That
  // remaining file is how packing can tell a lost companion from a resource that was never
  // exported.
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

// ---------------------------------------------------------------- XMem payloads

TEST(XMemPayloads, XboxArchivesRoundTripWithEitherWindow) {
  // Runs with the default window and with the one -noxmemmagic selects. The extraction is not told
  // the platform and has to find Xbox from the streams.
  for (const char* magic : {"", "-noxmemmagic"}) {
    ScratchFolder scratch;
    MakeVariedFolder("src");
    std::vector<std::string> pack = {"-c", "-xbox", "src"}, extract = {"-x", "-txt", "copy.arc"};
    // Both commands need the option, because a stream has to be read with the window it was packed
    // with.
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
  // Packed with -noxmemmagic and read without it. The archive extracts into src/, the very folder
  // it was packed from, so the last check shows that a failed entry does not overwrite or empty an
  // existing file.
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
  // The stored size exceeds the 40000 bytes of noise. Extraction therefore may not assume that
  // compressed data is smaller than the real size.
  EXPECT_GT(stored, noise.size());
  // Frees the folder name n, so the file compared below is the extracted one.
  fs::rename("n", "n.source");
  result = RunCommand({"-x", "-xbox", "-alwayscomp", "n.arc"});
  EXPECT_TRUE(ReadBytes("n/noise.00000001") == noise);
}

// ---------------------------------------------------------------- PS3 and Xbox 360 archives told apart

TEST(ConsoleKind, TheFirstStreamThatIsNotRawTellsPs3FromXbox) {
  // A big endian archive does not name its console, so the first entry whose stored and real sizes
  // differ is examined. The table covers what that stream can be and which platform options
  // override the finding.
  const std::vector<uint8_t> text = WordText(11, 12000);  // more than one XMem frame
  const std::vector<uint8_t> small = Bytes(std::string(3000, 's'));
  const std::vector<uint8_t> xmem = XMemStream(text, 32768);
  // XMem framing whose first chunk length, 0x789C, is also a zlib header; its data is noise.
  std::vector<uint8_t> zlibSpelledByXMem = {0x78, 0x9C};
  // The filler has the length the two bytes claim, 0x789C = 30876.
  zlibSpelledByXMem.resize(2 + 0x789C, 0x55);
  // A closing chunk marked by FF: it expands to 0x000A = 10 bytes and stores 3. With the 32768
  // bytes of the full frame before it the framing adds up to 32778, the real size its entry
  // declares below.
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
    // False where the extraction must report an error. The platform can still be right then:
    // framing filled with noise is recognised as XMem although it cannot be expanded.
    bool readable;
    // Moves the first entry's data offset beyond the file, so there is no stream to examine.
    bool firstDataPastTheEnd = false;
  };
  // The framing must add up to the real size: one extra byte of content makes the same stream
  // unrecognised. When the first candidate is neither kind, a later zlib stream is not consulted.
  // Detection replaces -pc and -3ds, while -ps3, -xbox and -zlib keep it from deciding.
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
    // The first record's offset word, at 8 + 76, written big endian like the rest of the archive.
    if (c.firstDataPastTheEnd) PutU32(archive, 8 + 76, 0x7FFFFFF0, true);
    WriteBytes("c.arc", archive);
    std::vector<std::string> extract = c.options;
    extract.insert(extract.end(), {"-x", "c.arc"});
    const CommandResult result = RunCommand(extract);
    // The four messages exclude one another, so each is checked as present or absent and a run
    // that printed two would fail.
    for (const std::string& message : {ps3, xbox, assumed, given})
      EXPECT_EQ(Contains(result.console, message), message == c.message) << result.console;
    EXPECT_EQ(Contains(result.console, "Error:"), !c.readable) << result.console;
    if (!c.readable) continue;
    for (const TestEntry& entry : c.entries) EXPECT_EQ(ReadBytes("c/" + entry.path + ".00000001"), entry.content);
  }
}

// Uses archives the tool packed itself and sends them through testing, listing and both ways of
// extracting, none of which is told the platform.
TEST(ConsoleKind, ArchivesPackedForEitherConsoleReadBackWithoutAPlatform) {
  struct Case {
    // Only the XMem window has to be repeated when reading; the platform options appear in pack
    // alone.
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
    // Frees the name src, which the extraction of src.arc takes for its output folder.
    fs::rename("src", "original");
    // Runs one command on the archive and makes the checks common to them all. An empty action
    // adds no option and leaves the archive name as the only argument besides the read options.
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
    // The bare archive name has to extract just as -x does.
    for (const char* action : {"-x", ""}) {
      run(action);
      EXPECT_TRUE(FolderContents("src") == FolderContents("original")) << action;
      // Removed after each round, or the second comparison could pass on the files of the first.
      fs::remove_all("src");
    }
  }
}
