/*
 * Prints the settings echo, the usage texts and the version through the log. EchoSettings also
 * settles values as it prints them, on a copy it returns, so a caller has to go on with the
 * returned options for the run to match what was shown. The full help is built from two tables
 * that share a group value: the headings set the order, and the lines of each group are picked out
 * under its heading.
 */
#include "app/echo.h"

#include "arc/stage.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"

RunOptions EchoSettings(const RunOptions& options, Log& log) {
  RunOptions s = options;
  // Actions other than these four keep an unset platform, so the returned options can still hold
  // Platform::Unset. The default touches the platform alone; the compression kind stays as the
  // options left it.
  if (s.platform == Platform::Unset && (s.action == Action::Extract || s.action == Action::Create ||
                                        s.action == Action::List || s.action == Action::Test)) {
    log.Printf("No platform was defined. Going with default: pc.\n");
    s.platform = Platform::Pc;
  }
  // There is no default case: a version without a case prints nothing, and the value is passed on
  // unchanged either way.
  switch (s.texVersion) {
    case TexVersion::RE5:
      log.Printf("RE5 tex format selected.\n");
      break;
    case TexVersion::RE6:
      log.Printf("RE6 tex format selected.\n");
      break;
    case TexVersion::DMC4SE:
      log.Printf("DMC4SE tex format selected.\n");
      break;
  }
  // The game and the stage number are judged only when renaming was asked for, so other runs get
  // no message about them.
  if (!s.renameStage) return s;
  const bool re5 = s.game == Game::ResidentEvil5, re6 = s.game == Game::ResidentEvil6;
  if (!re5 && !re6) {
    log.Printf("Stage renaming only works with RE5 and RE6.\n");
    // The request is dropped in the copy and the options are still returned: the function has no
    // way to refuse the run.
    s.renameStage = false;
  } else if (s.stageNumber < kSmallestStageNumber) {
    // Fewer than three digits can't fill the stage field; overwriting with them would cut names short.
    log.Error("Stage number %i is too small. Stage numbers have at least three digits. No stage renaming.\n",
              s.stageNumber);
    s.renameStage = false;
  } else if (re5 || s.stageNumber >= 1000) {
    // RE5 takes the number as it is, 401 giving s401, and so does RE6 once it has four digits,
    // 1200 giving s1200.
    log.Printf("Renaming stage to s%i.\n", s.stageNumber);
  } else {
    // What is left is RE6 with three digits, shown filled up to four: 401 gives s0401. The zero is
    // only in the text; stageNumber stays 401.
    log.Printf("Renaming stage to s0%i.\n", s.stageNumber);
  }
  return s;
}

namespace {
constexpr const char* kBanner = "brindle: unpacks and repacks ARC archives and converts their resources.\n";
constexpr const char* kUsageLine = "Usage: brindle [options] [name of archive/folder to unpack/repack]\n";
}  // namespace

void PrintShortUsage(Log& log) {
  // The texts go through %s, so a percent sign added to one of them is printed and not read as a
  // format.
  log.ConsolePrintf("%s", kBanner);
  log.ConsolePrintf("%s", kUsageLine);
  log.ConsolePrintf("-x for extracting archives. -c for recreating archives.\n");
  log.ConsolePrintf("-h or -? for viewing the full list of options and commands.\n\n");
}

namespace {

// Joins kHelpLines to kHelpHeadings. A value that has lines but no heading would leave those lines
// out of the help, with nothing to report it.
enum class HelpGroup { Actions, PlatformAndGame, Packing, Extraction, Conversions, Output };

// A heading of the help and the example run that closes its group (after the program's name).
struct HelpHeading {
  HelpGroup group;
  const char* title;
  const char* example;
};

// The help shows its groups in the order of this table, whatever order the lines or the enum have.
constexpr HelpHeading kHelpHeadings[] = {
    {HelpGroup::Actions, "Actions", "-x -re6 s401.arc"},
    {HelpGroup::PlatformAndGame, "Platform and game", "-c -xbox -re6 s401"},
    {HelpGroup::Packing, "Packing", "-c -pc -dd -txt s401 s401.arc.txt"},
    {HelpGroup::Extraction, "Extraction", "-x -re5 -tostage 402 s401.arc"},
    {HelpGroup::Conversions, "Conversions (when extracting, and back before packing)", "-x -re6 -tex -gmd s401.arc"},
    {HelpGroup::Output, "Output", "-x -j 4 -y s401.arc"},
};

// One line of the help: the options it names, with what follows them, and what they do.
// Every option has a line; the README tells each in full.
struct HelpLine {
  HelpGroup group;
  // Text for display alone. Words are matched against kOptions in app/options.cpp, so adding or
  // renaming an option means changing both tables.
  const char* options;
  const char* text;
};

// Within a group the lines appear in the order they have here; lines of one group need not stand
// together.
constexpr HelpLine kHelpLines[] = {
    {HelpGroup::Actions, "-x", "extract an archive into a folder of its name"},
    {HelpGroup::Actions, "-c", "pack a folder into an archive of its name"},
    {HelpGroup::Actions, "-l", "list an archive's entries into NAME.verbose.txt"},
    {HelpGroup::Actions, "-t", "test an archive: expand every entry in memory, write nothing"},
    {HelpGroup::Actions, "-h, -?, -help", "this help"},
    {HelpGroup::Actions, "-version", "the program's name and version"},
    {HelpGroup::PlatformAndGame, "-pc", "PC: zlib streams (packing takes it when nothing says)"},
    {HelpGroup::PlatformAndGame, "-xbox", "Xbox 360: big-endian, XMem streams"},
    {HelpGroup::PlatformAndGame, "-ps3", "PS3: big-endian, zlib streams"},
    {HelpGroup::PlatformAndGame, "-3ds", "3DS: zlib streams"},
    {HelpGroup::PlatformAndGame, "-zlib", "zlib streams on any platform (a later platform wins)"},
    {HelpGroup::PlatformAndGame, "-xmem", "XMem streams on any platform (a later platform wins)"},
    {HelpGroup::PlatformAndGame, "-noxmemmagic", "XMem streams with a 131072-byte window"},
    {HelpGroup::PlatformAndGame, "-dd", "Dragon's Dogma"},
    {HelpGroup::PlatformAndGame, "-re5", "Resident Evil 5"},
    {HelpGroup::PlatformAndGame, "-re6", "Resident Evil 6"},
    {HelpGroup::PlatformAndGame, "-rehd", "Resident Evil HD"},
    {HelpGroup::PlatformAndGame, "-re0", "Resident Evil 0"},
    {HelpGroup::PlatformAndGame, "-rev", "Resident Evil Revelations"},
    {HelpGroup::PlatformAndGame, "-rev2", "Resident Evil Revelations 2"},
    {HelpGroup::PlatformAndGame, "-dmc4", "Devil May Cry 4"},
    {HelpGroup::PlatformAndGame, "-dmc4se", "Devil May Cry 4 Special Edition"},
    {HelpGroup::PlatformAndGame, "-lp", "Lost Planet"},
    {HelpGroup::PlatformAndGame, "-umvc3", "Ultimate Marvel vs Capcom 3"},
    {HelpGroup::PlatformAndGame, "-allext, -extall", "every game's table; the first naming a type wins"},
    {HelpGroup::PlatformAndGame, "-noextcorrect", "keep type hashes in names (always so without a game)"},
    {HelpGroup::Packing, "-txt", "pack in the order file's order (extracting writes it)"},
    {HelpGroup::Packing, "-v N", "the archive's version (default 17)"},
    {HelpGroup::Packing, "-nocomp", "store every entry as it is (or -nocompress)"},
    {HelpGroup::Packing, "-alwayscomp", "compress every entry (or -alwayscompress)"},
    {HelpGroup::Packing, "-fresh", "compress every file again, take nothing from the old archive"},
    {HelpGroup::Extraction, "-o DIR", "extract into DIR; with -c, the name of the archive to write"},
    {HelpGroup::Extraction, "-noextractdir", "extract beside the archive, not into a folder of its name"},
    {HelpGroup::Extraction, "-tostage N", "rename a RE5 or RE6 stage to sN (N of three digits or more)"},
    {HelpGroup::Conversions, "-tex", "TEX to DDS (TGA for Xbox 360) and back"},
    {HelpGroup::Conversions, "-texre5", "TEX header of Resident Evil 5"},
    {HelpGroup::Conversions, "-texre6", "TEX header of RE6 and Dragon's Dogma (the default)"},
    {HelpGroup::Conversions, "-texdmc4se", "TEX header of Devil May Cry 4 Special Edition"},
    {HelpGroup::Conversions, "-png", "textures as PNG instead of DDS or TGA"},
    {HelpGroup::Conversions, "-renameconvtex", "name texture images NAME-ext.dds (.tga, .png)"},
    {HelpGroup::Conversions, "-gmd", "GMD messages to text and back"},
    {HelpGroup::Conversions, "-simplegmd", "simpler GMD text, which can't be packed back"},
    {HelpGroup::Conversions, "-xfs", "XFS files to XML and text and back"},
    {HelpGroup::Conversions, "-lot", "LOT files to text and back"},
    {HelpGroup::Conversions, "-mod", "MOD headers to text and back (extracting PC archives)"},
    {HelpGroup::Conversions, "-pla", "PLA files to TGA (extracting PC archives)"},
    {HelpGroup::Output, "-j N", "files handled at once (default one per core, at most 64)"},
    {HelpGroup::Output, "-y", "write over files that differ from what the run writes"},
    {HelpGroup::Output, "-q", "only warnings, errors and closing lines, and a progress line"},
    {HelpGroup::Output, "-json", "with -l, the archive as JSON on standard output"},
};

// These rules are carried out in app/options.cpp, so a change to them there has to be told here.
constexpr const char* kHelpIntro =
    "Letter case is ignored, two dashes work as one (--help), a later option wins,\n"
    "and a lone -- ends the options. The README tells every option in full.\n";

}  // namespace

void PrintFullHelp(Log& log) {
  log.ConsolePrintf("%s", kBanner);
  log.ConsolePrintf("%s", kUsageLine);
  log.ConsolePrintf("%s", kHelpIntro);
  for (const HelpHeading& heading : kHelpHeadings) {
    log.ConsolePrintf("\n%s:\n", heading.title);
    // Goes through the whole table for each heading. The options column is 16 wide, which
    // "-allext, -extall" fills exactly; a longer entry would push its text out of line.
    for (const HelpLine& line : kHelpLines)
      if (line.group == heading.group) log.ConsolePrintf("  %-16s  %s\n", line.options, line.text);
    log.ConsolePrintf("  Ex. %s %s\n", ProgramCommand(), heading.example);
  }
}

void PrintVersion(Log& log) { log.ConsolePrintf("brindle %s\n", BRINDLE_VERSION); }
