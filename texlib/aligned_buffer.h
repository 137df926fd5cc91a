// An owned 16-byte-aligned work buffer; empty when the allocation failed.
#pragma once
#include <cstddef>

#include "common/portability.h"

// Holds one raw allocation for its whole lifetime; test it with operator bool before indexing,
// which checks nothing.
template <typename T>
class AlignedBuffer {
 public:
  // A count whose byte size would wrap std::size_t yields null, not a short buffer.
  explicit AlignedBuffer(std::size_t count)
      : data_(count <= SIZE_MAX / sizeof(T) ? static_cast<T*>(AllocateAligned(count * sizeof(T))) : nullptr) {}
  ~AlignedBuffer() { FreeAligned(data_); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  T* Data() { return data_; }
  T& operator[](std::size_t index) { return data_[index]; }

 private:
  T* data_;
};
