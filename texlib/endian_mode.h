// The console byte orders of a format code's endian mode.
#pragma once
#include <cstddef>
#include <cstdint>

// Smallest element or block size, in bytes, the mode can be applied to on its own.
inline uint32_t EndianUnitBytes(uint32_t mode) { return mode == 0 ? 1 : mode == 1 ? 2 : 4; }

// Applies (or, being its own inverse, undoes) an endian mode in place; `count` is a
// multiple of the mode's unit.
void ApplyEndianMode(uint8_t* bytes, std::size_t count, uint32_t mode);
