/*
 * Settles which compression a run uses and puts payloads through it. CompressionKindFor turns the
 * options into a kind, WithArchivePlatform adjusts the options when an archive proves to be of
 * another platform, and PayloadCodec hands zlib work to its ZlibCodec and XMem work to contexts it
 * creates on first use. Both routes answer with a CodecResult, so callers deal with one set of
 * statuses.
 */
#include "arc/payload.h"

#include "arc/xmem_parameters.h"
#include "xmem/xmem.h"

CompressionKind CompressionKindFor(const RunOptions& options) {
  if (options.compressionKind != CompressionKind::Unset) return options.compressionKind;
  return options.platform == Platform::Xbox ? CompressionKind::XMem : CompressionKind::Zlib;
}

RunOptions WithArchivePlatform(const RunOptions& options, Platform platform) {
  RunOptions corrected = options;
  if (platform == options.platform) return corrected;
  corrected.platform = platform;
  // Unset makes CompressionKindFor choose afresh: Pc options with no kind given, moved to Xbox,
  // then yield XMem instead of zlib.
  if (!options.compressionKindGiven) corrected.compressionKind = CompressionKind::Unset;
  return corrected;
}

namespace {

CodecResult FromXMemStatus(uint32_t status, std::size_t length) {
  if (status == kXMemOk) return {CodecStatus::Ok, length};
  return {status == kXMemOutOfMemory ? CodecStatus::OutOfMemory : CodecStatus::DataError, 0};
}

}  // namespace

PayloadCodec::PayloadCodec(CompressionKind kind, bool xmemMagic) : kind_(kind), xmemMagic_(xmemMagic) {}

PayloadCodec::~PayloadCodec() {
  DestroyContext(compressionContext_);
  DestroyContext(decompressionContext_);
}

CodecResult PayloadCodec::Compress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
  // Only XMem is tested for, so a kind still Unset is handled as zlib.
  if (kind_ != CompressionKind::XMem) return zlib_.Compress(data, size, out);
  if (!compressionContext_ &&
      CreateCompressionContext(kXMemCodecDefault, CodecParametersFor(xmemMagic_), 0, &compressionContext_) != kXMemOk)
    return {CodecStatus::OutOfMemory, 0};
  // Stored blocks add only a few bytes per 32 KB, so this room always holds the stream; it
  // is reserved, not filled, so that only the stream's own pages become resident.
  out.clear();
  // An input of 1,048,576 bytes reserves 1,048,576 + 65,536 + 65,536 = 1,179,648; the fixed part
  // gives small inputs their room.
  out.reserve(size + size / 16 + 65536);
  const uint32_t status = CompressAppending(compressionContext_, data, size, out);
  return FromXMemStatus(status, out.size());
}

CodecResult PayloadCodec::Expand(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination,
                                 uint32_t realSize) {
  if (kind_ != CompressionKind::XMem) return zlib_.Expand(stored, compressedSize, destination, realSize);
  if (!decompressionContext_ && CreateDecompressionContext(kXMemCodecDefault, CodecParametersFor(xmemMagic_), 0,
                                                           &decompressionContext_) != kXMemOk)
    return {CodecStatus::OutOfMemory, 0};
  // Goes in as the real size and is compared with it afterwards, which is how a short stream is
  // noticed.
  std::size_t produced = realSize;
  const std::size_t sourceLength = std::size_t(compressedSize) + kXMemReadSlack;
  const uint32_t status = DecompressBuffer(decompressionContext_, destination, &produced, stored, sourceLength);
  const CodecResult result = FromXMemStatus(status, produced);
  // A stream that ends before the real size is as damaged as one that fails.
  if (result.status == CodecStatus::Ok && produced != realSize) return {CodecStatus::DataError, produced};
  return result;
}
