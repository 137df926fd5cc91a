// LZX encoder: parses 32 KB frames, cuts each into pieces, joins pieces into blocks
// where a shared set of trees pays, and hands out one chunk of LZX bits per frame.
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
  // A stretch of parsed items where a block may start.
  struct Piece {
    uint32_t firstItem;  // index into items_
    uint32_t start;      // input position of its first item
    RepeatSet repeats;   // before its first item
  };
  // Items [firstItem, endItem) covering input [start, end).
  struct Span {
    uint32_t firstItem, endItem;
    uint32_t start, end;
    RepeatSet repeats;  // before the first item
  };
  struct Codes {
    uint32_t type;
    uint8_t main[kMaxMainSymbols];
    uint8_t length[kLengthSymbols];
    uint8_t aligned[kAlignedSymbols];
  };

  void CutIntoPieces(uint32_t frameStart, uint32_t firstItem, const RepeatSet& repeats);
  void WriteBlocks(bool final);
  void WriteBlock(const Span& span, const BlockStats& stats);
  bool FitsChunks(const Span& span, const Codes& codes) const;
  void WritePerFrame(const Span& span);
  void WriteCompressed(const Span& span, const BlockStats& stats, const Codes& codes);
  void WriteStored(const Span& span);
  void Advance(uint32_t bytes);

  int windowBits_;
  int mainSymbols_;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  ChunkSink* sink_ = nullptr;
  Parser parser_;
  // Parsed but not yet written: items, the pieces they are cut into and their counts.
  std::vector<Item> items_;
  std::vector<Piece> pieces_;
  std::vector<BlockStats> pieceStats_;
  uint32_t parsedEnd_ = 0;
  uint32_t written_ = 0;     // input bytes coded so far
  uint32_t chunkStart_ = 0;  // input position of the open chunk's frame
  uint8_t previousMain_[kMaxMainSymbols];
  uint8_t previousLength_[kLengthSymbols];
  std::vector<uint8_t> chunk_;
  BitWriter writer_{chunk_};
};

}  // namespace lzx
