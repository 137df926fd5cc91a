// LZX decoder state carried through one stream, decoding one 32 KB frame per call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "xmem/bit_reader.h"
#include "xmem/huffman_decoder.h"
#include "xmem/lzx_format.h"

namespace lzx {

class Decoder {
 public:
  // windowBits 15..21.
  explicit Decoder(int windowBits);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool Valid() const { return window_ != nullptr; }

  // Back to the start of a stream: empty window, R0 = R1 = R2 = 1, no previous trees.
  void Reset();

  // Right after Reset: the frames that follow go one after another into output, which
  // holds capacity bytes. While they do and no call translation rewrites them, they are
  // decoded there in place, matches reading their history from the output, and the
  // window is left alone. The first frame that goes elsewhere takes the history into the
  // window and carries on there.
  void DecodeInPlace(uint8_t* output, size_t capacity);

  // Decodes the next frame of frameLength bytes (1..32768) from one chunk's data into
  // output, with call translation applied. False on corrupt or truncated data.
  bool DecodeFrame(const uint8_t* chunk, size_t chunkSize, uint32_t frameLength, uint8_t* output);

 private:
  bool ReadStreamHeader();
  bool ReadBlockHeader();
  bool ReadTreeGroup(uint8_t* lengths, int first, int end);
  void ChooseTarget(uint32_t frameLength, uint8_t* output);
  void MoveHistoryToWindow();
  // Decodes into the caller's output (kInPlace) or into the window.
  template <bool kInPlace>
  bool DecodeCompressed(uint32_t frameOffset, uint32_t count);
  bool CopyRaw(uint32_t frameOffset, uint32_t count);
  void CopyMatchInWindow(size_t destination, uint32_t distance, uint32_t length);
  void CopyOut(uint32_t count, uint8_t* output) const;
  void Translate(uint8_t* output, uint32_t count) const;

  uint32_t windowSize_;
  uint32_t windowMask_;
  int mainSymbols_;
  uint8_t* window_ = nullptr;

  // The caller's output while frames are decoded in place there (else null), and its end.
  uint8_t* inPlace_ = nullptr;
  uint8_t* inPlaceEnd_ = nullptr;

  // Index of the current frame's first byte in the caller's output or in the window.
  size_t frameStart_ = 0;

  // Per chunk: where the bits or raw bytes come from.
  BitReader reader_;
  size_t readerStart_ = 0;  // chunk offset where the bit reader began
  const uint8_t* chunk_ = nullptr;
  size_t chunkSize_ = 0;
  size_t rawPosition_ = 0;
  bool rawMode_ = false;  // inside an uncompressed block: bytes, not bits

  uint64_t decoded_ = 0;  // bytes of the stream decoded so far
  uint32_t frames_ = 0;
  uint32_t repeats_[3] = {1, 1, 1};
  bool headerRead_ = false;
  uint32_t translationSize_ = 0;
  uint32_t blockType_ = 0;
  uint32_t blockRemaining_ = 0;

  uint8_t mainLengths_[kMaxMainSymbols] = {};
  uint8_t lengthLengths_[kLengthSymbols] = {};
  uint8_t alignedLengths_[kAlignedSymbols] = {};
  HuffmanDecoder<kMainTableBits> main_;
  HuffmanDecoder<kLengthTableBits> length_;
  HuffmanDecoder<kAlignedTableBits> aligned_;
  HuffmanDecoder<kPretreeTableBits> pretree_;
};

}  // namespace lzx
