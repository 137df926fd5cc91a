#include "common/content_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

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
  if (read) hash = FromDigest(XXH3_128bits_digest(&state));
  return read;
}

std::string ContentHashText(const ContentHash& hash) {
  std::string text(kContentHashDigits, '0');
  for (std::size_t i = 0; i < kContentHashDigits; ++i) {
    const uint64_t half = i < 16 ? hash.high : hash.low;
    text[i] = "0123456789abcdef"[(half >> (60 - 4 * (i % 16))) & 0xF];
  }
  return text;
}

bool ReadContentHashText(std::string_view text, ContentHash& hash) {
  if (text.size() != kContentHashDigits) return false;
  uint64_t halves[2] = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    uint64_t& half = halves[i / 16];
    half = half << 4 | uint64_t(digit);
  }
  hash = {halves[0], halves[1]};
  return true;
}
