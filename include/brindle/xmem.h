// The XMem stream: LZX data in length-prefixed 32 KB chunks, as Xbox 360 archives store
// their compressed entries.
#pragma once
#include <brindle/result.h>

#include <cstdint>
#include <span>
#include <vector>

namespace brindle {

// windowSize: the LZX window, a power of two from 2^15 to 2^21; 0 for 131072.
Result<std::vector<uint8_t>> XMemCompress(std::span<const uint8_t> data, uint32_t windowSize = 0);
// Gives exactly realSize bytes, or an error.
Result<std::vector<uint8_t>> XMemDecompress(std::span<const uint8_t> stream, std::size_t realSize,
                                            uint32_t windowSize = 0);

}  // namespace brindle
