#include "archive/payload.h"

#include <zlib.h>

#include "common/log.h"
#include "common/settings.h"

std::vector<uint8_t> PackBuffer;

void SettleCompressionKind() {
  if (RunSettings.compressionKind != CompressionKind::Unset) return;
  RunSettings.compressionKind =
      RunSettings.platform == Platform::Xbox ? CompressionKind::XMem : CompressionKind::Zlib;
}

std::size_t PackBufferCapacity(std::size_t fileSize) {
  if (RunSettings.compressionKind == CompressionKind::XMem) return kXMemPackBufferSize;
  return fileSize + fileSize / 1000 + 13;
}

void ReleasePackBuffer() { std::vector<uint8_t>().swap(PackBuffer); }

namespace {

long long CompressZlib(const uint8_t* data, std::size_t size) {
  // A fresh buffer per file, sized for the file.
  std::vector<uint8_t>().swap(PackBuffer);
  PackBuffer.resize(PackBufferCapacity(size));
  uLongf length = static_cast<uLongf>(PackBuffer.size());
  if (compress2(PackBuffer.data(), &length, data, static_cast<uLong>(size), 6) != Z_OK) return -1;
  return static_cast<long long>(length);
}

int ExpandZlib(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize) {
  uLongf produced = realSize;
  // uncompress tells a stream that ends early (data error) from one that overflows (buffer error).
  return uncompress(destination, &produced, stored, compressedSize);
}

}  // namespace

long long CompressPayload(const uint8_t* data, std::size_t size) {
  if (RunSettings.compressionKind == CompressionKind::XMem) return -1;
  return CompressZlib(data, size);
}

int DecompressPayload(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize) {
  if (RunSettings.compressionKind == CompressionKind::XMem) return -1;
  return ExpandZlib(stored, compressedSize, destination, realSize);
}
