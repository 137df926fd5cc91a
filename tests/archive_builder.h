// Builds ARC archives byte by byte for tests, independently of the writer under test.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

// Describes archive entries for tests and lays them out in memory as one ARC image: a header, a
// table of 80-byte records, then the stored data in entry order. BuildArchive takes an entry's
// data from stored if that is not empty, else from ZlibCompress or straight from content. PutU16
// and PutU32 overwrite bytes that must exist already, so the table gets its full size before the
// loop fills it, while data is appended as offset advances.
struct TestEntry {
  std::string path;
  uint32_t typeHash = 0;
  std::vector<uint8_t> content;
  bool compressed = false;
  // Stored bytes taken as they are (another packer's stream), in place of the builder's own.
  std::vector<uint8_t> stored = {};
  uint32_t flags = 2;
};

// compressBound gives the worst case; compress2 then puts the bytes really written into length,
// and the resize drops the rest.
inline std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int level = 6) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(length);
  compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level);
  out.resize(length);
  return out;
}

inline void PutU16(std::vector<uint8_t>& out, std::size_t at, uint32_t v, bool big) {
  StoreU16(&out[at], uint16_t(v), big);
}

inline void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v, bool big) { StoreU32(&out[at], v, big); }

// A little-endian (PC) or big-endian (console) archive; data right after the table, or
// from the next multiple of dataAlignment.
inline std::vector<uint8_t> BuildArchive(const std::vector<TestEntry>& entries, bool bigEndian, bool sfhPrefix = false,
                                         uint32_t dataAlignment = 1) {
  const std::size_t prefix = sfhPrefix ? 16 : 0;
  std::vector<uint8_t> out(prefix + 8 + 80 * entries.size(), 0);
  if (sfhPrefix) {
    out[1] = 'S';
    out[2] = 'F';
    out[3] = 'H';
  }
  const char* magic = bigEndian ? "\0CRA" : "ARC\0";
  for (int i = 0; i < 4; ++i) out[prefix + i] = uint8_t(magic[i]);
  PutU16(out, prefix + 4, 7, bigEndian);
  PutU16(out, prefix + 6, uint32_t(entries.size()), bigEndian);
  // Rounds the end of the table up: two entries end at 168, so an alignment of 32 gives 192.
  // Offsets leave out the 16-byte prefix.
  uint32_t offset = uint32_t(8 + 80 * entries.size() + dataAlignment - 1) / dataAlignment * dataAlignment;
  out.resize(prefix + offset, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& e = entries[i];
    const std::vector<uint8_t> stored = !e.stored.empty() ? e.stored
                                        : e.compressed    ? ZlibCompress(e.content)
                                                          : e.content;
    const std::size_t record = prefix + 8 + 80 * i;
    for (std::size_t c = 0; c < e.path.size() && c < 64; ++c) out[record + c] = uint8_t(e.path[c]);
    const uint32_t real = uint32_t(e.content.size());
    PutU32(out, record + 64, e.typeHash, bigEndian);
    PutU32(out, record + 68, uint32_t(stored.size()), bigEndian);
    // Size and flags share one word: 5 bytes with flags 2 give 0x2A big-endian (flags lowest) and
    // 0x40000005 little-endian (flags on top).
    PutU32(out, record + 72, bigEndian ? real << 3 | e.flags : real | e.flags << 29, bigEndian);
    PutU32(out, record + 76, offset, bigEndian);
    out.insert(out.end(), stored.begin(), stored.end());
    offset += uint32_t(stored.size());
  }
  return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline uint32_t LoadU32Le(const std::vector<uint8_t>& bytes, std::size_t at) { return LoadU32(&bytes[at], false); }
