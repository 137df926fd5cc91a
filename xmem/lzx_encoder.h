// LZX encoder: parses 32 KB frames, groups them into blocks, and hands out one chunk of
// LZX bits per frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xmem/bit_writer.h"
#include "xmem/lzx_items.h"
#include "xmem/lzx_parser.h"

namespace lzx {

class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  virtual void Chunk(const uint8_t* data, size_t size, uint32_t frameLength) = 0;
};

class Encoder {
 public:
  explicit Encoder(int windowBits);

  // Codes size bytes (at least 1) as one complete LZX stream.
  void Encode(const uint8_t* data, uint32_t size, ChunkSink& sink);

 private:
  struct Frame {
    uint32_t start;
    uint32_t length;
    uint32_t firstItem;
    uint32_t repeats[3];  // R0, R1, R2 after the frame's last item
  };
  struct Block {
    std::vector<Item> items;
    std::vector<Frame> frames;
    BlockStats stats;
    double estimatedBits;
    void Clear();
  };

  bool ShouldMerge(const BlockStats& frameStats, double frameBits) const;
  void Flush(Block& block);
  void WriteCompressed(const Block& block, uint32_t type, const uint8_t* mainLengths,
                       const uint8_t* lengthLengths, const uint8_t* alignedLengths);
  void WriteUncompressed(const Block& block);
  void SplitIntoFrames(const Block& block);
  uint64_t LargestFrameBits(const Block& block, const uint8_t* mainLengths,
                            const uint8_t* lengthLengths, const uint8_t* alignedLengths,
                            uint32_t type) const;
  void StartChunk(BitWriter& writer);
  void EndChunk(BitWriter& writer, uint32_t frameLength);

  int windowBits_;
  int mainSymbols_;
  const uint8_t* data_ = nullptr;
  ChunkSink* sink_ = nullptr;
  bool headerWritten_ = false;
  Parser parser_;
  Block pending_;
  Block frame_;
  uint8_t previousMain_[kMaxMainSymbols];
  uint8_t previousLength_[kLengthSymbols];
  std::vector<uint8_t> chunk_;
};

// Estimated bits of a block's symbols under codes fitted to its own counts.
double EstimateBlockBits(const BlockStats& stats, int mainSymbols);

}  // namespace lzx
