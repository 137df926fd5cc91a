/*
 * Opens an archive from a path or from bytes in memory and serves its entries from the one stream
 * kept in State. Both Open overloads only obtain that stream; Start then has the table parsed and
 * builds the public records, whose index leads back to the table entry. Read and ReadStored fetch
 * a single entry, while Test and Extract hand the table or a selection of it to the engine.
 * Failures come back as result text, collected error lines or counts, depending on the call.
 */
#include <brindle/archive.h>

#include <mutex>
#include <new>

#include "api/forwarding_sink.h"
#include "api/run_options.h"
#include "arc/payload.h"
#include "common/fs.h"
#include "common/scratch.h"
#include "common/text.h"
#include "engine/check.h"
#include "engine/entry_content.h"
#include "engine/extract.h"
#include "engine/extract_entries.h"

namespace brindle {

struct ArcReader::State {
  ~State() {
    // This body runs before the members are destroyed, so bytes can still tell whether it owns the
    // stream. For an archive given as bytes both pointers are the same, and closing here as well
    // would close the stream twice. A null stream, left by a failed open, is skipped.
    if (opened.file.stream && !bytes.Stream()) std::fclose(opened.file.stream);
  }
  ScratchStream bytes;  // the archive given as bytes, which closes itself
  std::string path;     // the archive's file; empty for bytes
  MessageSink* sink = nullptr;
  std::mutex sinkLock;  // the lines of calls made side by side reach the sink one at a time
  TypeRegistry types;
  OpenedArchive opened;
  std::vector<ArcRecord> records;

  // at() throws std::out_of_range, so Read and ReadStored check record.index before they come
  // here.
  const ArcEntry& EntryOf(const ArcRecord& record) const { return opened.table.at(record.index); }
};

namespace {

// Only rawness is judged entry by entry. The rest get the one kind the archive's options settle
// on, so the records of an archive never mix Zlib with XMem.
EntryKind KindOf(const ArcFile& file, const ArcEntry& entry, const RunOptions& options) {
  if (IsStoredRaw(file, entry)) return EntryKind::Raw;
  return CompressionKindFor(options) == CompressionKind::XMem ? EntryKind::XMem : EntryKind::Zlib;
}

std::vector<ArcRecord> RecordsOf(const OpenedArchive& opened) {
  std::vector<ArcRecord> records;
  for (std::size_t i = 0; i < opened.table.size(); ++i) {
    const ArcEntry& entry = opened.table[i];
    // The table position i is what Read and ReadStored later use to find the entry again. The
    // shown path joins two parts with a dot: "a\b" and "tex" give "a\b.tex".
    records.push_back({i, entry.path + "." + entry.namePart, entry.namePart, entry.pathField, entry.typeHash,
                       entry.flags, entry.realSize, entry.compressedSize, KindOf(opened.file, entry, opened.options)});
  }
  return records;
}

}  // namespace

ArcReader::ArcReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArcReader::ArcReader(ArcReader&&) noexcept = default;
ArcReader& ArcReader::operator=(ArcReader&&) noexcept = default;
ArcReader::~ArcReader() = default;

// Expects a state that already holds an open stream. Start owns the state, so the failure return
// destroys it and closes the stream with it.
Result<ArcReader> ArcReader::Start(std::unique_ptr<State> state, const ReadOptions& options, MessageSink* sink) {
  state->sink = sink;
  std::FILE* stream = state->opened.file.stream;
  ForwardingSink lines(sink);
  Log log(lines);
  LoadTypes(options.game, state->types, log);
  const RunOptions runOptions = RunOptionsFor(options);
  if (!OpenArchive(stream, {runOptions, state->types, log}, state->opened))
    return Result<ArcReader>::Failure(lines.FirstError("Error: Couldn't detect this as valid ARC file.\n"));
  // KindOf reads opened.options, so the records can only be built once OpenArchive has filled
  // opened.
  state->records = RecordsOf(state->opened);
  return ArcReader(std::move(state));
}

Result<ArcReader> ArcReader::Open(const std::string& path, const ReadOptions& options, MessageSink* sink) {
  // Checked apart from the opening, so that a missing path and a file that can't be opened get
  // different messages.
  if (!PathExists(path)) return Result<ArcReader>::Failure(FormatText("Error: %s does not exist.\n", path.c_str()));
  auto state = std::make_unique<State>();
  state->path = path;
  state->opened.file.stream = OpenFileToRead(path);
  if (!state->opened.file.stream)
    return Result<ArcReader>::Failure(FormatText("Error: Couldn't open %s for reading.\n", path.c_str()));
  return Start(std::move(state), options, sink);
}

Result<ArcReader> ArcReader::Open(std::span<const uint8_t> bytes, const ReadOptions& options, MessageSink* sink) {
  auto state = std::make_unique<State>();
  if (!state->bytes.Open(bytes.data(), bytes.size()))
    return Result<ArcReader>::Failure("Error: Couldn't make a temporary copy of the archive.\n");
  // bytes keeps the ownership and opened only borrows the pointer. path stays empty, which is how
  // Extract recognises an archive without a file name.
  state->opened.file.stream = state->bytes.Stream();
  return Start(std::move(state), options, sink);
}

Platform ArcReader::ArchivePlatform() const { return state_->opened.file.platform; }
uint32_t ArcReader::Version() const { return state_->opened.file.version; }
const std::vector<ArcRecord>& ArcReader::Records() const { return state_->records; }

// The index alone picks the entry, so the record has to be one of this reader's own.
Result<std::vector<uint8_t>> ArcReader::Read(const ArcRecord& record) const {
  using Bytes = Result<std::vector<uint8_t>>;
  if (record.index >= state_->opened.table.size())
    return Bytes::Failure(FormatText("Error: The archive has no entry %zu.\n", record.index));
  // The unique_ptr doesn't pass constness on to State, which is why a const method can lock its
  // mutex.
  ForwardingSink lines(state_->sink, &state_->sinkLock);
  Log log(lines);
  try {
    EntryWorker worker(state_->opened.options);
    Diagnostics messages;
    EntryContent content;
    const ArcEntry& entry = state_->EntryOf(record);
    const bool read = ReadEntryContent(state_->opened.file, entry, record.path, worker, true, content, messages);
    // Has to happen before the failure below is built, because FirstError picks from the lines
    // that have already passed through this sink.
    messages.Print(log);
    // Data that was read but didn't expand cleanly counts as a failure too, so the caller never
    // gets damaged contents as a success.
    if (!read || !content.expandedCleanly)
      return Bytes::Failure(lines.FirstError(FormatText("Error: Failed to uncompress %s.\n", record.path.c_str())));
    return std::vector<uint8_t>(content.data, content.data + entry.realSize);
  } catch (const std::bad_alloc&) {
    return Bytes::Failure(FormatText("Error: Not enough memory to extract %s.\n", record.path.c_str()));
  }
}

Result<std::vector<uint8_t>> ArcReader::ReadStored(const ArcRecord& record) const {
  using Bytes = Result<std::vector<uint8_t>>;
  if (record.index >= state_->opened.table.size())
    return Bytes::Failure(FormatText("Error: The archive has no entry %zu.\n", record.index));
  const ArcFile& file = state_->opened.file;
  const ArcEntry& entry = state_->EntryOf(record);
  const uint64_t position = DataPosition(file, entry);
  // The sum is made in 64 bits and so isn't cut at 4 GB: position 0xFFFFFFF0 with 0x20 stored
  // bytes gives 0x100000010. Data ending exactly at the file's end passes. Checking before the
  // buffer is made also keeps its size within the file's.
  if (position + entry.compressedSize > file.fileSize)
    return Bytes::Failure(FormatText("Error: Skipping %s: its data runs past the end of the archive. Offset: %i\n",
                                     record.path.c_str(), int(position)));
  try {
    std::vector<uint8_t> stored(entry.compressedSize);
    if (!ReadAt(file.stream, position, stored.data(), stored.size()))
      return Bytes::Failure(
          FormatText("Error: Couldn't read the data of %s. Offset: %i\n", record.path.c_str(), int(position)));
    return stored;
  } catch (const std::bad_alloc&) {
    return Bytes::Failure(FormatText("Error: Not enough memory to extract %s.\n", record.path.c_str()));
  }
}

std::vector<std::string> ArcReader::Test(int workers) const {
  ForwardingSink lines(state_->sink, &state_->sinkLock);
  Log log(lines);
  // A copy, so that the worker count of this call doesn't stick to the reader.
  RunOptions options = state_->opened.options;
  options.workers = workers;
  try {
    CheckEntries(state_->opened.file, state_->opened.table, {options, state_->types, log});
  } catch (const std::bad_alloc&) {
    log.Error("Not enough memory to read the archive.\n");
  }
  return lines.Errors();
}

RunSummary ArcReader::Extract(const ExtractOptions& extraction) const {
  ForwardingSink lines(state_->sink, &state_->sinkLock);
  Log log(lines);
  const OpenedArchive& opened = state_->opened;
  if (state_->path.empty() && extraction.outputFolder.empty()) {
    log.Error("An archive given as bytes needs an output folder to be extracted into.\n");
    return {log.ErrorLines(), log.WarningLines()};
  }
  // Builds on the options the archive was opened with, so extraction.reading has no effect here.
  const RunOptions options = ExtractionOptions(extraction, state_->path, opened.options);
  EntrySelection selection(extraction.patterns);
  const std::vector<ArcEntry> chosen =
      selection.Select(opened.table, state_->path.empty() ? "the archive" : state_->path);
  KeptEdits kept(options.overwriteEdits, "the archive");
  std::vector<RecordedEntry> recorded;
  try {
    ExtractEntries(opened.file, chosen, nullptr, kept, recorded, {options, state_->types, log, &extraction.freeSpace});
  } catch (const std::bad_alloc&) {
    log.Error("Not enough memory to read the archive.\n");
  }
  // Both reports come after the catch, so they are made even when memory ran out, and before the
  // counts are taken, so that lines they add are included.
  kept.PrintSummary(log);
  selection.ReportUnmatched(log);
  return {log.ErrorLines(), log.WarningLines()};
}

}  // namespace brindle
