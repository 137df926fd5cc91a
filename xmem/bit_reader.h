// Reads LZX bits: 16-bit little-endian words, most significant bit first. Reading past
// the end yields zero bits; Overran() tells afterwards whether any of them was used.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzx {

class BitReader {
 public:
  void Start(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    position_ = 0;
    buffer_ = 0;
    bits_ = 0;
  }

  // Guarantees at least 49 bits in the buffer. Away from the end it takes as many whole
  // words as fit from one 8-byte load, without a branch on how many bits are left: bits
  // of a word taken only in part may stay below the counted ones, which is harmless, as
  // the next refill ORs in the same bits there.
  void Refill() {
    if (position_ + 8 <= size_) [[likely]] {
      const int words = (64 - bits_) >> 4;
      const uint64_t next = FourWords(data_ + position_);
      buffer_ |= bits_ < 64 ? next >> bits_ : 0;
      position_ += 2 * static_cast<size_t>(words);
      bits_ += 16 * words;
    } else {
      RefillNearTheEnd();
    }
  }

  uint32_t Peek(int count) const { return static_cast<uint32_t>(buffer_ >> (64 - count)); }
  void Consume(int count) {
    buffer_ <<= count;
    bits_ -= count;
  }
  // count 1..32; the caller has refilled enough.
  uint32_t Read(int count) {
    uint32_t value = Peek(count);
    Consume(count);
    return value;
  }
  // The same for count 0..32, without a branch for 0 (which reads nothing and gives 0).
  uint32_t ReadUpTo32(int count) {
    uint32_t value = static_cast<uint32_t>((buffer_ >> 1) >> (63 - count));
    Consume(count);
    return value;
  }
  uint32_t ReadRefilled(int count) {
    Refill();
    return Read(count);
  }

  // Drops to the next 16-bit boundary, a whole word when already there.
  void AlignForRawData() {
    Refill();
    Consume((bits_ % 16) == 0 ? 16 : bits_ % 16);
  }
  // Byte offset of the next unread bit; only meaningful on a 16-bit boundary.
  size_t BytePosition() const { return position_ - static_cast<size_t>(bits_ / 8); }

  bool Overran() const {
    size_t used = position_ - 2 * static_cast<size_t>(bits_ / 16);
    return used > size_ + (size_ & 1);
  }

 private:
  // One word at a time, zeros past the end.
  void RefillNearTheEnd() {
    while (bits_ <= 48) {
      uint64_t word;
      if (position_ + 2 <= size_) {
        word = data_[position_] | (static_cast<uint32_t>(data_[position_ + 1]) << 8);
      } else {
        word = position_ < size_ ? data_[position_] : 0;
      }
      position_ += 2;
      buffer_ |= word << (48 - bits_);
      bits_ += 16;
    }
  }

  // Four 16-bit little-endian words, the first in the top bits.
  static uint64_t FourWords(const uint8_t* p) { return uint64_t{TwoWords(p)} << 32 | TwoWords(p + 4); }
  static uint32_t TwoWords(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
      uint32_t value;
      std::memcpy(&value, p, 4);
      return std::rotl(value, 16);
    }
    return uint32_t{p[1]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[3]} << 8 | p[2];
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;  // may run past size_: the words there read as zero
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

}  // namespace lzx
