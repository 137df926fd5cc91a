// PNG files in memory, read into and written from 8-bit images through libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "texture/image_buffer.h"

// The largest image a PNG is read into: no TEX is wider or taller than 65535, and
// 2^28 pixels (1 GiB of 8-bit RGBA) is past any texture's size.
constexpr uint32_t kMaxPngSide = 0xFFFF;
constexpr uint64_t kMaxPngPixels = uint64_t(1) << 28;

// Reads a PNG of any colour type and depth libpng reads (palette, grey, grey and alpha,
// RGB, RGBA; 1 to 16 bits per sample, 16 bits rounded to the nearest 8-bit value;
// interlaced or not; tRNS transparency) into image as Argb32: rows top-down of blue,
// green, red and alpha bytes, pitch width * 4. Colour values are kept as stored (no gamma
// applied). False, with image released and error saying why (libpng's own words for a
// damaged file), for anything else: a file cut short, a bad checksum, a size beyond the
// limits above or more pixels than the file's bytes can hold (refused before any memory is
// taken for them).
bool ReadPngRgba(const std::vector<uint8_t>& bytes, ImageBuffer& image, std::string& error);

// The PNG file of an Argb32 image: 8-bit RGBA, no ancillary chunks, so the same image
// always gives the same bytes. Empty when the image is not Argb32, has no pixels or is
// larger than the limits above, or memory runs out.
std::vector<uint8_t> WritePngRgba(const ImageBuffer& image);
