/*
 * Runs whole jobs on an archive path or a folder: extracting, listing, testing and packing. The
 * three reading calls differ in the options and selection they prepare and then share ReadWhole,
 * while Pack goes through the same steps with CreateArchive. Each call has its own log and type
 * registry, so nothing carries over to the next. The caller sees details only through the sink;
 * the summary holds the counts of error and warning lines.
 */
#include <brindle/run.h>

#include <new>

#include "api/run_options.h"
#include "common/fs.h"
#include "engine/create.h"
#include "engine/extract.h"

namespace brindle {

namespace {

// Reads the archive as the options' action says, through a log of the sink's.
RunSummary ReadWhole(const RunOptions& options, EntrySelection& selection, MessageSink& sink,
                     const FreeSpaceFunction* freeSpace = nullptr) {
  Log log(sink);
  TypeRegistry types;
  LoadTypes(options.game, types, log);
  try {
    ReadArchive({options, types, log, freeSpace}, selection);
  } catch (const std::bad_alloc&) {
    log.Error("Not enough memory to read %s.\n", options.archiveName.c_str());
  }
  // Comes before the counts are read, so that lines about unmatched patterns are included.
  selection.ReportUnmatched(log);
  return {log.ErrorLines(), log.WarningLines()};
}

RunOptions ReadingAs(Action action, const std::string& archivePath, const ReadOptions& reading) {
  RunOptions options = RunOptionsFor(reading);
  options.action = action;
  options.archiveName = archivePath;
  return options;
}

}  // namespace

RunSummary Extract(const std::string& archivePath, const ExtractOptions& options, MessageSink& sink) {
  EntrySelection selection(options.patterns);
  return ReadWhole(RunOptionsFor(options, archivePath), selection, sink, &options.freeSpace);
}

RunSummary List(const std::string& archivePath, const ReadOptions& options, MessageSink& sink) {
  EntrySelection everything;
  return ReadWhole(ReadingAs(Action::List, archivePath, options), everything, sink);
}

RunSummary Test(const std::string& archivePath, const ReadOptions& options, int workers, MessageSink& sink) {
  EntrySelection everything;
  RunOptions reading = ReadingAs(Action::Test, archivePath, options);
  // The reading layer sets no worker count, so the argument is put in afterwards.
  reading.workers = workers;
  return ReadWhole(reading, everything, sink);
}

RunSummary Pack(const std::string& folder, const PackOptions& options, MessageSink& sink) {
  const RunOptions packing = RunOptionsFor(options, WithoutTrailingSeparators(folder));
  Log log(sink);
  TypeRegistry types;
  LoadTypes(options.game, types, log);
  try {
    CreateArchive({packing, types, log});
  } catch (const std::bad_alloc&) {
    log.Error("Not enough memory to pack %s.\n", packing.packFolderName.c_str());
  }
  return {log.ErrorLines(), log.WarningLines()};
}

}  // namespace brindle
