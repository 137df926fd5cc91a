/*
 * Tests entries side by side and reports them in table order. CheckEntry runs for a worker and
 * leaves its messages and verdict in a CheckedEntry. The finish step then prints and counts each
 * one on the calling thread, so CheckEntry itself touches neither the log nor the count.
 */
#include "engine/check.h"

#include "arc/entry_paths.h"
#include "arc/payload.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/progress_line.h"
#include "engine/entry_content.h"
#include "engine/extract.h"

namespace {

// One entry's test as a worker leaves it for the calling thread, which prints the tests in
// table order.
struct CheckedEntry {
  Diagnostics messages;
  bool failed = false;
};

CheckedEntry CheckEntry(const ArcFile& archive, const ArcEntry& entry, EntryWorker& worker, bool alone) {
  CheckedEntry out;
  const std::string name = entry.path + "." + entry.namePart;
  // A path problem fails the entry before its content is read. The name is escaped because it
  // comes from the archive and may hold control characters.
  if (const char* problem = EntryPathProblem(entry.path)) {
    out.messages.Error("%s: %s.\n", EscapeControlCharacters(name).c_str(), problem);
    out.failed = true;
    return out;
  }
  EntryContent content;
  // The order matters: expandedCleanly is looked at only once the read has succeeded.
  out.failed =
      !ReadEntryContent(archive, entry, name, worker, alone, content, out.messages) || !content.expandedCleanly;
  return out;
}

}  // namespace

void CheckEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, const RunContext& run) {
  const int workers = WorkerCount(run.options.workers);
  // Holds the workers' own state; produce picks one by the worker's number.
  std::deque<EntryWorker> entryWorkers = EntryWorkersFor(run.options, workers);
  int failed = 0;
  OrderedWork<CheckedEntry> work;
  work.bytesOf = [&](std::size_t i) { return EntryBytes(table[i]); };
  work.produce = [&](std::size_t i, int worker, bool alone) {
    return CheckEntry(archive, table[i], entryWorkers[worker], alone);
  };
  work.goingAlone = [&] { KeepOnlyTheFirstWorker(entryWorkers); };
  ProgressLine progress(run.log, "testing", EscapeControlCharacters(run.options.archiveName), table.size());
  work.finish = [&](std::size_t, CheckedEntry& done) {
    progress.Advance();
    done.messages.Print(run.log);
    if (done.failed) ++failed;
    // True for a failed entry as well: the failure is only counted here, and told in the closing
    // line.
    return true;
  };
  RunInOrder(table.size(), workers, kEntryBytesInFlight, work);
  progress.Finish();
  const int count = int(table.size());
  const char* noun = count == 1 ? "entry" : "entries";
  // An empty table ends here too, with "0 entries, all sound."
  if (failed == 0)
    run.log.ResultPrintf("%s: %i %s, all sound.\n", run.options.archiveName.c_str(), count, noun);
  else
    run.log.ResultPrintf("%s: %i %s, %i failed.\n", run.options.archiveName.c_str(), count, noun, failed);
}
