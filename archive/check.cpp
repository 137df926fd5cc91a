#include "archive/check.h"

#include "archive/entry_content.h"
#include "archive/extract.h"
#include "archive/payload.h"
#include "common/log.h"

void CheckEntries(ArcFile& archive) {
  SettleCompressionKind();
  EntryBuffers buffers;
  int failed = 0;
  for (const ArcEntry& entry : ArcEntries) {
    const std::string name = entry.path + "." + entry.namePart;
    if (!IsContainedEntryPath(entry.path)) {
      LogPrintf("Error: %s: its path leaves the output folder.\n", name.c_str());
      ++failed;
      continue;
    }
    if (!WindowsCanHoldEntryPath(entry.path)) {
      LogPrintf("Error: %s: its path has a name Windows does not allow.\n", name.c_str());
      ++failed;
      continue;
    }
    EntryContent content;
    if (!ReadEntryContent(archive, entry, name, buffers, content) || !content.expandedCleanly) ++failed;
  }
  const int count = int(ArcEntries.size());
  const char* noun = count == 1 ? "entry" : "entries";
  if (failed == 0)
    LogPrintf("%s: %i %s, all sound.\n", RunSettings.archiveName.c_str(), count, noun);
  else
    LogPrintf("%s: %i %s, %i failed.\n", RunSettings.archiveName.c_str(), count, noun, failed);
}
