#include "xmem/match_finder.h"

#include <algorithm>

namespace lzx {

namespace {
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
}

void MatchFinder::Reset(const uint8_t* data, uint32_t size, uint32_t windowSize, int maxChain,
                        uint32_t niceLength) {
  data_ = data;
  size_ = size;
  hashEnd_ = size >= 3 ? size - 2 : 0;
  windowMask_ = windowSize - 1;
  maxChain_ = maxChain;
  niceLength_ = niceLength;
  next_ = 0;
  // Small inputs get a small head table: clearing it is paid on every call.
  hashBits_ = std::clamp(static_cast<int>(std::bit_width(size)) + 1, 10, 16);
  head_.assign(size_t{1} << hashBits_, kNoPosition);
  // The chain links are written before they are read, so they need no clearing.
  if (prev_.size() != windowSize) prev_.resize(windowSize);
}

int MatchFinder::Find(uint32_t position, uint32_t maxLength, uint32_t maxDistance,
                      MatchCandidate* candidates) const {
  if (position >= hashEnd_ || maxLength < 3) return 0;
  const uint8_t* here = data_ + position;
  uint32_t bestLength = 2;
  int found = 0;
  uint32_t candidate = head_[Hash(position)];
  for (int depth = maxChain_; depth > 0 && candidate < position; --depth) {
    uint32_t distance = position - candidate;
    if (distance > maxDistance) break;
    const uint8_t* there = data_ + candidate;
    if (there[bestLength] == here[bestLength] && there[0] == here[0]) {
      uint32_t length = CommonLength(here, there, maxLength);
      if (length > bestLength) {
        bestLength = length;
        if (found == kMaxCandidates) --found;
        candidates[found++] = {length, distance};
        if (length >= niceLength_ || length == maxLength) break;
      }
    }
    candidate = prev_[candidate & windowMask_];
  }
  return found;
}

}  // namespace lzx
