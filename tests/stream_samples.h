// Stored payloads for archive tests: XMem streams, text that compresses, joined bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/archive_builder.h"
#include "xmem/xmem.h"

inline std::vector<uint8_t> XMemStream(const std::vector<uint8_t>& data, uint32_t window) {
  const CodecParameters parameters{0, window, 0};
  XMemContext* context = nullptr;
  EXPECT_EQ(CreateCompressionContext(0, &parameters, 0, &context), kXMemOk);
  std::vector<uint8_t> stream(data.size() * 2 + 65536);
  std::size_t length = stream.size();
  EXPECT_EQ(CompressBuffer(context, stream.data(), &length, data.data(), data.size()), kXMemOk);
  DestroyContext(context);
  stream.resize(length);
  return stream;
}

// Words in no pattern: zlib's level 9 and this packer's level 6 make different streams of them.
inline std::vector<uint8_t> WordText(uint32_t seed, std::size_t words) {
  static const char* const kWords[] = {"stone ", "river ", "ash ", "lantern ", "moss ", "gate ", "ember ", "salt "};
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < words; ++i) text += kWords[random() % 8];
  return Bytes(text);
}

inline std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}
