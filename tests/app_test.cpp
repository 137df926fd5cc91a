/*
 * Tests a command-line archive tool at three depths. Scan hands words to ScanArguments alone,
 * RunCommand gives the exit status and console text of a whole run, and RunShell starts the built
 * program, whose output is redirected to a file and read back. Tests that touch files make a
 * ScratchFolder first and then use relative names, so archives, extracted folders and log.txt land
 * in it. Many are tables of rows that run the same steps, and several are round trips that delete
 * the source between two runs, so that what is found afterwards can only come from the second run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/closing_pause.h"
#include "app/options.h"
#include "arc/container.h"
#include "common/bytes.h"
#include "common/settings.h"
#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

// The scan, what it reports appended to console when given.
ScannedArguments Scan(const std::vector<std::string>& arguments, std::string* console = nullptr) {
  // Receives the text when the caller passes no console. It is declared before the sink and the
  // log built on it because locals are destroyed in reverse order, so the string outlives both.
  std::string dropped;
  ConsoleTextSink lines(console ? *console : dropped);
  Log log(lines);
  return ScanArguments(arguments, log);
}

}  // namespace

// One list of mixed-case words shows two rules together. Where options touch the same setting the
// later one counts, and one option may set several things: -Xbox alone gives both the platform and
// XMem compression, while -NoComp clears compress and leaves the kind in place. -texRE5 picks the
// layout without undoing the conversion that -TEX turned on.
TEST(Options, SpellingsIgnoreCaseAndLaterOptionsWin) {
  const RunOptions settings = Scan({"-TEX", "-Xbox", "-NoComp", "-DD", "-texRE5", "-SimpleGMD"}).options;
  EXPECT_TRUE(settings.convertTex);
  EXPECT_EQ(settings.platform, Platform::Xbox);
  EXPECT_EQ(settings.compressionKind, CompressionKind::XMem);
  EXPECT_FALSE(settings.compress);
  EXPECT_EQ(settings.game, Game::DragonsDogma);
  EXPECT_EQ(settings.texVersion, TexVersion::RE5);
  EXPECT_TRUE(settings.simpleGmd);

  struct Case {
    std::vector<std::string> arguments;
    CompressionKind kind;
    Action action;
  };
  // A platform option also sets its usual compression, so order decides between the two. "-zlib
  // -xbox" ends as XMem because -xbox comes last, "-xbox -zlib" ends as Zlib, and -ps3 replaces an
  // earlier -xmem with Zlib. Actions follow the same rule: -h before -x is forgotten, -x before -?
  // gives help.
  const std::vector<Case> cases = {
      {{"-zlib", "-xbox"}, CompressionKind::XMem, Action::Auto},
      {{"-xbox", "-zlib"}, CompressionKind::Zlib, Action::Auto},
      {{"-xmem", "-ps3", "-x"}, CompressionKind::Zlib, Action::Extract},
      {{"-h", "-x"}, CompressionKind::Unset, Action::Extract},
      {{"-x", "-?"}, CompressionKind::Unset, Action::Help},
      {{"-c", "-l"}, CompressionKind::Unset, Action::List},
  };
  for (const Case& c : cases) {
    const RunOptions scanned = Scan(c.arguments).options;
    EXPECT_EQ(scanned.compressionKind, c.kind);
    EXPECT_EQ(scanned.action, c.action);
  }
}

// Options that need a number take the following word, so 7 and "  402x" do not turn up among the
// names. The three names stand between options to show that they are gathered in order wherever
// they occur.
TEST(Options, NumbersNamesAndUnknownOptions) {
  std::string console;
  ScannedArguments names;
  names = Scan({"-v", "7", "first", "-tostage", "  402x", "second", "third", "-ExtAll"}, &console);
  EXPECT_EQ(names.options.archiveVersion, 7);
  EXPECT_TRUE(names.options.renameStage);
  EXPECT_EQ(names.options.stageNumber, 402);
  EXPECT_EQ(names.names, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(names.usageError);
  EXPECT_EQ(names.options.game, Game::AllExtensions) << "-extall, the spelling the help always printed, is -allext";
  // Has to be checked before the next Scan, which appends to this same string.
  EXPECT_EQ(console, "");

  struct Case {
    std::string text;
    int value;
  };
  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit, so " +8z" is 8. Text with no digits at all, such as "abc", gives 0 and not a failure.
  for (const Case& c : {Case{"12", 12}, Case{"-3", -3}, Case{" +8z", 8}, Case{"abc", 0}, Case{"", 0}})
    EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;

  // Here -v is the last word, so there is nothing for it to take. The scan keeps the default 17
  // and the name already found, and marks the usage error for the caller to act on.
  names = Scan({"name", "-v"}, &console);
  EXPECT_EQ(names.options.archiveVersion, 17) << "a missing number leaves the default";
  EXPECT_EQ(names.names.size(), 1u);
  EXPECT_TRUE(names.usageError);
}

// A word that names no option stops the run; the message offers the one option nearest to
// it when that one is close and no other is as near.
TEST(Options, UnknownOptionsAreUsageErrorsNamingTheNearestOption) {
  struct Case {
    std::string word;
    std::string console;
  };
  // The suggestions cover an extra letter (-texx), a missing one (-nocompres) and swapped
  // neighbours (-versoin). The word is repeated as typed, with its capitals and dashes, while the
  // suggestion uses the table's spelling. No guess is made for -tx, which is one letter away from
  // -x, -t, -tex and -txt alike, nor for -re7, as near to -re5 as to -re6. The escape byte is
  // printed as the text \x1B, so the terminal does not act on it.
  const std::vector<Case> cases = {
      {"-texx", "Error: Unknown option -texx. Did you mean -tex?\n"},
      {"-XBOXX", "Error: Unknown option -XBOXX. Did you mean -xbox?\n"},
      {"-nocompres", "Error: Unknown option -nocompres. Did you mean -nocompress?\n"},
      {"-tetx", "Error: Unknown option -tetx. Did you mean -tex?\n"},
      {"-dmc4es", "Error: Unknown option -dmc4es. Did you mean -dmc4se?\n"},
      {"--texx", "Error: Unknown option --texx. Did you mean -tex?\n"},
      {"-versoin", "Error: Unknown option -versoin. Did you mean -version?\n"},
      {"-xtract", "Error: Unknown option -xtract.\n"},
      {"-re7", "Error: Unknown option -re7.\n"},
      {"-tx", "Error: Unknown option -tx.\n"},
      {"-z", "Error: Unknown option -z.\n"},
      {"-", "Error: Unknown option -.\n"},
      {"---x", "Error: Unknown option ---x.\n"},
      {"-hepl", "Error: Unknown option -hepl. Did you mean -help?\n"},
      {"-\x1b[2J", "Error: Unknown option -\\x1B[2J.\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    ScannedArguments scanned;
    // The bad word stands between good options and a name, so the checks below can tell whether
    // scanning went on after it.
    scanned = Scan({"-x", c.word, "-tex", "a.arc"}, &console);
    EXPECT_TRUE(scanned.usageError) << c.word;
    EXPECT_EQ(console, c.console) << c.word;
    EXPECT_TRUE(scanned.options.convertTex) << c.word << ": the scan goes on to report every word";
    EXPECT_EQ(scanned.names, std::vector<std::string>{"a.arc"}) << c.word;
  }
}

// "--name" is "-name" for every option, a lone "--" makes every later word a name, and
// "-version" and "--help" are actions.
TEST(Options, DoubleDashesAndTheEndOfTheOptions) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    bool convertTex;
    int archiveVersion;
    std::vector<std::string> names;
  };
  // Once "--" has been seen a second one is a plain name, as the row ending in "--v", "--" shows.
  // A number may itself begin with a dash: -3 after -v is its value and not an unknown option.
  // Version and help are ordinary actions in the scan, so "--Version -x" ends as Extract and the
  // reverse order as Version.
  const std::vector<Case> cases = {
      {{"--x", "--TEX", "--v", "7", "a.arc"}, Action::Extract, true, 7, {"a.arc"}},
      {{"-x", "--", "-tex", "--v", "--"}, Action::Extract, false, 17, {"-tex", "--v", "--"}},
      {{"-v", "-3", "--", "-x"}, Action::Auto, false, -3, {"-x"}},
      {{"a.arc", "--", "b.arc", "-c"}, Action::Auto, false, 17, {"a.arc", "b.arc", "-c"}},
      {{"--help"}, Action::Help, false, 17, {}},
      {{"-x", "--?"}, Action::Help, false, 17, {}},
      {{"-version"}, Action::Version, false, 17, {}},
      {{"--Version", "-x"}, Action::Extract, false, 17, {}},
      {{"-x", "--version"}, Action::Version, false, 17, {}},
  };
  for (const Case& c : cases) {
    std::string console;
    ScannedArguments scanned;
    scanned = Scan(c.arguments, &console);
    // Turns the whole argument list into text, so that a failing check shows which row it belongs
    // to.
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_FALSE(scanned.usageError) << shown;
    EXPECT_EQ(console, "") << shown;
    EXPECT_EQ(scanned.options.action, c.action) << shown;
    EXPECT_EQ(scanned.options.convertTex, c.convertTex) << shown;
    EXPECT_EQ(scanned.options.archiveVersion, c.archiveVersion) << shown;
    EXPECT_EQ(scanned.names, c.names) << shown;
  }
}

// "-j" takes a whole number of workers: 0 for one per core, more than the most is taken as the
// most with a warning, and anything else is a usage error naming the option.
TEST(Options, WorkerCountsAreWholeNumbersUpToTheMost) {
  struct Case {
    std::string text;
    int workers;
    bool usageError;
    std::string console;
  };
  const std::string refused = "Error: -j needs a whole number after it, not ";
  // The limit is 64. "064" is read as decimal 64, not as octal 52. The twenty nines are larger
  // than any 64-bit number, so the count has to be capped while it is read and must not wrap round
  // to some small value. Signs, blanks, fractions and trailing letters are refused here, unlike
  // the looser reading that -v and -tostage use.
  const std::vector<Case> cases = {
      {"4", 4, false, ""},
      {"0", 0, false, ""},
      {"064", 64, false, ""},
      {"65", 64, false, "Warning: -j 65 asks for more than 64 workers; 64 are used.\n"},
      {"99999999999999999999", 64, false,
       "Warning: -j 99999999999999999999 asks for more than 64 workers; 64 are used.\n"},
      {"two", 5, true, refused + "two.\n"},
      {"2.5", 5, true, refused + "2.5.\n"},
      {"-3", 5, true, refused + "-3.\n"},
      {"+3", 5, true, refused + "+3.\n"},
      {" 3", 5, true, refused + " 3.\n"},
      {"3x", 5, true, refused + "3x.\n"},
      {"", 5, true, refused + ".\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    ScannedArguments scanned;
    // The first -j 5 sets a value that differs from the default action of the second. A refused
    // count must leave that 5 standing, and the name after it must still be collected.
    scanned = Scan({"-j", "5", "-j", c.text, "name"}, &console);
    EXPECT_EQ(scanned.options.workers, c.workers) << "-j " << c.text;
    EXPECT_EQ(scanned.usageError, c.usageError) << "-j " << c.text;
    EXPECT_EQ(console, c.console) << "-j " << c.text;
    EXPECT_EQ(scanned.names, std::vector<std::string>{"name"}) << "-j " << c.text;
  }
}

// brindle.ini beside the program, then the one in the working folder, then the command line:
// each later one wins, and the echo names the files the options came from.
TEST(OptionsFiles, LayerUnderTheCommandLineAndAreEchoed) {
  ScratchFolder scratch;
  // The entry's type hash makes the loaded game visible on disk: with a Resident Evil 6 or
  // Dragon's Dogma table it is written as f.tex, with no table or with -noextcorrect as
  // f.241F5DEB.
  WriteBytes("a.arc", BuildArchive({{"chr\\f", 0x241F5DEB, Bytes("x"), false}}, false));
  struct Case {
    std::string besideProgram, working;  // the files' texts; empty for none
    std::vector<std::string> arguments;
    std::string echo;       // what the run prints up to its archive lines
    std::string extracted;  // the file the entry became
  };
  const std::string re6 = "Loaded Resident Evil 6 extensions.\n";
  const std::string dd = "Loaded Dragon's Dogma extensions.\n";
  const std::string pc = "No platform was defined. Going with default: pc.\n";
  const std::string program = "bin\\brindle.ini";
  // The layers merge setting by setting and do not replace one another whole. In the third row the
  // working folder's -re6 displaces -dd, yet -texre5 from beside the program survives because
  // nothing later names a layout. The second row shows what the echo leaves out: comments, tabs,
  // blank lines and line ends all go, and "-dd -texre5 -v 7" remains.
  const std::vector<Case> cases = {
      {"",
       "-re6 -tex -gmd",
       {"-x", "a.arc"},
       "Options from brindle.ini: -re6 -tex -gmd\n" + re6 + pc + "RE6 tex format selected.\n",
       "a/chr/f.tex"},
      {"# defaults for every drop\n-dd\t-texre5  # textures too\r\n\r\n-v 7\n",
       "",
       {"-x", "a.arc"},
       "Options from " + program + ": -dd -texre5 -v 7\n" + dd + pc + "RE5 tex format selected.\n",
       "a/chr/f.tex"},
      {"-dd -texre5",
       "-re6",
       {"-x", "a.arc"},
       "Options from " + program + ": -dd -texre5\nOptions from brindle.ini: -re6\n" + re6 + pc +
           "RE5 tex format selected.\n",
       "a/chr/f.tex"},
      {"",
       "-re6 -texre5",
       {"-x", "-texdmc4se", "-noextcorrect", "a.arc"},
       "Options from brindle.ini: -re6 -texre5\n" + re6 + pc + "DMC4SE tex format selected.\n",
       "a/chr/f.241F5DEB"},
      {"", "", {"-x", "a.arc"}, pc + "RE6 tex format selected.\n", "a/chr/f.241F5DEB"},
      {"--re6",
       "--NoExtCorrect",
       {"--x", "a.arc"},
       "Options from " + program + ": --re6\nOptions from brindle.ini: --NoExtCorrect\n" + re6 + pc +
           "RE6 tex format selected.\n",
       "a/chr/f.241F5DEB"},
  };
  for (const Case& c : cases) {
    // All rows share one scratch folder. Without this clearing, a file extracted by an earlier row
    // would satisfy the exists check below, and an old brindle.ini would add its options to this
    // row.
    fs::remove_all("a");
    fs::remove_all("bin");
    fs::remove("brindle.ini");
    if (!c.besideProgram.empty()) WriteText("bin/brindle.ini", c.besideProgram);
    if (!c.working.empty()) WriteText("brindle.ini", c.working);
    // The second argument stands for the folder the program lies in, which is why the echo calls
    // that file bin\brindle.ini.
    const CommandResult result = RunCommand(c.arguments, "bin");
    EXPECT_EQ(result.status, 0) << result.console;
    // Compares just the beginning of the console text, since the lines about the archive follow
    // the echo.
    EXPECT_EQ(result.console.substr(0, c.echo.size()), c.echo) << c.working << " | " << c.besideProgram;
    EXPECT_TRUE(fs::exists(c.extracted)) << c.extracted << "\n" << result.console;
  }
}

// A line that is no list of options stops the run as any usage error does, naming the file
// and the line, before anything is done.
TEST(OptionsFiles, BadLinesAreUsageErrorsNamingFileAndLine) {
  ScratchFolder scratch;
  WriteBytes("a.arc", BuildArchive({{"f", 0x241F5DEB, Bytes("x"), false}}, false));
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"-re6\n\n-tx\n", "Error: brindle.ini line 3: Unknown option -tx.\n"},
      {"-tex -v\n7\n", "Error: brindle.ini line 1: -v needs a number after it.\n"},
      {"# mine\r\n-pc s401.arc\r\n",
       "Error: brindle.ini line 2: s401.arc is not an option; names are given on the "
       "command line.\n"},
      {"-j many", "Error: brindle.ini line 1: -j needs a whole number after it, not many.\n"},
      {"-\x1b[2J", "Error: brindle.ini line 1: Unknown option -\\x1B[2J.\n"},
      {"-re6 -texx", "Error: brindle.ini line 1: Unknown option -texx. Did you mean -tex?\n"},
      {"--tex -- -gmd", "Error: brindle.ini line 1: -gmd is not an option; names are given on the command line.\n"},
  };
  for (const Case& c : cases) {
    WriteText("brindle.ini", c.text);
    const CommandResult result = RunCommand({"-x", "a.arc"});
    EXPECT_EQ(result.status, 2) << c.text;
    EXPECT_EQ(result.console.substr(0, c.error.size()), c.error) << c.text;
    EXPECT_TRUE(Contains(result.console, "Usage: brindle")) << c.text;
    // No row may extract anything, so this one folder can serve all rows without clearing.
    EXPECT_FALSE(fs::exists("a")) << c.text;
  }
}

// Separates three runs that do no work. No arguments, or an action without a name, is a usage
// error with status 2, while asking for help is a success with status 0. None of them prints the
// lines that echo the settings, since there is nothing to apply them to.
TEST(Run, NoArgumentsPrintsTheShortUsageAndLeavesAnEmptyLog) {
  ScratchFolder scratch;
  CommandResult result = RunCommand({});
  EXPECT_EQ(result.status, 2) << "no name to work on is a usage error";
  EXPECT_TRUE(Contains(result.console,
                       "Usage: brindle [options] [name of archive/folder to unpack/repack]\n"
                       "-x for extracting archives. -c for recreating archives.\n"
                       "-h or -? for viewing the full list of options and commands.\n\n"));
  EXPECT_EQ(ReadText("log.txt"), "");

  result = RunCommand({"-h"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(Contains(result.console, "\n  -tostage N ")) << result.console;
  EXPECT_FALSE(Contains(result.console, "tex format selected"));
  EXPECT_EQ(ReadText("log.txt"), "");

  result = RunCommand({"-x"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.console, "Usage: brindle"));
  EXPECT_FALSE(Contains(result.console, "tex format selected")) << "no echo without a name";
}

// The settings are echoed in a fixed order ahead of the archive's own lines: game, platform,
// texture layout, then what was detected and written. The comparison is of one unbroken text, so a
// repeated or misplaced line fails it.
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
  // The sentence has 34 characters, and CR LF makes 36. The log ends its lines that way although
  // the console text above has a bare line feed.
  EXPECT_EQ(log.substr(0, 36), "Loaded Resident Evil 6 extensions.\r\n");

  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  for (const Case& c :
       {Case{{"-texre5"}, "RE5 tex format selected.\n"}, Case{{"-texdmc4se"}, "DMC4SE tex format selected.\n"},
        Case{{"-re5", "-tostage", "402"}, "Renaming stage to s402.\n"},
        Case{{"-re6", "-tostage", "1402"}, "Renaming stage to s1402.\n"}}) {
    // Listing is enough to produce the echo and extracts nothing. The options go between the
    // action and the name, so a stage number directly follows its -tostage.
    std::vector<std::string> arguments = {"-l"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("a.arc");
    EXPECT_TRUE(Contains(RunCommand(arguments).console, c.line)) << c.line;
  }
}

// No platform is named and the archive is big-endian, so the run must work out by itself that it
// came from a console. It reports its assumption of Xbox and does not fall back to pc as -x does.
TEST(Run, DroppedArchiveExtractsWithoutThePcDefault) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"f", 1, Bytes("data"), true}}, true));
  // Console archives hold XMem streams; this one was made with zlib.
  const CommandResult result = RunCommand({"-zlib", "s401.arc"});
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_FALSE(Contains(result.console, "Going with default"));
  EXPECT_TRUE(
      Contains(result.console, "PC or 3DS platform was defined, but this is a console ARC. Assuming it's xbox."));
  EXPECT_EQ(ReadText("s401/f.00000001"), "data") << "read as the Xbox archive it is";
}

// An archive tells its platform but a bare folder does not, so packing one without a platform is
// refused before any file is made. The same folder packs once -pc is given.
TEST(Run, DroppedFolderNeedsAPlatform) {
  ScratchFolder scratch;
  WriteText("s401/a.00000001", "a");
  CommandResult result = RunCommand({"s401"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: No platform for packing s401: give -pc, -ps3, -xbox or -3ds, or set one in "
                       "brindle.ini.\n"));
  EXPECT_FALSE(fs::exists("s401.arc"));
  result = RunCommand({"-pc", "s401"});
  EXPECT_TRUE(Contains(result.console, "s401.arc created with 1 files."));
  result = RunCommand({"-pc", "nothing"});
  // Compares the entire console text, so an echo of the settings for a name that does not exist
  // would fail here. A missing name gives status 1, as failed work, and not the 2 of a usage
  // error.
  EXPECT_EQ(result.console, "Error: nothing does not exist.\n1 error; see log.txt\n") << "no packing, no echo";
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists("nothing.arc"));
}

TEST(Run, OverlongNamesAreRefused) {
  ScratchFolder scratch;
  // One character over the limit of 2599. The second check below shows that the name is turned
  // down before an attempt to open it.
  const CommandResult result = RunCommand({"-x", std::string(2600, 'n')});
  EXPECT_TRUE(Contains(result.console, "is longer than 2599 characters.\n"));
  EXPECT_FALSE(Contains(result.console, "Couldn't open"));
}

// Runs the built program through the shell, to see that the exit status, the redirected console
// text and log.txt agree with what the other tests expect of RunCommand.
TEST(Run, RealExecutableReportsStatusAndWritesTheLog) {
  ScratchFolder scratch;
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " > out.txt"), 2);
  EXPECT_TRUE(Contains(ReadText("out.txt"), "Usage: brindle"));
  // Neither the extension nor the first bytes match a known type, so the run ends with status 1.
  // The log is compared in full, which also fixes the closing count as its last line.
  WriteText("note.bin", "not a resource");
  EXPECT_EQ(RunShell(exe + " note.bin > out.txt"), 1);
  EXPECT_FALSE(Contains(ReadText("out.txt"), "Press Enter")) << "started from a script, it does not wait";
  EXPECT_EQ(ReadText("log.txt"),
            "RE6 tex format selected.\r\nSingle-file mode.\r\nError: Could not determine compatible file type.\r\n"
            "1 error; see log.txt\r\n");
  WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello");
  EXPECT_EQ(RunShell(exe + " msg.txt > out.txt"), 0) << "a clean conversion";

  // The version and the help are all such a run does, whatever the other arguments say.
  // (Standard output on Windows ends its lines with CR LF.)
  auto printed = [] {
    std::string text = ReadText("out.txt");
    std::erase(text, '\r');
    return text;
  };
  WriteBytes("a.arc", BuildArchive({{"f", 1, Bytes("x"), false}}, false));
  // In both runs -x is given first and the later action replaces it. The check at the end of the
  // test covers the two together: no folder "a" may have been extracted.
  EXPECT_EQ(RunShell(exe + " -x --version a.arc > out.txt"), 0);
  EXPECT_EQ(printed(), "brindle " BRINDLE_VERSION "\n");
  EXPECT_EQ(RunShell(exe + " -x a.arc --help > out.txt"), 0);
  EXPECT_TRUE(Contains(printed(), "Actions:\n"));
  EXPECT_FALSE(fs::exists("a"));
}

// Three things must hold before the program waits: the window is its own, the input is a console,
// and at least one error or warning was reported.
TEST(Run, OnlyAWindowOfItsOwnWithErrorsOrWarningsWaitsForEnter) {
  using brindle::Severity;
  struct Line {
    Severity severity;
    std::string text;
  };
  struct Case {
    bool ownsWindow, inputIsConsole;
    std::vector<Line> printed;
    bool waits;
  };
  // The rows break one condition at a time. The row with "Error: and Warning: inside" is the
  // subtle one: it was reported as Info, so it counts for nothing, because the log counts by
  // severity and not by wording.
  const Case cases[] = {
      {true,
       true,
       {{Severity::Info, "Wrote a\\b.tex (copied)\n"},
        {Severity::Error, "Error: Failed to uncompress a\\b.tex. Offset: 8\n"}},
       true},
      {true, true, {{Severity::Warning, "Warning: Compressed size and real size is the same for b.tex.\n"}}, true},
      {true, true, {{Severity::Info, "Wrote a\\b.tex (copied)\n"}, {Severity::Info, "Process complete.\n"}}, false},
      {true, true, {{Severity::Info, "Text with Error: and Warning: inside.\n"}}, false},
      {false, true, {{Severity::Error, "Error: started from a console\n"}}, false},
      {true, false, {{Severity::Error, "Error: input from a file or a pipe\n"}}, false},
      {false, false, {{Severity::Warning, "Warning: from a script\n"}}, false},
  };
  for (const Case& c : cases) {
    std::string console;
    ConsoleTextSink sink(console);
    Log log(sink);
    // The lines go through a real Log, so the count passed on below is the one the log keeps and
    // not one worked out by the test.
    for (const Line& line : c.printed) log.Report(line.severity, brindle::LineKind::Message, line.text);
    EXPECT_EQ(WaitsForEnterAtTheEnd(c.ownsWindow, c.inputIsConsole, log.ErrorLines() + log.WarningLines()), c.waits)
        << c.ownsWindow << c.inputIsConsole << " " << console;
  }
}

// Dropping a file without an action picks a converter from its extension or its first bytes, and
// may also change the platform. The rows fix the message, the platform afterwards and the exit
// status.
TEST(SingleFile, RowsByExtensionAndMagic) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    std::string message;  // a line the run must print
    Platform platformAfter;
    int status = 0;
  };
  // Twelve bytes that match no known signature, so a row using them depends on the extension
  // alone.
  const std::vector<uint8_t> junk = Bytes("JUNKJUNKJUNK");
  // A texture's own byte order outranks the command line: "TEX\0" gives Pc even under -xbox, and
  // the reversed "\0XET" gives Xbox even under -pc or -3ds. The row a.bin is recognised by its
  // first bytes alone, and data.texture shows that an extension has to match whole, not just begin
  // with "tex". The explicit lengths, such as 9 for "TEX\0short", are needed because a plain C
  // string would end at the zero byte.
  const std::vector<Case> cases = {
      {"a.dds", junk, {}, "Error: Found a.dds but no description", Platform::Pc, 1},
      {"a.dds", junk, {"-xbox"}, "Error: Found a.dds but no description", Platform::Pc, 1},
      {"a.dds", junk, {"-ps3"}, "Error: Found a.dds but no description", Platform::Ps3, 1},
      {"a.tex", Bytes(std::string("TEX\0short", 9)), {"-xbox"}, "is shorter than its header", Platform::Pc, 1},
      {"a.tex", junk, {}, "Error: This is not a valid TEX file.\n", Platform::Pc, 1},
      {"a.TEX", junk, {"-ps3"}, "Error: This is not a valid TEX file.\n", Platform::Ps3, 1},
      {"a.pla", junk, {}, "Error: This is not a valid PLA file.\n", Platform::Pc, 1},
      {"a.pla", Bytes(std::string("PLA\0rest", 8)), {"-xbox"}, "", Platform::Xbox},
      {"a.spkg", junk, {"-xbox"}, "", Platform::Pc},
      {"a.bin", Bytes(std::string("XFS\0rest", 8)), {"-xbox"}, "Error: ", Platform::Pc, 1},
      {"a.xfs", junk, {"-ps3"}, "Error: Unrecognized XFS version", Platform::Pc, 1},
      {"a.tga", junk, {"-pc"}, "Error: Found a.tga but no description", Platform::Xbox, 1},
      {"a.tex", Bytes(std::string("\0XETshort", 9)), {"-pc"}, "Error: ", Platform::Xbox, 1},
      {"a.tex", Bytes(std::string("\0XETshort", 9)), {"-3ds"}, "Error: ", Platform::Xbox, 1},
      {"a.txt", junk, {}, "Error: Could not determine compatible file type.\n", Platform::Unset, 1},
      {"a.png", junk, {}, "Error: Could not determine compatible file type.\n", Platform::Unset, 1},
      {"data.texture", junk, {}, "Error: Could not determine compatible file type.\n", Platform::Unset, 1},
  };
  for (const Case& c : cases) {
    // A new folder for each row, because names such as a.tex and a.dds recur with other contents.
    ScratchFolder scratch;
    WriteBytes(c.name, c.bytes);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.name);
    const CommandResult result = RunCommand(arguments);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.console;
    EXPECT_TRUE(Contains(result.console, "Single-file mode.\n")) << c.name;
    EXPECT_TRUE(Contains(result.console, c.message)) << c.name << ": " << result.console;
    // Asked while the scratch folder still holds the file, since for a texture the answer depends
    // on its first bytes.
    EXPECT_EQ(DroppedFilePlatform(c.name, c.options), c.platformAfter) << c.name;
    EXPECT_FALSE(Contains(result.console, "Going with default")) << "no pc default in single-file mode";
    EXPECT_TRUE(Contains(ReadText("log.txt"), "Single-file mode.\r\n")) << c.name << ": the log is closed at the end";
  }
}

// A round trip through the two conversions, each writing its result next to its input under the
// same base name.
TEST(SingleFile, GmdTextAndGmdConvertBesideThemselves) {
  ScratchFolder scratch;
  WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello there");
  CommandResult result = RunCommand({"msg.txt"});
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(fs::exists("msg.gmd")) << result.console;
  // With the text gone, the msg.txt read below can only have been written from msg.gmd.
  fs::remove("msg.txt");
  result = RunCommand({"msg.gmd"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(Contains(ReadText("msg.txt"), "TEXT0000=hello there")) << result.console;
}

// A GMD text is recognised by its first line, as packing recognises it, whatever its line
// ends and with or without a byte order mark: each gives the GMD the plain text gives.
TEST(SingleFile, GmdTextsWithAnyLineEndsOrAByteOrderMarkConvert) {
  ScratchFolder scratch;
  // Everything after the first line is shared by all variants. The first line is added separately,
  // since it is what marks the text as a GMD and where a byte order mark would stand.
  const std::string body = "LANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello there\r\nTEXT0001=again";
  WriteText("msg.txt", "GMD\r\n" + body);
  ASSERT_EQ(RunCommand({"msg.txt"}).status, 0);
  const std::vector<uint8_t> expected = ReadBytes("msg.gmd");
  ASSERT_FALSE(expected.empty());
  // The same body with bare line feeds: each carriage return is dropped and nothing else changes.
  std::string lineFeeds;
  for (char c : body)
    if (c != '\r') lineFeeds += c;
  const std::string bom = "\xEF\xBB\xBF";
  // Tries the mark and the line feeds alone and then together, so that support for one which
  // breaks the other is noticed.
  const std::vector<std::string> texts = {bom + "GMD\r\n" + body, "GMD\n" + lineFeeds, bom + "GMD\n" + lineFeeds};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 5));
    // Without this the file from the previous variant would still be there and would pass the
    // comparison even if nothing had been converted.
    fs::remove("msg.gmd");
    WriteText("msg.txt", text);
    const CommandResult result = RunCommand({"msg.txt"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_TRUE(Contains(result.console, "Recreated msg.gmd from text file.\n")) << result.console;
    EXPECT_EQ(ReadBytes("msg.gmd"), expected);
  }
}

// Dropping an edited XML of an XFS file, or its dump, rebuilds the XFS file beside it.
TEST(SingleFile, AnEditedXfsXmlOrDumpRebuildsTheXfs) {
  ScratchFolder scratch;
  // Version 6: one struct of hash 77 with one u32 member "health", whose value is 100.
  std::vector<uint8_t> xfs = Bytes(std::string("XFS\0\x06\0\0\0\x01\0\0\0\x2C\0\0\0", 16));
  // Appends a number lowest byte first, so 36 becomes 24 00 00 00.
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) xfs.push_back(uint8_t(v >> (8 * i)));
  };
  // The bytes from here to the end of the name come to 4 + 12 + 2 + 16 + 2 + 8 = 44, which is the
  // 0x2C in the header above, and the name begins after 36 of them, the number written in the
  // fourth call. A longer name or another member would shift these.
  u32(4);
  u32(77);
  u32(1);
  u32(36);
  xfs.push_back(6);
  xfs.push_back(0);
  for (uint32_t v : {4u, 0u, 0u, 0u}) u32(v);
  xfs.push_back(0);
  xfs.push_back(0);
  for (char c : std::string("health\0\0", 8)) xfs.push_back(uint8_t(c));
  // The value 100 is written last of all, so it fills the final four bytes of the file. The
  // expected result further down relies on that when it patches the end.
  for (uint32_t v : {0x00000001u, 12u, 1u, 100u}) u32(v);
  WriteBytes("enemy.sdl", xfs);
  ASSERT_EQ(RunCommand({"enemy.sdl"}).status, 0);
  std::string xml = ReadText("enemy.sdl.xml");
  ASSERT_TRUE(Contains(xml, "<u32 name=\"health\" value=\"100\"/>")) << xml;

  struct Case {
    std::string dropped, value;
  };
  for (const Case& c : {Case{"enemy.sdl.xml", "121"}, Case{"enemy.sdl.txt", "7"}}) {
    SCOPED_TRACE(c.dropped);
    // Each row starts from the unedited XML, as the text searched for below no longer exists once
    // a row has changed it.
    std::string edited = xml;
    // The attributes are put back in the other order, value before name, so reading the XML must
    // not depend on their sequence.
    std::string swapped = "value=\"";
    swapped += c.value;
    swapped += "\" name=\"health\"";
    // The text name="health" value="100" is 25 characters long: 13 for the name, a blank, and 11
    // for the value.
    edited.replace(edited.find("name=\"health\" value=\"100\""), 25, swapped);
    WriteText("enemy.sdl.xml", edited);
    const CommandResult result = RunCommand({c.dropped});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_TRUE(Contains(result.console, "Recreated enemy.sdl from text file.\n")) << result.console;
    std::vector<uint8_t> expected = xfs;
    const uint32_t value = uint32_t(std::stoul(c.value));
    // Writes the new value over the last four bytes, lowest first: 121 becomes 79 00 00 00.
    // Comparing whole files then shows that nothing else in the rebuilt XFS moved.
    for (int i = 0; i < 4; ++i) expected[expected.size() - 4 + std::size_t(i)] = uint8_t(value >> (8 * i));
    EXPECT_EQ(ReadBytes("enemy.sdl"), expected);
  }
  WriteText("enemy.sdl.xml", xml);
  // The XML cannot be turned back without its dump, so with the dump removed the run has to report
  // it missing.
  fs::remove("enemy.sdl.txt");
  const CommandResult result = RunCommand({"enemy.sdl.xml"});
  EXPECT_TRUE(Contains(result.console, "Error: Found enemy.sdl.xml but not enemy.sdl.txt")) << result.console;
}

// Takes a name with letters outside ASCII through every place it passes: the command line, the
// file system, the log and the redirected console text.
TEST(SingleFile, TheRealExecutableConvertsAGmdNamedBeyondAscii) {
  ScratchFolder scratch;
  const std::string name = "\u00dcbung\u65e5\u672c";
  // Utf8Path makes the path from UTF-8 explicitly. A path built straight from a narrow string
  // would be read in the system's code page on Windows and could name another file.
  WriteText(Utf8Path(name + ".txt"), "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello there");
  const std::string exe = BRINDLE_EXE;
  RunShell(exe + " \"" + name + ".txt\" > out.txt");
  ASSERT_TRUE(fs::exists(Utf8Path(name + ".gmd"))) << ReadText("out.txt");
  EXPECT_TRUE(Contains(ReadText("log.txt"), "Recreated " + name + ".gmd from text file.\r\n"));
  // Removes the source so that the text found after the second run comes from the GMD.
  fs::remove(Utf8Path(name + ".txt"));
  RunShell(exe + " \"" + name + ".gmd\" > out.txt");
  EXPECT_TRUE(Contains(ReadText(Utf8Path(name + ".txt")), "TEXT0000=hello there")) << ReadText("out.txt");
  EXPECT_TRUE(Contains(ReadText("log.txt"), "Wrote " + name + ".txt\r\n"));
  EXPECT_TRUE(Contains(ReadText("out.txt"), "Wrote " + name + ".txt")) << "redirected output is UTF-8";
}

// The name "..\x.gmd" ends in a known extension, yet the dots of its folder part keep it from
// being recognised, and the run reports an unknown type and converts nothing.
TEST(SingleFile, DotsInFolderPartsHideTheExtension) {
  ScratchFolder scratch;
  fs::create_directory("sub");
  WriteText("x.gmd", "not read");
  fs::current_path("sub");
  const CommandResult result = RunCommand({"..\\x.gmd"});
  // Goes back up before the checks, because x.txt would have been written beside x.gmd in the
  // outer folder.
  fs::current_path("..");
  EXPECT_TRUE(Contains(result.console, "Error: Could not determine compatible file type.\n"));
  EXPECT_FALSE(fs::exists("x.txt"));
}

namespace {

// An 8 x 8 DXT1 texture in the RE6 layout, one level.
std::vector<uint8_t> Dxt1Tex(bool bigEndian) {
  // DXT1 stores each 4 x 4 block in 8 bytes, so 8 x 8 pixels are four blocks and need the 32 bytes
  // made below. Their values run from 0 to 31 * 7 = 217 without repeating, so moved or swapped
  // bytes would show.
  Re6Fields fields;
  fields.width = fields.height = 8;
  fields.byte1 = fields.byte2 = fields.byte3 = 0;
  std::vector<uint8_t> image;
  for (int i = 0; i < 32; ++i) image.push_back(uint8_t(i * 7));
  return Re6Tex(fields, {20}, image, bigEndian);
}

std::vector<uint8_t> LittleEndianTex() { return Dxt1Tex(false); }

}  // namespace

// Follows one texture to DDS and back. The conversion also writes t.txt, the description, without
// which a DDS cannot become a texture again.
TEST(SingleFile, DroppedTexAndDdsConvertBesideThemselves) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = LittleEndianTex();
  WriteBytes("t.tex", tex);
  CommandResult result = RunCommand({"t.tex"});
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(fs::exists("t.dds")) << result.console;
  ASSERT_TRUE(fs::exists("t.txt"));

  // The texture must be rebuilt from the DDS and its description, not found lying there from
  // before.
  fs::remove("t.tex");
  result = RunCommand({"t.dds"});
  EXPECT_EQ(DroppedFilePlatform("t.dds", {}), Platform::Pc);
  EXPECT_TRUE(ReadBytes("t.tex") == tex) << result.console;

  // The same DDS converted for PS3 overwrites t.tex, and its signature comes out reversed, which
  // marks a big-endian file. With no option given, the step before produced the little-endian one.
  result = RunCommand({"-ps3", "t.dds"});
  const std::vector<uint8_t> bigEndian = ReadBytes("t.tex");
  // Stops the test if the file is too short, since the next check takes an iterator four bytes in.
  ASSERT_GE(bigEndian.size(), 4u) << result.console;
  EXPECT_EQ(std::vector<uint8_t>(bigEndian.begin(), bigEndian.begin() + 4), (std::vector<uint8_t>{0, 'X', 'E', 'T'}));
}

// Uses the built program as someone dropping files on it would: an archive is extracted, a folder
// is packed, and the second pack has to give the bytes of the first.
TEST(SingleFile, TheRealExecutableExtractsADroppedArchiveAndPacksItsFolderBack) {
  ScratchFolder scratch;
  WriteText("s401/chr/a.00000001", std::string(3000, 'a'));
  WriteText("s401/b.00000002", "bee");
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell(exe + " -c -pc s401 > out.txt"), 0);
  const std::vector<uint8_t> packed = ReadBytes("s401.arc");
  // Moves the source folder out of the way, so s401 must be made anew by the extraction.
  fs::rename("s401", "s401.source");
  EXPECT_EQ(RunShell(exe + " s401.arc > out.txt"), 0) << "dropping an archive extracts it";
  EXPECT_EQ(ReadText("s401/b.00000002"), "bee");
  EXPECT_FALSE(Contains(ReadText("out.txt"), "Going with default"));
  // Removes the old archive, so its stored data cannot be reused and the folder has to be packed
  // afresh.
  fs::remove("s401.arc");
  EXPECT_EQ(RunShell(exe + " -pc s401 > out.txt"), 0) << "dropping a folder packs it";
  EXPECT_TRUE(ReadBytes("s401.arc") == packed);
}

namespace {

// A little-endian archive of a raw entry and a compressed one.
std::vector<uint8_t> SoundArchive() {
  return BuildArchive(
      {{"chr\\a", 0x241F5DEB, Bytes("raw"), false}, {"chr\\b", 0x242BB29A, Bytes(std::string(500, 'b')), true}}, false);
}

// The same with the last entry's data cut short by the end of the file.
std::vector<uint8_t> DamagedArchive() {
  std::vector<uint8_t> archive = SoundArchive();
  // Three bytes less cuts into the last entry's stream alone. The record table and the raw first
  // entry stay whole, which is why runs on this archive report one good file and one failure.
  archive.resize(archive.size() - 3);
  return archive;
}

// Gives the last line without its line feed; a carriage return before it is kept. For "a\nbc\n"
// the end is 4, the search backwards from 3 finds the break at 1, and the two characters from 2
// on, "bc", are returned. Without an earlier break the line starts at 0. The test for an end of 0
// keeps end - 1 from wrapping round.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

namespace {

// The lines of a console text that are warnings or errors, in order.
std::string ProblemLines(const std::string& text) {
  std::string problems;
  std::istringstream lines(text);
  // A match at position 0 means the line begins with the word, so a line that merely mentions
  // "Error: " is passed over. getline removes the line feed, and it is put back so that the result
  // can be compared with console text.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Error: ", 0) == 0 || line.rfind("Warning: ", 0) == 0) problems += line + "\n";
  return problems;
}

// A folder of a file that compresses and one that does not.
void MakePackFolder(const std::string& folder) {
  // One file of each kind makes the closing line read "1 were compressed, and 1 not compressed",
  // which the tables below expect word for word.
  WriteText(folder + "/chr/a.241F5DEB", std::string(3000, 'a'));
  WriteBytes(folder + "/chr/b.242BB29A", RandomBytes(2000, 7));
}

}  // namespace

// "-q" shows the warnings, the errors and the closing lines alone; the log still gets every
// line, the same as without it.
TEST(Quiet, OnlyProblemsAndClosingLinesReachTheConsole) {
  struct Case {
    std::vector<std::string> arguments;
    std::string closing;
  };
  const std::vector<Case> cases = {
      {{"-x", "-re6", "good.arc"}, "Process complete.\nExtracted 2 files. 1 were compressed and 1 uncompressed.\n"},
      {{"-x", "bad.arc"}, "Process complete.\nExtracted 1 files. 0 were compressed and 1 uncompressed.\n"},
      {{"-t", "bad.arc"}, "bad.arc: 2 entries, 1 failed.\n"},
      {{"-c", "-pc", "folder"}, "folder.arc created with 2 files. 1 were compressed, and 1 not compressed.\n"},
  };
  for (const Case& c : cases) {
    std::string loudConsole, loudLog;
    // The loud run has to come first: its console text and log are what the quiet run is measured
    // against.
    for (const bool quiet : {false, true}) {
      ScratchFolder scratch;
      WriteBytes("good.arc", SoundArchive());
      WriteBytes("bad.arc", DamagedArchive());
      MakePackFolder("folder");
      std::vector<std::string> arguments = c.arguments;
      // Placed right after the action, so that the names stay last and the rest of the line is the
      // same in both runs.
      if (quiet) arguments.insert(arguments.begin() + 1, "-q");
      const CommandResult result = RunCommand(arguments);
      if (!quiet) {
        loudConsole = result.console;
        loudLog = ReadText("log.txt");
        EXPECT_TRUE(Contains(loudConsole, "RE6 tex format selected.\n"));
        continue;
      }
      // The quiet text is built from the loud one. For "-x bad.arc" that is its error line, then
      // the closing lines, then the summary. The summary is fixed at one error, so a row here may
      // cause no problem at all or exactly one error; a row that gives just a warning would need
      // another rule.
      const std::string problems = ProblemLines(loudConsole);
      const std::string summary = problems.empty() ? "" : "1 error; see log.txt\n";
      EXPECT_EQ(result.console, problems + c.closing + summary) << arguments[0] << " " << arguments.back();
      EXPECT_EQ(ReadText("log.txt"), loudLog) << arguments[0] << " " << arguments.back();
    }
  }
}

// Under a terminal "-q" keeps one line saying how far the run is, redrawn in place and
// cleared before the closing lines; without "-q", or when the output is a file, there is none.
TEST(Quiet, AProgressLineUnderATerminalIsClearedAtTheEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "script(1) makes the terminal";
#else
  // Tries the same flags the test uses, so a system whose script(1) is missing or takes other ones
  // skips the test.
  if (!CommandWorks("script -qc true /dev/null")) GTEST_SKIP() << "script(1) missing";
  ScratchFolder scratch;
  WriteBytes("good.arc", SoundArchive());
  MakePackFolder("folder");
  const std::string exe = BRINDLE_EXE;
  struct Case {
    std::string arguments;
    std::string progress;  // the first drawing, in place
    std::string closing;
  };
  // The first drawing begins with a carriage return, which puts the cursor at the start of the
  // line so that later drawings cover it. The closing lines end in CR LF because a terminal turns
  // each line feed into both.
  const std::vector<Case> cases = {
      {"-x -q good.arc", "\rextracting good.arc: 0 of 2 files, 0 %", "Process complete.\r\n"},
      {"-c -q -pc folder", "\rpacking folder.arc: 0 of 2 files, 0 %",
       "folder.arc created with 2 files. 1 were compressed, and 1 not compressed.\r\n"},
  };
  for (const Case& c : cases) {
    // script(1) runs the program under a pseudo-terminal and passes on what is shown, so the
    // program believes it writes to a terminal although the text ends up in a file.
    ASSERT_EQ(RunShell("script -qc '" + exe + " " + c.arguments + "' /dev/null > terminal.txt"), 0) << c.arguments;
    const std::string shown = ReadText("terminal.txt");
    const std::size_t drawn = shown.find(c.progress);
    ASSERT_NE(drawn, std::string::npos) << c.arguments << ":\n" << shown;
    // Cleared: blanks over the whole line, and the cursor back at its start.
    const std::size_t lastDrawing = shown.rfind(c.progress.substr(0, c.progress.find(':') + 1));
    // A carriage return and one blank for each character of the first drawing, 38 for "extracting
    // good.arc: 0 of 2 files, 0 %". The last drawing may be longer, as its percentage has more
    // digits, so this is a least length and more blanks may follow.
    std::string blanks = "\r";
    blanks.append(c.progress.size() - 1, ' ');
    const std::size_t cleared = shown.find(blanks, lastDrawing);
    ASSERT_NE(cleared, std::string::npos) << c.arguments << ":\n" << shown;
    // Skips however many blanks there are. The character after them must be a carriage return,
    // otherwise the closing line would start in the middle of the row.
    EXPECT_EQ(shown[shown.find_first_not_of(' ', cleared + 1)], '\r') << c.arguments << ":\n" << shown;
    EXPECT_LT(cleared, shown.find(c.closing)) << c.arguments << ":\n" << shown;
    EXPECT_FALSE(Contains(shown, "Wrote ")) << c.arguments;
    EXPECT_FALSE(Contains(ReadText("log.txt"), c.progress.substr(1))) << "the log has no progress lines";

    std::string loud = c.arguments;
    // Removes the blank together with -q, three characters, and leaves the rest of the command as
    // it was.
    loud.erase(loud.find(" -q"), 3);
    ASSERT_EQ(RunShell("script -qc '" + exe + " " + loud + "' /dev/null > terminal.txt"), 0) << loud;
    // Eight characters from after the carriage return, "extracti" or "packing ", are enough to
    // recognise a progress line whatever its counts.
    EXPECT_FALSE(Contains(ReadText("terminal.txt"), c.progress.substr(1, 8))) << loud;
    ASSERT_EQ(RunShell(exe + " " + c.arguments + " > console.txt"), 0) << c.arguments;
    EXPECT_FALSE(Contains(ReadText("console.txt"), c.progress.substr(1, 8))) << "not to a file";
    // Clears what the three runs of this row made, so the next row starts from the same files.
    fs::remove_all("good");
    fs::remove("folder.arc");
  }
#endif
}

// Fixes what the exit status means: 0 for a run without errors, 1 when some of the work failed, 2
// when the command line itself was wrong.
TEST(ExitStatus, CleanErrorsAndUsage) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string line;  // a line the run must print
  };
  // Warnings do not change the status, so -j 65 still ends with 0. An error in one entry gives 1
  // even though the other was extracted. An unknown option gives 2 wherever it stands, also after
  // the name, because the whole line is scanned before work begins. "-dash.arc" needs the "--" in
  // front, or it would be read as an option.
  const std::vector<Case> cases = {
      {"a clean extraction", {"-x", "good.arc"}, 0, "Extracted 2 files."},
      {"an extraction with one bad entry", {"-x", "bad.arc"}, 1, "Extracted 1 files."},
      {"a failed single-file conversion", {"short.tex"}, 1, "is shorter than its header"},
      {"a clean single-file conversion", {"msg.txt"}, 0, "Recreated msg.gmd from text file.\n"},
      {"a missing name", {"-x", "missing.arc"}, 1, "Error: missing.arc does not exist.\n"},
      {"no name", {"-x", "-re6"}, 2, "Usage: brindle"},
      {"-v without its number", {"-c", "-pc", "folder", "-v"}, 2, "Error: -v needs a number after it.\n"},
      {"-tostage without its number", {"-x", "good.arc", "-tostage"}, 2, "Error: -tostage needs a number after it.\n"},
      {"-j without a whole number", {"-x", "-j", "two", "good.arc"}, 2, "Error: -j needs a whole number after it"},
      {"-j above the most", {"-x", "-j", "65", "good.arc"}, 0, "Warning: -j 65 asks for more than 64 workers"},
      {"-t on a sound archive", {"-t", "good.arc"}, 0, "good.arc: 2 entries, all sound.\n"},
      {"-t on a damaged archive", {"-t", "bad.arc"}, 1, "bad.arc: 2 entries, 1 failed.\n"},
      {"a mistyped option", {"-x", "-texx", "good.arc"}, 2, "Error: Unknown option -texx. Did you mean -tex?\n"},
      {"an unknown option after the name", {"-x", "good.arc", "-xtract"}, 2, "Error: Unknown option -xtract.\n"},
      {"a name after --", {"-x", "--", "-dash.arc"}, 0, "Extracted 2 files."},
      {"--help", {"--help", "good.arc"}, 0, "Actions:\n"},
      {"-version", {"-x", "--version", "good.arc"}, 0, "brindle " BRINDLE_VERSION "\n"},
  };
  // Each row gets the full set of files anew, because the checks below look for output that
  // another row may have made.
  for (const Case& c : cases) {
    ScratchFolder scratch;
    WriteBytes("good.arc", SoundArchive());
    WriteBytes("bad.arc", DamagedArchive());
    WriteBytes("-dash.arc", SoundArchive());
    WriteBytes("short.tex", Bytes(std::string("TEX\0short", 9)));
    WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello");
    WriteText("folder/f.00000001", "f");
    const CommandResult result = RunCommand(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.what << ":\n" << result.console;
    EXPECT_TRUE(Contains(result.console, c.line)) << c.what << ":\n" << result.console;
    if (c.status == 2) {
      EXPECT_TRUE(Contains(result.console, "Usage: brindle")) << c.what << ":\n" << result.console;
      EXPECT_FALSE(fs::exists("folder.arc")) << c.what << ": a usage error runs nothing";
      EXPECT_FALSE(fs::exists("good")) << c.what << ": a usage error runs nothing";
    }
  }
}

// Follows the closing line through its forms: absent after a clean run, plural, singular, and
// without a mention of the log when there is none.
TEST(ExitStatus, ARunWithErrorsEndsWithTheirCount) {
  ScratchFolder scratch;
  WriteBytes("good.arc", SoundArchive());
  CommandResult result = RunCommand({"-x", "good.arc"});
  EXPECT_FALSE(Contains(result.console, "see log.txt")) << "no summary after a clean run";

  // Three entries whose data lies past the end of the file; the good one is extracted.
  std::vector<uint8_t> archive = BuildArchive({{"ok", 1, Bytes("ok"), false},
                                               {"x", 2, Bytes("xx"), false},
                                               {"y", 3, Bytes("yy"), false},
                                               {"z", 4, Bytes("zz"), false}},
                                              false);
  // The data of x, y and z is two bytes each and stands last, so cutting six bytes takes all three
  // away and leaves the two bytes of "ok" in place.
  archive.resize(archive.size() - 6);
  WriteBytes("three.arc", archive);
  result = RunCommand({"-x", "three.arc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(LastLine(result.console), "3 errors; see log.txt") << result.console;
  // The log's lines end in CR LF, and LastLine takes off just the line feed.
  EXPECT_EQ(LastLine(ReadText("log.txt")), "3 errors; see log.txt\r");
  EXPECT_EQ(ReadText("three/ok.00000001"), "ok");

  // Gives one warning, for the 65 workers, and one error, for the missing archive. The closing
  // line must speak of one.
  result = RunCommand({"-j", "65", "-t", "nothing.arc"});
  EXPECT_EQ(LastLine(result.console), "1 error; see log.txt") << "warnings are not counted";

  // Without a log the summary does not send the reader to one.
  fs::remove("log.txt");
  // A folder of that name keeps the log from being opened, and the run still has to go on and
  // report its own error.
  fs::create_directory("log.txt");
  result = RunCommand({"-t", "nothing.arc"});
  EXPECT_TRUE(Contains(result.console, "Couldn't open log.txt for writing.\n"));
  EXPECT_EQ(LastLine(result.console), "1 error.");
}

// Testing reads and unpacks entries as extraction does but leaves the folder as it was, apart from
// the log.
TEST(ExitStatus, TestingAnArchiveWritesNothing) {
  ScratchFolder scratch;
  WriteBytes("bad.arc", DamagedArchive());
  // The options for conversions and the order file would all write something during an extraction.
  // -re6 still has an effect here: the failing entry is named b.gmd and not by its hash.
  const CommandResult result = RunCommand({"-t", "-txt", "-re6", "-gmd", "bad.arc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.console, "Error: Skipping chr\\b.gmd: its data runs past the end of the archive."))
      << result.console;
  EXPECT_FALSE(Contains(result.console, "Wrote"));
  std::vector<std::string> files;
  for (const auto& item : fs::directory_iterator(".")) files.push_back(item.path().filename().string());
  // Folder iteration has no promised order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"bad.arc", "log.txt"}));

  // A damaged zlib stream and a path that climbs out of the folder both fail the test.
  std::vector<uint8_t> archive =
      BuildArchive({{"z", 1, Bytes(std::string(300, 'z')), true}, {"..\\up", 1, Bytes("up"), false}}, false);
  // Past the 8-byte header and two records of 80 bytes the data begins at 168, so this is byte
  // 178, inside the first entry's zlib stream and beyond its two-byte header. XOR with a value
  // other than zero is certain to change the byte.
  archive[8 + 2 * 80 + 10] ^= 0x55;
  WriteBytes("two.arc", archive);
  const CommandResult two = RunCommand({"-t", "two.arc"});
  EXPECT_TRUE(Contains(two.console, "Error: Failed to uncompress z.00000001.")) << two.console;
  EXPECT_TRUE(Contains(two.console, "Error: ..\\up.00000001: its path leaves the output folder.\n"));
  EXPECT_TRUE(Contains(two.console, "two.arc: 2 entries, 2 failed.\n"));
}

// Workers may finish in any order, but what they report has to come out in the order of the
// archive's table. A run with one worker serves as the model for a run with eight.
TEST(ExitStatus, TestingOnAnyWorkerCountSaysTheSameInTableOrder) {
  ScratchFolder scratch;
  // Every seventh stream damaged, one path that climbs out, raw and compressed entries mixed.
  std::vector<TestEntry> entries;
  // Sizes grow from 200 by 997 an entry, so entries take different times to unpack. Numbers
  // divisible by 3 are stored raw, and number 20 gets the path that climbs out.
  for (uint32_t i = 0; i < 40; ++i)
    entries.push_back({(i == 20 ? "..\\up" : "set\\e") + std::to_string(i), 1, Pattern(200 + 997 * i, i), i % 3 != 0});
  std::vector<uint8_t> archive = BuildArchive(entries, false);
  std::vector<std::string> damaged;
  // Hits entries 1, 8, 15, 22, 29 and 36, so not 20. The offset is read from the record, and two
  // bytes past it lies the first byte after the zlib header. Entries 15 and 36 are raw and have
  // nothing that shows the change, so four messages are expected; with the bad path that makes "40
  // entries, 5 failed".
  for (uint32_t i = 1; i < 40; i += 7) {
    archive[LoadU32Le(archive, 8 + 80 * i + 76) + 2] ^= 0x55;
    if (entries[i].compressed)
      damaged.push_back("Error: Failed to uncompress set\\e" + std::to_string(i) + ".00000001.");
  }
  WriteBytes("many.arc", archive);
  std::string first, firstLog;
  for (const char* workers : {"1", "8"}) {
    const CommandResult result = RunCommand({"-t", "-pc", "-j", workers, "many.arc"});
    EXPECT_EQ(result.status, 1) << workers;
    std::size_t at = 0;
    for (const std::string& line : damaged) {
      // Searches on from the previous hit, so a message that comes too early is not found and the
      // check fails.
      at = result.console.find(line, at);
      EXPECT_NE(at, std::string::npos) << workers << ": " << line << " in order\n" << result.console;
    }
    EXPECT_TRUE(Contains(result.console, "Error: ..\\up20.00000001: its path leaves the output folder.\n"));
    EXPECT_TRUE(Contains(result.console, "many.arc: 40 entries, " + std::to_string(damaged.size() + 1) + " failed.\n"))
        << result.console;
    // The first pass stores its console text and log, and the second must match both exactly.
    if (first.empty()) {
      first = result.console;
      firstLog = ReadText("log.txt");
    } else {
      EXPECT_EQ(result.console, first);
      EXPECT_EQ(ReadText("log.txt"), firstLog);
    }
  }
}

// A stream that unpacks without fault but yields fewer bytes than its record promises must be
// treated as damage, both when testing and when extracting.
TEST(ExitStatus, AnXMemStreamEndingBeforeTheRealSizeIsDamage) {
  ScratchFolder scratch;
  WriteText("x/a.00000001", std::string(5000, 'q'));
  ASSERT_EQ(RunCommand({"-c", "-xbox", "x"}).status, 0);
  // Shows that the archive is sound before it is altered, so the failure below is due to the
  // changed size alone.
  ASSERT_EQ(RunCommand({"-t", "x.arc"}).status, 0);
  // The record claims 100 bytes more than the stream holds.
  std::vector<uint8_t> archive = ReadBytes("x.arc");
  uint32_t realSize = 0, flags = 0;
  // The word at offset 72 of the first record holds the real size together with flag bits. It is
  // taken apart, the size raised from 5000 to 5100, and put together again with the same flags, so
  // that nothing but the size differs. The archive is an Xbox one, hence big-endian throughout.
  UnpackSizeWord(LoadU32(&archive[8 + 72], true), true, realSize, flags);
  StoreU32(&archive[8 + 72], PackSizeWord(realSize + 100, flags, true), true);
  WriteBytes("x.arc", archive);
  for (const char* action : {"-t", "-x"}) {
    const CommandResult result = RunCommand({action, "x.arc"});
    EXPECT_EQ(result.status, 1) << action;
    EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress ")) << action << ":\n" << result.console;
  }
}

// Without an action each name is a job of its own: settings that one file brings about must not
// reach the next, and a failure must not stop the rest.
TEST(Run, SeveralDroppedNamesAreEachHandledAlone) {
  ScratchFolder scratch;
  WriteBytes("good.arc", SoundArchive());
  WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello");
  WriteBytes("pl.tex", Bytes(std::string("\0XETshort", 9)));
  // The big-endian TEX sets the platform to Xbox; the archive after it is still read as
  // dropped alone: little-endian, with zlib.
  const CommandResult result = RunCommand({"msg.txt", "pl.tex", "missing", "good.arc"});
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_TRUE(fs::exists("msg.gmd"));
  EXPECT_TRUE(Contains(result.console, "Error: missing does not exist.\n"));
  EXPECT_EQ(ReadText("good/chr/b.242BB29A"), std::string(500, 'b')) << result.console;
  const std::string alone = RunCommand({"good.arc"}).console;
  // The whole text of a separate run has to occur unbroken inside the longer one, so any setting
  // left over from the names before it would show as a changed line.
  EXPECT_TRUE(Contains(result.console, alone)) << "the archive's lines are those of dropping it alone:\n" << alone;
  // Counts the lines by searching again from one past each hit. msg.txt, pl.tex and good.arc give
  // three; the name that does not exist gives none.
  std::size_t echoes = 0;
  for (std::size_t at = result.console.find("RE6 tex format selected."); at != std::string::npos;
       at = result.console.find("RE6 tex format selected.", at + 1))
    ++echoes;
  EXPECT_EQ(echoes, 3u) << "each name that exists gets its own settings lines";
  EXPECT_EQ(LastLine(result.console), "2 errors; see log.txt") << "the pl.tex failure and the missing name";

  WriteText("fa/x.00000001", "x");
  WriteText("fb/y.00000002", "yy");
  // Each folder holds a single file. Had the file list of fa been carried over, the second archive
  // would report 2 files.
  const CommandResult folders = RunCommand({"-pc", "fa", "fb"});
  EXPECT_EQ(folders.status, 0) << folders.console;
  EXPECT_TRUE(Contains(folders.console, "fa.arc created with 1 files."));
  EXPECT_TRUE(Contains(folders.console, "fb.arc created with 1 files.")) << "not the rows of fa";

  // With an action option the second name is the order file of "-c -txt", not a second job.
  WriteText("p/a.00000001", "a");
  WriteText("order.txt", "a.00000001\r\n");
  const CommandResult create = RunCommand({"-c", "-pc", "-txt", "p", "order.txt"});
  EXPECT_EQ(create.status, 0) << create.console;
  EXPECT_TRUE(Contains(create.console, "Used file order from text file.\n"));
}

// The help groups the options under headings, one line each ("  -x   what it does"), and
// ends each group with an example run; every option the scanner accepts is named, and
// nothing else is. It fits a console of 80 columns and calls the program by its file's name.
TEST(Help, NamesEveryOptionOnceInGroupsWithAnExampleEach) {
  ScratchFolder scratch;
  const CommandResult result = RunCommand({"-h"});
  EXPECT_EQ(result.status, 0);
  const std::string& help = result.console;
  std::vector<std::string> lines;
  // Cuts the help into lines. If the last one has no line feed, the search finds nothing, the rest
  // of the text becomes a line, and the start is set to the end to finish the loop.
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    lines.push_back(help.substr(start, end - start));
    start = end == std::string::npos ? help.size() : end + 1;
  }
  auto lower = [](std::string text) {
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // hold.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // The option names a text holds: words beginning "-", lower-cased, without trailing
  // punctuation or brackets, "--name" read as "-name".
  auto optionWords = [&](const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    // For "(--Help)," the bracket in front goes first, then the comma and the closing bracket,
    // then one dash, and "-help" is stored. The length test before the dash is removed keeps a
    // lone "--" whole, and a single "-" is not taken as an option.
    for (std::string word; stream >> word;) {
      if (word.front() == '(') word.erase(0, 1);
      while (word.size() > 1 && std::string(",.:;)").find(word.back()) != std::string::npos) word.pop_back();
      if (word.size() > 2 && word.rfind("--", 0) == 0) word.erase(0, 1);
      if (word.size() > 1 && word[0] == '-') words.push_back(lower(word));
    }
    return words;
  };
  // "--" ends the options and is added by hand; the remaining names come from the option table,
  // where an alias may be null.
  std::set<std::string> known = {"--"};
  for (const OptionRow& row : OptionTable()) {
    known.insert(row.spelling);
    if (row.alias) known.insert(row.alias);
  }
  const std::string program = fs::path(BRINDLE_EXE).filename().string();
  const std::string example = "  Ex. " + program + " ";

  // An option line is "  " and its options column, two blanks, and what they do.
  std::map<std::string, std::vector<std::size_t>> named;  // spelling: the lines naming it in their column
  std::size_t groups = 0, examples = 0;
  bool inGroup = false;
  // Sorts lines into headings, examples and option lines. inGroup is set by a heading and cleared
  // by the example that ends the group, so a heading met while it is set means the group before
  // had no example, and an option line met while it is clear stands outside any group.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 80u) << line;
    for (const std::string& word : optionWords(line)) EXPECT_TRUE(known.count(word)) << word << " in: " << line;
    if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      EXPECT_FALSE(inGroup) << "the group before " << line << " has no example";
      inGroup = true;
      ++groups;
    } else if (line.rfind(example, 0) == 0) {
      EXPECT_TRUE(inGroup) << line;
      EXPECT_FALSE(optionWords(line).empty()) << line;
      inGroup = false;
      ++examples;
    } else if (line.rfind("  -", 0) == 0) {
      EXPECT_TRUE(inGroup) << line;
      // Starts after the indent of two blanks, which would otherwise be found as the gap itself.
      // For "  -tostage N   text" the column is "-tostage N", and just -tostage is recorded, since
      // N has no dash.
      const std::size_t gap = line.find("  ", 2);
      ASSERT_NE(gap, std::string::npos) << line;
      EXPECT_NE(line.find_first_not_of(' ', gap), std::string::npos) << "no text in: " << line;
      for (const std::string& word : optionWords(line.substr(2, gap - 2))) named[word].push_back(i);
    }
  }
  EXPECT_FALSE(inGroup) << "the last group has no example";
  EXPECT_EQ(groups, 6u) << help;
  EXPECT_EQ(examples, groups);
  for (const OptionRow& row : OptionTable()) {
    // Looking up a missing name creates an empty list, so an option the help leaves out has size 0
    // and fails here just as one listed twice does.
    ASSERT_EQ(named[row.spelling].size(), 1u) << row.spelling << " needs one line of its own in the help";
    if (row.alias) {
      // An alias must stand on the same line as its option, where a reader would look for it.
      const std::vector<std::string> words = optionWords(lines[named[row.spelling][0]]);
      EXPECT_NE(std::find(words.begin(), words.end(), row.alias), words.end()) << row.alias;
    }
  }
  EXPECT_EQ(Contains(help, "brindle.exe"), program == "brindle.exe") << "the program is called " << program;
}

namespace {

// A folder of the kinds of files an archive holds: text that compresses, noise that does
// not, an empty file, files in folders; named by hash, as an extraction without a game names them.
void MakeStageFolder(const std::string& root) {
  // Makes five files. The tests below count "5 unchanged files", and kScrambledOrder lists the
  // same five, so a change here has to be made there as well. Two of them share the path chr\pl00
  // and differ just in type. The text repeats after 97 lines, so it compresses well.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the stage script\n";
  WriteText(root + "/chr/pl00.241F5DEB", text);
  WriteBytes(root + "/chr/pl00.58A15856", RandomBytes(5000, 3));
  WriteText(root + "/empty.00000002", "");
  WriteText(root + "/sys/deep/msg.00000003", text.substr(0, 40000));
  WriteText(root + "/a.00000004", "short");
}

// The order file of a pack in another order than the folder's.
constexpr const char* kScrambledOrder =
    "sys\\deep\\msg.00000003\r\nchr\\pl00.58A15856\r\na.00000004\r\nempty.00000002\r\nchr\\pl00.241F5DEB\r\n";

}  // namespace

// An archive extracted and its folder dropped back with no options comes back byte for
// byte: with the old archive beside the folder, with the folder's record alone, and with
// "-fresh", which reads nothing of the old archive.
TEST(DropLoop, AnUnchangedFolderPacksBackIntoItsArchive) {
  struct Case {
    std::string platform;
    int version;
    bool largeWindow;
    bool orderFile;
  };
  // Gives 16 cases: four each for -pc and -ps3, from two versions with and without an order file,
  // and eight for -xbox, where the large XMem window doubles them.
  std::vector<Case> cases;
  for (const char* platform : {"-pc", "-ps3", "-xbox"})
    for (const int version : {17, 7})
      for (const bool largeWindow : {false, true})
        for (const bool orderFile : {false, true})
          if (!largeWindow || std::string(platform) == "-xbox")
            cases.push_back({platform, version, largeWindow, orderFile});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " -v " << c.version << (c.largeWindow ? " -noxmemmagic" : "")
                                    << (c.orderFile ? " -txt" : ""));
    ScratchFolder scratch;
    MakeStageFolder("s401");
    std::vector<std::string> pack = {"-c", c.platform, "-v", std::to_string(c.version)};
    if (c.largeWindow) pack.push_back("-noxmemmagic");
    if (c.orderFile) {
      WriteText("order.txt", kScrambledOrder);
      pack.insert(pack.end(), {"-txt", "s401", "order.txt"});
    } else {
      pack.push_back("s401");
    }
    ASSERT_EQ(RunCommand(pack).status, 0);
    const std::vector<uint8_t> original = ReadBytes("s401.arc");
    // The folder must come from the extraction, which writes its .brindle record along with the
    // files.
    fs::remove_all("s401");

    // Extraction reads the platform from the archive; PS3 and a large window are named.
    std::vector<std::string> extract = {"-x"};
    if (c.platform == "-ps3") extract.push_back("-ps3");
    if (c.largeWindow) extract.push_back("-noxmemmagic");
    if (c.orderFile) extract.push_back("-txt");
    extract.push_back("s401.arc");
    ASSERT_EQ(RunCommand(extract).status, 0);
    ASSERT_TRUE(fs::exists("s401/.brindle"));

    // What each source gives, as the run names it.
    std::vector<std::string> taken = {"Platform"};
    if (c.largeWindow) taken.push_back("XMem window 131072");
    // 17 is the default version, so the run has nothing to report for it and names the version
    // just when the archive has another.
    if (c.version != 17) taken.push_back("version " + std::to_string(c.version));
    // Joins the parts as the program words them, with commas and a final "and". For an Xbox
    // archive of version 7 with the large window this gives "Platform, XMem window 131072 and
    // version 7".
    std::string facts = taken[0];
    for (std::size_t i = 1; i < taken.size(); ++i) facts += (i + 1 == taken.size() ? " and " : ", ") + taken[i];

    // The window the old archive's streams need is found from them, and the record rewritten.
    std::string record = ReadText("s401/.brindle");
    if (c.largeWindow) {
      const std::size_t window = record.find("window=131072\r\n");
      ASSERT_NE(window, std::string::npos) << record;
      // The line has 15 characters: 7 for "window=", 6 digits and CR LF. With it gone, the record
      // no longer tells the window, and the run must learn it from the old archive.
      WriteText("s401/.brindle", record.erase(window, 15));
    }
    CommandResult dropped = RunCommand({"s401"});
    EXPECT_EQ(dropped.status, 0) << dropped.console;
    EXPECT_TRUE(Contains(dropped.console, "\n" + facts + " taken from s401.arc.\n")) << dropped.console;
    // Packing has written the record again, so the line removed above is back; archives made
    // without the large window record 32768.
    EXPECT_TRUE(Contains(ReadText("s401/.brindle"), c.largeWindow ? "window=131072\r\n" : "window=32768\r\n"));
    // Stored data is carried over for files that did not change, which is one way to get the same
    // bytes. The next two runs must reach them without that help.
    EXPECT_TRUE(Contains(dropped.console, "5 unchanged files kept their stored data.\n")) << dropped.console;
    EXPECT_TRUE(ReadBytes("s401.arc") == original) << "with the old archive\n" << dropped.console;

    // With the old archive out of reach, platform, window, version and order can come just from
    // the record, and the message must name it as the source.
    fs::rename("s401.arc", "elsewhere.arc");
    dropped = RunCommand({"s401"});
    EXPECT_EQ(dropped.status, 0) << dropped.console;
    EXPECT_TRUE(Contains(dropped.console, "\n" + facts + " taken from s401\\.brindle.\n")) << dropped.console;
    EXPECT_TRUE(ReadBytes("s401.arc") == original) << "with the record alone\n" << dropped.console;

    // The run before has made s401.arc again, so an old archive does lie beside the folder here
    // and -fresh really has something to ignore.
    dropped = RunCommand({"-fresh", "s401"});
    EXPECT_EQ(dropped.status, 0) << dropped.console;
    EXPECT_FALSE(Contains(dropped.console, "taken from s401.arc")) << dropped.console;
    EXPECT_FALSE(Contains(dropped.console, "unchanged files kept")) << dropped.console;
    EXPECT_TRUE(ReadBytes("s401.arc") == original) << "-fresh\n" << dropped.console;
  }
}

namespace {

// An entry as it lies in the file: the full 80-byte record and the stored bytes, still compressed
// where they were compressed, so equal contents mean that the data was carried over unchanged.
struct StoredEntry {
  uint32_t typeHash = 0;
  std::vector<uint8_t> record, stored;
};

// A PC archive's entries by path field: each record and the bytes it stores.
std::map<std::string, StoredEntry> PcArchiveEntries(const std::vector<uint8_t>& archive) {
  std::map<std::string, StoredEntry> entries;
  // The entry count is the little-endian 16-bit number at byte 6, and records of 80 bytes follow
  // from byte 8. Inside a record the path starts at 0 and ends at a zero byte, the type hash is at
  // 64, the stored size at 68 and the offset of the data at 76.
  const uint32_t count = LoadU16(&archive[6], false);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = &archive[8 + 80 * i];
    StoredEntry entry;
    entry.typeHash = LoadU32(record + 64, false);
    entry.record.assign(record, record + 80);
    const uint32_t size = LoadU32(record + 68, false), offset = LoadU32(record + 76, false);
    entry.stored.assign(archive.begin() + offset, archive.begin() + offset + size);
    // The path field is the key, without the type, so of two entries that share a path the later
    // one replaces the earlier. Use it for archives whose paths differ.
    entries[std::string(reinterpret_cast<const char*>(record))] = entry;
  }
  return entries;
}

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  const std::size_t at = text.find(from);
  // In a helper a fatal check returns from the helper and not from the test that called it. It
  // also requires the function to return void.
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  WriteText(path, text.replace(at, from.size(), to));
}

}  // namespace

// The modder's loop with nothing but drops: brindle.ini beside the program holds the
// options, the archive is dropped on the program, a message, a texture and an XML value are
// edited, and the folder is dropped back. The new archive differs from the old one only in
// those three entries.
TEST(DropLoop, TheRealExecutableTakesEditsBackWithOptionsFromBrindleIni) {
  // Two runs do the user's part, one to extract and one to pack. The original bytes are held in
  // memory, since the second run overwrites the archive under the same name.
  ScratchFolder scratch;
  ASSERT_EQ(RunShell(std::string("\"") + BRINDLE_EXAMPLE_RESOURCES + "\" example > out.txt"), 0);
  // This file and the random one after it are never edited, so they show that untouched entries
  // keep their stored bytes.
  WriteText("example/sound/se000.00000007", "untouched sound bank");
  WriteBytes("example/chr/pl0000.58A15856", RandomBytes(2000, 9));
  const std::string exe = BRINDLE_EXE;
  ASSERT_EQ(RunShell("\"" + exe + "\" -c -pc -re6 example > out.txt"), 0);
  const std::vector<uint8_t> original = ReadBytes("example.arc");
  fs::remove_all("example");

  // The program as a modder keeps it: in a folder of its own with its brindle.ini.
  const fs::path program = scratch.Path() / "tools" / fs::path(exe).filename();
  fs::create_directories(program.parent_path());
  fs::copy_file(exe, program);
  WriteText("tools/brindle.ini", "# my options for every drop\r\n-re6 -tex -gmd -xfs\r\n");
  // The program's path is quoted because it is absolute and may contain blanks.
  std::string drop = "\"";
  drop.append(program.string()).append("\" ");

  ASSERT_EQ(RunShell(drop + "example.arc > out.txt"), 0) << ReadText("out.txt");
  // The log, whose lines end in CR LF on every system.
  EXPECT_TRUE(Contains(ReadText("log.txt"), "brindle.ini: -re6 -tex -gmd -xfs\r\n")) << ReadText("log.txt");
  ReplaceInFile("example/message/greetings.txt", "The gate opens at dawn.", "The gate opens at midnight.");
  ReplaceInFile("example/param/enemy.sdl.xml", "value=\"120\"", "value=\"250\"");
  std::vector<uint8_t> image = ReadBytes("example/ui/logo.dds");
  ASSERT_GT(image.size(), 200u);
  // A DDS header takes 128 bytes, so this is byte 196, in the image data. The size check above
  // makes sure that it exists.
  image[128 + 4 * 17] ^= 0xFF;
  WriteBytes("example/ui/logo.dds", image);

  ASSERT_EQ(RunShell(drop + "example > out.txt"), 0) << ReadText("out.txt");
  const std::string packing = ReadText("log.txt");
  // The folder is dropped without a platform option and brindle.ini names none, so it has to come
  // from the old archive.
  EXPECT_TRUE(Contains(packing, "\nPlatform taken from example.arc.\r\n")) << packing;
  const std::vector<uint8_t> repacked = ReadBytes("example.arc");
  // The first eight bytes hold the version and the number of entries, which must not change
  // through the edits.
  ASSERT_EQ(std::vector<uint8_t>(repacked.begin(), repacked.begin() + 8),
            std::vector<uint8_t>(original.begin(), original.begin() + 8));
  const std::map<std::string, StoredEntry> before = PcArchiveEntries(original), after = PcArchiveEntries(repacked);
  ASSERT_EQ(after.size(), before.size());
  // Path fields carry no extension, so greetings.txt appears as message\greetings. The comparison
  // below works both ways: an edited entry must differ and the others must not.
  const std::set<std::string> edited = {"message\\greetings", "param\\enemy", "ui\\logo"};
  for (const auto& [path, entry] : before) {
    ASSERT_TRUE(after.count(path)) << path;
    EXPECT_EQ(after.at(path).typeHash, entry.typeHash) << path;
    EXPECT_EQ(after.at(path).stored == entry.stored, !edited.count(path)) << path;
  }
  // The maps are sorted by path and say nothing of the order in the file, so the records are
  // compared place by place.
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&repacked[8 + 80 * i])),
              std::string(reinterpret_cast<const char*>(&original[8 + 80 * i])))
        << "the entries keep their order";

  // The edits are what the new archive holds.
  fs::rename("example", "example.edited");
  ASSERT_EQ(RunShell(drop + "example.arc > out.txt"), 0) << ReadText("out.txt");
  EXPECT_TRUE(Contains(ReadText("example/message/greetings.txt"), "TEXT0001=The gate opens at midnight.\r\n"));
  EXPECT_TRUE(Contains(ReadText("example/param/enemy.sdl.xml"), "value=\"250\""));
  EXPECT_TRUE(ReadBytes("example/ui/logo.dds") == image);
}

namespace {

// Lists the paths in the order of the records and keeps repeated ones, which a map keyed by path
// could not do.
std::vector<std::string> PcArchivePaths(const std::vector<uint8_t>& archive) {
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < LoadU16(&archive[6], false); ++i)
    paths.emplace_back(reinterpret_cast<const char*>(&archive[8 + 80 * i]));
  return paths;
}

}  // namespace

// With no record, the archive being replaced still gives its order, and the types of files
// whose extension names none in the tables loaded; files it does not hold come last.
TEST(DropLoop, TheOldArchiveGivesItsOrderAndTheTypesOfUnnamedExtensions) {
  ScratchFolder scratch;
  MakeStageFolder("s401");
  WriteText("order.txt", kScrambledOrder);
  ASSERT_EQ(RunCommand({"-c", "-pc", "-txt", "s401", "order.txt"}).status, 0);
  const std::vector<uint8_t> original = ReadBytes("s401.arc");
  fs::remove_all("s401");
  // Named by the Resident Evil 6 table, packed back without it, as a folder from before records.
  ASSERT_EQ(RunCommand({"-x", "-re6", "s401.arc"}).status, 0);
  // Without the record the folder no longer tells its order or types, and the old archive is the
  // one place left to learn them.
  fs::remove("s401/.brindle");
  ASSERT_TRUE(fs::exists("s401/chr/pl00.tex"));
  CommandResult result = RunCommand({"-pc", "s401"});
  EXPECT_TRUE(Contains(result.console, "Order and the types of 2 files taken from s401.arc.\n")) << result.console;
  EXPECT_FALSE(Contains(result.console, "Warning: No type hash")) << result.console;
  // The result has to match byte for byte although the files now carry names such as pl00.tex and
  // not their hashes.
  EXPECT_TRUE(ReadBytes("s401.arc") == original) << result.console;

  // By the folder's order aaa would come near the front. The old archive does not hold it, so it
  // goes behind the five known entries, followed by zzz.
  WriteText("s401/aaa.00000009", "new");
  WriteText("s401/zzz.00000009", "newer");
  result = RunCommand({"-pc", "s401"});
  EXPECT_EQ(PcArchivePaths(ReadBytes("s401.arc")),
            (std::vector<std::string>{"sys\\deep\\msg", "chr\\pl00", "a", "empty", "chr\\pl00", "aaa", "zzz"}))
      << result.console;

  // With -fresh the old archive is not consulted, so nothing gives a type for .tex, and the order
  // falls back to the folder's, which begins with "a".
  result = RunCommand({"-pc", "-fresh", "s401"});
  EXPECT_TRUE(Contains(result.console, "Warning: No type hash is known for the extension of chr\\pl00.tex."))
      << result.console;
  EXPECT_EQ(PcArchivePaths(ReadBytes("s401.arc")).front(), "a") << "the folder's order";
}

// The record is outside input: every line is checked, a bad one stops the pack naming the
// file and line, an unknown key is passed over with a warning.
TEST(FolderRecord, BadLinesStopThePackAndUnknownKeysAreWarnedOf) {
  struct Case {
    std::string line;
    std::string message;
    bool packed;
  };
  // The line under test is always the third of the record written below, after a comment and
  // game=re6.
  const std::string at = "s401\\.brindle line 3: ";
  const std::string hash = "0123456789abcdef0123456789abcdef", upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<Case> cases = {
      {"platform=wii", "Error: " + at + "wii is no value platform can have (pc, xbox, ps3, 3ds).\n", false},
      {"version=70000", "Error: " + at + "70000 is no value version can have (0 to 65535).\n", false},
      {"version=-1", "Error: " + at + "-1 is no value version can have (0 to 65535).\n", false},
      {"window=65536", "Error: " + at + "65536 is no value window can have (32768 or 131072).\n", false},
      {"conversions=tex png", "Error: " + at + "tex png is no value conversions can have", false},
      {"archive=..\\other.arc", "Error: " + at + "..\\other.arc is no value archive can have (a file name).\n", false},
      {"orderfile=maybe", "Error: " + at + "maybe is no value orderfile can have (yes or no).\n", false},
      {"entries=few", "Error: " + at + "few is no value entries can have (all or some).\n", false},
      {"game=re6", "Error: " + at + "game is given twice.\n", false},
      {"entry=00000001 1 " + hash + " 1 " + hash.substr(1) + " a",
       "Error: " + at + "00000001 1 " + hash + " 1 " + hash.substr(1) +
           " a is no value entry can have (a type hash, real size, file hash",
       false},
      {"entry=00000001 1 " + hash + " 4294967296 " + hash + " a", "is no value entry can have", false},
      {"entry=00000001 1 " + hash + " 1 " + hash, "is no value entry can have", false},
      {"entry=00000001 1 " + hash + " 1 " + upper + " a", "is no value entry can have", false},
      {"entry=00000001 1 " + hash + " 1 " + hash + " a\r\nentry=00000001 1 " + hash + " 1 " + hash + " a",
       "Error: s401\\.brindle line 4: 00000001 1 " + hash, false},
      {"entry=00000001 1 " + hash + " 1 " + hash + " a", "s401.arc created with 1 files.", true},
      {"just words", "Error: " + at + "just words is no key=value line.\n", false},
      {"colour=\x1b[31mred", "Warning: " + at + "Unknown key colour ignored.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchFolder scratch;
    WriteText("s401/a.00000001", "a");
    WriteText("s401/.brindle", "# made by hand\r\ngame=re6\r\n" + c.line + "\r\nversion=7\r\n");
    const CommandResult result = RunCommand({"-pc", "s401"});
    EXPECT_TRUE(Contains(result.console, c.message)) << result.console;
    EXPECT_EQ(fs::exists("s401.arc"), c.packed) << result.console;
    EXPECT_EQ(result.status, c.packed ? 0 : 1);
    // The closing advice must appear exactly when the pack was stopped, and a run that packed must
    // not print it.
    EXPECT_EQ(Contains(result.console, "Nothing was done with s401: mend or remove s401\\.brindle.\n"), !c.packed);
  }
}

// The record's options shape the pack and single-file drops of the folder's files, under the
// command line's; packing rewrites it for the archive it made.
TEST(FolderRecord, ItsOptionsApplyUnderTheCommandLineAndPackingRefreshesIt) {
  // The archive is made big-endian, so a texture converted back for the right platform must equal
  // the one put in.
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Dxt1Tex(true);
  WriteBytes("s401.arc", BuildArchive({{"ui\\logo", 0x241F5DEB, tex, false}}, true));
  ASSERT_EQ(RunCommand({"-x", "-ps3", "-re6", "-tex", "-txt", "s401.arc"}).status, 0);
  ASSERT_TRUE(fs::exists("s401/ui/logo.dds"));
  const std::string record = ReadText("s401/.brindle");
  // Not all of these were options: no -v was given and the default is 17, so version=7 was read
  // from the archive itself.
  for (const char* line : {"archive=s401.arc\r\n", "platform=ps3\r\n", "compression=zlib\r\n", "version=7\r\n",
                           "game=re6\r\n", "conversions=tex\r\n", "orderfile=yes\r\n"})
    EXPECT_TRUE(Contains(record, line)) << line << record;

  // A dropped DDS of the folder becomes the PS3 texture again, as the record says.
  fs::remove("s401/ui/logo.tex");
  CommandResult result = RunCommand({"s401/ui/logo.dds"});
  // A DDS dropped with no options would become a PC texture. Here the platform and the conversions
  // come from the record in the folder above it, and the result is the big-endian original.
  EXPECT_TRUE(Contains(result.console, "Options from s401\\.brindle: -re6 -texre6 -tex -txt\n")) << result.console;
  EXPECT_TRUE(Contains(result.console, "Platform taken from s401\\.brindle.\n")) << result.console;
  EXPECT_TRUE(ReadBytes("s401/ui/logo.tex") == tex) << result.console;

  // Over a layout in brindle.ini the record's wins; the command line's wins over both.
  WriteText("brindle.ini", "-texdmc4se");
  // brindle.ini now asks for the DMC4SE layout, but the record's texre6 is applied after it and
  // wins.
  result = RunCommand({"s401"});
  EXPECT_TRUE(Contains(result.console, "RE6 tex format selected.\n")) << result.console;
  EXPECT_TRUE(Contains(result.console, "Used file order from text file.\n")) << result.console;
  // The command line is applied last, so version 9 and the RE5 layout replace what the record
  // says. The record is then written again with version=9, ready for the next pack.
  result = RunCommand({"-v", "9", "-texre5", "s401"});
  EXPECT_TRUE(Contains(result.console, "RE5 tex format selected.\n")) << result.console;
  EXPECT_TRUE(Contains(ReadText("s401/.brindle"), "version=9\r\n"));
  const std::vector<uint8_t> packed = ReadBytes("s401.arc");
  // The version is the 16-bit number at byte 4, read big-endian because this is a PS3 archive.
  EXPECT_EQ(LoadU16(&packed[4], true), 9) << result.console;
}

// A folder extracted with PNG images gives PNG images again when one of its textures is dropped.
TEST(FolderRecord, TexturesOfAFolderExtractedAsPngStayPng) {
  ScratchFolder scratch;
  WriteBytes("s401.arc", BuildArchive({{"ui\\logo", 0x241F5DEB, Dxt1Tex(true), false}}, true));
  ASSERT_EQ(RunCommand({"-x", "-ps3", "-re6", "-tex", "-png", "s401.arc"}).status, 0);
  ASSERT_TRUE(fs::exists("s401/ui/logo.png"));
  EXPECT_TRUE(Contains(ReadText("s401/.brindle"), "png=yes\r\n"));
  // Takes the image away so that the drop has to make it again, as PNG because the record says
  // png=yes and without a DDS beside it.
  fs::remove("s401/ui/logo.png");
  const CommandResult dropped = RunCommand({"s401/ui/logo.tex"});
  EXPECT_TRUE(fs::exists("s401/ui/logo.png")) << dropped.console;
  EXPECT_FALSE(fs::exists("s401/ui/logo.dds")) << dropped.console;
}
