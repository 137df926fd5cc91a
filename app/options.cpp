#include "app/options.h"

#include <cstdlib>

#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"

namespace {

struct GameOption {
  const char* spelling;
  Game game;
};

constexpr GameOption kGameOptions[] = {
    {"-dd", Game::DragonsDogma},       {"-rehd", Game::ResidentEvilHd},   {"-re0", Game::ResidentEvil0},
    {"-re5", Game::ResidentEvil5},     {"-re6", Game::ResidentEvil6},     {"-rev", Game::Revelations},
    {"-rev2", Game::Revelations2},     {"-dmc4", Game::DevilMayCry4},     {"-dmc4se", Game::DevilMayCry4Se},
    {"-lp", Game::LostPlanet},         {"-umvc3", Game::MarvelVsCapcom3}, {"-allext", Game::AllExtensions},
};

void SetPlatform(Platform platform, CompressionKind kind) {
  RunSettings.platform = platform;
  RunSettings.compressionKind = kind;
}

// Applies an option without an argument; false when the spelling is unknown.
bool ApplyFlag(const std::string& option) {
  RunSettingsRecord& s = RunSettings;
  auto is = [&](const char* spelling) { return EqualsNoCase(option, spelling); };
  if (is("-x")) s.action = Action::Extract;
  else if (is("-c")) s.action = Action::Create;
  else if (is("-l")) s.action = Action::List;
  else if (is("-h") || is("-?")) s.action = Action::Help;
  else if (is("-txt")) s.useFileOrderText = true;
  else if (is("-nocomp") || is("-nocompress")) s.compress = false;
  else if (is("-alwayscomp") || is("-alwayscompress")) s.alwaysCompress = true;
  else if (is("-xbox")) SetPlatform(Platform::Xbox, CompressionKind::XMem);
  else if (is("-pc")) SetPlatform(Platform::Pc, CompressionKind::Zlib);
  else if (is("-ps3")) SetPlatform(Platform::Ps3, CompressionKind::Zlib);
  else if (is("-3ds")) SetPlatform(Platform::ThreeDs, CompressionKind::Zlib);
  else if (is("-noextcorrect")) s.extensionCorrection = false;
  else if (is("-tex")) s.convertTex = true;
  else if (is("-texre5")) s.texVersion = TexVersion::RE5;
  else if (is("-texre6")) s.texVersion = TexVersion::RE6;
  else if (is("-texdmc4se")) s.texVersion = TexVersion::DMC4SE;
  else if (is("-pla")) s.convertPla = true;
  else if (is("-xfs")) s.convertXfs = true;
  else if (is("-lot")) s.convertLot = true;
  else if (is("-gmd")) s.convertGmd = true;
  else if (is("-mod")) s.convertMod = true;
  else if (is("-simplegmd")) s.simpleGmd = true;
  else if (is("-renameconvtex")) s.renameConvertedTex = true;
  else if (is("-noextractdir")) s.extractIntoArchiveFolder = false;
  else if (is("-zlib")) s.compressionKind = CompressionKind::Zlib;
  else if (is("-xmem")) s.compressionKind = CompressionKind::XMem;
  else if (is("-noxmemmagic")) s.xmemMagic = false;
  else {
    for (const GameOption& game : kGameOptions)
      if (is(game.spelling)) {
        s.game = game.game;
        return true;
      }
    return false;
  }
  return true;
}

}  // namespace

int ReadDecimal(const std::string& text) { return std::atoi(text.c_str()); }

PositionalNames ScanArguments(const std::vector<std::string>& arguments) {
  PositionalNames positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] != '-') {
      positional.names.push_back(argument);
      continue;
    }
    const bool version = EqualsNoCase(argument, "-v");
    if (version || EqualsNoCase(argument, "-tostage")) {
      if (i + 1 == arguments.size()) {
        LogPrintf("Warning: %s needs a number after it. It is ignored.\n", argument.c_str());
        continue;
      }
      const int number = ReadDecimal(arguments[++i]);
      if (version) {
        RunSettings.archiveVersion = number;
      } else {
        RunSettings.renameStage = true;
        RunSettings.stageNumber = number;
      }
      continue;
    }
    ApplyFlag(argument);
  }
  return positional;
}
