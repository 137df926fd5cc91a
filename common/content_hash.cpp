/*
 * Hashes bytes in memory or a file's contents with XXH3-128, and turns a hash into hexadecimal
 * text and back. Both ways of hashing pass through one digest conversion, so equal bytes give
 * equal hashes whichever was used.
 */
#include "common/content_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>

#include "common/fs.h"

namespace {

ContentHash FromDigest(const XXH128_hash_t& digest) { return {digest.high64, digest.low64}; }

}  // namespace

ContentHash HashOfBytes(const uint8_t* data, std::size_t size) { return FromDigest(XXH3_128bits(data, size)); }

bool HashOfFile(const std::string& path, Links links, ContentHash& hash, uint64_t& size) {
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  const bool read = ReadInPieces(
      path, links, [&](const uint8_t* piece, std::size_t length) { XXH3_128bits_update(&state, piece, length); }, size);
  // On a failed read hash keeps its old value, while size is set either way.
  if (read) hash = FromDigest(XXH3_128bits_digest(&state));
  return read;
}

std::string ContentHashText(const ContentHash& hash) {
  std::string text(kContentHashDigits, '0');
  for (std::size_t i = 0; i < kContentHashDigits; ++i) {
    // Digits 0 to 15 take shifts 60 down to 0 of high; digit 16 starts again at shift 60, in low.
    const uint64_t half = i < 16 ? hash.high : hash.low;
    text[i] = "0123456789abcdef"[(half >> (60 - 4 * (i % 16))) & 0xF];
  }
  return text;
}

bool ReadContentHashText(std::string_view text, ContentHash& hash) {
  if (text.size() != kContentHashDigits) return false;
  // A record holds two for each entry, tens of thousands of them: a table, not a search.
  static constexpr std::array<int8_t, 256> kDigitValue = [] {
    std::array<int8_t, 256> values{};
    // -1 marks whatever is no digit, the capitals A to F among them, so those are refused.
    values.fill(-1);
    for (int digit = 0; digit < 16; ++digit) values["0123456789abcdef"[digit]] = int8_t(digit);
    return values;
  }();
  uint64_t halves[2] = {0, 0};
  for (std::size_t i = 0; i < kContentHashDigits; ++i) {
    // Without the cast a char above 0x7F could become a negative index.
    const int8_t digit = kDigitValue[static_cast<unsigned char>(text[i])];
    if (digit < 0) return false;
    halves[i / 16] = halves[i / 16] << 4 | uint64_t(digit);
  }
  hash = {halves[0], halves[1]};
  return true;
}
