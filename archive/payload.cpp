#include "archive/payload.h"

#include <algorithm>

#include "archive/payload_zlib.h"
#include "archive/xmem_parameters.h"
#include "common/log.h"
#include "common/settings.h"
#include "xmem/xmem.h"

std::vector<uint8_t> PackBuffer;

void SettleCompressionKind() {
  if (RunSettings.compressionKind != CompressionKind::Unset) return;
  RunSettings.compressionKind =
      RunSettings.platform == Platform::Xbox ? CompressionKind::XMem : CompressionKind::Zlib;
}

void FollowCorrectedPlatform() {
  if (RunSettings.compressionKindGiven) return;
  RunSettings.compressionKind = CompressionKind::Unset;
  SettleCompressionKind();
}

void ReleasePackBuffer() { std::vector<uint8_t>().swap(PackBuffer); }

namespace {

// The least capacity PackBuffer has under XMem.
constexpr std::size_t kXMemPackBufferSize = 100000000;

// The zlib codec of the one thread that packs and extracts.
ZlibCodec zlibCodec;

// Created on first use and kept for the whole run.
XMemContext* compressionContext = nullptr;
XMemContext* decompressionContext = nullptr;

long long CompressXMem(const uint8_t* data, std::size_t size) {
  if (!compressionContext &&
      CreateCompressionContext(kXMemCodecDefault, RunCodecParameters(), 0, &compressionContext) != kXMemOk)
    return -1;
  // One buffer for the whole packing run. Beyond 100,000,000 bytes it grows with the file
  // (stored blocks add only a few bytes per 32 KB), so a large file is never cut short.
  const std::size_t capacity = std::max(size + size / 16 + 65536, kXMemPackBufferSize);
  if (PackBuffer.size() < capacity) PackBuffer.resize(capacity);
  std::size_t length = PackBuffer.size();
  if (CompressBuffer(compressionContext, PackBuffer.data(), &length, data, size) != kXMemOk) return -1;
  return static_cast<long long>(length);
}

int ExpandXMem(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize) {
  if (!decompressionContext &&
      CreateDecompressionContext(kXMemCodecDefault, RunCodecParameters(), 0, &decompressionContext) != kXMemOk)
    return -1;
  std::size_t produced = realSize;
  const std::size_t sourceLength = std::size_t(compressedSize) + kXMemReadSlack;
  if (DecompressBuffer(decompressionContext, destination, &produced, stored, sourceLength) != kXMemOk) return -1;
  return static_cast<int>(produced);
}

}  // namespace

void ResetPayloadCodecs() {
  DestroyContext(compressionContext);
  DestroyContext(decompressionContext);
  compressionContext = decompressionContext = nullptr;
}

long long CompressPayload(const uint8_t* data, std::size_t size) {
  if (RunSettings.compressionKind == CompressionKind::XMem) return CompressXMem(data, size);
  return zlibCodec.Compress(data, size, PackBuffer);
}

int DecompressPayload(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize) {
  if (RunSettings.compressionKind == CompressionKind::XMem)
    return ExpandXMem(stored, compressedSize, destination, realSize);
  return zlibCodec.Expand(stored, compressedSize, destination, realSize);
}
