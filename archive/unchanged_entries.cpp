#include "archive/unchanged_entries.h"

#include <cstring>

#include "archive/container.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/fs.h"

namespace {

// Whether the packing rules in force would store an entry of these sizes in this kind:
// raw under "-nocomp", compressed otherwise (and smaller than the file, unless "-alwayscomp").
bool StoredInTheChosenKind(uint32_t compressedSize, uint32_t realSize, bool compress, bool alwaysCompress) {
  // Equal sizes mean raw data, except under alwaysCompress, where a stream may happen to be as
  // long as its file. With compression on, 80 bytes stored for 100 qualify, while 120 for 100
  // qualify only under alwaysCompress.
  const bool raw = !alwaysCompress && compressedSize == realSize;
  if (!compress) return raw;
  return !raw && (alwaysCompress || compressedSize < realSize);
}

}  // namespace

UnchangedEntries::UnchangedEntries(const std::string& archiveName, const RunOptions& options)
    : compress_(options.compress), alwaysCompress_(options.alwaysCompress) {
  const Platform platform = options.platform;
  if (!IsRegularFile(archiveName)) return;
  std::FILE* stream = OpenFile(archiveName, "rb");
  if (!stream) return;
  fileSize_ = FileLength(stream);
  uint8_t header[kArcHeaderSize] = {};
  const bool bigEndian = platform != Platform::Pc;
  uint8_t expectedHeader[kArcHeaderSize] = {};
  const bool gotHeader = std::fread(header, 1, kArcHeaderSize, stream) == kArcHeaderSize;
  const uint16_t count = LoadU16(header + 6, bigEndian);
  EncodeArcHeader(expectedHeader, platform, 0, count);
  std::vector<uint8_t> table(kArcRecordSize * count);
  if (gotHeader && std::memcmp(header, expectedHeader, 4) == 0 && kArcHeaderSize + table.size() <= fileSize_ &&
      std::fread(table.data(), 1, table.size(), stream) == table.size()) {
    read_ = true;
    ByteReader reader(table, bigEndian);
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* pathBytes = reader.Span(kArcPathSize);
      const void* terminator = std::memchr(pathBytes, 0, kArcPathSize);
      const std::string pathField(reinterpret_cast<const char*>(pathBytes),
                                  terminator ? static_cast<const uint8_t*>(terminator) - pathBytes : kArcPathSize);
      const uint32_t typeHash = reader.U32();
      OldEntry entry;
      entry.compressedSize = reader.U32();
      UnpackSizeWord(reader.U32(), bigEndian, entry.realSize, entry.flags);
      entry.offset = reader.U32();
      // A second entry of the same name and type is one no reader tells from the first.
      entries_.try_emplace({pathField, typeHash}, entry);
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

bool UnchangedEntries::ReadStored(const OldEntry& entry, std::vector<uint8_t>& stored) {
  if (uint64_t(entry.offset) + entry.compressedSize > fileSize_) return false;
  // The zero bytes after the stored data are the slack the XMem reader looks past its end.
  stored.assign(std::size_t(entry.compressedSize) + kXMemReadSlack, 0);
  return ReadAt(stream_, entry.offset, stored.data(), entry.compressedSize);
}

bool UnchangedEntries::Keep(const std::string& pathField, uint32_t typeHash, const std::vector<uint8_t>& contents,
                            PayloadCodec& codec, StoredData& out) {
  const auto found = entries_.find({pathField, typeHash});
  if (found == entries_.end()) return false;
  const OldEntry& entry = found->second;
  if (entry.realSize != contents.size() ||
      !StoredInTheChosenKind(entry.compressedSize, entry.realSize, compress_, alwaysCompress_))
    return false;
  std::vector<uint8_t> stored;
  if (!ReadStored(entry, stored)) return false;
  const bool compressed = compress_;
  if (compressed) {
    std::vector<uint8_t> expanded(entry.realSize, 0);
    if (codec.Expand(stored.data(), entry.compressedSize, expanded.data(), entry.realSize).status != CodecStatus::Ok ||
        expanded != contents)
      return false;
  } else if (!std::equal(contents.begin(), contents.end(), stored.begin())) {
    return false;
  }
  stored.resize(entry.compressedSize);
  out.bytes.swap(stored);
  out.flags = entry.flags;
  out.compressed = compressed;
  return true;
}
