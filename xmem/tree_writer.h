// Sends a group of tree code lengths as pretree-coded deltas against the previous block.
#pragma once
#include <cstdint>

#include "xmem/bit_writer.h"

namespace lzx {

void WriteTreeGroup(BitWriter& writer, const uint8_t* previous, const uint8_t* lengths, int count);

}  // namespace lzx
