#include <cstdio>
#include <new>

#include "app/brindle.h"
#include "app/echo.h"
#include "app/options.h"
#include "app/single_file.h"
#include "archive/create.h"
#include "archive/extract.h"
#include "archive/registry.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"

namespace {

// Exit status: a clean run, a run that printed an "Error: " line, a usage error.
constexpr int kStatusClean = 0;
constexpr int kStatusErrors = 1;
constexpr int kStatusUsage = 2;

void StartRun() {
  ResetRunSettings();
  ResetEchoSettings();
  ResetErrorCount();
  if (!OpenLog()) ConsolePrintf("Couldn't open log.txt for writing.\n");
}

bool NameFits(const std::string& name) {
  if (name.size() <= kMaxNameLength) return true;
  LogPrintf("Error: The name %.60s... is longer than %i characters.\n", name.c_str(), int(kMaxNameLength));
  return false;
}

bool NameExists(const std::string& name) {
  if (PathExists(name)) return true;
  LogPrintf("Error: %s does not exist.\n", name.c_str());
  return false;
}

void RunExtractOrList(const std::string& name, const RunContext& run) {
  RunSettings.archiveName = name;
  if (RunSettings.action == Action::Extract && RunSettings.useFileOrderText)
    RunSettings.fileOrderPath = RunSettings.archiveName + ".txt";
  ReadArchive(run);
}

// "t\" and "t/" name the folder t, packed into t.arc.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

void RunCreate(const std::vector<std::string>& names, const RunContext& run) {
  const std::string folder = WithoutTrailingSeparators(names[0]);
  if (RunSettings.useFileOrderText) RunSettings.fileOrderPath = names.size() > 1 ? names[1] : folder + ".arc.txt";
  RunSettings.packFolderName = folder;
  CreateArchive(run);
}

// Runs the action on the names: the first is the one to work on; a second is the order
// file of "-c -txt".
void RunAction(const std::vector<std::string>& names, const RunContext& run) {
  RunSettingsRecord& s = RunSettings;
  const bool orderFileNamed = s.action == Action::Create && s.useFileOrderText && names.size() > 1;
  if (!NameFits(names[0]) || (names.size() > 1 && !NameFits(names[1]))) return;
  if (!NameExists(names[0]) || (orderFileNamed && !NameExists(names[1]))) return;
  EchoSettings();
  if (s.action == Action::Auto) {
    s.archiveName = names[0];
    if (RunSingleFile()) return;
  }
  try {
    if (s.action == Action::Extract || s.action == Action::List || s.action == Action::Test)
      RunExtractOrList(names[0], run);
    else if (s.action == Action::Create)
      RunCreate(names, run);
  } catch (const std::bad_alloc&) {
    LogPrintf("Error: Not enough memory to %s %s.\n", s.action == Action::Create ? "pack" : "read", names[0].c_str());
  }
}

// Several names without an action option (Windows passes every file dropped on the
// program): each is handled as if it had been dropped alone.
void RunEachDroppedName(const std::vector<std::string>& names, const RunContext& run) {
  const RunSettingsRecord scanned = RunSettings;
  for (const std::string& name : names) {
    RunSettings = scanned;
    ResetEchoSettings();
    RunAction({name}, run);
  }
}

void PrintErrorSummary() {
  const int errors = ErrorLinesPrinted();
  if (errors == 0) return;
  const char* noun = errors == 1 ? "error" : "errors";
  if (LogIsOpen())
    LogPrintf("%i %s; see log.txt\n", errors, noun);
  else
    LogPrintf("%i %s.\n", errors, noun);
}

}  // namespace

int RunBrindle(const std::vector<std::string>& arguments) {
  StartRun();
  const ScannedArguments scanned = ScanArguments(arguments);
  const std::vector<std::string>& names = scanned.names;
  RunSettingsRecord& s = RunSettings;
  TypeRegistry types;
  if (s.game != Game::None)
    types.Load(s.game);
  else
    s.extensionCorrection = false;

  if (scanned.usageError) {
    s.action = Action::ShowUsage;
  } else if (s.action == Action::Help) {
    PrintFullHelp();
  } else if (names.empty()) {
    s.action = Action::ShowUsage;
  } else {
    const RunContext run{types};
    if (s.action == Action::Auto)
      RunEachDroppedName(names, run);
    else
      RunAction(names, run);
  }
  if (s.action == Action::ShowUsage) PrintShortUsage();
  PrintErrorSummary();
  CloseLog();
  if (s.action == Action::ShowUsage) return kStatusUsage;
  return ErrorLinesPrinted() > 0 ? kStatusErrors : kStatusClean;
}

int RunBrindle(int argc, char** argv) {
  const int status = RunBrindle(ProgramArguments(argc, argv));
  std::fflush(stdout);
  return status;
}
