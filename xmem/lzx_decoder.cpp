#include "xmem/lzx_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.h"
#include "common/portability.h"

namespace lzx {

Decoder::Decoder(int windowBits)
    : windowSize_(1u << windowBits),
      windowMask_((1u << windowBits) - 1),
      mainSymbols_(MainSymbolCount(windowBits)),
      main_(MainSymbolCount(windowBits), 11),
      length_(kLengthSymbols, 10),
      aligned_(kAlignedSymbols, 7),
      pretree_(kPretreeSymbols, 8) {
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
}

bool Decoder::DecodeFrame(const uint8_t* chunk, size_t chunkSize, uint32_t frameLength,
                          uint8_t* output) {
  chunk_ = chunk;
  chunkSize_ = chunkSize;
  readerStart_ = 0;
  reader_.Start(chunk, chunkSize);
  rawPosition_ = 0;  // an uncompressed block carries on at the chunk's first byte
  frameStart_ = static_cast<uint32_t>(decoded_) & windowMask_;
  if (!headerRead_ && !ReadStreamHeader()) return false;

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
    bool ok = rawMode_ ? CopyRaw(done, run) : DecodeCompressed(done, run);
    if (!ok) return false;
    done += run;
    blockRemaining_ -= run;
  }
  if (!rawMode_ && reader_.Overran()) return false;

  CopyOut(frameLength, output);
  if (translationSize_ != 0 && frames_ < kTranslatedFrames && frameLength > 10)
    Translate(output, frameLength);
  decoded_ += frameLength;
  ++frames_;
  return true;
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
      if (!ReadTreeGroup(mainLengths_, 0, kLiterals) ||
          !ReadTreeGroup(mainLengths_, kLiterals, mainSymbols_) || !main_.Build(mainLengths_) ||
          main_.Empty() || !ReadTreeGroup(lengthLengths_, 0, kLengthSymbols) ||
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
  for (int i = 0; i < kPretreeSymbols; ++i)
    pretreeLengths[i] = static_cast<uint8_t>(reader_.ReadRefilled(4));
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

bool Decoder::DecodeCompressed(uint32_t frameOffset, uint32_t count) {
  uint8_t* window = window_;
  const uint32_t mask = windowMask_;
  const uint32_t end = frameOffset + count;
  const bool alignedBlock = blockType_ == kBlockAligned;
  uint32_t offset = frameOffset;
  while (offset < end) {
    reader_.Refill();
    int symbol = main_.Decode(reader_);
    if (symbol < kLiterals) {
      window[(frameStart_ + offset) & mask] = static_cast<uint8_t>(symbol);
      ++offset;
      continue;
    }
    symbol -= kLiterals;
    int slot = symbol >> 3;
    uint32_t length = static_cast<uint32_t>(symbol & 7) + kMinMatch;
    if ((symbol & 7) == 7) {
      if (length_.Empty()) return false;
      length += static_cast<uint32_t>(length_.Decode(reader_));
    }
    uint32_t distance;
    if (slot < 3) {
      if (slot != 0) std::swap(repeats_[0], repeats_[slot]);
      distance = repeats_[0];
    } else {
      int extra = kSlots.extraBits[slot];
      uint32_t footer;
      if (alignedBlock && extra >= 3) {
        reader_.Refill();
        footer = extra > 3 ? reader_.Read(extra - 3) << 3 : 0;
        if (aligned_.Empty()) return false;
        footer |= static_cast<uint32_t>(aligned_.Decode(reader_));
      } else {
        footer = extra ? reader_.Read(extra) : 0;
      }
      distance = kSlots.base[slot] + footer - 2;
      repeats_[2] = repeats_[1];
      repeats_[1] = repeats_[0];
      repeats_[0] = distance;
    }
    if (length > end - offset) return false;
    if (distance == 0 || distance > windowSize_ || distance > decoded_ + offset) return false;
    CopyMatch((frameStart_ + offset) & mask, distance, length);
    offset += length;
  }
  return true;
}

void Decoder::CopyMatch(uint32_t destination, uint32_t distance, uint32_t length) {
  const uint32_t mask = windowMask_;
  uint32_t source = (destination - distance) & mask;
  if (destination + length <= windowSize_ && source + length <= windowSize_) {
    uint8_t* to = window_ + destination;
    const uint8_t* from = window_ + source;
    if (source > destination || distance >= length) {
      std::memmove(to, from, length);
    } else if (distance >= 8) {
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
      for (; i < length; ++i) to[i] = from[i];
    } else {
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
    return;
  }
  for (uint32_t i = 0; i < length; ++i)
    window_[(destination + i) & mask] = window_[(source + i) & mask];
}

bool Decoder::CopyRaw(uint32_t frameOffset, uint32_t count) {
  if (rawPosition_ > chunkSize_ || chunkSize_ - rawPosition_ < count) return false;
  uint32_t destination = (frameStart_ + frameOffset) & windowMask_;
  uint32_t first = std::min(count, windowSize_ - destination);
  std::memcpy(window_ + destination, chunk_ + rawPosition_, first);
  std::memcpy(window_, chunk_ + rawPosition_ + first, count - first);
  rawPosition_ += count;
  return true;
}

void Decoder::CopyOut(uint32_t count, uint8_t* output) const {
  uint32_t first = std::min(count, windowSize_ - frameStart_);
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
