// zlib streams (RFC 1950) of entry payloads, made and read with libdeflate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arc/codec_result.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

// One worker's compressor and decompressor. Each is allocated on its first use and kept,
// so their tables are set up once and not once per entry.
class ZlibCodec {
 public:
  ZlibCodec() = default;
  ZlibCodec(const ZlibCodec&) = delete;
  ZlibCodec& operator=(const ZlibCodec&) = delete;
  ~ZlibCodec();

  // A level 6 stream of the data into out, which grows to the room the stream may need
  // and never shrinks; OutOfMemory when the compressor can't be allocated.
  CodecResult Compress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);

  // Expands the stream into a destination of exactly realSize bytes. A corrupt stream, and
  // one that ends before realSize bytes, give DataError; a stream that goes on past
  // realSize gives BufferError with its first realSize bytes in the destination.
  // Bytes after the end of the stream are ignored, and counted in unusedBytes.
  CodecResult Expand(const uint8_t* stored, std::size_t storedSize, uint8_t* destination, std::size_t realSize);

 private:
  libdeflate_compressor* compressor_ = nullptr;
  libdeflate_decompressor* decompressor_ = nullptr;
};
