// Writes LZX bits: 16-bit little-endian words, most significant bit first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzx {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& output) : output_(output) {}

  // count 0..32; value must fit in count bits.
  void Write(uint32_t value, int count) {
    buffer_ = (buffer_ << count) | value;
    bits_ += count;
    while (bits_ >= 16) {
      bits_ -= 16;
      uint32_t word = static_cast<uint32_t>(buffer_ >> bits_) & 0xFFFF;
      output_.push_back(static_cast<uint8_t>(word));
      output_.push_back(static_cast<uint8_t>(word >> 8));
    }
  }
  // Zero bits up to the next 16-bit boundary (none when already there).
  void PadToWord() {
    if (bits_ != 0) Write(0, 16 - bits_);
  }
  // Zero bits up to the next boundary, a whole word when already there.
  void PadForRawData() { Write(0, 16 - bits_); }
  // Raw bytes; only on a word boundary.
  void WriteBytes(const uint8_t* bytes, size_t count) { output_.insert(output_.end(), bytes, bytes + count); }

 private:
  std::vector<uint8_t>& output_;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

}  // namespace lzx
