#include "xmem/lzx_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "xmem/bit_writer.h"
#include "xmem/huffman_encoder.h"
#include "xmem/tree_writer.h"

namespace lzx {

namespace {

// What a block boundary costs: roughly one more set of trees.
constexpr double kTreeCostBits = 1500.0;
// Leaves room under the 65279-byte chunk limit for the block's trees.
constexpr uint64_t kChunkBitsLimit = 60000u * 8;
// The fixed tree overhead assumed when comparing a block against storing it raw.
constexpr uint64_t kStoredTreeEstimateBits = 1200;

double EntropyBits(const uint32_t* counts, int symbolCount) {
  uint64_t total = 0;
  for (int i = 0; i < symbolCount; ++i) total += counts[i];
  if (total == 0) return 0.0;
  double bits = static_cast<double>(total) * std::log2(static_cast<double>(total));
  for (int i = 0; i < symbolCount; ++i)
    if (counts[i]) bits -= counts[i] * std::log2(static_cast<double>(counts[i]));
  return bits;
}

// Aligned offsets pay when one value of the low three offset bits stands out.
bool PrefersAligned(const BlockStats& stats) {
  if (stats.matches < 100) return false;
  uint32_t mostFrequent = *std::max_element(stats.aligned, stats.aligned + kAlignedSymbols);
  return mostFrequent > stats.alignedMatches / 5;
}

uint64_t CodedBits(const uint32_t* counts, const uint8_t* lengths, int symbolCount) {
  uint64_t bits = 0;
  for (int i = 0; i < symbolCount; ++i) bits += static_cast<uint64_t>(counts[i]) * lengths[i];
  return bits;
}

}  // namespace

uint64_t Encoder::LargestFrameBits(const Block& block, const uint8_t* mainLengths,
                                   const uint8_t* lengthLengths, const uint8_t* alignedLengths,
                                   uint32_t type) const {
  uint64_t largest = 0;
  for (size_t f = 0; f < block.frames.size(); ++f) {
    size_t endItem = f + 1 < block.frames.size() ? block.frames[f + 1].firstItem : block.items.size();
    uint64_t bits = 0;
    for (size_t i = block.frames[f].firstItem; i < endItem; ++i) {
      Item item = block.items[i];
      if (!IsMatch(item)) {
        bits += mainLengths[item];
        continue;
      }
      uint32_t length = MatchLength(item);
      uint32_t formattedOffset = FormattedOffset(item);
      int slot = SlotOf(formattedOffset);
      bits += mainLengths[MainMatchSymbol(slot, length)] + kSlots.extraBits[slot];
      if (length - kMinMatch >= 7) bits += lengthLengths[length - kMinMatch - 7];
      if (type == kBlockAligned && kSlots.extraBits[slot] >= 3) {
        // The aligned code replaces the three low footer bits counted above.
        bits += alignedLengths[formattedOffset & 7];
        bits -= 3;
      }
    }
    largest = std::max(largest, bits);
  }
  return largest;
}

double EstimateBlockBits(const BlockStats& stats, int mainSymbols) {
  return EntropyBits(stats.main, mainSymbols) + EntropyBits(stats.length, kLengthSymbols) +
         static_cast<double>(stats.extraBits);
}

void Encoder::Block::Clear() {
  items.clear();
  frames.clear();
  stats.Clear();
  estimatedBits = 0;
}

Encoder::Encoder(int windowBits)
    : windowBits_(windowBits), mainSymbols_(kLiterals + kLengthHeaders * SlotCount(windowBits)) {}

void Encoder::Encode(const uint8_t* data, uint32_t size, ChunkSink& sink) {
  data_ = data;
  sink_ = &sink;
  headerWritten_ = false;
  std::memset(previousMain_, 0, sizeof previousMain_);
  std::memset(previousLength_, 0, sizeof previousLength_);
  parser_.Reset(data, size, windowBits_, ParserSettings{});
  pending_.Clear();
  for (uint32_t start = 0; start < size; start += kFrameSize) {
    uint32_t end = std::min(size, start + kFrameSize);
    frame_.Clear();
    parser_.ParseFrame(start, end, frame_.items, frame_.stats);
    double frameBits = EstimateBlockBits(frame_.stats, mainSymbols_);
    if (!pending_.frames.empty() && !ShouldMerge(frame_.stats, frameBits)) {
      Flush(pending_);
      pending_.Clear();
    }
    uint32_t firstItem = static_cast<uint32_t>(pending_.items.size());
    pending_.items.insert(pending_.items.end(), frame_.items.begin(), frame_.items.end());
    const uint32_t* repeats = parser_.Repeats();
    pending_.frames.push_back({start, end - start, firstItem, {repeats[0], repeats[1], repeats[2]}});
    pending_.stats.Add(frame_.stats);
    pending_.estimatedBits = EstimateBlockBits(pending_.stats, mainSymbols_);
  }
  if (!pending_.frames.empty()) Flush(pending_);
}

bool Encoder::ShouldMerge(const BlockStats& frameStats, double frameBits) const {
  const BlockStats& block = pending_.stats;
  if (block.items + frameStats.items > kBlockMaxItems ||
      block.matches + frameStats.matches > kBlockMaxMatches)
    return false;
  BlockStats merged = block;
  merged.Add(frameStats);
  return EstimateBlockBits(merged, mainSymbols_) <=
         pending_.estimatedBits + frameBits + kTreeCostBits;
}

void Encoder::Flush(Block& block) {
  const BlockStats& stats = block.stats;
  const uint32_t type = PrefersAligned(stats) ? kBlockAligned : kBlockVerbatim;
  uint8_t mainLengths[kMaxMainSymbols] = {};
  uint8_t lengthLengths[kLengthSymbols];
  uint8_t alignedLengths[kAlignedSymbols] = {};
  BuildCodeLengths(stats.main, mainSymbols_, kMaxCodeLength, mainLengths);
  BuildCodeLengths(stats.length, kLengthSymbols, kMaxCodeLength, lengthLengths);
  uint64_t bits = CodedBits(stats.main, mainLengths, mainSymbols_) +
                  CodedBits(stats.length, lengthLengths, kLengthSymbols) + stats.extraBits;
  if (type == kBlockAligned) {
    BuildCodeLengths(stats.aligned, kAlignedSymbols, kMaxAlignedLength, alignedLengths);
    bits += CodedBits(stats.aligned, alignedLengths, kAlignedSymbols);
    bits -= 3 * static_cast<uint64_t>(stats.alignedMatches);
  }
  if ((kStoredTreeEstimateBits + bits + 7) / 8 >= stats.bytes) {
    WriteUncompressed(block);
    return;
  }
  if (block.frames.size() > 1 &&
      LargestFrameBits(block, mainLengths, lengthLengths, alignedLengths, type) > kChunkBitsLimit) {
    // One frame could overflow its chunk; per-frame blocks keep each within bounds.
    SplitIntoFrames(block);
    return;
  }
  WriteCompressed(block, type, mainLengths, lengthLengths, alignedLengths);
}

void Encoder::SplitIntoFrames(const Block& block) {
  Block single;
  for (size_t f = 0; f < block.frames.size(); ++f) {
    single.Clear();
    const Frame& frame = block.frames[f];
    uint32_t endItem = f + 1 < block.frames.size() ? block.frames[f + 1].firstItem
                                                   : static_cast<uint32_t>(block.items.size());
    single.items.assign(block.items.begin() + frame.firstItem, block.items.begin() + endItem);
    single.frames.push_back(frame);
    single.frames.back().firstItem = 0;
    for (Item item : single.items) {
      if (IsMatch(item))
        single.stats.AddMatch(MatchLength(item), FormattedOffset(item));
      else
        single.stats.AddLiteral(static_cast<uint8_t>(item));
    }
    Flush(single);
  }
}

void Encoder::StartChunk(BitWriter& writer) {
  chunk_.clear();
  if (!headerWritten_) {
    writer.Write(0, 1);  // no call translation
    headerWritten_ = true;
  }
}

void Encoder::EndChunk(BitWriter& writer, uint32_t frameLength) {
  writer.PadToWord();
  sink_->Chunk(chunk_.data(), chunk_.size(), frameLength);
}

void Encoder::WriteCompressed(const Block& block, uint32_t type, const uint8_t* mainLengths,
                              const uint8_t* lengthLengths, const uint8_t* alignedLengths) {
  uint16_t mainCodes[kMaxMainSymbols] = {};
  uint16_t lengthCodes[kLengthSymbols] = {};
  uint16_t alignedCodes[kAlignedSymbols] = {};
  BuildCanonicalCodes(mainLengths, mainSymbols_, mainCodes);
  BuildCanonicalCodes(lengthLengths, kLengthSymbols, lengthCodes);
  BuildCanonicalCodes(alignedLengths, kAlignedSymbols, alignedCodes);
  const bool aligned = type == kBlockAligned;

  for (size_t f = 0; f < block.frames.size(); ++f) {
    BitWriter writer(chunk_);
    StartChunk(writer);
    if (f == 0) {
      writer.Write(type, 3);
      writer.Write(block.stats.bytes, 24);
      if (aligned)
        for (int i = 0; i < kAlignedSymbols; ++i) writer.Write(alignedLengths[i], 3);
      WriteTreeGroup(writer, previousMain_, mainLengths, kLiterals);
      WriteTreeGroup(writer, previousMain_ + kLiterals, mainLengths + kLiterals,
                     mainSymbols_ - kLiterals);
      WriteTreeGroup(writer, previousLength_, lengthLengths, kLengthSymbols);
      std::memcpy(previousMain_, mainLengths, static_cast<size_t>(mainSymbols_));
      std::memcpy(previousLength_, lengthLengths, kLengthSymbols);
    }
    const Frame& frame = block.frames[f];
    size_t endItem = f + 1 < block.frames.size() ? block.frames[f + 1].firstItem : block.items.size();
    for (size_t i = frame.firstItem; i < endItem; ++i) {
      Item item = block.items[i];
      if (!IsMatch(item)) {
        writer.Write(mainCodes[item], mainLengths[item]);
        continue;
      }
      uint32_t length = MatchLength(item);
      uint32_t formattedOffset = FormattedOffset(item);
      int slot = SlotOf(formattedOffset);
      int symbol = MainMatchSymbol(slot, length);
      writer.Write(mainCodes[symbol], mainLengths[symbol]);
      if (length - kMinMatch >= 7) {
        uint32_t lengthSymbol = length - kMinMatch - 7;
        writer.Write(lengthCodes[lengthSymbol], lengthLengths[lengthSymbol]);
      }
      int extra = kSlots.extraBits[slot];
      uint32_t footer = formattedOffset - kSlots.base[slot];
      if (aligned && extra >= 3) {
        writer.Write(footer >> 3, extra - 3);
        writer.Write(alignedCodes[footer & 7], alignedLengths[footer & 7]);
      } else {
        writer.Write(footer, extra);
      }
    }
    EndChunk(writer, frame.length);
  }
}

void Encoder::WriteUncompressed(const Block& block) {
  for (size_t f = 0; f < block.frames.size(); ++f) {
    BitWriter writer(chunk_);
    StartChunk(writer);
    if (f == 0) {
      writer.Write(kBlockUncompressed, 3);
      writer.Write(block.stats.bytes, 24);
      writer.PadForRawData();
      uint8_t repeats[12];
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
          repeats[4 * r + k] = static_cast<uint8_t>(block.frames.back().repeats[r] >> (8 * k));
      writer.WriteBytes(repeats, sizeof repeats);
    }
    const Frame& frame = block.frames[f];
    writer.WriteBytes(data_ + frame.start, frame.length);
    EndChunk(writer, frame.length);
  }
}

}  // namespace lzx
