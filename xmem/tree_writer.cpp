/*
 * Plans and writes one group of code lengths in two passes. PlanGroup first turns the group into
 * pretree items, either zero runs, repeated deltas or single deltas. WriteTreeGroup then counts
 * the symbols of the whole plan, builds the pretree from those counts, and writes the pretree's
 * lengths followed by the coded items. The plan has to be complete before the first bit goes out,
 * because the codes depend on its counts.
 */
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

void PlanGroup(const uint8_t* previous, const uint8_t* lengths, int count, std::vector<PretreeItem>& plan) {
  int x = 0;
  while (x < count) {
    if (lengths[x] == 0) {
      int zeros = 1;
      while (x + zeros < count && lengths[x + zeros] == 0) ++zeros;
      if (zeros >= 4) {
        // Symbol 18 covers 20 to 51 zeros and symbol 17 covers 4 to 19, so 60 zeros become 51
        // (extra 31) and 9 (extra 5). A remainder of one to three is counted again by the outer
        // loop and sent as deltas.
        while (zeros >= 20) {
          int run = std::min(zeros, 51);
          plan.push_back({18, 5, static_cast<uint8_t>(run - 20), 0});
          x += run;
          zeros -= run;
        }
        if (zeros >= 4) {
          plan.push_back({17, 4, static_cast<uint8_t>(zeros - 4), 0});
          x += zeros;
        }
        continue;
      }
    }
    // Symbol 19 only where both the lengths and their previous values repeat, so the
    // run reads the same whichever previous value a decoder takes for it.
    int same = 1;
    while (same < 5 && x + same < count && lengths[x + same] == lengths[x] && previous[x + same] == previous[x]) ++same;
    // Differences are modulo 17, which keeps them in 0..16 for lengths up to 16: previous 3 and
    // new 5 give 15.
    uint8_t delta = static_cast<uint8_t>((previous[x] + 17 - lengths[x]) % 17);
    if (same >= 4) {
      plan.push_back({19, 1, static_cast<uint8_t>(same - 4), delta});
      x += same;
    } else {
      plan.push_back({delta, 0, 0, 0});
      ++x;
    }
  }
}

}  // namespace

void WriteTreeGroup(BitWriter& writer, const uint8_t* previous, const uint8_t* lengths, int count) {
  std::vector<PretreeItem> plan;
  plan.reserve(static_cast<size_t>(count));
  PlanGroup(previous, lengths, count, plan);

  uint32_t frequencies[kPretreeSymbols] = {};
  for (const PretreeItem& item : plan) {
    ++frequencies[item.symbol];
    // The delta after a 19 is sent with a pretree code too, so it must be counted or it might have
    // no code.
    if (item.symbol == 19) ++frequencies[item.delta];
  }
  uint8_t pretreeLengths[kPretreeSymbols];
  uint16_t codes[kPretreeSymbols] = {};
  BuildCodeLengths(frequencies, kPretreeSymbols, kMaxPretreeLength, pretreeLengths);
  BuildCanonicalCodes(pretreeLengths, kPretreeSymbols, codes);
  for (uint8_t length : pretreeLengths) writer.Write(length, 4);
  for (const PretreeItem& item : plan) {
    writer.Write(codes[item.symbol], pretreeLengths[item.symbol]);
    writer.Write(item.extra, item.extraBits);
    if (item.symbol == 19) writer.Write(codes[item.delta], pretreeLengths[item.delta]);
  }
}

}  // namespace lzx
