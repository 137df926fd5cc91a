// Turns input frames into LZX items: a price-based shortest-path parse over each frame
// that follows the repeated offsets along every path, priced by bit costs learnt from
// the frames before.
#pragma once
#include <cstdint>
#include <vector>

#include "xmem/lzx_items.h"
#include "xmem/match_finder.h"

namespace lzx {

class Parser {
 public:
  void Reset(const uint8_t* data, uint32_t size, int windowBits);

  // Parses [start, end), which lies inside one frame, appending its items.
  void ParseFrame(uint32_t start, uint32_t end, std::vector<Item>& items);

  // The repeated offsets after the last item parsed.
  const RepeatSet& Repeats() const { return repeats_; }

 private:
  // In 1/16 bit.
  struct Costs {
    uint16_t main[kMaxMainSymbols];
    uint16_t length[kLengthSymbols];
    uint16_t lengthTail[kMaxMatch + 1];  // length-tree cost of each match length
  };

  enum class MatchSource { kSearch, kSearchAndKeep, kKept };

  void LearnCosts(const BlockStats& frameStats);
  bool LooksCompressed(uint32_t start, uint32_t end) const;
  // Leaves the cheapest parse of [start, end) in path_ and the offsets after it in
  // pathRepeats_, counting its items.
  void ShortestPath(uint32_t start, uint32_t end, MatchSource source, BlockStats& stats);

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t maxDistance_ = 0;
  int mainSymbols_ = 0;
  MatchFinder finder_;
  RepeatSet repeats_ = kInitialRepeats;
  Costs costs_;
  BlockStats learnt_;  // symbol counts of the frames parsed so far, older ones halved
  // Cheapest known way to reach each frame position: cost << 32 | the item arriving.
  std::vector<uint64_t> nodes_;
  // After the cheapest path to each of the latest positions: an item reaches back at
  // most kMaxMatch of them.
  static constexpr uint32_t kRing = 512;
  RepeatSet repeatsAt_[kRing];
  std::vector<Item> path_;
  RepeatSet pathRepeats_;
  // Matches searched in a first parse, for a second: those of frame position i start
  // at keptFirst_[i].
  std::vector<MatchCandidate> kept_;
  std::vector<uint32_t> keptFirst_;
  std::vector<uint8_t> keptCount_;
};

}  // namespace lzx
