// Reading an XMem stream: chunk headers and the budget rule around the LZX decoder.
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "xmem/lzx_decoder.h"
#include "xmem/xmem_context.h"

namespace {

struct DecompressionContext : XMemContext {
  explicit DecompressionContext(const CodecParameters& resolved)
      : XMemContext(XMemContextKind::Decompression, resolved), decoder(lzx::WindowBitsOf(resolved.windowSize)) {}
  lzx::Decoder decoder;
  uint8_t frame[lzx::kFrameSize];  // holds a frame that does not fit the destination
};

}  // namespace

uint32_t CreateDecompressionContext(uint32_t codecType, const CodecParameters* parameters, uint32_t /*flags*/,
                                    XMemContext** context) {
  if (!context) return kXMemFail;
  *context = nullptr;
  CodecParameters resolved;
  if (!ResolveCodecParameters(codecType, parameters, resolved)) return kXMemFail;
  auto* created = new (std::nothrow) DecompressionContext(resolved);
  // Both a failed allocation and a decoder that is not Valid() end here; deleting a null pointer
  // does nothing.
  if (!created || !created->decoder.Valid()) {
    delete created;
    return kXMemOutOfMemory;
  }
  *context = created;
  return kXMemOk;
}

// Walks the chunks one frame at a time and updates *destinationSize after each, so a failure
// midway still reports the bytes decoded before it.
uint32_t DecompressBuffer(XMemContext* context, void* destination, size_t* destinationSize, const void* source,
                          size_t sourceSize) {
  if (!context || context->kind != XMemContextKind::Decompression || !destinationSize) return kXMemFail;
  auto& decompression = *static_cast<DecompressionContext*>(context);
  lzx::Decoder& decoder = decompression.decoder;
  const size_t capacity = destination ? *destinationSize : 0;
  *destinationSize = 0;
  auto* output = static_cast<uint8_t*>(destination);
  // A stream decoded whole needs no history beyond what it writes here.
  if (!(context->parameters.flags & kXMemStreamMode)) {
    // In stream mode neither call is made, and the decoder carries on from the state the previous
    // call left.
    decoder.Reset();
    if (output) decoder.DecodeInPlace(output, capacity);
  }
  if (!source && sourceSize) return kXMemFail;

  const auto* input = static_cast<const uint8_t*>(source);
  // The last five bytes are the trailer, never chunk data.
  int64_t budget = sourceSize > 5 ? static_cast<int64_t>(sourceSize - 5) : 0;
  size_t position = 0;
  size_t written = 0;
  // The budget is signed because a header or chunk may take it below zero, which also ends the
  // loop. One chunk of 100 bytes makes a stream of 5 + 100 + 5 = 110: the budget starts at 105, is
  // 100 after the header and 0 after the data.
  while (budget > 0) {
    uint32_t frameLength = lzx::kFrameSize;
    uint32_t chunkLength;
    if (sourceSize - position >= 1 && input[position] == 0xFF) {
      if (sourceSize - position < 5) return kXMemFail;
      frameLength = LoadU16(input + position + 1, true);
      chunkLength = LoadU16(input + position + 3, true);
      position += 5;
      budget -= 5;
      // Makes a chunk with the 0xFF header the last one: whatever follows it in the source, the
      // budget is at most zero once its length is subtracted.
      if (budget > chunkLength) budget = chunkLength;
    } else {
      if (sourceSize - position < 2) return kXMemFail;
      chunkLength = LoadU16(input + position, true);
      position += 2;
      budget -= 2;
    }
    // Position never passes sourceSize, so the subtraction cannot wrap.
    if (frameLength == 0 || frameLength > lzx::kFrameSize || chunkLength > sourceSize - position) return kXMemFail;
    // Written never exceeds capacity, as it grows only by frames that fit. With a null destination
    // the capacity is 0 and no frame fits, so output is not touched.
    const bool fits = capacity - written >= frameLength;
    uint8_t* target = fits ? output + written : decompression.frame;
    if (!decoder.DecodeFrame(input + position, chunkLength, frameLength, target)) return kXMemFail;
    if (!fits) {
      // Fills the destination with the part that fits, then fails. With capacity 40000 and two
      // 32768-byte frames, the first is decoded directly and 7232 bytes of the second are copied
      // from the side buffer.
      if (capacity > written) std::memcpy(output + written, decompression.frame, capacity - written);
      *destinationSize = capacity;
      return kXMemFail;
    }
    written += frameLength;
    *destinationSize = written;
    position += chunkLength;
    budget -= chunkLength;
  }
  return kXMemOk;
}
