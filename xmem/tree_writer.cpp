#include "xmem/tree_writer.h"

#include <algorithm>
#include <vector>

#include "xmem/huffman_encoder.h"
#include "xmem/lzx_format.h"

namespace lzx {

namespace {

struct PretreeItem {
  uint8_t symbol;
  uint8_t extraBits;
  uint8_t extra;
  uint8_t delta;  // for symbol 19: the pretree symbol that follows
};

// Plans are refined this many times against the pretree the plan before would get.
constexpr int kPlanRounds = 3;
// What a pretree symbol no plan has used yet is assumed to cost, in bits.
constexpr uint32_t kUnusedSymbolBits = 7;

uint8_t Delta(const uint8_t* previous, const uint8_t* lengths, int x) {
  return static_cast<uint8_t>((previous[x] + 17 - lengths[x]) % 17);
}

// The cheapest plan for the group under the given pretree symbol costs: each length
// alone, a run of zeros (17: 4..19, 18: 20..51) or a run of equal lengths (19: 4..5).
void PlanGroup(const uint8_t* previous, const uint8_t* lengths, int count, const uint32_t* symbolBits,
               std::vector<PretreeItem>& plan) {
  // bits[x]: cheapest coding of lengths[x..count); choice[x]: its first item.
  std::vector<uint32_t> bits(static_cast<size_t>(count) + 1, 0);
  std::vector<PretreeItem> choice(static_cast<size_t>(count));
  std::vector<int> advance(static_cast<size_t>(count));
  int zerosFrom = 0;  // zeros starting at x
  for (int x = count - 1; x >= 0; --x) {
    zerosFrom = lengths[x] == 0 ? zerosFrom + 1 : 0;
    const uint8_t delta = Delta(previous, lengths, x);
    uint32_t best = symbolBits[delta] + bits[x + 1];
    PretreeItem item{delta, 0, 0, 0};
    int step = 1;
    for (int run = 4; run <= std::min(zerosFrom, 51); ++run) {
      const bool shortRun = run < 20;
      const uint32_t cost = (shortRun ? symbolBits[17] + 4 : symbolBits[18] + 5) + bits[x + run];
      if (cost < best) {
        best = cost;
        item = shortRun ? PretreeItem{17, 4, static_cast<uint8_t>(run - 4), 0}
                        : PretreeItem{18, 5, static_cast<uint8_t>(run - 20), 0};
        step = run;
      }
    }
    // Symbol 19 only where both the lengths and their previous values repeat, so the
    // run reads the same whichever previous value a decoder takes for it.
    int same = 1;
    while (same < 5 && x + same < count && lengths[x + same] == lengths[x] && previous[x + same] == previous[x]) ++same;
    for (int run = 4; run <= same; ++run) {
      const uint32_t cost = symbolBits[19] + 1 + symbolBits[delta] + bits[x + run];
      if (cost < best) {
        best = cost;
        item = {19, 1, static_cast<uint8_t>(run - 4), delta};
        step = run;
      }
    }
    bits[x] = best;
    choice[x] = item;
    advance[x] = step;
  }
  plan.clear();
  for (int x = 0; x < count; x += advance[x]) plan.push_back(choice[x]);
}

void CountPlan(const std::vector<PretreeItem>& plan, uint32_t* frequencies) {
  std::fill(frequencies, frequencies + kPretreeSymbols, 0u);
  for (const PretreeItem& item : plan) {
    ++frequencies[item.symbol];
    if (item.symbol == 19) ++frequencies[item.delta];
  }
}

uint64_t PlanBits(const std::vector<PretreeItem>& plan, const uint8_t* pretreeLengths) {
  uint64_t bits = 0;
  for (const PretreeItem& item : plan) {
    bits += pretreeLengths[item.symbol] + item.extraBits;
    if (item.symbol == 19) bits += pretreeLengths[item.delta];
  }
  return bits;
}

}  // namespace

void WriteTreeGroup(BitWriter& writer, const uint8_t* previous, const uint8_t* lengths, int count) {
  uint32_t symbolBits[kPretreeSymbols];
  std::fill(std::begin(symbolBits), std::end(symbolBits), kUnusedSymbolBits);
  std::vector<PretreeItem> plan, bestPlan;
  uint8_t pretreeLengths[kPretreeSymbols], bestLengths[kPretreeSymbols];
  uint64_t bestBits = ~uint64_t{0};
  for (int round = 0; round < kPlanRounds; ++round) {
    PlanGroup(previous, lengths, count, symbolBits, plan);
    uint32_t frequencies[kPretreeSymbols];
    CountPlan(plan, frequencies);
    BuildCodeLengths(frequencies, kPretreeSymbols, kMaxPretreeLength, pretreeLengths);
    const uint64_t bits = PlanBits(plan, pretreeLengths);
    if (bits < bestBits) {
      bestBits = bits;
      bestPlan = plan;
      std::copy(std::begin(pretreeLengths), std::end(pretreeLengths), bestLengths);
    }
    for (int s = 0; s < kPretreeSymbols; ++s)
      symbolBits[s] = pretreeLengths[s] ? pretreeLengths[s] : kUnusedSymbolBits + 4;
  }
  uint16_t codes[kPretreeSymbols] = {};
  BuildCanonicalCodes(bestLengths, kPretreeSymbols, codes);
  for (uint8_t length : bestLengths) writer.Write(length, 4);
  for (const PretreeItem& item : bestPlan) {
    writer.Write(codes[item.symbol], bestLengths[item.symbol]);
    writer.Write(item.extra, item.extraBits);
    if (item.symbol == 19) writer.Write(codes[item.delta], bestLengths[item.delta]);
  }
}

}  // namespace lzx
