/*
 * Turns a block of bytes into numbers, texts and sub-views, and values back into bytes, in a byte
 * order fixed at construction. Fixed-size reads go through Span, which checks the range before it
 * advances, so position_ never passes size_. The first failure sets failed_ and nothing clears it,
 * so a caller may run a series of reads and ask Failed() once. The reader doesn't own its bytes:
 * they must outlive it and its Sub views.
 */
#include "common/byte_reader.h"

#include <cstring>

#include "common/bytes.h"

const uint8_t* ByteReader::Span(std::size_t count) {
  if (!Has(count)) {
    failed_ = true;
    return nullptr;
  }
  const uint8_t* start = data_ + position_;
  position_ += count;
  return start;
}

uint8_t ByteReader::U8() {
  const uint8_t* p = Span(1);
  return p ? p[0] : 0;
}

uint16_t ByteReader::U16() {
  const uint8_t* p = Span(2);
  return p ? LoadU16(p, bigEndian_) : 0;
}

uint32_t ByteReader::U32() {
  const uint8_t* p = Span(4);
  return p ? LoadU32(p, bigEndian_) : 0;
}

uint64_t ByteReader::U64() {
  const uint8_t* p = Span(8);
  if (!p) return 0;
  const uint64_t first = LoadU32(p, bigEndian_), second = LoadU32(p + 4, bigEndian_);
  // The halves are 64-bit before the shift, so no bits are lost. Little-endian 01 00 00 00 02 00
  // 00 00 gives first 1, second 2 and the value 0x200000001.
  return bigEndian_ ? first << 32 | second : second << 32 | first;
}

float ByteReader::F32() {
  const uint32_t bits = U32();
  float value;
  // Copies the bit pattern; reading it through a cast pointer would break the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double ByteReader::F64() {
  const uint64_t bits = U64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool ByteReader::Bytes(void* destination, std::size_t count) {
  // Nothing is copied, so destination may be null here, but an earlier failure still shows.
  if (count == 0) return !failed_;
  const uint8_t* p = Span(count);
  if (p) std::memcpy(destination, p, count);
  return p != nullptr;
}

std::string ByteReader::CString(std::size_t maxLength) {
  if (failed_) return {};
  const std::size_t limit = Remaining() < maxLength ? Remaining() : maxLength;
  // The NUL itself must lie within limit.
  const void* end = std::memchr(data_ + position_, 0, limit);
  if (!end) {
    failed_ = true;
    return {};
  }
  const std::size_t length = static_cast<std::size_t>(static_cast<const uint8_t*>(end) - (data_ + position_));
  std::string text(reinterpret_cast<const char*>(data_ + position_), length);
  position_ += length + 1;
  return text;
}

ByteReader ByteReader::Sub(std::size_t count) {
  const bool fits = Has(count);
  // The view shares the memory but counts from its own position 0, and a later failure in it
  // doesn't reach this reader.
  ByteReader sub(fits ? data_ + position_ : nullptr, fits ? count : 0, bigEndian_);
  if (fits)
    position_ += count;
  else
    failed_ = sub.failed_ = true;
  return sub;
}

bool ByteReader::Seek(std::size_t position) {
  // The end itself is a valid position. Anything beyond would make the unsigned size_ - position_
  // wrap in Has.
  if (failed_ || position > size_) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

bool ByteReader::Skip(std::size_t count) {
  if (!Has(count)) {
    failed_ = true;
    return false;
  }
  position_ += count;
  return true;
}

void ByteWriter::U16(uint16_t value) {
  uint8_t b[2];
  StoreU16(b, value, bigEndian_);
  Bytes(b, 2);
}

void ByteWriter::U32(uint32_t value) {
  uint8_t b[4];
  StoreU32(b, value, bigEndian_);
  Bytes(b, 4);
}

void ByteWriter::U64(uint64_t value) {
  const uint32_t low = uint32_t(value), high = uint32_t(value >> 32);
  U32(bigEndian_ ? high : low);
  U32(bigEndian_ ? low : high);
}

void ByteWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U32(bits);
}

void ByteWriter::Bytes(const void* data, std::size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  // data must not point into bytes_, because insert may move the storage.
  bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::PatchU32(std::size_t position, uint32_t value) {
  // A field that isn't wholly inside the bytes written so far is left alone; position 8 needs at
  // least 12 bytes.
  if (position + 4 <= bytes_.size()) StoreU32(bytes_.data() + position, value, bigEndian_);
}
