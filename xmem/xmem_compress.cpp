// Writing an XMem stream: chunk headers and the trailer around the LZX encoder.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "xmem/lzx_encoder.h"
#include "xmem/xmem_context.h"

namespace {

constexpr size_t kMaxChunkData = 0xFEFF;   // a chunk header's first byte is never 0xFF
constexpr size_t kMaxSource = 0xFFF00000;  // positions are 32-bit inside the encoder

// DestroyContext deletes this through the base pointer; the kind set here is what makes the later
// downcast valid.
struct CompressionContext : XMemContext {
  explicit CompressionContext(const CodecParameters& resolved)
      : XMemContext(XMemContextKind::Compression, resolved), encoder(lzx::WindowBitsOf(resolved.windowSize)) {}
  lzx::Encoder encoder;
};

// Frames the encoder's chunks into the destination, counting what does not fit.
class StreamWriter : public lzx::ChunkSink {
 public:
  StreamWriter(uint8_t* destination, size_t capacity, size_t chunkCount)
      : destination_(destination), capacity_(capacity), chunkCount_(chunkCount) {}
  // Appends to a vector instead, which grows as needed.
  StreamWriter(std::vector<uint8_t>& grown, size_t chunkCount) : grown_(&grown), chunkCount_(chunkCount) {}

  // The count given at construction decides which chunk is last, so it must equal the number of
  // calls made. That chunk alone gets the five-byte header with its frame length: frame length
  // 0x1234 and size 0x0567 give FF 12 34 05 67.
  void Chunk(const uint8_t* data, size_t size, uint32_t frameLength) override {
    // The size field has 16 bits, and a high byte of 0xFF would read as the last chunk's marker.
    // The flag stays set, and the callers turn it into kXMemFail once encoding ends.
    if (size > kMaxChunkData) broken_ = true;
    ++chunksWritten_;
    if (chunksWritten_ == chunkCount_) {
      const uint8_t header[5] = {0xFF, static_cast<uint8_t>(frameLength >> 8), static_cast<uint8_t>(frameLength),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
      Append(header, sizeof header);
    } else {
      const uint8_t header[2] = {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
      Append(header, sizeof header);
    }
    Append(data, size);
  }

  // Must follow the last chunk; DecompressBuffer takes these five bytes off its budget before it
  // reads any chunk.
  void Trailer() {
    const uint8_t zeros[5] = {};
    Append(zeros, sizeof zeros);
  }

  size_t Length() const { return length_; }
  bool Broken() const { return broken_; }

 private:
  // The length grows by the full size even when only part is stored, so Length() ends as the
  // capacity needed. With capacity 10 and 8 bytes written, appending 5 stores 2 and moves the
  // length to 13; later calls then store nothing.
  void Append(const uint8_t* data, size_t size) {
    if (grown_)
      grown_->insert(grown_->end(), data, data + size);
    else if (length_ < capacity_)
      std::memcpy(destination_ + length_, data, std::min(size, capacity_ - length_));
    length_ += size;
  }

  uint8_t* destination_ = nullptr;
  size_t capacity_ = 0;
  std::vector<uint8_t>* grown_ = nullptr;
  size_t chunkCount_;
  size_t chunksWritten_ = 0;
  size_t length_ = 0;
  bool broken_ = false;
};

}  // namespace

uint32_t CreateCompressionContext(uint32_t codecType, const CodecParameters* parameters, uint32_t /*flags*/,
                                  XMemContext** context) {
  if (!context) return kXMemFail;
  *context = nullptr;
  CodecParameters resolved;
  if (!ResolveCodecParameters(codecType, parameters, resolved)) return kXMemFail;
  // Tested after the parameters are resolved, so a bad codec type or window gives kXMemFail even
  // when stream mode is asked for.
  if (resolved.flags & kXMemStreamMode) return kXMemNotImplemented;
  auto* created = new (std::nothrow) CompressionContext(resolved);
  if (!created) return kXMemOutOfMemory;
  *context = created;
  return kXMemOk;
}

namespace {

bool IsCompressionContext(const XMemContext* context) {
  return context && context->kind == XMemContextKind::Compression;
}

bool IsUsableSource(const void* source, size_t sourceSize) { return source && sourceSize <= kMaxSource; }

// Rounds up, so a partial last frame counts as a chunk. The limit in IsUsableSource keeps the
// addition from wrapping where size_t has 32 bits.
size_t ChunkCountOf(size_t sourceSize) { return (sourceSize + lzx::kFrameSize - 1) / lzx::kFrameSize; }

// Callers must have passed IsCompressionContext and IsUsableSource first: the downcast relies on
// the one, the narrowing to 32 bits on the other.
void EncodeStream(XMemContext* context, const void* source, size_t sourceSize, StreamWriter& writer) {
  static_cast<CompressionContext*>(context)->encoder.Encode(static_cast<const uint8_t*>(source),
                                                            static_cast<uint32_t>(sourceSize), writer);
  writer.Trailer();
}

}  // namespace

uint32_t CompressBuffer(XMemContext* context, void* destination, size_t* destinationSize, const void* source,
                        size_t sourceSize) {
  if (!IsCompressionContext(context) || !destinationSize) return kXMemFail;
  // A null destination counts as capacity 0, so the call encodes everything, stores nothing and
  // reports the length needed with kXMemDestinationTooSmall.
  const size_t capacity = destination ? *destinationSize : 0;
  *destinationSize = 0;
  // Empty input gives an empty stream without even a trailer, and comes before the source check so
  // that a null source is accepted here.
  if (sourceSize == 0) return kXMemOk;
  if (!IsUsableSource(source, sourceSize)) return kXMemFail;
  StreamWriter writer(static_cast<uint8_t*>(destination), capacity, ChunkCountOf(sourceSize));
  EncodeStream(context, source, sourceSize, writer);
  *destinationSize = writer.Length();
  if (writer.Broken()) return kXMemFail;
  return writer.Length() > capacity ? kXMemDestinationTooSmall : kXMemOk;
}

// The source must not lie inside `stream`, whose storage may move as chunks are appended.
uint32_t CompressAppending(XMemContext* context, const void* source, size_t sourceSize, std::vector<uint8_t>& stream) {
  if (!IsCompressionContext(context)) return kXMemFail;
  if (sourceSize == 0) return kXMemOk;
  if (!IsUsableSource(source, sourceSize)) return kXMemFail;
  const size_t start = stream.size();
  StreamWriter writer(stream, ChunkCountOf(sourceSize));
  EncodeStream(context, source, sourceSize, writer);
  if (!writer.Broken()) return kXMemOk;
  // Chunks appended before the failure showed are cut off again, leaving what the caller had.
  stream.resize(start);
  return kXMemFail;
}
