#include <gtest/gtest.h>

#include <filesystem>

#include "app/options.h"
#include "common/settings.h"
#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {


PositionalNames Scan(const std::vector<std::string>& arguments) {
  ResetRunSettings();
  return ScanArguments(arguments);
}

}  // namespace

TEST(Options, SpellingsIgnoreCaseAndLaterOptionsWin) {
  Scan({"-TEX", "-Xbox", "-NoComp", "-DD", "-texRE5", "-SimpleGMD"});
  EXPECT_TRUE(RunSettings.convertTex);
  EXPECT_EQ(RunSettings.platform, Platform::Xbox);
  EXPECT_EQ(RunSettings.compressionKind, CompressionKind::XMem);
  EXPECT_FALSE(RunSettings.compress);
  EXPECT_EQ(RunSettings.game, Game::DragonsDogma);
  EXPECT_EQ(RunSettings.texVersion, TexVersion::RE5);
  EXPECT_TRUE(RunSettings.simpleGmd);

  struct Case {
    std::vector<std::string> arguments;
    CompressionKind kind;
    Action action;
  };
  const std::vector<Case> cases = {
      {{"-zlib", "-xbox"}, CompressionKind::XMem, Action::Auto},
      {{"-xbox", "-zlib"}, CompressionKind::Zlib, Action::Auto},
      {{"-xmem", "-ps3", "-x"}, CompressionKind::Zlib, Action::Extract},
      {{"-h", "-x"}, CompressionKind::Unset, Action::Extract},
      {{"-x", "-?"}, CompressionKind::Unset, Action::Help},
      {{"-c", "-l"}, CompressionKind::Unset, Action::List},
  };
  for (const Case& c : cases) {
    Scan(c.arguments);
    EXPECT_EQ(RunSettings.compressionKind, c.kind);
    EXPECT_EQ(RunSettings.action, c.action);
  }
}

TEST(Options, NumbersNamesAndUnknownOptions) {
  PositionalNames names = Scan({"-v", "7", "first", "-tostage", "  402x", "second", "third", "-extall", "-bogus"});
  EXPECT_EQ(RunSettings.archiveVersion, 7);
  EXPECT_TRUE(RunSettings.renameStage);
  EXPECT_EQ(RunSettings.stageNumber, 402);
  EXPECT_EQ(names.names, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(RunSettings.game, Game::None) << "-extall is not a spelling of -allext";

  struct Case {
    std::string text;
    int value;
  };
  for (const Case& c : {Case{"12", 12}, Case{"-3", -3}, Case{" +8z", 8}, Case{"abc", 0}, Case{"", 0}})
    EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;

  names = Scan({"name", "-v"});
  EXPECT_EQ(RunSettings.archiveVersion, 17) << "a missing number leaves the default";
  EXPECT_EQ(names.names.size(), 1u);
}

TEST(Run, NoArgumentsPrintsTheShortUsageAndLeavesAnEmptyLog) {
  ScratchFolder scratch;
  CommandResult result = RunCommand({});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(Contains(result.console, "Usage: brindle [options] [name of archive/folder to unpack/repack]\n"
                                       "-x for extracting archives. -c for recreating archives.\n"
                                       "-h or -? for viewing the full list of options and commands.\n\n"));
  EXPECT_EQ(ReadText("log.txt"), "");

  result = RunCommand({"-h"});
  EXPECT_TRUE(Contains(result.console, "-tostage for renaming a RE5 or RE6 stage.\nEx. brindle.exe -x -tostage 401 "
                                       "archive.arc\n"));
  EXPECT_FALSE(Contains(result.console, "tex format selected"));
  EXPECT_EQ(ReadText("log.txt"), "");

  result = RunCommand({"-x"});
  EXPECT_TRUE(Contains(result.console, "Usage: brindle"));
  EXPECT_FALSE(Contains(result.console, "tex format selected")) << "no echo without a name";
}

TEST(Run, EchoLinesComeOnceInOrder) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"f", 0x241F5DEB, Bytes("x"), false}}, false));
  const CommandResult result = RunCommand({"-x", "-re6", "a.arc"});
  EXPECT_EQ(result.status, 0);
  const std::string expected =
      "Loaded Resident Evil 6 extensions.\n"
      "No platform was defined. Going with default: pc.\n"
      "RE6 tex format selected.\n"
      "Little endian ARC detected.\n"
      "Wrote a\\f.tex (copied)\n";
  EXPECT_EQ(result.console.substr(0, expected.size()), expected);
  const std::string log = ReadText("log.txt");
  EXPECT_EQ(log.substr(0, 36), "Loaded Resident Evil 6 extensions.\r\n");

  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  for (const Case& c : {Case{{"-texre5"}, "RE5 tex format selected.\n"},
                        Case{{"-texdmc4se"}, "DMC4SE tex format selected.\n"},
                        Case{{"-re5", "-tostage", "402"}, "Renaming stage to s402.\n"},
                        Case{{"-re6", "-tostage", "1402"}, "Renaming stage to s1402.\n"}}) {
    std::vector<std::string> arguments = {"-l"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("a.arc");
    EXPECT_TRUE(Contains(RunCommand(arguments).console, c.line)) << c.line;
  }
}

TEST(Run, DroppedArchiveExtractsWithoutThePcDefault) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"f", 1, Bytes("data"), true}}, true));
  const CommandResult result = RunCommand({"s401.arc"});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(Contains(result.console, "Going with default"));
  EXPECT_TRUE(Contains(result.console, "PC or 3DS platform was defined, but this is a console ARC."));
  EXPECT_EQ(RunSettings.platform, Platform::Xbox);
}

TEST(Run, DroppedFolderNeedsAPlatform) {
  ScratchFolder scratch;
  WriteText("s401/a.00000001", "a");
  CommandResult result = RunCommand({"s401"});
  EXPECT_TRUE(Contains(result.console, "Error: Invalid platform defined.\n"));
  EXPECT_FALSE(fs::exists("s401.arc"));
  result = RunCommand({"-pc", "s401"});
  EXPECT_TRUE(Contains(result.console, "s401.arc created with 1 files."));
  result = RunCommand({"-pc", "nothing"});
  EXPECT_TRUE(Contains(result.console, "FindFirstFile failed ("));
  EXPECT_TRUE(Contains(result.console, "nothing.arc created with 0 files. No files compressed.\n"));
}

TEST(Run, OverlongNamesAreRefused) {
  ScratchFolder scratch;
  const CommandResult result = RunCommand({"-x", std::string(2600, 'n')});
  EXPECT_TRUE(Contains(result.console, "is longer than 2599 characters.\n"));
  EXPECT_FALSE(Contains(result.console, "Couldn't open"));
}

TEST(Run, RealExecutableReportsStatusAndWritesTheLog) {
  ScratchFolder scratch;
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " > out.txt"), 0);
  EXPECT_TRUE(Contains(ReadText("out.txt"), "Usage: brindle"));
  WriteText("note.bin", "not a resource");
  EXPECT_EQ(RunShell(exe + " note.bin > out.txt"), 1) << "single-file mode ends with status 1";
  EXPECT_EQ(ReadText("log.txt"),
            "RE6 tex format selected.\r\nSingle-file mode.\r\nCould not determine compatible file type.\r\n");
}

TEST(SingleFile, RowsByExtensionAndMagic) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    std::string message;  // a line the run must print
    Platform platformAfter;
  };
  const std::vector<uint8_t> junk = Bytes("JUNKJUNKJUNK");
  const std::vector<Case> cases = {
      {"a.dds", junk, {}, "", Platform::Pc},
      {"a.dds", junk, {"-xbox"}, "", Platform::Pc},
      {"a.dds", junk, {"-ps3"}, "", Platform::Ps3},
      {"a.tex", Bytes(std::string("TEX\0short", 9)), {"-xbox"}, "", Platform::Pc},
      {"a.tex", junk, {}, "This is not a valid TEX file.\n", Platform::Pc},
      {"a.TEX", junk, {"-ps3"}, "This is not a valid TEX file.\n", Platform::Ps3},
      {"a.pla", junk, {}, "This is not a valid PLA file.\n", Platform::Pc},
      {"a.pla", Bytes(std::string("PLA\0rest", 8)), {"-xbox"}, "", Platform::Xbox},
      {"a.spkg", junk, {"-xbox"}, "", Platform::Pc},
      {"a.bin", Bytes(std::string("XFS\0rest", 8)), {"-xbox"}, "", Platform::Pc},
      {"a.xfs", junk, {"-ps3"}, "", Platform::Pc},
      {"a.tga", junk, {"-pc"}, "", Platform::Xbox},
      {"a.tex", Bytes(std::string("\0XETshort", 9)), {"-pc"}, "", Platform::Xbox},
      {"a.tex", Bytes(std::string("\0XETshort", 9)), {"-3ds"}, "", Platform::Xbox},
      {"a.txt", junk, {}, "Could not determine compatible file type.\n", Platform::Unset},
      {"a.png", junk, {}, "Could not determine compatible file type.\n", Platform::Unset},
      {"data.texture", junk, {}, "Could not determine compatible file type.\n", Platform::Unset},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    WriteBytes(c.name, c.bytes);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.name);
    const CommandResult result = RunCommand(arguments);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(Contains(result.console, "Single-file mode.\n")) << c.name;
    EXPECT_TRUE(Contains(result.console, c.message)) << c.name << ": " << result.console;
    EXPECT_EQ(RunSettings.platform, c.platformAfter) << c.name;
    EXPECT_FALSE(Contains(result.console, "Going with default")) << "no pc default in single-file mode";
    EXPECT_TRUE(Contains(ReadText("log.txt"), "Single-file mode.\r\n")) << c.name << ": the log is closed at the end";
  }
}

TEST(SingleFile, GmdTextAndGmdConvertBesideThemselves) {
  ScratchFolder scratch;
  WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello there");
  CommandResult result = RunCommand({"msg.txt"});
  EXPECT_EQ(result.status, 1);
  ASSERT_TRUE(fs::exists("msg.gmd")) << result.console;
  fs::remove("msg.txt");
  result = RunCommand({"msg.gmd"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(ReadText("msg.txt"), "TEXT0000=hello there")) << result.console;
}

TEST(SingleFile, TheRealExecutableConvertsAGmdNamedBeyondAscii) {
  ScratchFolder scratch;
  const std::string name = "\u00dcbung\u65e5\u672c";
  WriteText(Utf8Path(name + ".txt"), "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello there");
  const std::string exe = BRINDLE_EXE;
  RunShell(exe + " \"" + name + ".txt\" > out.txt");
  ASSERT_TRUE(fs::exists(Utf8Path(name + ".gmd"))) << ReadText("out.txt");
  EXPECT_TRUE(Contains(ReadText("log.txt"), "Recreated " + name + ".gmd from text file.\r\n"));
  fs::remove(Utf8Path(name + ".txt"));
  RunShell(exe + " \"" + name + ".gmd\" > out.txt");
  EXPECT_TRUE(Contains(ReadText(Utf8Path(name + ".txt")), "TEXT0000=hello there")) << ReadText("out.txt");
  EXPECT_TRUE(Contains(ReadText("log.txt"), "Wrote " + name + ".txt\r\n"));
  EXPECT_TRUE(Contains(ReadText("out.txt"), "Wrote " + name + ".txt")) << "redirected output is UTF-8";
}

TEST(SingleFile, DotsInFolderPartsHideTheExtension) {
  ScratchFolder scratch;
  fs::create_directory("sub");
  WriteText("x.gmd", "not read");
  fs::current_path("sub");
  const CommandResult result = RunCommand({"..\\x.gmd"});
  fs::current_path("..");
  EXPECT_TRUE(Contains(result.console, "Could not determine compatible file type.\n"));
  EXPECT_FALSE(fs::exists("x.txt"));
}

namespace {

// An 8 x 8 DXT1 texture in the RE6 layout, little-endian, one level.
std::vector<uint8_t> LittleEndianTex() {
  Re6Fields fields;
  fields.width = fields.height = 8;
  fields.byte1 = fields.byte2 = fields.byte3 = 0;
  std::vector<uint8_t> image;
  for (int i = 0; i < 32; ++i) image.push_back(uint8_t(i * 7));
  return Re6Tex(fields, {20}, image, false);
}

}  // namespace

TEST(SingleFile, DroppedTexAndDdsConvertBesideThemselves) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = LittleEndianTex();
  WriteBytes("t.tex", tex);
  CommandResult result = RunCommand({"t.tex"});
  EXPECT_EQ(result.status, 1);
  ASSERT_TRUE(fs::exists("t.dds")) << result.console;
  ASSERT_TRUE(fs::exists("t.txt"));

  fs::remove("t.tex");
  result = RunCommand({"t.dds"});
  EXPECT_EQ(RunSettings.platform, Platform::Pc);
  EXPECT_TRUE(ReadBytes("t.tex") == tex) << result.console;

  result = RunCommand({"-ps3", "t.dds"});
  const std::vector<uint8_t> bigEndian = ReadBytes("t.tex");
  ASSERT_GE(bigEndian.size(), 4u) << result.console;
  EXPECT_EQ(std::vector<uint8_t>(bigEndian.begin(), bigEndian.begin() + 4), (std::vector<uint8_t>{0, 'X', 'E', 'T'}));
}

TEST(SingleFile, TheRealExecutableExtractsADroppedArchiveAndPacksItsFolderBack) {
  ScratchFolder scratch;
  WriteText("s401/chr/a.00000001", std::string(3000, 'a'));
  WriteText("s401/b.00000002", "bee");
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -c -pc s401 > out.txt"), 0);
  const std::vector<uint8_t> packed = ReadBytes("s401.arc");
  fs::rename("s401", "s401.source");
  EXPECT_EQ(RunShell(exe + " s401.arc > out.txt"), 0) << "dropping an archive extracts it";
  EXPECT_EQ(ReadText("s401/b.00000002"), "bee");
  EXPECT_FALSE(Contains(ReadText("out.txt"), "Going with default"));
  fs::remove("s401.arc");
  EXPECT_EQ(RunShell(exe + " -pc s401 > out.txt"), 0) << "dropping a folder packs it";
  EXPECT_TRUE(ReadBytes("s401.arc") == packed);
}
