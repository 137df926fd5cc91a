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

bool NameFits(const std::string& name, Log& log) {
  if (name.size() <= kMaxNameLength) return true;
  log.Printf("Error: The name %.60s... is longer than %i characters.\n", name.c_str(), int(kMaxNameLength));
  return false;
}

bool NameExists(const std::string& name, Log& log) {
  if (PathExists(name)) return true;
  log.Printf("Error: %s does not exist.\n", name.c_str());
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
  Log& log = run.log;
  if (!NameFits(names[0], log) || (names.size() > 1 && !NameFits(names[1], log))) return;
  if (!NameExists(names[0], log) || (orderFileNamed && !NameExists(names[1], log))) return;
  EchoSettings(log);
  if (s.action == Action::Auto) {
    s.archiveName = names[0];
    if (RunSingleFile(run)) return;
  }
  try {
    if (s.action == Action::Extract || s.action == Action::List || s.action == Action::Test)
      RunExtractOrList(names[0], run);
    else if (s.action == Action::Create)
      RunCreate(names, run);
  } catch (const std::bad_alloc&) {
    log.Printf("Error: Not enough memory to %s %s.\n", s.action == Action::Create ? "pack" : "read", names[0].c_str());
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

void PrintErrorSummary(Log& log) {
  const int errors = log.ErrorLines();
  if (errors == 0) return;
  const char* noun = errors == 1 ? "error" : "errors";
  if (log.IsOpen())
    log.Printf("%i %s; see log.txt\n", errors, noun);
  else
    log.Printf("%i %s.\n", errors, noun);
}

}  // namespace

int RunBrindle(const std::vector<std::string>& arguments) {
  ResetRunSettings();
  ResetEchoSettings();
  Log log;
  if (!log.Open()) log.ConsolePrintf("Couldn't open log.txt for writing.\n");
  const ScannedArguments scanned = ScanArguments(arguments, log);
  const std::vector<std::string>& names = scanned.names;
  RunSettingsRecord& s = RunSettings;
  TypeRegistry types;
  if (s.game != Game::None)
    types.Load(s.game, log);
  else
    s.extensionCorrection = false;

  if (scanned.usageError) {
    s.action = Action::ShowUsage;
  } else if (s.action == Action::Help) {
    PrintFullHelp(log);
  } else if (names.empty()) {
    s.action = Action::ShowUsage;
  } else {
    const RunContext run{types, log};
    if (s.action == Action::Auto)
      RunEachDroppedName(names, run);
    else
      RunAction(names, run);
  }
  if (s.action == Action::ShowUsage) PrintShortUsage(log);
  PrintErrorSummary(log);
  log.Close();
  if (s.action == Action::ShowUsage) return kStatusUsage;
  return log.ErrorLines() > 0 ? kStatusErrors : kStatusClean;
}

int RunBrindle(int argc, char** argv) {
  const int status = RunBrindle(ProgramArguments(argc, argv));
  std::fflush(stdout);
  return status;
}
