// Reading TGA images of every common type into four floats per pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "texlib/status.h"
#include "texture/image_buffer.h"

// Colour-mapped, true-colour (15, 16, 24, 32 bits) and grey images, uncompressed or
// run-length encoded, stored in any of the four pixel orders. On success the image is
// Float4 with its rows top-down; on failure its pixels and palette are released. Returns
// 0, a failure status for an unreadable file or malformed or truncated data, or the
// out-of-memory status.
TexStatus LoadTgaImage(const std::string& fileName, ImageBuffer& image, int workers = 1);

// Why a TGA was refused, for the message its caller prints.
enum class TgaProblem { None, Unreadable, NotSupported, Truncated, RunLengthShort, OutOfMemory };
// "ends before all of its pixels" and so on, to follow the file's name.
const char* TgaProblemText(TgaProblem problem);

// The same for a file already in memory; problem, when given, says why it failed.
TexStatus DecodeTgaImage(const uint8_t* data, std::size_t size, ImageBuffer& image, TgaProblem* problem = nullptr,
                         int workers = 1);

// The width and height its header gives, read before any pixel is decoded; false when the
// data is shorter than a header.
bool ReadTgaSize(const uint8_t* data, std::size_t size, uint32_t& width, uint32_t& height);
