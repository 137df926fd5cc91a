#include "xmem/lzx_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.h"
#include "common/portability.h"
#include "xmem/match_copy.h"

namespace lzx {

Decoder::Decoder(int windowBits)
    : windowSize_(1u << windowBits),
      windowMask_((1u << windowBits) - 1),
      mainSymbols_(MainSymbolCount(windowBits)),
      main_(MainSymbolCount(windowBits)),
      length_(kLengthSymbols),
      aligned_(kAlignedSymbols),
      pretree_(kPretreeSymbols) {
  window_ = static_cast<uint8_t*>(AllocateAligned(windowSize_));
  Reset();
}

Decoder::~Decoder() { FreeAligned(window_); }

void Decoder::Reset() {
  rawMode_ = false;
  decoded_ = 0;
  frames_ = 0;
  repeats_[0] = repeats_[1] = repeats_[2] = 1;
  headerRead_ = false;
  translationSize_ = 0;
  blockType_ = 0;
  blockRemaining_ = 0;
  std::memset(mainLengths_, 0, sizeof mainLengths_);
  std::memset(lengthLengths_, 0, sizeof lengthLengths_);
  inPlace_ = nullptr;
  inPlaceEnd_ = nullptr;
}

void Decoder::DecodeInPlace(uint8_t* output, size_t capacity) {
  inPlace_ = output;
  inPlaceEnd_ = output + capacity;
}

bool Decoder::DecodeFrame(const uint8_t* chunk, size_t chunkSize, uint32_t frameLength, uint8_t* output) {
  chunk_ = chunk;
  chunkSize_ = chunkSize;
  readerStart_ = 0;
  reader_.Start(chunk, chunkSize);
  rawPosition_ = 0;  // an uncompressed block carries on at the chunk's first byte
  if (!headerRead_ && !ReadStreamHeader()) return false;
  ChooseTarget(frameLength, output);

  uint32_t done = 0;
  while (done < frameLength) {
    if (blockRemaining_ == 0) {
      if (rawMode_) {
        // The next block header starts right after the raw bytes, on a fresh word.
        readerStart_ = rawPosition_;
        reader_.Start(chunk + rawPosition_, chunkSize - rawPosition_);
        rawMode_ = false;
      }
      if (!ReadBlockHeader()) return false;
    }
    uint32_t run = std::min(blockRemaining_, frameLength - done);
    bool ok = rawMode_   ? CopyRaw(done, run)
              : inPlace_ ? DecodeCompressed<true>(done, run)
                         : DecodeCompressed<false>(done, run);
    if (!ok) return false;
    done += run;
    blockRemaining_ -= run;
  }
  if (!rawMode_ && reader_.Overran()) return false;

  if (!inPlace_) {
    CopyOut(frameLength, output);
    if (translationSize_ != 0 && frames_ < kTranslatedFrames && frameLength > 10) Translate(output, frameLength);
  }
  decoded_ += frameLength;
  ++frames_;
  return true;
}

void Decoder::ChooseTarget(uint32_t frameLength, uint8_t* output) {
  // Leaves the output for a frame that goes elsewhere (one the destination cannot hold),
  // and under translation, which rewrites the output after each frame while later
  // matches need the bytes as they were.
  if (inPlace_ && (translationSize_ != 0 || output != inPlace_ + decoded_ ||
                   static_cast<size_t>(inPlaceEnd_ - output) < frameLength))
    MoveHistoryToWindow();
  frameStart_ = inPlace_ ? static_cast<size_t>(decoded_) : static_cast<size_t>(decoded_) & windowMask_;
}

void Decoder::MoveHistoryToWindow() {
  const size_t kept = static_cast<size_t>(std::min<uint64_t>(decoded_, windowSize_));
  const uint8_t* history = inPlace_ + static_cast<size_t>(decoded_) - kept;
  const size_t index = static_cast<size_t>(decoded_ - kept) & windowMask_;
  const size_t first = std::min<size_t>(kept, windowSize_ - index);
  std::memcpy(window_ + index, history, first);
  std::memcpy(window_, history + first, kept - first);
  inPlace_ = nullptr;
}

bool Decoder::ReadStreamHeader() {
  reader_.Refill();
  if (reader_.Read(1)) {
    uint32_t high = reader_.Read(16);
    translationSize_ = (high << 16) | reader_.Read(16);
  }
  headerRead_ = true;
  return true;
}

bool Decoder::ReadBlockHeader() {
  reader_.Refill();
  uint32_t type = reader_.Read(3);
  uint32_t length = reader_.Read(24);
  if (length == 0) return false;
  switch (type) {
    case kBlockAligned:
      reader_.Refill();
      for (uint8_t& aligned : alignedLengths_) aligned = static_cast<uint8_t>(reader_.Read(3));
      if (!aligned_.Build(alignedLengths_)) return false;
      [[fallthrough]];
    case kBlockVerbatim:
      if (!ReadTreeGroup(mainLengths_, 0, kLiterals) || !ReadTreeGroup(mainLengths_, kLiterals, mainSymbols_) ||
          !main_.Build(mainLengths_) || main_.Empty() || !ReadTreeGroup(lengthLengths_, 0, kLengthSymbols) ||
          !length_.Build(lengthLengths_))
        return false;
      break;
    case kBlockUncompressed: {
      reader_.AlignForRawData();
      size_t position = readerStart_ + reader_.BytePosition();
      if (position > chunkSize_ || chunkSize_ - position < 12) return false;
      for (int i = 0; i < 3; ++i) repeats_[i] = LoadU32(chunk_ + position + 4 * i, false);
      rawPosition_ = position + 12;
      rawMode_ = true;
      break;
    }
    default:
      return false;
  }
  blockType_ = type;
  blockRemaining_ = length;
  return true;
}

bool Decoder::ReadTreeGroup(uint8_t* lengths, int first, int end) {
  uint8_t pretreeLengths[kPretreeSymbols];
  for (int i = 0; i < kPretreeSymbols; ++i) pretreeLengths[i] = static_cast<uint8_t>(reader_.ReadRefilled(4));
  if (!pretree_.Build(pretreeLengths) || pretree_.Empty()) return false;

  int x = first;
  while (x < end) {
    reader_.Refill();
    int symbol = pretree_.Decode(reader_);
    if (symbol <= 16) {
      lengths[x] = static_cast<uint8_t>((lengths[x] + 17 - symbol) % 17);
      ++x;
      continue;
    }
    int run;
    uint8_t value = 0;
    if (symbol == 17) {
      run = 4 + static_cast<int>(reader_.Read(4));
    } else if (symbol == 18) {
      run = 20 + static_cast<int>(reader_.Read(5));
    } else {
      run = 4 + static_cast<int>(reader_.Read(1));
      int delta = pretree_.Decode(reader_);
      if (delta > 16) return false;
      value = static_cast<uint8_t>((lengths[x] + 17 - delta) % 17);
    }
    if (run > end - x) return false;
    std::memset(lengths + x, value, static_cast<size_t>(run));
    x += run;
  }
  return true;
}

template <bool kInPlace>
bool Decoder::DecodeCompressed(uint32_t frameOffset, uint32_t count) {
  // The state the loop changes lives in locals while it runs: each byte it writes through
  // a pointer might, for all the compiler knows, change a member.
  BitReader bits = reader_;
  uint32_t repeats[3] = {repeats_[0], repeats_[1], repeats_[2]};
  const auto mainTree = main_.GetLookup();
  const auto lengthTree = length_.GetLookup();
  const auto alignedTree = aligned_.GetLookup();
  const bool lengthTreeEmpty = length_.Empty();
  const bool alignedBlock = blockType_ == kBlockAligned;
  const bool alignedTreeEmpty = aligned_.Empty();
  uint8_t* const target = kInPlace ? inPlace_ : window_;
  const uint8_t* const targetEnd = inPlaceEnd_;
  const size_t mask = windowMask_;
  // Index i is stream position historyBase + i; in place the two are the same.
  const uint64_t historyBase = kInPlace ? 0 : decoded_ - frameStart_;
  const uint32_t windowSize = windowSize_;
  size_t index = frameStart_ + frameOffset;  // wrapped by the mask in the window
  const size_t end = index + count;
  bool ok = true;
  // Bits on hand: 16 or more at the top of the loop; a code is looked up in those while
  // the reader refills to 49 or more, so 33 are left after it. That covers a footer of
  // up to 17 bits; 14 bits of an aligned footer leave the 16 its code is looked up in.
  bits.Refill();
  while (index < end) {
    int symbol = mainTree.DecodeRefilling(bits);
    if (symbol < kLiterals) {
      target[kInPlace ? index : index & mask] = static_cast<uint8_t>(symbol);
      ++index;
      continue;
    }
    symbol -= kLiterals;
    int slot = symbol >> 3;
    uint32_t length = static_cast<uint32_t>(symbol & 7) + kMinMatch;
    if ((symbol & 7) == 7) {
      if (lengthTreeEmpty) {
        ok = false;
        break;
      }
      length += static_cast<uint32_t>(lengthTree.DecodeRefilling(bits));
    }
    uint32_t distance;
    if (slot < 3) {
      if (slot != 0) std::swap(repeats[0], repeats[slot]);
      distance = repeats[0];
    } else {
      const int extra = kSlots.extraBits[slot];
      uint32_t footer;
      if (alignedBlock && extra >= 3) {
        footer = bits.ReadUpTo32(extra - 3) << 3;
        if (alignedTreeEmpty) {
          ok = false;
          break;
        }
        footer |= static_cast<uint32_t>(alignedTree.DecodeRefilling(bits));
      } else {
        footer = bits.ReadUpTo32(extra);
      }
      distance = kSlots.base[slot] + footer - 2;
      repeats[2] = repeats[1];
      repeats[1] = repeats[0];
      repeats[0] = distance;
    }
    // A distance from 1 to what both the window and the stream so far hold (0 wraps round).
    const uint64_t reach = std::min<uint64_t>(windowSize, historyBase + index);
    if (length > end - index || distance - 1 >= reach) {
      ok = false;
      break;
    }
    if constexpr (kInPlace) {
      uint8_t* to = target + index;
      if (static_cast<size_t>(targetEnd - to) >= length + kMatchCopySlack)
        CopyMatchWide(to, to - distance, distance, length);
      else
        CopyMatchExact(to, to - distance, distance, length);
    } else {
      CopyMatchInWindow(index & mask, distance, length);
    }
    index += length;
  }
  reader_ = bits;
  for (int i = 0; i < 3; ++i) repeats_[i] = repeats[i];
  return ok;
}

// Exact copies only: the bytes just past the match are history still to be read.
void Decoder::CopyMatchInWindow(size_t destination, uint32_t distance, uint32_t length) {
  const size_t mask = windowMask_;
  const size_t source = (destination - distance) & mask;
  if (destination + length <= windowSize_ && source + length <= windowSize_) {
    // History from the far end of the window is read before it is overwritten.
    if (source > destination)
      std::memmove(window_ + destination, window_ + source, length);
    else
      CopyMatchExact(window_ + destination, window_ + source, distance, length);
    return;
  }
  for (uint32_t i = 0; i < length; ++i) window_[(destination + i) & mask] = window_[(source + i) & mask];
}

bool Decoder::CopyRaw(uint32_t frameOffset, uint32_t count) {
  if (rawPosition_ > chunkSize_ || chunkSize_ - rawPosition_ < count) return false;
  const uint8_t* from = chunk_ + rawPosition_;
  rawPosition_ += count;
  if (inPlace_) {
    std::memcpy(inPlace_ + frameStart_ + frameOffset, from, count);
    return true;
  }
  size_t destination = (frameStart_ + frameOffset) & windowMask_;
  size_t first = std::min<size_t>(count, windowSize_ - destination);
  std::memcpy(window_ + destination, from, first);
  std::memcpy(window_, from + first, count - first);
  return true;
}

void Decoder::CopyOut(uint32_t count, uint8_t* output) const {
  size_t first = std::min<size_t>(count, windowSize_ - frameStart_);
  std::memcpy(output, window_ + frameStart_, first);
  std::memcpy(output + first, window_, count - first);
}

void Decoder::Translate(uint8_t* output, uint32_t count) const {
  const int64_t size = translationSize_;
  const int64_t frameStart = static_cast<int64_t>(decoded_);
  for (uint32_t i = 0; i + 10 < count;) {
    if (output[i] != 0xE8) {
      ++i;
      continue;
    }
    int64_t position = frameStart + i;
    int64_t value = static_cast<int32_t>(LoadU32(output + i + 1, false));
    if (value >= -position && value < size) {
      uint32_t translated = static_cast<uint32_t>(value >= 0 ? value - position : value + size);
      StoreU32(output + i + 1, translated, false);
    }
    i += 5;
  }
}

}  // namespace lzx
