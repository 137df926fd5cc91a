/*
 * Gathers archive entries in memory and writes them out in one go. Add and AddFile pack new
 * contents, Keep carries over stored bytes from an ArcReader, and they all end in State::Take,
 * which holds the entry limit and keeps names unique. Finish writes the entries to a temporary
 * file, puts it in the target's place and closes the writer to further entries. An entry refused
 * before that leaves the earlier ones as they were, so the caller can go on adding.
 */
#include <brindle/archive.h>

#include <new>
#include <unordered_map>

#include "api/forwarding_sink.h"
#include "api/run_options.h"
#include "arc/payload.h"
#include "common/fs.h"
#include "common/text.h"
#include "engine/archive_writer.h"
#include "engine/create.h"

namespace brindle {

struct ArcWriter::State {
  State(const std::string& archivePath, const RunOptions& runOptions, MessageSink* caller)
      : path(archivePath), options(runOptions), sink(caller), codec(CompressionKindFor(options), options.xmemMagic) {}

  std::string path;
  RunOptions options;
  MessageSink* sink;
  TypeRegistry types;
  // Members are initialised in the order of their declaration, so codec has to stay below options,
  // from which it is built.
  PayloadCodec codec;
  std::vector<uint8_t> stream;  // the codec's output, kept from entry to entry
  std::vector<WrittenEntry> entries;
  std::unordered_map<RecordName, std::string, RecordNameHash> names;  // to the entry path that took the name
  bool finished = false;

  // Prints the message and returns the same text as the failure. Say has to come first, because
  // the message is then moved into the status.
  Status Refuse(std::string message) const {
    Say(brindle::Severity::Error, message);
    return Status::Failure(std::move(message));
  }
  // A line worded already, its "Error: " or "Warning: " in it.
  void Say(brindle::Severity severity, const std::string& message) const {
    ForwardingSink lines(sink);
    Log log(lines);
    log.Report(severity, brindle::LineKind::Message, message);
  }
  Status Take(const std::string& entryPath, WrittenEntry entry);
  uint32_t TypeFor(const std::string& entryPath) const;
};

namespace {

bool IsPackingPlatform(Platform platform) {
  return platform == Platform::Pc || platform == Platform::Xbox || platform == Platform::Ps3 ||
         platform == Platform::ThreeDs;
}

}  // namespace

ArcWriter::ArcWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArcWriter::ArcWriter(ArcWriter&&) noexcept = default;
ArcWriter& ArcWriter::operator=(ArcWriter&&) noexcept = default;
ArcWriter::~ArcWriter() = default;

Result<ArcWriter> ArcWriter::Create(const std::string& path, const ArchiveTarget& target, Game game,
                                    MessageSink* sink) {
  PackOptions packing;
  packing.target = target;
  packing.game = game;
  // Going through PackOptions settles the target as Pack does. The folder is empty because the
  // entries come from calls.
  const RunOptions options = RunOptionsFor(packing, {});
  // Refusals come before anything is made. The archive file isn't touched until Finish, so a
  // writer that is dropped earlier leaves no file.
  if (!IsPackingPlatform(target.platform))
    return Result<ArcWriter>::Failure(FormatText("Error: No platform for writing %s.\n", path.c_str()));
  if (path.size() > kMaxPathLength)
    return Result<ArcWriter>::Failure(
        FormatText("Error: The archive name %s is longer than %i characters.\n", path.c_str(), int(kMaxPathLength)));
  auto state = std::make_unique<State>(path, options, sink);
  ForwardingSink lines(sink);
  Log log(lines);
  // Whatever this reports goes to the sink alone; the writer is still created.
  LoadTypes(game, state->types, log);
  return ArcWriter(std::move(state));
}

// With a game set, the registry turns the extension into hash text; without one, the extension
// itself has to be hash text. Anything else brings only a warning, and the entry is stored with
// what HashFromText makes of it.
uint32_t ArcWriter::State::TypeFor(const std::string& entryPath) const {
  const std::string extension = LastExtension(entryPath);
  const std::string hashText = options.game != Game::None ? types.HashTextForExtension(extension) : extension;
  if (!IsHashText(hashText))
    Say(brindle::Severity::Warning,
        FormatText("Warning: No type hash is known for the extension of %s. It is stored with type hash %08X.\n",
                   entryPath.c_str(), HashFromText(hashText)));
  return HashFromText(hashText);
}

Status ArcWriter::State::Take(const std::string& entryPath, WrittenEntry entry) {
  if (finished) return Refuse(FormatText("Error: %s is already written.\n", path.c_str()));
  if (entries.size() >= kMaxArcEntries)
    return Refuse(FormatText("Error: Entry limit of %i reached!\n", int(kMaxArcEntries)));
  // try_emplace leaves a name that is already there untouched and hands it back, so the refusal
  // can tell which entry took it. Path field and type hash form the key together: the same path
  // field with another type is a new name. The earlier checks come first so that an entry they
  // refuse doesn't claim its name.
  const auto [taken, added] = names.try_emplace(RecordName{entry.pathField, entry.typeHash}, entryPath);
  if (!added)
    return Refuse(FormatText("Error: %s would have the same name and type in the archive as %s. Skipping file.\n",
                             entryPath.c_str(), taken->second.c_str()));
  entries.push_back(std::move(entry));
  return {};
}

Status ArcWriter::Add(const std::string& entryPath, std::span<const uint8_t> contents) {
  State& state = *state_;
  WrittenEntry entry;
  entry.pathField = ArcPathField(entryPath);
  if (entry.pathField.empty())
    return state.Refuse(
        FormatText("Error: %s has no extension within its first 64 characters, so it can't be named in an archive. "
                   "Skipping file.\n",
                   entryPath.c_str()));
  // This bound also keeps the cast to uint32_t below from dropping bits.
  if (contents.size() > kMaxRealSize)
    return state.Refuse(
        FormatText("Error: %s is larger than %u bytes, the most an archive entry can hold. Skipping file.\n",
                   entryPath.c_str(), kMaxRealSize));
  entry.typeHash = state.TypeFor(entryPath);
  entry.realSize = static_cast<uint32_t>(contents.size());
  entry.flags = kPackedEntryFlags;
  try {
    // Stored compressed only when that makes it smaller, as a pack stores it.
    const CodecResult result = state.codec.Compress(contents.data(), contents.size(), state.stream);
    // A failed compression is reported as an error but doesn't refuse the entry, which goes in
    // uncompressed.
    if (result.status != CodecStatus::Ok)
      state.Say(brindle::Severity::Error,
                FormatText("Error: Couldn't compress %s. It is stored uncompressed.\n", entryPath.c_str()));
    // Of 1000 bytes, a result of 999 is stored compressed, while one of 1000 is dropped in favour
    // of the contents. Only the first result.length bytes of the reused buffer belong to this
    // entry.
    if (result.status == CodecStatus::Ok && result.length < contents.size())
      entry.bytes.assign(state.stream.begin(), state.stream.begin() + result.length);
    else
      entry.bytes.assign(contents.begin(), contents.end());
  } catch (const std::bad_alloc&) {
    return state.Refuse(FormatText("Error: Not enough memory to pack %s.\n", entryPath.c_str()));
  }
  return state.Take(entryPath, std::move(entry));
}

Status ArcWriter::AddFile(const std::string& entryPath, const std::string& filePath) {
  std::vector<uint8_t> contents;
  if (!ReadWholeFile(filePath, contents))
    return state_->Refuse(FormatText("Error: Couldn't read %s.\n", filePath.c_str()));
  return Add(entryPath, contents);
}

Status ArcWriter::Keep(const ArcReader& reader, const ArcRecord& record) {
  State& state = *state_;
  // Raw data fits any archive. Otherwise both sides must agree on XMem: a Zlib record in a Zlib
  // archive gives false == false and passes, while an XMem record there gives true == false and is
  // refused, since the bytes are never recompressed.
  const bool sameStreams =
      record.kind == EntryKind::Raw ||
      (record.kind == EntryKind::XMem) == (CompressionKindFor(state.options) == CompressionKind::XMem);
  if (!sameStreams)
    return state.Refuse(FormatText("Error: %s is stored in another kind of stream than %s takes.\n",
                                   record.path.c_str(), state.path.c_str()));
  Result<std::vector<uint8_t>> stored = reader.ReadStored(record);
  // ReadStored prints nothing itself, so its error reaches this writer's sink here.
  if (!stored) return state.Refuse(stored.Error());
  WrittenEntry entry;
  // Name, type and flags are carried over rather than worked out again, so no type warning comes
  // up and the flags may differ from those Add gives.
  entry.pathField = record.pathField;
  entry.typeHash = record.typeHash;
  entry.realSize = record.realSize;
  entry.flags = record.flags;
  entry.bytes = std::move(*stored);
  return state.Take(record.path, std::move(entry));
}

Status ArcWriter::Finish() {
  State& state = *state_;
  if (state.finished) return state.Refuse(FormatText("Error: %s is already written.\n", state.path.c_str()));
  // Set before the first step that can fail, so Finish gets a single attempt whatever comes of it,
  // and Take refuses entries from here on.
  state.finished = true;
  const std::string temporaryName = TemporaryNameFor(state.path);
  std::FILE* archive = CreateTemporaryFor(state.path);
  if (!archive) return state.Refuse("Error: " + kCouldNotOpenForWriting.Fill(state.path));
  const std::size_t count = state.entries.size();
  const Platform platform = state.options.platform;
  bool tableWritten = false;
  {
    // The data's start depends on the count, which is why entries are gathered until now. The
    // inner scope destroys the writer before the file is closed below.
    ArchiveWriter writer(archive, count, DataStartFor(count, platform), platform, state.options.archiveVersion, nullptr,
                         {});
    for (std::size_t i = 0; i < count; ++i) {
      if (!writer.Fits(state.entries[i].StoredSize())) {
        // In this branch the file is closed while the writer still exists, so the writer is
        // abandoned first.
        writer.Abandon();
        std::fclose(archive);
        RemoveFile(temporaryName);
        return state.Refuse(
            FormatText("Error: %s would be larger than 4 GB, which its offsets can't address.\n", state.path.c_str()));
      }
      writer.Add(i, state.entries[i]);
    }
    tableWritten = writer.Finish();
  }
  // Buffered data may only reach the disk on closing, so a failed fclose means an incomplete
  // archive.
  const bool closed = std::fclose(archive) == 0;
  // Swapping with an empty vector gives the memory back, which clear() wouldn't have to do.
  std::vector<WrittenEntry>().swap(state.entries);
  // The order matters: PutInPlace is only reached when the table was written and the file closed,
  // so an archive already at the path isn't replaced by a broken one.
  if (!tableWritten || !closed || !PutInPlace(temporaryName, state.path)) {
    RemoveFile(temporaryName);
    return state.Refuse(FormatText("Error: Couldn't write %s.\n", state.path.c_str()));
  }
  return {};
}

}  // namespace brindle
