#include <cstdio>
#include <new>
#include <optional>

#include "app/brindle.h"
#include "app/closing_pause.h"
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
  RunOptions options = run.options;
  options.archiveName = name;
  if (options.action == Action::Extract && options.useFileOrderText) options.fileOrderPath = name + ".txt";
  ReadArchive(run.With(options));
}

// "t\" and "t/" name the folder t, packed into t.arc.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

void RunCreate(const std::vector<std::string>& names, const RunContext& run) {
  RunOptions options = run.options;
  const std::string folder = WithoutTrailingSeparators(names[0]);
  if (options.useFileOrderText) options.fileOrderPath = names.size() > 1 ? names[1] : folder + ".arc.txt";
  options.packFolderName = folder;
  CreateArchive(run.With(options));
}

// Runs the action on the names: the first is the one to work on; a second is the order
// file of "-c -txt".
void RunAction(const std::vector<std::string>& names, const RunOptions& scanned, const TypeRegistry& types, Log& log) {
  const bool orderFileNamed = scanned.action == Action::Create && scanned.useFileOrderText && names.size() > 1;
  if (!NameFits(names[0], log) || (names.size() > 1 && !NameFits(names[1], log))) return;
  if (!NameExists(names[0], log) || (orderFileNamed && !NameExists(names[1], log))) return;
  RunOptions s = EchoSettings(scanned, log);
  if (s.action == Action::Auto) {
    const std::optional<Action> next = RunSingleFile(names[0], {s, types, log});
    if (!next) return;
    s.action = *next;
  }
  const RunContext run{s, types, log};
  try {
    if (s.action == Action::Extract || s.action == Action::List || s.action == Action::Test)
      RunExtractOrList(names[0], run);
    else if (s.action == Action::Create)
      RunCreate(names, run);
  } catch (const std::bad_alloc&) {
    log.Printf("Error: Not enough memory to %s %s.\n", s.action == Action::Create ? "pack" : "read", names[0].c_str());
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

// The run, printing through a log of the caller's, which keeps the counts of its lines.
int RunWithLog(const std::vector<std::string>& arguments, Log& log) {
  SetUpAllocatorForWorkers();
  ForgetTemporaryLeftovers();
  if (!log.Open()) log.ConsolePrintf("Couldn't open log.txt for writing.\n");
  const ScannedArguments scanned = ScanArguments(arguments, log);
  const std::vector<std::string>& names = scanned.names;
  TypeRegistry types;
  if (scanned.options.game != Game::None) types.Load(scanned.options.game, log);
  RunOptions options = scanned.options;
  // Without a game there is no table to correct extensions from.
  if (options.game == Game::None) options.extensionCorrection = false;

  const bool showUsage = scanned.usageError || (options.action != Action::Help && names.empty());
  if (showUsage) {
    PrintShortUsage(log);
  } else if (options.action == Action::Help) {
    PrintFullHelp(log);
  } else if (options.action == Action::Auto) {
    // Several names without an action option (Windows passes every file dropped on the
    // program): each is handled as if it had been dropped alone.
    for (const std::string& name : names) RunAction({name}, options, types, log);
  } else {
    RunAction(names, options, types, log);
  }
  PrintErrorSummary(log);
  log.Close();
  if (showUsage) return kStatusUsage;
  return log.ErrorLines() > 0 ? kStatusErrors : kStatusClean;
}

}  // namespace

int RunBrindle(const std::vector<std::string>& arguments) {
  Log log;
  return RunWithLog(arguments, log);
}

int RunBrindle(int argc, char** argv) {
  Log log;
  const int status = RunWithLog(ProgramArguments(argc, argv), log);
  std::fflush(stdout);
  WaitForEnterIfTheWindowWouldClose(log);
  return status;
}
