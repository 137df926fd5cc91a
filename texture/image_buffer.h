// An image in memory: the TGA reader's output and the working form of the TGA import.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// How the pixels are laid out. Every loaded image ends as Float4.
enum class PixelKind {
  None = 0,
  Argb32 = 1,    // bytes blue, green, red, alpha
  Rgb24 = 2,     // blue, green, red; widened to four bytes with alpha 255 once decoded
  X1R5G5B5 = 4,  // 16-bit little-endian, 5 bits per colour
  A1R5G5B5 = 5,  // the same with an alpha bit on top
  Palette8 = 7,  // 8-bit index into the palette
  Grey8 = 8,
  Float4 = 10,  // four 32-bit floats red, green, blue, alpha
};

struct ImageBuffer {
  PixelKind kind = PixelKind::None;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;  // bytes per row
  // 256 entries of red, green, blue, alpha while a colour-mapped image is decoded.
  std::unique_ptr<uint8_t[]> palette;

  // Owned pixels; held as floats so that a Float4 image is aligned for them. False when
  // the memory cannot be had (the old pixels are released either way).
  bool Allocate(std::size_t bytes);
  void Release();
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(pixels_.get()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(pixels_.get()); }
  float* Floats() { return pixels_.get(); }
  const float* Floats() const { return pixels_.get(); }
  // Takes over pixels allocated elsewhere (a resampled copy).
  void Adopt(std::unique_ptr<float[]> pixels) { pixels_ = std::move(pixels); }

 private:
  std::unique_ptr<float[]> pixels_;
};

// A Float4 buffer of width x height pixels, or none when it cannot be had.
std::unique_ptr<float[]> NewFloatPixels(uint32_t width, uint32_t height);
// Zeroed bytes (at least one), or nullptr when memory runs out.
std::unique_ptr<uint8_t[]> NewZeroedBytes(std::size_t size);
