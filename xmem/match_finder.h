// Match finder over a whole input buffer: hash chains on four bytes with a bounded
// depth, plus the latest position of each three-byte hash and each byte pair.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lzx {

struct MatchCandidate {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  static constexpr int kMaxCandidates = 16;

  void Reset(const uint8_t* data, uint32_t size, uint32_t windowSize, int maxChain, uint32_t niceLength);

  // Adds every position before `position` not yet added.
  void InsertUpTo(uint32_t position) {
    uint32_t stop = position < hashEnd_ ? position : hashEnd_;
    for (; next_ < stop; ++next_) {
      uint32_t hash = Hash4(next_);
      prev_[next_ & windowMask_] = head_[hash];
      head_[hash] = next_;
      triples_[Hash3(next_)] = next_;
      pairs_[data_[next_] | (data_[next_ + 1] << 8)] = static_cast<uint16_t>(next_);
    }
    if (next_ < position) next_ = position;
  }

  // Matches at position, each longer than the one before and the nearest of its length
  // found: a near two-byte match if there is one, the latest three-byte match, then the
  // chain. Returns how many were stored.
  int Find(uint32_t position, uint32_t maxLength, uint32_t maxDistance, MatchCandidate* candidates) const;

  // Common prefix length of a and b, at most maxLength; both must stay in the buffer.
  static uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLength) {
    uint32_t length = 0;
    while (length + 8 <= maxLength) {
      uint64_t x, y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      uint64_t difference = x ^ y;
      if (difference) {
        if constexpr (std::endian::native == std::endian::little)
          return length + static_cast<uint32_t>(std::countr_zero(difference) / 8);
        else
          return length + static_cast<uint32_t>(std::countl_zero(difference) / 8);
      }
      length += 8;
    }
    while (length < maxLength && a[length] == b[length]) ++length;
    return length;
  }

 private:
  uint32_t Load32(uint32_t position) const {
    uint32_t value;
    std::memcpy(&value, data_ + position, 4);
    return value;
  }
  uint32_t Hash4(uint32_t position) const { return (Load32(position) * 2654435761u) >> (32 - hashBits_); }
  uint32_t Hash3(uint32_t position) const {
    uint32_t value = data_[position] | (data_[position + 1] << 8) | (data_[position + 2] << 16);
    return (value * 2246822519u) >> (32 - hashBits_);
  }

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t hashEnd_ = 0;  // positions with four bytes to hash
  uint32_t windowMask_ = 0;
  int hashBits_ = 16;
  int maxChain_ = 32;
  uint32_t niceLength_ = 64;
  uint32_t next_ = 0;
  std::vector<uint32_t> head_;     // chains of positions sharing a four-byte hash
  std::vector<uint32_t> triples_;  // last position of each three-byte hash
  std::vector<uint32_t> prev_;
  // Low 16 bits of the last position of each two-byte value: enough for the near ones
  // wanted, and a stale entry only offers a candidate that is checked anyway.
  std::vector<uint16_t> pairs_;
};

}  // namespace lzx
