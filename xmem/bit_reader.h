// Reads LZX bits: 16-bit little-endian words, most significant bit first. Reading past
// the end yields zero bits; Overran() tells afterwards whether any of them was used.
#pragma once
#include <cstddef>
#include <cstdint>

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

  // Guarantees at least 49 bits in the buffer.
  void Refill() {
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
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;  // may run past size_: the words there read as zero
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

}  // namespace lzx
