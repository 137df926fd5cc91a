#include "xmem/lzx_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lzx {

namespace {

// Match candidates looked at per position.
constexpr int kMaxChain = 48;
// A match this long is taken without weighing others.
constexpr uint32_t kNiceLength = 22;
// Matches are tried at every length up to this, and beyond it only at their full length.
constexpr uint32_t kAllLengths = 16;
// Marks, inside the parse only, a match taken shorter than it was found.
constexpr Item kCutShort = 1u << 30;
// Frames that look like compressed data get no search: bytes spread this evenly...
constexpr double kCompressedBitsPerByte = 7.9;
// ...with four-byte repeats at fewer than one position in this many.
constexpr uint32_t kCompressedRepeatShare = 100;
constexpr uint32_t kCompressedCheckBytes = 4096;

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

void Parser::Reset(const uint8_t* data, uint32_t size, int windowBits) {
  data_ = data;
  size_ = size;
  maxDistance_ = (1u << windowBits) - 3;
  mainSymbols_ = MainSymbolCount(windowBits);
  finder_.Reset(data, size, 1u << windowBits, kMaxChain, kNiceLength);
  repeats_ = kInitialRepeats;
  learnt_.Clear();
  // Until the first frame has taught better: rough costs of plain data.
  std::fill(costs_.main, costs_.main + kLiterals, uint16_t{8 * 16});
  std::fill(costs_.main + kLiterals, costs_.main + kMaxMainSymbols, uint16_t{10 * 16});
  std::fill(std::begin(costs_.length), std::end(costs_.length), uint16_t{6 * 16});
}

void Parser::LearnCosts(const BlockStats& frameStats) {
  // The latest frame counts most, those before it by half each time.
  for (int i = 0; i < mainSymbols_; ++i) learnt_.main[i] = learnt_.main[i] / 2 + frameStats.main[i];
  for (int i = 0; i < kLengthSymbols; ++i) learnt_.length[i] = learnt_.length[i] / 2 + frameStats.length[i];
  CostsFromCounts(learnt_.main, mainSymbols_, costs_.main);
  CostsFromCounts(learnt_.length, kLengthSymbols, costs_.length);
}

void Parser::ShortestPath(uint32_t start, uint32_t end, MatchSource source, BlockStats& stats) {
  const uint32_t count = end - start;
  if (source == MatchSource::kSearchAndKeep) {
    kept_.clear();
    keptFirst_.assign(count, 0);
    keptCount_.assign(count, 0);
  }
  nodes_.resize(count + 1);
  std::fill(nodes_.begin() + 1, nodes_.end(), ~uint64_t{0});
  nodes_[0] = 0;
  repeatsAt_[0] = repeats_;
  Costs& costs = costs_;
  for (uint32_t length = kMinMatch; length <= kMaxMatch; ++length)
    costs.lengthTail[length] = length - kMinMatch >= 7 ? costs.length[length - kMinMatch - 7] : 0;

  // Cost and item in one word, so that keeping the cheaper is a branch-free minimum.
  auto relax = [&](uint32_t to, uint32_t cost, Item item) {
    uint64_t& there = nodes_[to];
    there = std::min(there, uint64_t{cost} << 32 | item);
  };
  // Every length of a match up to kAllLengths, then its full length only.
  auto relaxLengths = [&](uint32_t i, uint32_t from, uint32_t length, uint32_t base, int slot,
                          uint32_t formattedOffset) {
    const uint16_t* symbolCosts = costs.main + MainMatchSymbol(slot, kMinMatch);
    for (uint32_t l = from; l <= length; l = l < kAllLengths || l == length ? l + 1 : length)
      relax(i + l, base + symbolCosts[std::min<uint32_t>(l - kMinMatch, 7)] + costs.lengthTail[l],
            MakeMatch(l, formattedOffset) | (l < length ? kCutShort : 0));
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t here = static_cast<uint32_t>(nodes_[i] >> 32);
    const Item arrival = static_cast<Item>(nodes_[i]);
    if (i > 0) repeatsAt_[i % kRing] = RepeatsAfter(repeatsAt_[(i - ItemLength(arrival)) % kRing], arrival);
    const RepeatSet& repeats = repeatsAt_[i % kRing];
    const uint32_t position = start + i;
    const uint8_t* bytes = data_ + position;
    relax(i + 1, here + costs.main[*bytes], MakeLiteral(*bytes));
    const uint32_t maxLength = std::min<uint32_t>(kMaxMatch, count - i);
    if (maxLength < kMinMatch) continue;

    uint32_t longest = 0;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t distance = repeats.r[k];
      if (distance > position || (k > 0 && distance == repeats.r[0]) || (k == 2 && distance == repeats.r[1])) continue;
      const uint8_t* from = bytes - distance;
      if (from[0] != bytes[0] || from[1] != bytes[1]) continue;
      const uint32_t length = MatchFinder::CommonLength(bytes, from, maxLength);
      relaxLengths(i, kMinMatch, length, here, static_cast<int>(k), k);
      longest = std::max(longest, length);
    }

    // Inside a match taken shorter than found, new matches seldom pay: no search there.
    if ((arrival & kCutShort) == 0 || source == MatchSource::kKept) {
      MatchCandidate searched[MatchFinder::kMaxCandidates];
      const MatchCandidate* candidates = searched;
      int found;
      if (source == MatchSource::kKept) {
        candidates = kept_.data() + keptFirst_[i];
        found = keptCount_[i];
      } else {
        finder_.InsertUpTo(position);
        found = finder_.Find(position, maxLength, std::min(maxDistance_, position), searched);
        if (source == MatchSource::kSearchAndKeep) {
          keptFirst_[i] = static_cast<uint32_t>(kept_.size());
          keptCount_[i] = static_cast<uint8_t>(found);
          kept_.insert(kept_.end(), searched, searched + found);
        }
      }
      uint32_t from = kMinMatch;
      for (int c = 0; c < found; ++c) {
        const uint32_t distance = candidates[c].distance;
        const uint32_t length = candidates[c].length;
        longest = std::max(longest, length);
        if (distance == repeats.r[0] || distance == repeats.r[1] || distance == repeats.r[2]) {
          from = std::max(from, length + 1);  // the repeat above covers these lengths
          continue;
        }
        const int slot = SlotOf(distance + 2);
        relaxLengths(i, from, length, here + 16u * kSlots.extraBits[slot], slot, distance + 2);
        from = std::max(from, length + 1);
      }
    }
    // A long match is taken as found: the positions it covers are not expanded.
    if (longest >= kNiceLength) i += longest - 1;
  }
  const Item last = static_cast<Item>(nodes_[count]);
  pathRepeats_ = RepeatsAfter(repeatsAt_[(count - ItemLength(last)) % kRing], last);

  path_.clear();
  for (uint32_t i = count; i > 0;) {
    const Item item = static_cast<Item>(nodes_[i]) & ~kCutShort;
    path_.push_back(item);
    i -= ItemLength(item);
  }
  std::reverse(path_.begin(), path_.end());
  for (Item item : path_) stats.AddItem(item);
}

bool Parser::LooksCompressed(uint32_t start, uint32_t end) const {
  const uint32_t size = end - start;
  if (size < kCompressedCheckBytes) return false;
  uint32_t counts[256] = {};
  for (uint32_t i = start; i < end; ++i) ++counts[data_[i]];
  double bits = 0;
  for (uint32_t count : counts)
    if (count) bits -= count * std::log2(count / static_cast<double>(size));
  if (bits < kCompressedBitsPerByte * size) return false;
  // Evenly spread bytes can still repeat (copied records): count four-byte repeats.
  uint16_t seen[1 << 12];
  std::fill(std::begin(seen), std::end(seen), uint16_t{0xFFFF});
  uint32_t repeats = 0;
  for (uint32_t i = start; i + 4 <= end; ++i) {
    uint32_t value;
    std::memcpy(&value, data_ + i, 4);
    uint16_t& slot = seen[(value * 2654435761u) >> 20];
    if (slot != 0xFFFF && std::memcmp(data_ + start + slot, data_ + i, 4) == 0) ++repeats;
    slot = static_cast<uint16_t>(i - start);
  }
  return repeats * kCompressedRepeatShare < size;
}

void Parser::ParseFrame(uint32_t start, uint32_t end, std::vector<Item>& items) {
  if (LooksCompressed(start, end)) {
    // It will be stored; the costs learnt so far stay for the frames after it.
    for (uint32_t i = start; i < end; ++i) items.push_back(MakeLiteral(data_[i]));
    return;
  }
  BlockStats frameStats;
  frameStats.Clear();
  if (start == 0 && end == size_) {
    // A stream of one frame has no frame before to learn from: parse it again, priced
    // by what the first parse used.
    ShortestPath(start, end, MatchSource::kSearchAndKeep, frameStats);
    LearnCosts(frameStats);
    frameStats.Clear();
    ShortestPath(start, end, MatchSource::kKept, frameStats);
  } else {
    ShortestPath(start, end, MatchSource::kSearch, frameStats);
  }
  LearnCosts(frameStats);
  repeats_ = pathRepeats_;
  items.insert(items.end(), path_.begin(), path_.end());
}

}  // namespace lzx
