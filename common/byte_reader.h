// Bounds-checked reading of untrusted bytes. A read past the end sets a sticky failure
// flag and yields zeros; callers check Failed() before acting on what they read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size, bool bigEndian = false)
      : data_(data), size_(size), bigEndian_(bigEndian) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes, bool bigEndian = false)
      : ByteReader(bytes.data(), bytes.size(), bigEndian) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  float F32();
  double F64();
  // Copies count bytes; on a short read copies nothing and fails.
  bool Bytes(void* destination, std::size_t count);
  // A NUL-terminated text of at most maxLength characters; fails when no NUL is found in range.
  std::string CString(std::size_t maxLength = SIZE_MAX);
  // A view of count bytes from here, advancing past them.
  ByteReader Sub(std::size_t count);
  // Points at count bytes from here without copying (nullptr and failure when short).
  const uint8_t* Span(std::size_t count);

  bool Seek(std::size_t position);
  bool Skip(std::size_t count);
  bool Has(std::size_t count) const { return !failed_ && size_ - position_ >= count; }

  std::size_t Position() const { return position_; }
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return size_ - position_; }
  bool Failed() const { return failed_; }
  bool BigEndian() const { return bigEndian_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool bigEndian_;
  bool failed_ = false;
};

// Growable output in a chosen byte order.
class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}

  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value);
  void U32(uint32_t value);
  void U64(uint64_t value);
  void F32(float value);
  void Bytes(const void* data, std::size_t count);
  void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  void PatchU32(std::size_t position, uint32_t value);

  std::size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t>& Data() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool bigEndian_;
};
