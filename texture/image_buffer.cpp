/*
 * Allocates the blocks that hold pixels and other image bytes without throwing: a request that
 * fails comes back as false or null. A block that is had goes through PreferLargePages before
 * anything is written to it.
 */
#include "texture/image_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/portability.h"

bool ImageBuffer::Allocate(std::size_t bytes) {
  // Freed first, so that the old and the new pixels are not held at the same time.
  pixels_.reset();
  // Always one float more than the whole ones, which covers a remainder and an empty request: 10
  // bytes give 3 floats, 0 bytes give 1.
  const std::size_t floats = bytes / sizeof(float) + 1;
  pixels_.reset(new (std::nothrow) float[floats]);
  if (pixels_) PreferLargePages(pixels_.get(), floats * sizeof(float));
  return pixels_ != nullptr;
}

void ImageBuffer::Release() {
  pixels_.reset();
  palette.reset();
}

std::unique_ptr<float[]> NewFloatPixels(uint32_t width, uint32_t height) {
  const uint64_t count = uint64_t(width) * height * 4;
  if (count > SIZE_MAX / sizeof(float)) return nullptr;
  // A zero side still gets one float, so an empty image is not mistaken for a failed allocation.
  const std::size_t floats = count == 0 ? 1 : std::size_t(count);
  std::unique_ptr<float[]> pixels(new (std::nothrow) float[floats]);
  if (pixels) PreferLargePages(pixels.get(), floats * sizeof(float));
  return pixels;
}

std::unique_ptr<uint8_t[]> NewZeroedBytes(std::size_t size) {
  const std::size_t bytes = size == 0 ? 1 : size;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
  if (block) {
    PreferLargePages(block.get(), bytes);
    std::memset(block.get(), 0, bytes);
  }
  return block;
}
