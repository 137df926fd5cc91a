#include "xmem/block_splitter.h"

#include <bit>
#include <cmath>

namespace lzx {

namespace {

// What a block boundary costs: roughly one more set of trees.
constexpr double kTreeCostBits = 1500.0;

// x log2 x for every count a block can hold: blocks are weighed often enough for the
// logarithms to matter.
const std::vector<float> kXLogX = [] {
  std::vector<float> values(kBlockMaxItems + 1, 0.0f);
  for (uint32_t x = 1; x <= kBlockMaxItems; ++x) values[x] = static_cast<float>(x * std::log2(static_cast<double>(x)));
  return values;
}();

double XLogX(uint64_t x) {
  return x < kXLogX.size() ? kXLogX[x] : static_cast<double>(x) * std::log2(static_cast<double>(x));
}

constexpr int kMainWords = (kMaxMainSymbols + 63) / 64;
constexpr int kLengthWords = (kLengthSymbols + 63) / 64;

// The symbols a block uses, so that weighing it visits only those.
struct UsedSymbols {
  uint64_t main[kMainWords];
  uint64_t length[kLengthWords];
};

void MarkUsed(const uint32_t* counts, int symbolCount, uint64_t* words) {
  for (int i = 0; i < symbolCount; ++i) words[i / 64] |= uint64_t{counts[i] != 0} << (i % 64);
}

UsedSymbols UsedBy(const BlockStats& stats) {
  UsedSymbols used{};
  MarkUsed(stats.main, kMaxMainSymbols, used.main);
  MarkUsed(stats.length, kLengthSymbols, used.length);
  return used;
}

// Entropy in bits of countAt(i) over the symbols i whose bits usedWord(w) sets.
template <typename UsedWord, typename CountAt>
double EntropyBits(int words, UsedWord usedWord, CountAt countAt) {
  uint64_t total = 0;
  double sum = 0.0;
  for (int w = 0; w < words; ++w)
    for (uint64_t bits = usedWord(w); bits != 0; bits &= bits - 1) {
      const uint32_t count = countAt(64 * w + std::countr_zero(bits));
      total += count;
      sum += XLogX(count);
    }
  return XLogX(total) - sum;
}

// A block being formed: its counts and the symbols among them in use.
struct Block {
  BlockStats stats;
  UsedSymbols used;
  double bits;  // estimated, under codes fitted to its own counts
};

double EstimateBits(const Block& block) {
  return EntropyBits(
             kMainWords, [&](int w) { return block.used.main[w]; }, [&](int i) { return block.stats.main[i]; }) +
         EntropyBits(
             kLengthWords, [&](int w) { return block.used.length[w]; }, [&](int i) { return block.stats.length[i]; }) +
         static_cast<double>(block.stats.extraBits);
}

double EstimateJoinedBits(const Block& a, const Block& b) {
  return EntropyBits(
             kMainWords, [&](int w) { return a.used.main[w] | b.used.main[w]; },
             [&](int i) { return a.stats.main[i] + b.stats.main[i]; }) +
         EntropyBits(
             kLengthWords, [&](int w) { return a.used.length[w] | b.used.length[w]; },
             [&](int i) { return a.stats.length[i] + b.stats.length[i]; }) +
         static_cast<double>(a.stats.extraBits + b.stats.extraBits);
}

bool FitsOneBlock(const BlockStats& a, const BlockStats& b) {
  return a.items + b.items <= kBlockMaxItems && a.matches + b.matches <= kBlockMaxMatches;
}

}  // namespace

std::vector<size_t> SplitIntoBlocks(const std::vector<BlockStats>& pieces) {
  // Blocks in order, each starting as one piece; the pair that saves most is joined
  // until no join saves anything. Joined blocks stay in place, linked to the next one;
  // the links and savings sit apart from the counts, so the search runs through them fast.
  const size_t count = pieces.size();
  std::vector<Block> blocks(count);
  std::vector<size_t> next(count), previous(count);
  std::vector<double> joinSaving(count);  // from joining a block with the next; <= 0 when it does not pay
  for (size_t i = 0; i < count; ++i) {
    blocks[i].stats = pieces[i];
    blocks[i].used = UsedBy(pieces[i]);
    blocks[i].bits = EstimateBits(blocks[i]);
    next[i] = i + 1;
    previous[i] = i - 1;  // wraps for the first: never read
  }
  auto saving = [&](size_t i) {
    if (next[i] >= count || !FitsOneBlock(blocks[i].stats, blocks[next[i]].stats)) return 0.0;
    return blocks[i].bits + blocks[next[i]].bits + kTreeCostBits - EstimateJoinedBits(blocks[i], blocks[next[i]]);
  };
  for (size_t i = 0; i < count; ++i) joinSaving[i] = saving(i);
  while (count > 0) {
    size_t best = 0;
    for (size_t i = next[0]; i < count; i = next[i])
      if (joinSaving[i] > joinSaving[best]) best = i;
    if (joinSaving[best] <= 0) break;
    Block& kept = blocks[best];
    const Block& gone = blocks[next[best]];
    kept.stats.Add(gone.stats);
    for (int w = 0; w < kMainWords; ++w) kept.used.main[w] |= gone.used.main[w];
    for (int w = 0; w < kLengthWords; ++w) kept.used.length[w] |= gone.used.length[w];
    kept.bits = EstimateBits(kept);
    next[best] = next[next[best]];
    if (next[best] < count) previous[next[best]] = best;
    joinSaving[best] = saving(best);
    if (best > 0) joinSaving[previous[best]] = saving(previous[best]);
  }
  std::vector<size_t> firsts;
  for (size_t i = 0; i < count; i = next[i]) firsts.push_back(i);
  return firsts;
}

}  // namespace lzx
