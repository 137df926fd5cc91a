/*
 * Turns symbol frequencies into prefix codes in two separate steps. BuildCodeLengths takes each
 * used symbol's depth in a Huffman tree, then adjusts the number of codes per length until they
 * fit the limit and leave no gap. BuildCanonicalCodes needs only those lengths to number the
 * codes, so a decoder given the same lengths can rebuild them.
 */
#include "xmem/huffman_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lzx {

namespace {

// Sizes the stack arrays in BuildCodeLengths, which does not check symbolCount against it.
constexpr int kMaxTreeSymbols = 1024;

// Leaf depths of a Huffman tree over the leaves sorted by ascending frequency
// (two-queue construction).
void HuffmanDepths(const uint32_t* sortedFrequencies, int leafCount, int* depths) {
  std::vector<uint64_t> weight(2 * static_cast<size_t>(leafCount));
  std::vector<int> parent(2 * static_cast<size_t>(leafCount), -1);
  for (int i = 0; i < leafCount; ++i) weight[i] = sortedFrequencies[i];
  int nextLeaf = 0;
  int nextInternal = leafCount;
  int created = leafCount;
  auto takeSmallest = [&]() {
    // Merged weights are created in ascending order, so the smallest node is at the front of one
    // queue. A tie takes the leaf, which keeps the tree shallow.
    if (nextLeaf < leafCount && (nextInternal >= created || weight[nextLeaf] <= weight[nextInternal]))
      return nextLeaf++;
    return nextInternal++;
  };
  for (int merge = 0; merge < leafCount - 1; ++merge) {
    int a = takeSmallest();
    int b = takeSmallest();
    weight[created] = weight[a] + weight[b];
    parent[a] = parent[b] = created;
    ++created;
  }
  const int root = created - 1;
  std::vector<int> nodeDepth(static_cast<size_t>(created), 0);
  // A parent's index is above its children's, so walking down from the root finds each parent's
  // depth already set.
  for (int node = root - 1; node >= 0; --node) nodeDepth[node] = nodeDepth[parent[node]] + 1;
  for (int i = 0; i < leafCount; ++i) depths[i] = nodeDepth[i];
}

}  // namespace

void BuildCodeLengths(const uint32_t* frequencies, int symbolCount, int maxLength, uint8_t* lengths) {
  std::memset(lengths, 0, static_cast<size_t>(symbolCount));
  int used[kMaxTreeSymbols];
  int usedCount = 0;
  for (int symbol = 0; symbol < symbolCount; ++symbol)
    if (frequencies[symbol]) used[usedCount++] = symbol;
  if (usedCount == 0) return;
  if (usedCount == 1) {
    // A complete code needs two symbols.
    lengths[used[0]] = 1;
    // Writes index 1 when symbol 0 is the used one, so symbolCount must be at least 2.
    lengths[used[0] == 0 ? 1 : 0] = 1;
    return;
  }
  std::stable_sort(used, used + usedCount, [&](int a, int b) { return frequencies[a] < frequencies[b]; });
  uint32_t sorted[kMaxTreeSymbols];
  for (int i = 0; i < usedCount; ++i) sorted[i] = frequencies[used[i]];
  int depths[kMaxTreeSymbols];
  HuffmanDepths(sorted, usedCount, depths);

  // Clip to the limit, then restore a Kraft sum of exactly 1, counted in units of
  // 2^-maxLength.
  int counts[33] = {};
  for (int i = 0; i < usedCount; ++i) ++counts[std::min(depths[i], maxLength)];
  const int64_t target = int64_t{1} << maxLength;
  int64_t kraft = 0;
  for (int length = 1; length <= maxLength; ++length)
    kraft += static_cast<int64_t>(counts[length]) << (maxLength - length);
  // Lengthening the longest code still below the limit frees the least space. With limit 3, depths
  // 1, 2, 3, 4, 4 clip to a sum of 4+2+3 = 9 against 8; moving the 2 to 3 gives 8.
  while (kraft > target) {
    int length = maxLength - 1;
    while (counts[length] == 0) --length;
    --counts[length];
    ++counts[length + 1];
    kraft -= int64_t{1} << (maxLength - length - 1);
  }
  // The step above can overshoot when it lengthens a shorter code; shortening codes whose gain
  // fits the gap fills it exactly.
  while (kraft < target) {
    int length = maxLength;
    while (counts[length] == 0 || (int64_t{1} << (maxLength - length)) > target - kraft) --length;
    --counts[length];
    ++counts[length - 1];
    kraft += int64_t{1} << (maxLength - length);
  }
  // Longest codes to the rarest symbols.
  int next = 0;
  for (int length = maxLength; length >= 1; --length)
    for (int k = 0; k < counts[length]; ++k) lengths[used[next++]] = static_cast<uint8_t>(length);
}

void BuildCanonicalCodes(const uint8_t* lengths, int symbolCount, uint16_t* codes) {
  int counts[17] = {};
  for (int symbol = 0; symbol < symbolCount; ++symbol) ++counts[lengths[symbol]];
  // Unused symbols take no code space; counting them would shift every first code.
  counts[0] = 0;
  uint32_t nextCode[17] = {};
  uint32_t code = 0;
  // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6, hence the codes 10, 0, 110, 111.
  for (int length = 1; length <= 16; ++length) {
    code = (code + static_cast<uint32_t>(counts[length - 1])) << 1;
    nextCode[length] = code;
  }
  for (int symbol = 0; symbol < symbolCount; ++symbol)
    if (lengths[symbol]) codes[symbol] = static_cast<uint16_t>(nextCode[lengths[symbol]]++);
}

}  // namespace lzx
