#include <brindle/xmem.h>

#include <algorithm>
#include <new>

#include "arc/payload.h"
#include "common/text.h"
#include "xmem/xmem.h"

namespace brindle {

namespace {

using Bytes = Result<std::vector<uint8_t>>;

// Makes the call's bytes with a context of the kind for the window, which it then destroys.
template <class Call>
Bytes WithContext(bool compression, uint32_t windowSize, Call call) {
  CodecParameters parameters;
  parameters.windowSize = windowSize;
  XMemContext* context = nullptr;
  uint32_t status =
      (compression ? CreateCompressionContext : CreateDecompressionContext)(kXMemCodecLzx, &parameters, 0, &context);
  std::vector<uint8_t> bytes;
  if (status == kXMemOk) {
    try {
      status = call(context, bytes);
    } catch (const std::bad_alloc&) {
      status = kXMemOutOfMemory;
    }
    DestroyContext(context);
  }
  if (status != kXMemOk)
    return Bytes::Failure(FormatText("Error: XMem %s failed with status %08X.\n",
                                     compression ? "compression" : "decompression", unsigned(status)));
  return bytes;
}

}  // namespace

Bytes XMemCompress(std::span<const uint8_t> data, uint32_t windowSize) {
  return WithContext(true, windowSize, [&](XMemContext* context, std::vector<uint8_t>& stream) {
    return CompressAppending(context, data.data(), data.size(), stream);
  });
}

Bytes XMemDecompress(std::span<const uint8_t> stream, std::size_t realSize, uint32_t windowSize) {
  return WithContext(false, windowSize, [&](XMemContext* context, std::vector<uint8_t>& data) {
    // The decoder reads a little past the stream's end, as it does from an archive's buffer.
    std::vector<uint8_t> source(stream.size() + kXMemReadSlack, 0);
    std::copy(stream.begin(), stream.end(), source.begin());
    data.resize(realSize);
    std::size_t size = realSize;
    const uint32_t status = DecompressBuffer(context, data.data(), &size, source.data(), stream.size());
    return status == kXMemOk && size != realSize ? kXMemFail : status;
  });
}

}  // namespace brindle
