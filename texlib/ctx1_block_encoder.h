// Encoding of one CTX1 block from two channels X and Y.
#pragma once
#include <cstdint>

// `x` and `y` hold 16 values in 0..1, row by row. Writes e0, e1 (X in the high byte) and
// the index word, little-endian.
void EncodeCtx1Block(const float x[16], const float y[16], uint8_t block[8]);
