// The archive a pack replaces, read so that files that did not change keep their stored data.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "arc/container.h"
#include "arc/payload.h"
#include "common/content_hash.h"
#include "common/settings.h"
#include "engine/entry_content.h"
#include "engine/recorded_entries.h"

// Stored data as it lies in the old archive.
struct StoredRange {
  uint64_t position = 0;
  uint32_t size = 0;
};

// An old entry whose stored data the new archive takes as it lies in the old one.
struct KeptEntry {
  StoredRange stored;
  uint32_t realSize = 0;
  uint32_t flags = 0;
  bool compressed = false;
  ContentHash fileHash, storedHash;  // of the file and of the stored data
};

class UnchangedEntries {
 public:
  // Reads the table of archiveName when it is an archive in the byte order of the options'
  // platform; otherwise, or when the file is missing or cut short, no entry is ever kept.
  // recorded, when given, is what the folder's record says of the entries.
  UnchangedEntries(const std::string& archiveName, const RunOptions& options, const RecordedEntries* recorded);
  UnchangedEntries(const UnchangedEntries&) = delete;
  UnchangedEntries& operator=(const UnchangedEntries&) = delete;
  ~UnchangedEntries();

  bool ArchiveRead() const { return read_; }

  // Runs on a worker. True, with where the old entry's stored data lies and its flags in
  // out, when the entry of this name is stored in the kind the packing
  // rules choose and expands (with the worker's codec and buffers) to exactly what the file
  // at fullPath holds. Where the record gives the file's size and hash and the stored data's
  // hash, and the file and the stored data, hashed as they are read, still have them, the
  // entry is kept without being expanded; else it is expanded and compared. Any other old
  // entry, a damaged one included, gives false and the file is compressed afresh.
  bool Keep(const RecordName& name, const std::string& fullPath, PayloadCodec& codec, EntryBuffers& buffers,
            KeptEntry& out);

  // Runs on a worker, for a file that packing compressed and then stored raw as the
  // compressed stream was no smaller: true, as Keep, when the old entry of this name is stored
  // raw too and holds exactly these contents.
  bool KeepRaw(const RecordName& name, const std::vector<uint8_t>& contents, EntryBuffers& buffers, KeptEntry& out);

  // Where the old entry's stored data lies when the new archive may keep it for a file of
  // this size: there is one of this name, of this real size, stored raw or
  // in the kind the packing rules choose. Whether it is kept is known only once the file is
  // compared.
  std::optional<StoredRange> ExpectedRange(const RecordName& name, uint64_t size) const;

  // Writes a kept entry's stored data (or several lying end to end) to the new archive at
  // its position.
  bool CopyStoredData(uint64_t position, uint64_t size, std::FILE* to);

 private:
  struct OldEntry {
    uint32_t compressedSize = 0;
    uint32_t realSize = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
  };
  const OldEntry* Find(const RecordName& name) const;
  // Reads the entry's stored data into the buffer, with the slack the XMem reader looks past its end.
  const uint8_t* ReadStored(const OldEntry& entry, EntryBuffers& buffers);
  static void Describe(const OldEntry& entry, bool compressed, KeptEntry& out);

  // Whether the record vouches for the file and the old stored data, hashed.
  bool Recorded(const RecordName& name, const OldEntry& entry, const ContentHash& storedHash,
                const std::string& fullPath, ContentHash& fileHash) const;

  bool compress_, alwaysCompress_;  // the packing rules in force
  const RecordedEntries* recorded_;
  uint64_t fileSize_ = 0;
  bool read_ = false;
  std::unordered_map<RecordName, OldEntry, RecordNameHash> entries_;
  std::FILE* stream_ = nullptr;  // read by every worker and the writer at once, at positions
};
