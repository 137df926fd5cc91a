/*
 * Decides which entries of the old archive can go into the new one as they are stored, sparing
 * their files a new compression. The constructor reads the table into a map and keeps the stream
 * open; Keep and KeepRaw then look an entry up, read its stored data and compare it with the file
 * or contents given. After construction the map and settings are only read, so workers can call
 * these side by side, each with its own buffers. Positions in the results refer to the old
 * archive, from which CopyStoredData takes the bytes.
 */
#include "engine/unchanged_entries.h"

#include <algorithm>
#include <cstring>

#include "arc/container.h"
#include "common/bytes.h"
#include "common/fs.h"

namespace {

// Whether the packing rules in force would store an entry of these sizes in this kind:
// raw under "-nocomp", compressed otherwise (and smaller than the file, unless "-alwayscomp").
bool StoredInTheChosenKind(uint32_t compressedSize, uint32_t realSize, bool compress, bool alwaysCompress) {
  // Equal sizes mean raw data, except under alwaysCompress, where a stream may happen to be as
  // long as its file. With compress on and alwaysCompress off, 60 bytes stored for 100 pass, while
  // 100 for 100 and 120 for 100 don't; alwaysCompress lets all three pass.
  const bool raw = !alwaysCompress && compressedSize == realSize;
  if (!compress) return raw;
  return !raw && (alwaysCompress || compressedSize < realSize);
}

}  // namespace

UnchangedEntries::UnchangedEntries(const std::string& archiveName, const RunOptions& options,
                                   const RecordedEntries* recorded)
    : compress_(options.compress), alwaysCompress_(options.alwaysCompress), recorded_(recorded) {
  const Platform platform = options.platform;
  if (!IsRegularFile(archiveName)) return;
  std::FILE* stream = OpenFileToRead(archiveName);
  if (!stream) return;
  fileSize_ = FileLength(stream);
  // Zeroed, so that count has a defined value after a short read too; gotHeader is tested only
  // further down.
  uint8_t header[kArcHeaderSize] = {};
  const bool bigEndian = platform != Platform::Pc;
  uint8_t expectedHeader[kArcHeaderSize] = {};
  const bool gotHeader = std::fread(header, 1, kArcHeaderSize, stream) == kArcHeaderSize;
  const uint16_t count = LoadU16(header + 6, bigEndian);
  EncodeArcHeader(expectedHeader, platform, 0, count);
  // The count is 16 bits wide, so a wrong one asks for 65535 records at most.
  std::vector<uint8_t> table(kArcRecordSize * count);
  if (gotHeader && std::memcmp(header, expectedHeader, 4) == 0 && kArcHeaderSize + table.size() <= fileSize_ &&
      std::fread(table.data(), 1, table.size(), stream) == table.size()) {
    read_ = true;
    for (const ArcEntry& record : DecodeArcTable(table, bigEndian)) {
      OldEntry entry;
      entry.compressedSize = record.compressedSize;
      entry.realSize = record.realSize;
      entry.flags = record.flags;
      entry.offset = record.offset;
      // A second entry of the same name and type is one no reader tells from the first.
      entries_.try_emplace(RecordName{record.pathField, record.typeHash}, entry);
    }
    // Kept open for the workers' positioned reads of the stored data.
    stream_ = stream;
  } else {
    std::fclose(stream);
  }
}

UnchangedEntries::~UnchangedEntries() {
  if (stream_) std::fclose(stream_);
}

const UnchangedEntries::OldEntry* UnchangedEntries::Find(const RecordName& name) const {
  const auto found = entries_.find(name);
  // An entry whose data would run past the end of the file counts as not there. The sum needs 64
  // bits: offset 0xFFFFFFF0 and size 0x20 would wrap to 0x10 in 32.
  if (found == entries_.end() || uint64_t(found->second.offset) + found->second.compressedSize > fileSize_)
    return nullptr;
  return &found->second;
}

const uint8_t* UnchangedEntries::ReadStored(const OldEntry& entry, EntryBuffers& buffers) {
  uint8_t* stored = buffers.stored.Reserve(std::size_t(entry.compressedSize) + kXMemReadSlack);
  if (!stored) return nullptr;
  // The buffer may still hold an earlier entry's bytes, so the slack is cleared before a reader
  // can look into it.
  std::memset(stored + entry.compressedSize, 0, kXMemReadSlack);
  return ReadAt(stream_, entry.offset, stored, entry.compressedSize) ? stored : nullptr;
}

void UnchangedEntries::Describe(const OldEntry& entry, bool compressed, KeptEntry& out) {
  out.stored = StoredRange{entry.offset, entry.compressedSize};
  out.realSize = entry.realSize;
  out.flags = entry.flags;
  out.compressed = compressed;
}

bool UnchangedEntries::Recorded(const RecordName& name, const OldEntry& entry, const ContentHash& storedHash,
                                const std::string& fullPath, ContentHash& fileHash) const {
  const RecordedEntry* recorded = recorded_ ? recorded_->Find(name) : nullptr;
  uint64_t size = 0;
  // The order saves work: the file is hashed only once the sizes and the stored data's hash agree
  // with the record. fileHash is filled on the way and means something only when the result is
  // true.
  return recorded && recorded->realSize == entry.realSize && recorded->storedSize == entry.compressedSize &&
         recorded->stored == storedHash && HashOfFile(fullPath, Links::Refuse, fileHash, size) &&
         size == entry.realSize && fileHash == recorded->file;
}

bool UnchangedEntries::Keep(const RecordName& name, const std::string& fullPath, PayloadCodec& codec,
                            EntryBuffers& buffers, KeptEntry& out) {
  const OldEntry* entry = Find(name);
  if (!entry || !StoredInTheChosenKind(entry->compressedSize, entry->realSize, compress_, alwaysCompress_))
    return false;
  const uint8_t* contents = ReadStored(*entry, buffers);
  if (!contents) return false;
  out.storedHash = HashOfBytes(contents, entry->compressedSize);
  if (Recorded(name, *entry, out.storedHash, fullPath, out.fileHash)) {
    // compress_ is the entry's own kind too, as StoredInTheChosenKind has turned away entries
    // stored the other way.
    Describe(*entry, compress_, out);
    return true;
  }
  // Without compression the stored bytes are the file's contents already and are compared as they
  // are.
  if (compress_) {
    uint8_t* expanded = buffers.content.Reserve(entry->realSize);
    if (!expanded || codec.Expand(contents, entry->compressedSize, expanded, entry->realSize).status != CodecStatus::Ok)
      return false;
    contents = expanded;
  }
  if (!FileHolds(fullPath, contents, entry->realSize, Links::Refuse)) return false;
  // The file has just been found to hold these bytes, so hashing them gives its hash without a
  // second read.
  out.fileHash = HashOfBytes(contents, entry->realSize);
  Describe(*entry, compress_, out);
  return true;
}

bool UnchangedEntries::KeepRaw(const RecordName& name, const std::vector<uint8_t>& contents, EntryBuffers& buffers,
                               KeptEntry& out) {
  const OldEntry* entry = Find(name);
  // StoredInTheChosenKind would refuse a raw entry while compress_ is on, so raw is tested here
  // directly. Under alwaysCompress equal sizes don't prove that data is raw, and nothing is kept.
  if (!entry || alwaysCompress_ || entry->compressedSize != entry->realSize || entry->realSize != contents.size())
    return false;
  const uint8_t* stored = ReadStored(*entry, buffers);
  if (!stored || !std::equal(contents.begin(), contents.end(), stored)) return false;
  out.fileHash = out.storedHash = HashOfBytes(stored, entry->realSize);
  Describe(*entry, false, out);
  return true;
}

std::optional<StoredRange> UnchangedEntries::ExpectedRange(const RecordName& name, uint64_t size) const {
  const OldEntry* entry = Find(name);
  // Raw passes even when compress_ is on, as the file may turn out not to shrink and its entry
  // then be kept by KeepRaw.
  const bool raw = entry && !alwaysCompress_ && entry->compressedSize == entry->realSize;
  if (!entry || entry->realSize != size ||
      !(raw || StoredInTheChosenKind(entry->compressedSize, entry->realSize, compress_, alwaysCompress_)))
    return std::nullopt;
  return StoredRange{entry->offset, entry->compressedSize};
}

bool UnchangedEntries::CopyStoredData(uint64_t position, uint64_t size, std::FILE* to) {
  // The position must come from an entry found here; finding one implies that the stream is open.
  return CopyAt(stream_, position, size, to);
}
