// Chooses where LZX blocks end: adjacent stretches of items are joined while one set of
// trees for both costs less than a set for each.
#pragma once
#include <cstddef>
#include <vector>

#include "xmem/lzx_items.h"

namespace lzx {

// Indices of the first piece of each block, ascending, starting with 0 (empty for no
// pieces). A block never holds more items or matches than the format allows.
std::vector<size_t> SplitIntoBlocks(const std::vector<BlockStats>& pieces);

}  // namespace lzx
