#include "xmem/lzx_parser.h"

#include <algorithm>
#include <cmath>

namespace lzx {

namespace {

void CostsFromCounts(const uint32_t* counts, int symbolCount, uint16_t* costs) {
  uint64_t total = 0;
  for (int i = 0; i < symbolCount; ++i) total += counts[i];
  // Unseen symbols are counted as half an occurrence.
  double scale = static_cast<double>(total) + 0.5 * symbolCount;
  for (int i = 0; i < symbolCount; ++i) {
    double bits = std::log2(scale / (counts[i] + 0.5));
    costs[i] = static_cast<uint16_t>(std::clamp(bits, 1.0, 18.0) * 16.0);
  }
}

}  // namespace

void Parser::Reset(const uint8_t* data, uint32_t size, int windowBits,
                   const ParserSettings& settings) {
  data_ = data;
  maxDistance_ = (1u << windowBits) - 3;
  settings_ = settings;
  finder_.Reset(data, size, 1u << windowBits, settings.maxChain, settings.niceLength);
  repeats_[0] = repeats_[1] = repeats_[2] = 1;
  // Until the first frame has taught better: rough costs of plain data.
  std::fill(std::begin(literalCost_), std::end(literalCost_), uint16_t{8 * 16});
  std::fill(std::begin(matchSymbolCost_), std::end(matchSymbolCost_), uint16_t{10 * 16});
  std::fill(std::begin(lengthCost_), std::end(lengthCost_), uint16_t{6 * 16});
}

void Parser::LearnCosts(const BlockStats& stats) {
  uint16_t mainCosts[kMaxMainSymbols];
  CostsFromCounts(stats.main, kMaxMainSymbols, mainCosts);
  std::copy(mainCosts, mainCosts + kLiterals, literalCost_);
  std::copy(mainCosts, mainCosts + kMaxMainSymbols, matchSymbolCost_);
  CostsFromCounts(stats.length, kLengthSymbols, lengthCost_);
}

int32_t Parser::MatchCost(uint32_t formattedOffset, uint32_t length) const {
  int slot = SlotOf(formattedOffset);
  int32_t cost = matchSymbolCost_[MainMatchSymbol(slot, length)] + 16 * kSlots.extraBits[slot];
  if (length - kMinMatch >= 7) cost += lengthCost_[length - kMinMatch - 7];
  return cost;
}

Parser::Choice Parser::Choose(uint32_t position, uint32_t frameStart, uint32_t end) {
  Choice best;
  uint32_t maxLength = std::min<uint32_t>(kMaxMatch, end - position);
  if (maxLength < kMinMatch) return best;
  finder_.InsertUpTo(position);
  const uint8_t* here = data_ + position;
  const uint32_t* prefix = literalPrefix_.data() - frameStart;
  auto consider = [&](uint32_t length, uint32_t formattedOffset) {
    int32_t gain = static_cast<int32_t>(prefix[position + length] - prefix[position]) -
                   MatchCost(formattedOffset, length);
    if (gain > best.gain) best = {length, formattedOffset, gain};
  };

  uint32_t longestRepeat = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    uint32_t distance = repeats_[k];
    if (distance > position) continue;
    uint32_t length = MatchFinder::CommonLength(here, here - distance, maxLength);
    if (length < kMinMatch) continue;
    longestRepeat = std::max(longestRepeat, length);
    consider(length, k);
  }
  if (longestRepeat >= settings_.niceLength || longestRepeat == maxLength) return best;

  MatchCandidate candidates[MatchFinder::kMaxCandidates];
  int found = finder_.Find(position, maxLength, std::min(maxDistance_, position), candidates);
  for (int i = 0; i < found; ++i) {
    const MatchCandidate& candidate = candidates[i];
    if (candidate.length <= longestRepeat &&
        (candidate.distance == repeats_[0] || candidate.distance == repeats_[1] ||
         candidate.distance == repeats_[2]))
      continue;
    uint32_t formattedOffset = candidate.distance + 2;
    for (uint32_t k = 0; k < 3; ++k)
      if (candidate.distance == repeats_[k]) formattedOffset = k;
    consider(candidate.length, formattedOffset);
  }
  return best;
}

void Parser::ParseFrame(uint32_t start, uint32_t end, std::vector<Item>& items,
                        BlockStats& stats) {
  literalPrefix_.resize(end - start + 1);
  literalPrefix_[0] = 0;
  for (uint32_t i = start; i < end; ++i)
    literalPrefix_[i - start + 1] = literalPrefix_[i - start] + literalCost_[data_[i]];

  BlockStats frameStats;
  frameStats.Clear();
  uint32_t position = start;
  Choice current = Choose(position, start, end);
  while (position < end) {
    if (current.length == 0) {
      items.push_back(MakeLiteral(data_[position]));
      frameStats.AddLiteral(data_[position]);
      ++position;
      if (position < end) current = Choose(position, start, end);
      continue;
    }
    if (current.length < settings_.lazyLimit && position + 1 < end) {
      Choice next = Choose(position + 1, start, end);
      if (next.gain > current.gain) {
        items.push_back(MakeLiteral(data_[position]));
        frameStats.AddLiteral(data_[position]);
        ++position;
        current = next;
        continue;
      }
    }
    uint32_t offset = current.formattedOffset;
    if (offset >= 3) {
      repeats_[2] = repeats_[1];
      repeats_[1] = repeats_[0];
      repeats_[0] = offset - 2;
    } else if (offset != 0) {
      std::swap(repeats_[0], repeats_[offset]);
    }
    items.push_back(MakeMatch(current.length, offset));
    frameStats.AddMatch(current.length, offset);
    position += current.length;
    if (position < end) current = Choose(position, start, end);
  }
  LearnCosts(frameStats);
  stats.Add(frameStats);
}

}  // namespace lzx
