#include "arc/payload_zlib.h"

#include <libdeflate.h>
#include <zlib.h>

namespace {

// The level packing has always used.
constexpr int kCompressionLevel = 6;

}  // namespace

ZlibCodec::~ZlibCodec() {
  libdeflate_free_compressor(compressor_);
  libdeflate_free_decompressor(decompressor_);
}

CodecResult ZlibCodec::Compress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
  if (!compressor_) compressor_ = libdeflate_alloc_compressor(kCompressionLevel);
  if (!compressor_) return {CodecStatus::OutOfMemory, 0};
  // With the bound as its room the stream always fits, so a zero length never means "too small".
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
  if (out.size() < bound) out.resize(bound);
  const std::size_t length = libdeflate_zlib_compress(compressor_, data, size, out.data(), out.size());
  if (length == 0) return {CodecStatus::BufferError, 0};
  return {CodecStatus::Ok, length};
}

CodecResult ZlibCodec::Expand(const uint8_t* stored, std::size_t storedSize, uint8_t* destination,
                              std::size_t realSize) {
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!decompressor_) return {CodecStatus::OutOfMemory, 0};
  // Asking for the length consumed lets bytes follow the stream, as zlib always let them.
  std::size_t consumed = 0, produced = 0;
  switch (
      libdeflate_zlib_decompress_ex(decompressor_, stored, storedSize, destination, realSize, &consumed, &produced)) {
    case LIBDEFLATE_SUCCESS:
      if (produced != realSize) return {CodecStatus::DataError, produced};
      return {CodecStatus::Ok, produced, storedSize - consumed};
    case LIBDEFLATE_INSUFFICIENT_SPACE: {
      // libdeflate leaves the destination undefined when the stream does not fit; zlib
      // fills it to the end, which keeps the first realSize bytes of an overlong stream.
      // A stream that breaks off before filling it is damaged, not overlong.
      uLongf length = static_cast<uLongf>(realSize);
      if (uncompress(destination, &length, stored, static_cast<uLong>(storedSize)) != Z_BUF_ERROR || length != realSize)
        return {CodecStatus::DataError, 0};
      return {CodecStatus::BufferError, realSize};
    }
    default:
      return {CodecStatus::DataError, 0};
  }
}
