#include <cstdio>

#include "app/brindle.h"
#include "app/echo.h"
#include "app/options.h"
#include "app/single_file.h"
#include "archive/create.h"
#include "archive/extract.h"
#include "archive/payload.h"
#include "archive/registry.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"

namespace {

void StartRun() {
  ResetRunSettings();
  ResetEchoSettings();
  ClearTypeRegistry();
  ResetPayloadCodecs();
  if (!OpenLog()) ConsolePrintf("Couldn't open log.txt for writing.\n");
}

bool NameFits(const std::string& name) {
  if (name.size() <= kMaxNameLength) return true;
  LogPrintf("Error: The name %.60s... is longer than %i characters.\n", name.c_str(), int(kMaxNameLength));
  return false;
}

void RunExtractOrList(const std::string& name) {
  RunSettings.archiveName = name;
  if (RunSettings.action == Action::Extract && RunSettings.useFileOrderText)
    RunSettings.fileOrderPath = RunSettings.archiveName + ".txt";
  ReadArchive();
}

void RunCreate(const std::vector<std::string>& names) {
  if (RunSettings.useFileOrderText) RunSettings.fileOrderPath = names.size() > 1 ? names[1] : names[0] + ".arc.txt";
  RunSettings.packFolderName = names[0];
  CreateArchive();
}

}  // namespace

int RunBrindle(const std::vector<std::string>& arguments) {
  StartRun();
  const std::vector<std::string> names = ScanArguments(arguments).names;
  if (RunSettings.game != Game::None)
    LoadGameTable(RunSettings.game);
  else
    RunSettings.extensionCorrection = false;

  RunSettingsRecord& s = RunSettings;
  if (s.action == Action::Help) {
    PrintFullHelp();
  } else if (names.empty()) {
    s.action = Action::ShowUsage;
  } else if (NameFits(names[0]) && (names.size() < 2 || NameFits(names[1]))) {
    EchoSettings();
    if (s.action == Action::Auto) {
      s.archiveName = names[0];
      if (RunSingleFile()) {
        CloseLog();
        return 1;
      }
    }
    if (s.action == Action::Extract || s.action == Action::List)
      RunExtractOrList(names[0]);
    else if (s.action == Action::Create)
      RunCreate(names);
  }
  if (s.action == Action::ShowUsage) PrintShortUsage();
  CloseLog();
  return 0;
}

int RunBrindle(int argc, char** argv) {
  const int status = RunBrindle(ProgramArguments(argc, argv));
  std::fflush(stdout);
  return status;
}
