#include <new>
#include <optional>

#include "app/action_options.h"
#include "app/brindle.h"
#include "app/closing_pause.h"
#include "app/console_sink.h"
#include "app/echo.h"
#include "app/options.h"
#include "app/options_file.h"
#include "app/single_file.h"
#include "arc/registry.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/settings.h"
#include "engine/create.h"
#include "engine/extract.h"
#include "engine/file_list.h"

namespace {

// Exit status: a clean run, a run that printed an "Error: " line, a usage error.
constexpr int kStatusClean = 0;
constexpr int kStatusErrors = 1;
constexpr int kStatusUsage = 2;

bool NameFits(const std::string& name, Log& log) {
  if (name.size() <= kMaxNameLength) return true;
  log.Error("The name %.60s... is longer than %i characters.\n", name.c_str(), int(kMaxNameLength));
  return false;
}

bool NameExists(const std::string& name, Log& log) {
  if (PathExists(name)) return true;
  log.Error("%s does not exist.\n", name.c_str());
  return false;
}

void RunExtractOrList(const std::string& name, const RunContext& run, EntrySelection& selection) {
  RunOptions options = run.options;
  options.archiveName = name;
  if (options.action == Action::Extract && options.useFileOrderText) options.fileOrderPath = name + ".txt";
  ReadArchive(run.With(options), selection);
}

void RunCreate(const std::vector<std::string>& names, const RunContext& run, const PackingSources& sources) {
  RunOptions options = run.options;
  const std::string folder = WithoutTrailingSeparators(names[0]);
  if (options.useFileOrderText) options.fileOrderPath = names.size() > 1 ? names[1] : folder + ".arc.txt";
  options.packFolderName = folder;
  CreateArchive(run.With(options), sources);
}

// brindle.ini beside the program, then the one in the working folder, whose options win;
// one file that is both is read once. False when one is bad.
bool ReadOptionsFiles(const std::string& programFolder, OptionLayers& layers, Log& log) {
  std::vector<std::pair<std::string, std::string>> files;  // path, name shown
  if (!programFolder.empty()) {
    const std::string besideProgram = programFolder + "\\" + kOptionsFileName;
    files.emplace_back(besideProgram, besideProgram);
  }
  if (files.empty() || !IsSameFile(files[0].first, kOptionsFileName))
    files.emplace_back(kOptionsFileName, kOptionsFileName);
  bool usable = true;
  for (const auto& [path, shown] : files) {
    OptionSource source;
    const OptionsFile read = ReadOptionsFile(path, shown, source, log);
    if (read == OptionsFile::Read) layers.files.push_back(std::move(source));
    usable &= read != OptionsFile::Bad;
  }
  return usable;
}

// Runs the action on the names: the first is the one to work on; a second is the order
// file of "-c -txt". The selection chooses the entries of an archive.
void RunAction(const std::vector<std::string>& names, EntrySelection& selection, const OptionLayers& layers,
               const TypeRegistry& types, Log& log) {
  const RunOptions scanned = layers.Apply();
  const bool orderFileNamed = scanned.action == Action::Create && scanned.useFileOrderText && names.size() > 1;
  if (!NameFits(names[0], log) || (names.size() > 1 && !NameFits(names[1], log))) return;
  if (!NameExists(names[0], log) || (orderFileNamed && !NameExists(names[1], log))) return;
  ActionOptions settled;
  const Action action = scanned.action == Action::Auto ? DroppedNameAction(names[0]) : scanned.action;
  SettleActionOptions(names[0], action, layers, types, log, settled);
  if (!settled.usable) return;
  const TypeRegistry& typesInForce = settled.ownTypes ? *settled.ownTypes : types;
  RunOptions s = EchoSettings(settled.options, log);
  if (s.action == Action::Auto) {
    const std::optional<Action> next = RunSingleFile(names[0], {s, typesInForce, log});
    if (!next) return;
    s.action = *next;
  }
  const RunContext run{s, typesInForce, log};
  try {
    if (s.action == Action::Extract || s.action == Action::List || s.action == Action::Test)
      RunExtractOrList(names[0], run, selection);
    else if (s.action == Action::Create)
      RunCreate(names, run, settled.sources);
  } catch (const std::bad_alloc&) {
    log.Error("Not enough memory to %s %s.\n", s.action == Action::Create ? "pack" : "read", names[0].c_str());
  }
}

// A name after an archive's that is an archive too: a plain file named so. Any other is a
// pattern choosing entries.
bool IsArchiveFile(const std::string& name) { return EqualsNoCase(LastExtension(name), "arc") && IsRegularFile(name); }

// Each archive among the names in turn, with the patterns among them.
void RunOnArchives(const std::vector<std::string>& names, const OptionLayers& layers, const TypeRegistry& types,
                   Log& log) {
  std::vector<std::string> archives = {names[0]}, patterns;
  for (std::size_t i = 1; i < names.size(); ++i) (IsArchiveFile(names[i]) ? archives : patterns).push_back(names[i]);
  EntrySelection selection(patterns);
  for (std::size_t i = 0; i < archives.size(); ++i) {
    // Not every line of an archive names it.
    if (archives.size() > 1)
      log.ResultPrintf("Archive %i of %i: %s\n", int(i + 1), int(archives.size()), archives[i].c_str());
    RunAction({archives[i]}, selection, layers, types, log);
  }
  selection.ReportUnmatched(log);
}

// The names as a shell of the other systems would give them: on Windows, where the program
// gets "*" and "?" as typed, the first name (every name of a drop, which has no action) is
// expanded to the files it matches.
std::vector<std::string> ExpandedNames(const std::vector<std::string>& names, Action action) {
  std::vector<std::string> expanded;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && action != Action::Auto) {
      expanded.push_back(names[i]);
      continue;
    }
    const std::vector<std::string> files = FilesMatchingName(names[i]);
    expanded.insert(expanded.end(), files.begin(), files.end());
  }
  return expanded;
}

void PrintErrorSummary(Log& log, const ConsoleSink& sink) {
  const int errors = log.ErrorLines();
  if (errors == 0) return;
  const char* noun = errors == 1 ? "error" : "errors";
  if (sink.IsOpen())
    log.ResultPrintf("%i %s; see log.txt\n", errors, noun);
  else
    log.ResultPrintf("%i %s.\n", errors, noun);
}

// The run, printing through a log of the caller's over the console's sink; the log keeps the
// counts of its lines.
int RunWithLog(const std::vector<std::string>& arguments, const std::string& programFolder, ConsoleSink& sink,
               Log& log) {
  ForgetTemporaryLeftovers();
  if (!sink.Open()) log.ConsolePrintf("Couldn't open log.txt for writing.\n");
  OptionLayers layers;
  const bool filesUsable = ReadOptionsFiles(programFolder, layers, log);
  ScannedArguments scanned = ScanArguments(arguments, log);
  layers.commandLine = std::move(scanned.commandLine);
  const RunOptions options = layers.Apply();
  // A pack takes one folder and its order file, which are never expanded.
  const std::vector<std::string> names =
      options.action == Action::Create ? scanned.names : ExpandedNames(scanned.names, options.action);
  const bool needsName = options.action != Action::Help && options.action != Action::Version;
  const bool showUsage = !filesUsable || scanned.usageError || (needsName && names.empty());
  // Usage and help are what such runs are for: only an action's own lines are quieted.
  if (!showUsage && needsName) {
    sink.SetQuietConsole(options.quiet);
    sink.SetStatusLinesShown(options.quiet && sink.ConsoleIsTerminal());
    // Standard output then carries the listing alone.
    if (options.action == Action::List && options.listAsJson) sink.SetMessageStream(StandardStream::Error);
  }
  TypeRegistry types;
  if (filesUsable) {
    for (const OptionSource& file : layers.files) file.Echo(log);
    if (options.game != Game::None) types.Load(options.game, log);
  }

  EntrySelection everything;
  if (showUsage) {
    PrintShortUsage(log);
  } else if (options.action == Action::Help) {
    PrintFullHelp(log);
  } else if (options.action == Action::Version) {
    PrintVersion(log);
  } else if (options.action == Action::Auto) {
    // Several names without an action option (Windows passes every file dropped on the
    // program): each is handled as if it had been dropped alone.
    for (const std::string& name : names) RunAction({name}, everything, layers, types, log);
  } else if (options.action == Action::Create) {
    RunAction(names, everything, layers, types, log);
  } else {
    RunOnArchives(names, layers, types, log);
  }
  PrintErrorSummary(log, sink);
  // The closing pause asks for Enter whatever the run showed.
  sink.SetQuietConsole(false);
  sink.Close();
  if (showUsage) return kStatusUsage;
  return log.ErrorLines() > 0 ? kStatusErrors : kStatusClean;
}

}  // namespace

int RunBrindle(const std::vector<std::string>& arguments, const std::string& programFolder, ConsoleWriter& console) {
  ConsoleSink sink(console);
  Log log(sink, &sink);
  return RunWithLog(arguments, programFolder, sink, log);
}

int RunBrindle(const std::vector<std::string>& arguments, const std::string& programFolder) {
  StandardConsole console;
  return RunBrindle(arguments, programFolder, console);
}

int RunBrindle(int argc, char** argv) {
  StandardConsole console;
  ConsoleSink sink(console);
  Log log(sink, &sink);
  const int status = RunWithLog(ProgramArguments(argc, argv), ProgramFolder(), sink, log);
  console.Flush();
  WaitForEnterIfTheWindowWouldClose(log);
  return status;
}
