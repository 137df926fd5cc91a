#include "app/echo.h"

#include "archive/stage.h"
#include "common/log.h"
#include "common/settings.h"

RunOptions EchoSettings(const RunOptions& options, Log& log) {
  RunOptions s = options;
  if (s.platform == Platform::Unset && (s.action == Action::Extract || s.action == Action::Create ||
                                        s.action == Action::List || s.action == Action::Test)) {
    log.Printf("No platform was defined. Going with default: pc.\n");
    s.platform = Platform::Pc;
  }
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
  if (!s.renameStage) return s;
  const bool re5 = s.game == Game::ResidentEvil5, re6 = s.game == Game::ResidentEvil6;
  if (!re5 && !re6) {
    log.Printf("Stage renaming only works with RE5 and RE6.\n");
    s.renameStage = false;
  } else if (s.stageNumber < kSmallestStageNumber) {
    // Fewer than three digits can't fill the stage field; overwriting with them would cut names short.
    log.Printf("Error: Stage number %i is too small. Stage numbers have at least three digits. No stage renaming.\n",
               s.stageNumber);
    s.renameStage = false;
  } else if (re5 || s.stageNumber >= 1000) {
    log.Printf("Renaming stage to s%i.\n", s.stageNumber);
  } else {
    log.Printf("Renaming stage to s0%i.\n", s.stageNumber);
  }
  return s;
}

namespace {
constexpr const char* kBanner = "brindle: unpacks and repacks ARC archives and converts their resources.\n";
constexpr const char* kUsageLine = "Usage: brindle [options] [name of archive/folder to unpack/repack]\n";
}  // namespace

void PrintShortUsage(Log& log) {
  log.ConsolePrintf("%s", kBanner);
  log.ConsolePrintf("%s", kUsageLine);
  log.ConsolePrintf("-x for extracting archives. -c for recreating archives.\n");
  log.ConsolePrintf("-h or -? for viewing the full list of options and commands.\n\n");
}

// Each option is named once at the start of a line, with an example line for each.
void PrintFullHelp(Log& log) {
  static constexpr const char* kHelp[] = {
      "\n",
      "-x for extracting all files from archive.\n",
      "Ex. brindle.exe -x archive.arc\n\n",
      "-c for creating archive from folder.\n",
      "Ex. brindle.exe -c archive\n\n",
      "-l for listing all files in an archive into a text file.\n",
      "Ex. brindle.exe -l archive.arc\n\n",
      "-t for testing an archive: every file is expanded in memory and nothing is written.\n",
      "Prints a line for each file that fails and a closing line with the count.\n",
      "Ex. brindle.exe -t archive.arc\n\n",
      "-h or -? for viewing this full list of options and commands.\n",
      "Ex. brindle.exe -h\n\n",
      "-tex for automatic tex conversion.\n",
      "During extraction will create a dds/tga file for each tex it finds.\n",
      "During repacking will update every tex with corresponding dds/tga files.\n",
      "Does not work with all textures.\n",
      "Only works with pc, ps3 and xbox tex files; 3ds tex files are converted during extraction only.\n",
      "Ex. brindle.exe -x -tex archive.arc\n\n",
      "-texRE5, -texRE6 or -texDMC4SE for choosing tex format for conversion.\n",
      "Default is RE6 type which is used by RE6 and DD.\n",
      "Ex. brindle.exe -x -tex -texRE5 archive.arc\n",
      "Ex. brindle.exe -x -tex -texRE6 archive.arc\n",
      "Ex. brindle.exe -x -tex -texDMC4SE archive.arc\n\n",
      "-pla for converting pla files to tga during extraction.\n",
      "Only works with pc archives.\n",
      "Ex. brindle.exe -x -pla archive.arc\n\n",
      "-gmd for automatic gmd<->txt conversion.\n",
      "Only works with Dragon's Dogma GMD files.\n",
      "Ex. brindle.exe -x -gmd archive.arc\n\n",
      "-simplegmd to simplify generated text file during gmd conversion.\n",
      "Makes impossible to convert txt back to gmd, but makes it more readable.\n",
      "Ex. brindle.exe -x -gmd -simplegmd archive.arc\n\n",
      "-xfs for automatic xfs<->xml conversion.\n",
      "During extraction will create an xml and a txt file for each xfs it finds.\n",
      "During repacking will rebuild every xfs from its xml and txt files (edit the xml).\n",
      "Ex. brindle.exe -x -xfs archive.arc\n\n",
      "-lot for automatic lot<->txt conversion.\n",
      "Ex. brindle.exe -x -lot archive.arc\n\n",
      "-mod for automatic mod<->txt conversion of model headers.\n",
      "During extraction (pc archives only) will create a txt file for each mod it finds.\n",
      "During repacking will update every mod from its txt file.\n",
      "Ex. brindle.exe -x -mod archive.arc\n\n",
      "-txt for using text file as reference for file order.\n",
      "During extraction it will create text file,\n",
      "which can then be used during repacking.\n",
      "This is required for Dragon's Dogma.\n",
      "Ex. brindle.exe -x -txt archive.arc\n",
      "Ex. brindle.exe -c -txt archive archive.arc.txt\n\n",
      "-nocomp or -nocompress for turning off compression.\n",
      "Only affects repacking. Makes the process much faster but makes archive bigger.\n",
      "Ex. brindle.exe -c -nocomp archive\n\n",
      "-alwayscomp or -alwayscompress for forcing compression for all files.\n",
      "Forces compression on during extraction and repacking. Necessary for certain games.\n",
      "Ex. brindle.exe -c -alwayscomp archive\n\n",
      "-fresh for compressing every file again when repacking.\n",
      "Without it, files that did not change keep their stored data from the archive being replaced.\n",
      "Ex. brindle.exe -c -fresh archive\n\n",
      "-pc, -xbox, -ps3 or -3ds for choosing platform.\n",
      "Platform is automatically detected during extraction.\n",
      "But this is important to set during repacking. Default is pc.\n",
      "Ex. brindle.exe -c -pc archive\n",
      "Ex. brindle.exe -c -xbox archive\n",
      "Ex. brindle.exe -c -ps3 archive\n",
      "Ex. brindle.exe -c -3ds archive\n\n",
      "-zlib or -xmem for choosing the compression regardless of platform.\n",
      "xbox archives use xmem and the others zlib. A platform option given after it wins.\n",
      "Ex. brindle.exe -c -xbox -zlib archive\n",
      "Ex. brindle.exe -c -pc -xmem archive\n\n",
      "-noxmemmagic for reading and writing xmem streams with the larger window of 131072 bytes.\n",
      "Only for archives made that way; others need the default window of 32768 bytes.\n",
      "Ex. brindle.exe -x -noxmemmagic archive.arc\n\n",
      "-allext or -extall for loading in absolutely all extensions in the program.\n",
      "Should work fine with most games, but there may be some conflicts.\n",
      "Ex. brindle.exe -x -allext archive.arc\n\n",
      "-noextcorrect for keeping original extension names.\n",
      "Only affects extraction. Use if the auto corrected extension doesn't work.\n",
      "Auto corrected extensions are automatically turned off if a game is not defined.\n",
      "Ex. brindle.exe -x -noextcorrect archive.arc\n\n",
      "-DD for Dragon's Dogma or -RE5 for Resident Evil 5 or -RE6 for RE6.\n",
      "You'll need to define a specific game to utilize extension correction.\n",
      "Check readme for full list of games.\n",
      "Ex. brindle.exe -x -dd archive.arc\n",
      "Ex. brindle.exe -x -re5 archive.arc\n",
      "Ex. brindle.exe -x -re6 archive.arc\n\n",
      "-rehd for Resident Evil HD or -re0 for Resident Evil 0.\n",
      "Ex. brindle.exe -x -rehd archive.arc\n",
      "Ex. brindle.exe -x -re0 archive.arc\n\n",
      "-rev for Resident Evil Revelations or -rev2 for Resident Evil Revelations 2.\n",
      "Ex. brindle.exe -x -rev archive.arc\n",
      "Ex. brindle.exe -x -rev2 archive.arc\n\n",
      "-dmc4 for Devil May Cry 4 or -dmc4se for DMC4 Special Edition.\n",
      "Ex. brindle.exe -x -dmc4 archive.arc\n",
      "Ex. brindle.exe -x -dmc4se archive.arc\n\n",
      "-lp for Lost Planet or -umvc3 for Ultimate Marvel vs Capcom 3.\n",
      "Ex. brindle.exe -x -lp archive.arc\n",
      "Ex. brindle.exe -x -umvc3 archive.arc\n\n",
      "-v to define version number used when creating arc file.\n",
      "Default is 17.\n",
      "Ex. brindle.exe -c -v 7 archive\n\n",
      "-j for the number of files packed or extracted at once (at most 64).\n",
      "Default is one for each core; -j 1 does all the work on one thread. The results are the same.\n",
      "Ex. brindle.exe -c -j 4 archive\n\n",
      "-renameconvtex for renaming any converted TEX file.\n",
      "Ex. brindle.exe -x -tex -renameconvtex archive.arc\n\n",
      "-png for exporting textures as PNG images instead of DDS or TGA.\n",
      "Ex. brindle.exe -x -tex -png archive.arc\n\n",
      "-noextractdir for not using the filename as filepath during extraction.\n",
      "Ex. brindle.exe -x -noextractdir archive.arc\n\n",
      "-y for overwriting files that differ from what extraction or a dropped file's conversion writes.\n",
      "Without it, such files (your edits) are kept, and the run says how many.\n",
      "Ex. brindle.exe -x -y archive.arc\n\n",
      "-q for a quiet console: only warnings, errors and closing lines (log.txt gets every line).\n",
      "Ex. brindle.exe -x -q archive.arc\n\n",
      "-json for listing the archive as JSON on standard output instead, for scripts.\n",
      "Ex. brindle.exe -l -json archive.arc\n\n",
      "-tostage for renaming a RE5 or RE6 stage.\n",
      "Ex. brindle.exe -x -re5 -tostage 401 archive.arc\n",
  };
  log.ConsolePrintf("%s", kBanner);
  log.ConsolePrintf("%s", kUsageLine);
  for (const char* line : kHelp) log.ConsolePrintf("%s", line);
}
