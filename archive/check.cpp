/*
 * Tests the table's entries one after another and counts the failures. A path that can't be
 * extracted fails its entry before any content is read; the rest go through ReadEntryContent,
 * sharing one set of buffers and one codec.
 */
#include "archive/check.h"

#include "archive/entry_content.h"
#include "archive/extract.h"
#include "archive/payload.h"
#include "common/log.h"

void CheckEntries(ArcFile& archive, const std::vector<ArcEntry>& table) {
  // Has to come before the codec, which takes its kind from RunSettings when it is constructed.
  SettleCompressionKind();
  EntryBuffers buffers;
  PayloadCodec codec(RunSettings.compressionKind, RunSettings.xmemMagic);
  int failed = 0;
  for (const ArcEntry& entry : table) {
    const std::string name = entry.path + "." + entry.namePart;
    if (const char* problem = EntryPathProblem(entry.path)) {
      // The name is escaped because the path may have been refused for its control characters.
      LogPrintf("Error: %s: %s.\n", EscapeControlCharacters(name).c_str(), problem);
      ++failed;
      continue;
    }
    EntryContent content;
    Diagnostics messages;
    if (!ReadEntryContent(archive, entry, name, buffers, codec, content, messages) || !content.expandedCleanly)
      ++failed;
    messages.Print();
  }
  const int count = int(table.size());
  const char* noun = count == 1 ? "entry" : "entries";
  if (failed == 0)
    LogPrintf("%s: %i %s, all sound.\n", RunSettings.archiveName.c_str(), count, noun);
  else
    LogPrintf("%s: %i %s, %i failed.\n", RunSettings.archiveName.c_str(), count, noun, failed);
}
