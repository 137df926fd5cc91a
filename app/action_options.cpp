/*
 * Settles the options for one action on one name from the option layers, a record kept in a folder
 * and, when packing, the archive about to be replaced. The layers are applied once without the
 * record and once with its option words, and facts still open are then taken from the old archive
 * and the record. The outcome goes into settled, together with the sources a pack draws on.
 */
#include "app/action_options.h"

#include "common/fs.h"
#include "engine/archive_facts.h"
#include "engine/folder_record.h"

namespace {

std::string RecordPathIn(const std::string& folder) { return folder + "\\" + kFolderRecordName; }

void PrintTaken(const std::vector<std::string>& taken, const std::string& source, Log& log) {
  if (!taken.empty()) log.Printf("%s taken from %s.\n", ListOfTaken(taken).c_str(), source.c_str());
}

}  // namespace

// Cuts the path at its last separator again and again and returns the nearest folder with a
// record. For x\y\a.tex it looks in x\y, then in x, then gives an empty string.
std::string FolderWithRecordAbove(const std::string& file) {
  std::string folder = file;
  for (;;) {
    const std::size_t separator = folder.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0) return {};
    folder.resize(separator);
    // Whatever lies at the record's path ends the search, even if it turns out not to be readable
    // as a record.
    if (KindOfPath(RecordPathIn(folder)) != PathKind::Missing) return folder;
  }
}

void SettleActionOptions(const std::string& name, Action action, const OptionLayers& layers, const TypeRegistry& types,
                         Log& log, ActionOptions& settled) {
  const RunOptions scanned = layers.Apply();
  // Only these two actions look for a record. For the others, and when none is found above the
  // file, the folder stays empty and the record counts as absent.
  const std::string folder = action == Action::Create ? WithoutTrailingSeparators(name)
                             : action == Action::Auto ? FolderWithRecordAbove(name)
                                                      : std::string();
  const std::string recordPath = RecordPathIn(folder);
  FolderRecord record;
  const RecordRead read = folder.empty() ? RecordRead::Absent : ReadFolderRecord(folder, record, log);
  if (read == RecordRead::Bad) {
    log.Printf("Nothing was done with %s: mend or remove %s.\n", name.c_str(), recordPath.c_str());
    settled.usable = false;
    return;
  }
  OptionSource recordOptions;
  if (read == RecordRead::Read) {
    recordOptions.name = recordPath;
    // Checked by the reader: every word is an option.
    ScanWords(record.optionWords, recordPath + ": ", recordOptions, nullptr, log);
  }
  RunOptions& options = settled.options;
  options = layers.Apply(&recordOptions);
  if (!(options == scanned)) recordOptions.Echo(log);
  // When the record changes the game, the registry passed in no longer fits. A change to
  // Game::None puts an empty one in force.
  if (options.game != scanned.game) {
    settled.ownTypes.emplace();
    if (options.game != Game::None) settled.ownTypes->Load(options.game, log);
  }
  const TypeRegistry& typesInForce = settled.ownTypes ? *settled.ownTypes : types;

  OpenFacts open = OpenFactsOf(options);
  const ArchiveFacts recordFacts = read == RecordRead::Read ? record.facts : ArchiveFacts();
  if (action != Action::Create) {
    // A single file is converted for the platform alone.
    const ArchiveFacts platform = {recordFacts.platform, recordFacts.kind, std::nullopt, std::nullopt};
    PrintTaken(TakeFacts(platform, open, options), recordPath, log);
    return;
  }
  const bool someEntries = read == RecordRead::Read && record.someEntries;
  std::optional<OldArchive> replaced;
  if (options.keepUnchangedData || someEntries) {
    // The archive is read with what the record knows of it, which its own bytes may correct.
    RunOptions hinted = options;
    // Copies, so that the record's hints serve only to read the old archive and don't settle the
    // real options before the archive's own facts are taken.
    OpenFacts hintOpen = open;
    TakeFacts(recordFacts, hintOpen, hinted);
    replaced = ReadOldArchive(PackedArchiveName(folder, options), {hinted, typesInForce, log});
  }
  PackingSources& sources = settled.sources;
  if (someEntries && replaced) sources.archiveEntries = replaced->order;
  // Moves the archive away, so its order has to be copied out before this. Without
  // keepUnchangedData that order is all that remains of it.
  if (options.keepUnchangedData) settled.oldArchive = std::move(replaced);
  if (settled.oldArchive) {
    // Points into settled itself, so settled has to stay in place for as long as sources is used.
    sources.oldArchive = &*settled.oldArchive;
    sources.takenFromArchive = TakeFacts(settled.oldArchive->facts, open, options);
  }
  if (read == RecordRead::Read) {
    sources.takenFromRecord = TakeFacts(recordFacts, open, options);
    sources.recordPath = recordPath;
    const ArchiveFacts packed = FactsOf(options);
    // The recorded entries are used only if this pack makes the same kind of stream, and for XMem
    // the same magic too. A record without a kind never qualifies.
    if (recordFacts.kind && recordFacts.kind == packed.kind &&
        (packed.kind != CompressionKind::XMem || recordFacts.xmemMagic == packed.xmemMagic))
      sources.recorded = std::move(record.entries);
  }
}
