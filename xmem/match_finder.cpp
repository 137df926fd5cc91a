#include "xmem/match_finder.h"

#include <algorithm>

namespace lzx {

namespace {
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// Farther than this, a two-byte match hardly ever beats two literals.
constexpr uint32_t kNearPairDistance = 256;
// With a match this long in hand, a quarter of the chain depth is left to search.
constexpr uint32_t kGoodLength = 16;
}  // namespace

void MatchFinder::Reset(const uint8_t* data, uint32_t size, uint32_t windowSize, int maxChain, uint32_t niceLength) {
  data_ = data;
  size_ = size;
  hashEnd_ = size >= 4 ? size - 3 : 0;
  windowMask_ = windowSize - 1;
  maxChain_ = maxChain;
  niceLength_ = niceLength;
  next_ = 0;
  // Small inputs get a small head table: clearing it is paid on every call.
  hashBits_ = std::clamp(static_cast<int>(std::bit_width(size)) + 1, 10, 16);
  head_.assign(size_t{1} << hashBits_, kNoPosition);
  triples_.assign(size_t{1} << hashBits_, kNoPosition);
  // The chain links are written before they are read, so they need no clearing.
  if (prev_.size() != windowSize) prev_.resize(windowSize);
  pairs_.assign(65536, 0);
}

int MatchFinder::Find(uint32_t position, uint32_t maxLength, uint32_t maxDistance, MatchCandidate* candidates) const {
  if (position >= hashEnd_ || maxLength < 2) return 0;
  const uint8_t* here = data_ + position;
  uint32_t bestLength = 1;
  int found = 0;
  auto offer = [&](uint32_t from, uint32_t least) {
    if (from >= position || position - from > maxDistance) return false;
    uint32_t length = CommonLength(here, data_ + from, maxLength);
    if (length < least || length <= bestLength) return false;
    bestLength = length;
    if (found == kMaxCandidates) --found;
    candidates[found++] = {length, position - from};
    return length >= niceLength_ || length == maxLength;
  };
  // The nearest short matches first: they are the cheap ones.
  const uint32_t pairDistance = (position - pairs_[here[0] | (here[1] << 8)]) & 0xFFFF;
  if (pairDistance != 0 && pairDistance <= kNearPairDistance && offer(position - pairDistance, 2)) return found;
  if (offer(triples_[Hash3(position)], 3)) return found;
  uint32_t candidate = head_[Hash4(position)];
  for (int depth = maxChain_; depth > 0 && candidate < position; --depth) {
    if (position - candidate > maxDistance) break;
    const uint8_t* there = data_ + candidate;
    if (there[bestLength] == here[bestLength] && there[0] == here[0]) {
      if (offer(candidate, 4)) break;
      if (bestLength >= kGoodLength && depth > maxChain_ / 4) depth = maxChain_ / 4;
    }
    candidate = prev_[candidate & windowMask_];
  }
  return found;
}

}  // namespace lzx
