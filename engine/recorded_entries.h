// What a folder's record says of each entry of the archive the folder was extracted from or
// packed into: the size and content hash of the entry's file and of its stored data, so that
// packing can keep an entry whose file and stored data are still those without expanding it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "arc/container.h"
#include "common/content_hash.h"

struct RecordedEntry {
  RecordName name;
  uint32_t realSize = 0;
  ContentHash file;
  uint32_t storedSize = 0;
  ContentHash stored;
};

// The value of the record's "entry" line: type hash, real size, file hash, stored size,
// stored-data hash and path field, separated by blanks, the path last as it may hold blanks.
std::string RecordedEntryText(const RecordedEntry& entry);
// False unless the text is such a value, every part of it one its field may have.
bool ReadRecordedEntryText(std::string_view text, RecordedEntry& entry);
// Whether the name's path field reads back from a record line as it is.
bool CanBeRecorded(const RecordName& name);

class RecordedEntries {
 public:
  // False, and nothing added, when an entry of that name is there already.
  bool Add(const RecordedEntry& entry) { return entries_.try_emplace(entry.name, entry).second; }
  const RecordedEntry* Find(const RecordName& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
  }
  bool Empty() const { return entries_.empty(); }

 private:
  std::unordered_map<RecordName, RecordedEntry, RecordNameHash> entries_;
};
