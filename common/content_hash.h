// 128-bit hashes of contents (XXH3-128), by which a folder's record tells whether a file
// and an archive's stored data are still the ones it saw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/portability.h"

struct ContentHash {
  uint64_t high = 0, low = 0;
  bool operator==(const ContentHash&) const = default;
};

// The hash text's length: 32 lower-case hexadecimal digits, the high half first.
constexpr std::size_t kContentHashDigits = 32;

ContentHash HashOfBytes(const uint8_t* data, std::size_t size);
// Reads the plain file a piece at a time; false when it can't be read whole.
bool HashOfFile(const std::string& path, Links links, ContentHash& hash, uint64_t& size);

std::string ContentHashText(const ContentHash& hash);
// False unless the text is exactly a hash text.
bool ReadContentHashText(std::string_view text, ContentHash& hash);
