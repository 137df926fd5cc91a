// Reading and writing ARC archives entry by entry.
#pragma once
#include <brindle/messages.h>
#include <brindle/options.h>
#include <brindle/result.h>
#include <brindle/run.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brindle {

// How an entry's data is stored.
enum class EntryKind { Raw, Zlib, XMem };

struct ArcRecord {
  std::size_t index = 0;  // in the archive's table
  std::string path;       // the file extraction writes for it, below its folder
  std::string namePart;   // the extension, or the type hash's text when no table names it
  std::string pathField;  // the record's path as stored, without the extension
  uint32_t typeHash = 0;
  uint32_t flags = 0;  // of the size word
  uint32_t realSize = 0;
  uint32_t storedSize = 0;
  EntryKind kind = EntryKind::Raw;
};

// An archive open for reading. Its lines (what the header shows, warnings about an entry)
// go to the sink given when it was opened, one at a time; every const call may be made from
// several threads at once.
class ArcReader {
 public:
  static Result<ArcReader> Open(const std::string& path, const ReadOptions& options = {}, MessageSink* sink = nullptr);
  static Result<ArcReader> Open(std::span<const uint8_t> bytes, const ReadOptions& options = {},
                                MessageSink* sink = nullptr);
  ArcReader(ArcReader&&) noexcept;
  ArcReader& operator=(ArcReader&&) noexcept;
  ~ArcReader();

  // What the archive was read as.
  Platform ArchivePlatform() const;
  uint32_t Version() const;
  const std::vector<ArcRecord>& Records() const;

  // The entry's file contents.
  Result<std::vector<uint8_t>> Read(const ArcRecord& record) const;
  // The entry's data as stored.
  Result<std::vector<uint8_t>> ReadStored(const ArcRecord& record) const;
  // Expands every entry on the workers (0: one per core); gives the error line of each that
  // could not be extracted cleanly, in table order.
  std::vector<std::string> Test(int workers = 0) const;
  // Extracts the entries the options choose into their output folder (which an archive
  // given as bytes must name), as Extract does but without an order file or the folder's
  // record; the options' reading layer is the one the archive was opened with.
  RunSummary Extract(const ExtractOptions& options) const;

 private:
  struct State;
  explicit ArcReader(std::unique_ptr<State> state);
  // Reads the header and table of the archive the state has open.
  static Result<ArcReader> Start(std::unique_ptr<State> state, const ReadOptions& options, MessageSink* sink);
  std::unique_ptr<State> state_;
};

// Builds a new archive at a path: entries are added in order and written by Finish, which
// puts the archive in place under its name only when it is complete. Entries are stored as
// a pack of the same files stores them.
class ArcWriter {
 public:
  // game chooses the type table the entries' extensions are looked up in.
  static Result<ArcWriter> Create(const std::string& path, const ArchiveTarget& target, Game game = Game::None,
                                  MessageSink* sink = nullptr);
  ArcWriter(ArcWriter&&) noexcept;
  ArcWriter& operator=(ArcWriter&&) noexcept;
  ~ArcWriter();

  // entryPath is the path below the archive, with its extension ("ui\\title.tex").
  Status Add(const std::string& entryPath, std::span<const uint8_t> contents);
  Status AddFile(const std::string& entryPath, const std::string& filePath);
  // The entry as the reader's archive stores it, its data copied unchanged: only into an
  // archive of the same platform and compression kind.
  Status Keep(const ArcReader& reader, const ArcRecord& record);
  Status Finish();

 private:
  struct State;
  explicit ArcWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace brindle
