#include "xmem/lzx_encoder.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "xmem/block_splitter.h"
#include "xmem/huffman_encoder.h"
#include "xmem/tree_writer.h"

namespace lzx {

namespace {

// Block ends are weighed at this many places per frame...
constexpr uint32_t kPiecesPerFrame = 16;
// ...over this many frames at a time; the last block of each round stays open for the next.
constexpr uint32_t kFramesPerRound = 32;
// The fixed tree overhead assumed when comparing a block against storing it raw.
constexpr uint64_t kStoredTreeEstimateBits = 1200;
// A chunk holds at most 0xFEFF bytes, the last word padded. A block starts at most once
// per piece, its header and trees taking at most kHeaderBoundBits; each block's share of
// a chunk may exceed its bytes stored raw by kChunkShareSlackBits.
constexpr uint64_t kChunkLimitBits = 0xFEFF * 8 - 15;
constexpr uint64_t kHeaderBoundBits =
    3 + 24 + 3 * kAlignedSymbols + 3 * 4 * kPretreeSymbols + kMaxPretreeLength * (kMaxMainSymbols + kLengthSymbols);
constexpr uint64_t kChunkShareSlackBits =
    (kChunkLimitBits - 8 * kFrameSize - kPiecesPerFrame * kHeaderBoundBits) / (kPiecesPerFrame + 1);
static_assert(kChunkLimitBits > 8 * kFrameSize + kPiecesPerFrame * kHeaderBoundBits);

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

Encoder::Encoder(int windowBits) : windowBits_(windowBits), mainSymbols_(MainSymbolCount(windowBits)) {
  // A round holds at most this many pieces, its own and the open block's; reserved at once,
  // the counts never double past it (each piece's counts take several kilobytes).
  constexpr std::size_t kPiecesPerRound = kFramesPerRound * kPiecesPerFrame + 1;
  pieces_.reserve(kPiecesPerRound);
  pieceStats_.reserve(kPiecesPerRound);
}

void Encoder::Encode(const uint8_t* data, uint32_t size, ChunkSink& sink) {
  data_ = data;
  size_ = size;
  sink_ = &sink;
  std::memset(previousMain_, 0, sizeof previousMain_);
  std::memset(previousLength_, 0, sizeof previousLength_);
  parser_.Reset(data, size, windowBits_);
  items_.clear();
  pieces_.clear();
  pieceStats_.clear();
  written_ = chunkStart_ = 0;
  chunk_.clear();
  writer_.Write(0, 1);  // no call translation
  uint32_t framesParsed = 0;
  for (uint32_t start = 0; start < size; start += kFrameSize) {
    const uint32_t end = std::min(size, start + kFrameSize);
    const RepeatSet repeats = parser_.Repeats();
    const uint32_t firstItem = static_cast<uint32_t>(items_.size());
    parser_.ParseFrame(start, end, items_);
    parsedEnd_ = end;
    CutIntoPieces(start, firstItem, repeats);
    if (++framesParsed % kFramesPerRound == 0 && end < size) WriteBlocks(false);
  }
  WriteBlocks(true);
}

void Encoder::CutIntoPieces(uint32_t frameStart, uint32_t firstItem, const RepeatSet& repeats) {
  const uint32_t itemCount = static_cast<uint32_t>(items_.size()) - firstItem;
  pieces_.push_back({firstItem, frameStart, repeats});
  BlockStats stats;
  stats.Clear();
  uint32_t position = frameStart;
  RepeatSet current = repeats;
  // Pieces start near kPiecesPerFrame - 1 evenly spaced items, at the first even position
  // from there, so that a stored block never has an odd length followed by more data.
  auto cutPoint = [&](uint32_t k) { return firstItem + itemCount * k / kPiecesPerFrame; };
  uint32_t cut = 1;
  uint32_t nextCut = std::max(firstItem + 1, cutPoint(1));
  for (uint32_t i = firstItem; i < items_.size(); ++i) {
    if (i >= nextCut && position % 2 == 0) {
      pieceStats_.push_back(stats);
      stats.Clear();
      pieces_.push_back({i, position, current});
      while (cut < kPiecesPerFrame && cutPoint(cut) <= i) ++cut;
      nextCut = cut < kPiecesPerFrame ? cutPoint(cut) : UINT32_MAX;
    }
    stats.AddItem(items_[i]);
    position += ItemLength(items_[i]);
    current = RepeatsAfter(current, items_[i]);
  }
  pieceStats_.push_back(stats);
}

void Encoder::WriteBlocks(bool final) {
  const std::vector<size_t> firsts = SplitIntoBlocks(pieceStats_);
  const size_t toWrite = final ? firsts.size() : firsts.size() - 1;
  BlockStats stats;
  for (size_t b = 0; b < toWrite; ++b) {
    const size_t endPiece = b + 1 < firsts.size() ? firsts[b + 1] : pieces_.size();
    const Piece& first = pieces_[firsts[b]];
    const bool last = endPiece == pieces_.size();
    Span span{first.firstItem, last ? static_cast<uint32_t>(items_.size()) : pieces_[endPiece].firstItem, first.start,
              last ? parsedEnd_ : pieces_[endPiece].start, first.repeats};
    stats = pieceStats_[firsts[b]];
    for (size_t p = firsts[b] + 1; p < endPiece; ++p) stats.Add(pieceStats_[p]);
    WriteBlock(span, stats);
  }
  if (final) return;
  // The open block goes on as one piece.
  Piece open = pieces_[firsts.back()];
  stats = pieceStats_[firsts.back()];
  for (size_t p = firsts.back() + 1; p < pieces_.size(); ++p) stats.Add(pieceStats_[p]);
  items_.erase(items_.begin(), items_.begin() + open.firstItem);
  open.firstItem = 0;
  pieces_.assign(1, open);
  pieceStats_.assign(1, stats);
}

void Encoder::WriteBlock(const Span& span, const BlockStats& stats) {
  Codes codes;
  codes.type = PrefersAligned(stats) ? kBlockAligned : kBlockVerbatim;
  std::memset(codes.main, 0, sizeof codes.main);
  std::memset(codes.aligned, 0, sizeof codes.aligned);
  BuildCodeLengths(stats.main, mainSymbols_, kMaxCodeLength, codes.main);
  BuildCodeLengths(stats.length, kLengthSymbols, kMaxCodeLength, codes.length);
  uint64_t bits = CodedBits(stats.main, codes.main, mainSymbols_) +
                  CodedBits(stats.length, codes.length, kLengthSymbols) + stats.extraBits;
  if (codes.type == kBlockAligned) {
    BuildCodeLengths(stats.aligned, kAlignedSymbols, kMaxAlignedLength, codes.aligned);
    bits += CodedBits(stats.aligned, codes.aligned, kAlignedSymbols);
    bits -= 3 * static_cast<uint64_t>(stats.alignedMatches);
  }
  if ((kStoredTreeEstimateBits + bits + 7) / 8 >= stats.bytes) {
    WriteStored(span);
  } else if (!FitsChunks(span, codes)) {
    WritePerFrame(span);
  } else {
    WriteCompressed(span, stats, codes);
  }
}

// Whether the block's share of every chunk it touches stays near its size stored raw.
bool Encoder::FitsChunks(const Span& span, const Codes& codes) const {
  if (span.start / kFrameSize == (span.end - 1) / kFrameSize) return true;  // it was weighed whole
  uint64_t bits = 0;
  uint32_t position = span.start;
  uint32_t shareStart = span.start;
  for (uint32_t i = span.firstItem; i < span.endItem; ++i) {
    const Item item = items_[i];
    if (IsMatch(item)) {
      const MatchCode code = CodeMatch(MatchLength(item), FormattedOffset(item));
      bits += codes.main[code.mainSymbol] + code.extraBits;
      if (code.lengthSymbol >= 0) bits += codes.length[code.lengthSymbol];
      if (codes.type == kBlockAligned && code.extraBits >= 3) {
        bits += codes.aligned[code.footer & 7];
        bits -= 3;  // the aligned code stands in for three footer bits
      }
      position += MatchLength(item);
    } else {
      bits += codes.main[item];
      ++position;
    }
    if (position % kFrameSize == 0 || position == span.end) {
      if (bits > 8 * uint64_t{position - shareStart} + kChunkShareSlackBits) return false;
      bits = 0;
      shareStart = position;
    }
  }
  return true;
}

// A block with a frame its codes suit badly: one block per frame, each weighed alone.
void Encoder::WritePerFrame(const Span& span) {
  Span part{span.firstItem, span.firstItem, span.start, span.start, span.repeats};
  RepeatSet repeats = span.repeats;
  BlockStats stats;
  stats.Clear();
  for (uint32_t i = span.firstItem; i < span.endItem; ++i) {
    stats.AddItem(items_[i]);
    repeats = RepeatsAfter(repeats, items_[i]);
    part.end += ItemLength(items_[i]);
    part.endItem = i + 1;
    if (part.end % kFrameSize == 0 || part.end == span.end) {
      WriteBlock(part, stats);
      part = {part.endItem, part.endItem, part.end, part.end, repeats};
      stats.Clear();
    }
  }
}

void Encoder::Advance(uint32_t bytes) {
  written_ += bytes;
  if (written_ % kFrameSize != 0 && written_ != size_) return;
  writer_.PadToWord();
  sink_->Chunk(chunk_.data(), chunk_.size(), written_ - chunkStart_);
  chunk_.clear();
  chunkStart_ = written_;
}

void Encoder::WriteCompressed(const Span& span, const BlockStats& stats, const Codes& codes) {
  uint16_t mainCodes[kMaxMainSymbols] = {};
  uint16_t lengthCodes[kLengthSymbols] = {};
  uint16_t alignedCodes[kAlignedSymbols] = {};
  BuildCanonicalCodes(codes.main, mainSymbols_, mainCodes);
  BuildCanonicalCodes(codes.length, kLengthSymbols, lengthCodes);
  BuildCanonicalCodes(codes.aligned, kAlignedSymbols, alignedCodes);
  const bool aligned = codes.type == kBlockAligned;

  writer_.Write(codes.type, 3);
  writer_.Write(stats.bytes, 24);
  if (aligned)
    for (int i = 0; i < kAlignedSymbols; ++i) writer_.Write(codes.aligned[i], 3);
  WriteTreeGroup(writer_, previousMain_, codes.main, kLiterals);
  WriteTreeGroup(writer_, previousMain_ + kLiterals, codes.main + kLiterals, mainSymbols_ - kLiterals);
  WriteTreeGroup(writer_, previousLength_, codes.length, kLengthSymbols);
  std::memcpy(previousMain_, codes.main, static_cast<size_t>(mainSymbols_));
  std::memcpy(previousLength_, codes.length, kLengthSymbols);

  for (uint32_t i = span.firstItem; i < span.endItem; ++i) {
    const Item item = items_[i];
    if (!IsMatch(item)) {
      writer_.Write(mainCodes[item], codes.main[item]);
      Advance(1);
      continue;
    }
    const MatchCode code = CodeMatch(MatchLength(item), FormattedOffset(item));
    writer_.Write(mainCodes[code.mainSymbol], codes.main[code.mainSymbol]);
    if (code.lengthSymbol >= 0) writer_.Write(lengthCodes[code.lengthSymbol], codes.length[code.lengthSymbol]);
    if (aligned && code.extraBits >= 3) {
      writer_.Write(code.footer >> 3, code.extraBits - 3);
      writer_.Write(alignedCodes[code.footer & 7], codes.aligned[code.footer & 7]);
    } else {
      writer_.Write(code.footer, code.extraBits);
    }
    Advance(MatchLength(item));
  }
}

void Encoder::WriteStored(const Span& span) {
  RepeatSet after = span.repeats;
  for (uint32_t i = span.firstItem; i < span.endItem; ++i) after = RepeatsAfter(after, items_[i]);
  writer_.Write(kBlockUncompressed, 3);
  writer_.Write(span.end - span.start, 24);
  writer_.PadForRawData();
  uint8_t repeats[12];
  for (int r = 0; r < 3; ++r) StoreU32(repeats + 4 * r, after.r[r], false);
  writer_.WriteBytes(repeats, sizeof repeats);
  for (uint32_t position = span.start; position < span.end;) {
    const uint32_t frameEnd = std::min(span.end, (position / kFrameSize + 1) * kFrameSize);
    writer_.WriteBytes(data_ + position, frameEnd - position);
    Advance(frameEnd - position);
    position = frameEnd;
  }
}

}  // namespace lzx
