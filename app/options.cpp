/*
 * Turns the command line into a RunOptions and a list of names in one pass from left to right.
 * Each argument that starts with "-" is looked up in a table, and the row found changes the
 * settings through its own function; the other arguments are collected as names. Since the rows
 * are applied in order, a later option overrides an earlier one that sets the same field. Nothing
 * is checked for sense here beyond a missing number, so ranges and combinations are left to the
 * code that uses the settings.
 */
#include "app/options.h"

#include <cstdlib>

#include "common/log.h"
#include "common/portability.h"

namespace {

using S = RunOptions;

// A platform brings its usual compression along and clears the given mark, so the last option
// wins: "-zlib -xbox" ends with XMem, while "-xbox -zlib" ends with Xbox and Zlib.
void SetPlatform(S& s, Platform platform, CompressionKind kind) {
  s.platform = platform;
  s.compressionKind = kind;
  s.compressionKindGiven = false;
}

// Leaves the platform alone, so the compression can be combined with any of them. The mark records
// that the kind was asked for and didn't just come with a platform.
void SetCompressionKind(S& s, CompressionKind kind) {
  s.compressionKind = kind;
  s.compressionKindGiven = true;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in OptionRow.
// Rows that take no number leave that parameter unnamed.
constexpr OptionRow kOptions[] = {
    {"-x", nullptr, false, [](S& s, int) { s.action = Action::Extract; }},
    {"-c", nullptr, false, [](S& s, int) { s.action = Action::Create; }},
    {"-l", nullptr, false, [](S& s, int) { s.action = Action::List; }},
    {"-t", nullptr, false, [](S& s, int) { s.action = Action::Test; }},
    {"-h", "-?", false, [](S& s, int) { s.action = Action::Help; }},
    {"-tex", nullptr, false, [](S& s, int) { s.convertTex = true; }},
    {"-texre5", nullptr, false, [](S& s, int) { s.texVersion = TexVersion::RE5; }},
    {"-texre6", nullptr, false, [](S& s, int) { s.texVersion = TexVersion::RE6; }},
    {"-texdmc4se", nullptr, false, [](S& s, int) { s.texVersion = TexVersion::DMC4SE; }},
    {"-pla", nullptr, false, [](S& s, int) { s.convertPla = true; }},
    {"-gmd", nullptr, false, [](S& s, int) { s.convertGmd = true; }},
    {"-simplegmd", nullptr, false, [](S& s, int) { s.simpleGmd = true; }},
    {"-xfs", nullptr, false, [](S& s, int) { s.convertXfs = true; }},
    {"-lot", nullptr, false, [](S& s, int) { s.convertLot = true; }},
    {"-mod", nullptr, false, [](S& s, int) { s.convertMod = true; }},
    {"-txt", nullptr, false, [](S& s, int) { s.useFileOrderText = true; }},
    {"-nocomp", "-nocompress", false, [](S& s, int) { s.compress = false; }},
    {"-alwayscomp", "-alwayscompress", false, [](S& s, int) { s.alwaysCompress = true; }},
    {"-fresh", nullptr, false, [](S& s, int) { s.keepUnchangedData = false; }},
    {"-pc", nullptr, false, [](S& s, int) { SetPlatform(s, Platform::Pc, CompressionKind::Zlib); }},
    {"-xbox", nullptr, false, [](S& s, int) { SetPlatform(s, Platform::Xbox, CompressionKind::XMem); }},
    {"-ps3", nullptr, false, [](S& s, int) { SetPlatform(s, Platform::Ps3, CompressionKind::Zlib); }},
    {"-3ds", nullptr, false, [](S& s, int) { SetPlatform(s, Platform::ThreeDs, CompressionKind::Zlib); }},
    {"-zlib", nullptr, false, [](S& s, int) { SetCompressionKind(s, CompressionKind::Zlib); }},
    {"-xmem", nullptr, false, [](S& s, int) { SetCompressionKind(s, CompressionKind::XMem); }},
    {"-noxmemmagic", nullptr, false, [](S& s, int) { s.xmemMagic = false; }},
    // "-extall" is the spelling the help text has always printed.
    {"-allext", "-extall", false, [](S& s, int) { s.game = Game::AllExtensions; }},
    {"-noextcorrect", nullptr, false, [](S& s, int) { s.extensionCorrection = false; }},
    {"-dd", nullptr, false, [](S& s, int) { s.game = Game::DragonsDogma; }},
    {"-re5", nullptr, false, [](S& s, int) { s.game = Game::ResidentEvil5; }},
    {"-re6", nullptr, false, [](S& s, int) { s.game = Game::ResidentEvil6; }},
    {"-rehd", nullptr, false, [](S& s, int) { s.game = Game::ResidentEvilHd; }},
    {"-re0", nullptr, false, [](S& s, int) { s.game = Game::ResidentEvil0; }},
    {"-rev", nullptr, false, [](S& s, int) { s.game = Game::Revelations; }},
    {"-rev2", nullptr, false, [](S& s, int) { s.game = Game::Revelations2; }},
    {"-dmc4", nullptr, false, [](S& s, int) { s.game = Game::DevilMayCry4; }},
    {"-dmc4se", nullptr, false, [](S& s, int) { s.game = Game::DevilMayCry4Se; }},
    {"-lp", nullptr, false, [](S& s, int) { s.game = Game::LostPlanet; }},
    {"-umvc3", nullptr, false, [](S& s, int) { s.game = Game::MarvelVsCapcom3; }},
    {"-v", nullptr, true, [](S& s, int number) { s.archiveVersion = number; }},
    {"-j", nullptr, true, [](S& s, int number) { s.workers = number; }},
    {"-renameconvtex", nullptr, false, [](S& s, int) { s.renameConvertedTex = true; }},
    {"-noextractdir", nullptr, false, [](S& s, int) { s.extractIntoArchiveFolder = false; }},
    {"-tostage", nullptr, true,
     [](S& s, int number) {
       // One option sets two fields: the flag asks for the renaming, and EchoSettings clears it
       // again if the game or the number doesn't suit.
       s.renameStage = true;
       s.stageNumber = number;
     }},
};

const OptionRow* FindOption(const std::string& argument) {
  // Whole spellings are compared, so "-texre5" is never mistaken for "-tex" and the order of the
  // rows doesn't affect the match. The alias is tested for null before it is compared.
  for (const OptionRow& row : kOptions)
    if (EqualsNoCase(argument, row.spelling) || (row.alias && EqualsNoCase(argument, row.alias))) return &row;
  return nullptr;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const OptionRow> OptionTable() { return kOptions; }

int ReadDecimal(const std::string& text) { return std::atoi(text.c_str()); }

ScannedArguments ScanArguments(const std::vector<std::string>& arguments, Log& log) {
  ScannedArguments scanned;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The empty check comes first because an empty argument has no first character to look at; it
    // counts as a name.
    if (argument.empty() || argument[0] != '-') {
      scanned.names.push_back(argument);
      continue;
    }
    const OptionRow* option = FindOption(argument);
    if (!option) {
      // A warning and not an error, so a mistyped option neither stops the run nor marks it as a
      // usage error.
      log.Printf("Warning: Unknown option %s ignored.\n", argument.c_str());
      continue;
    }
    int number = 0;
    if (option->takesNumber) {
      // The number would be the next argument, and this is the last one. The option is not
      // applied, and the usage error makes RunBrindle print the short usage and skip the action.
      if (i + 1 == arguments.size()) {
        log.Printf("Error: %s needs a number after it.\n", argument.c_str());
        scanned.usageError = true;
        continue;
      }
      // Moving the index on consumes the number, so it isn't also taken for a name: "-v 7 archive"
      // gives version 7 and the single name "archive".
      number = ReadDecimal(arguments[++i]);
    }
    option->apply(scanned.options, number);
  }
  return scanned;
}
