/*
 * Opens an existing archive and hands back its platform, version, compression kind, XMem window
 * and entry names, or nothing when it can't be opened. The XMem window is found by expanding one
 * entry on trial, first with the window the options name and then with the other. Messages go to a
 * quiet log and to a discarded Diagnostics, so the caller gets only the result.
 */
#include "engine/old_archive.h"

#include <cstdio>

#include "arc/payload.h"
#include "common/fs.h"
#include "engine/entry_content.h"
#include "engine/extract.h"

namespace {

bool ExpandsCleanly(const ArcFile& archive, const ArcEntry& entry, const RunOptions& options) {
  EntryWorker worker(options);
  EntryContent content;
  Diagnostics messages;
  return ReadEntryContent(archive, entry, entry.path, worker, true, content, messages) && content.expandedCleanly;
}

// The window the archive's first XMem stream expands with: the options' own, else the
// other one; none when no stream tells.
std::optional<bool> XMemWindowOf(const OpenedArchive& opened) {
  // Only the first entry that is compressed, not empty and readable is tried: when neither window
  // expands it, the answer is none and later entries aren't looked at.
  for (const ArcEntry& entry : opened.table) {
    if (IsStoredRaw(opened.file, entry) || entry.realSize == 0 || !RecordDataIsReadable(opened.file, entry)) continue;
    RunOptions options = opened.options;
    for (const bool xmemMagic : {options.xmemMagic, !options.xmemMagic}) {
      options.xmemMagic = xmemMagic;
      if (ExpandsCleanly(opened.file, entry, options)) return xmemMagic;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<OldArchive> ReadOldArchive(const std::string& archiveName, const RunContext& run) {
  if (!IsRegularFile(archiveName)) return std::nullopt;
  std::FILE* stream = OpenFileToRead(archiveName);
  if (!stream) return std::nullopt;
  Log quiet(Log::Quiet::Yes);
  RunOptions options = run.options;
  options.renameStage = false;
  OpenedArchive opened;
  std::optional<OldArchive> old;
  if (OpenArchive(stream, {options, run.types, quiet}, opened)) {
    old.emplace();
    old->name = archiveName;
    const CompressionKind kind = CompressionKindFor(opened.options);
    old->facts = {opened.file.platform, kind, std::nullopt, int32_t(opened.file.version)};
    if (kind == CompressionKind::XMem) old->facts.xmemMagic = XMemWindowOf(opened);
    for (const ArcEntry& entry : opened.table) {
      old->order.push_back({entry.path, entry.typeHash});
      // Entries of different types may share a path, so their hashes gather in a list in table
      // order.
      old->typesOfPath[entry.path].push_back(entry.typeHash);
    }
  }
  std::fclose(stream);
  return old;
}
