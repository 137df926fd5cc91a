// Turns input frames into LZX items: lazy matching over hash chains, choosing between
// repeated-offset and new matches by estimated bit costs learnt from the previous frame.
#pragma once
#include <cstdint>
#include <vector>

#include "xmem/lzx_items.h"
#include "xmem/match_finder.h"

namespace lzx {

struct ParserSettings {
  int maxChain = 32;
  uint32_t niceLength = 128;
  uint32_t lazyLimit = 64;  // a match this long is taken without looking one byte ahead
};

class Parser {
 public:
  void Reset(const uint8_t* data, uint32_t size, int windowBits, const ParserSettings& settings);

  // Parses [start, end), which lies inside one frame, appending items and counting them.
  void ParseFrame(uint32_t start, uint32_t end, std::vector<Item>& items, BlockStats& stats);

  // The repeated offsets after the last item parsed.
  const uint32_t* Repeats() const { return repeats_; }

 private:
  struct Choice {
    uint32_t length = 0;  // 0: literal
    uint32_t formattedOffset = 0;
    int32_t gain = 0;  // literal cost saved, in 1/16 bit
  };

  Choice Choose(uint32_t position, uint32_t frameStart, uint32_t end);
  int32_t MatchCost(uint32_t formattedOffset, uint32_t length) const;
  void LearnCosts(const BlockStats& stats);

  const uint8_t* data_ = nullptr;
  uint32_t maxDistance_ = 0;
  ParserSettings settings_;
  MatchFinder finder_;
  uint32_t repeats_[3] = {1, 1, 1};
  // Estimated costs in 1/16 bit.
  uint16_t literalCost_[kLiterals];
  uint16_t matchSymbolCost_[kMaxMainSymbols];
  uint16_t lengthCost_[kLengthSymbols];
  std::vector<uint32_t> literalPrefix_;  // running literal costs over the frame
};

}  // namespace lzx
