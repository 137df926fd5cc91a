#include <brindle/xmem.h>

#include <algorithm>
#include <new>

#include "arc/payload.h"
#include "common/text.h"
#include "xmem/xmem.h"

namespace brindle {

namespace {

std::string StatusText(const char* action, uint32_t status) {
  return FormatText("Error: XMem %s failed with status %08X.\n", action, unsigned(status));
}

}  // namespace

Result<std::vector<uint8_t>> XMemCompress(std::span<const uint8_t> data, uint32_t windowSize) {
  using Bytes = Result<std::vector<uint8_t>>;
  CodecParameters parameters;
  parameters.windowSize = windowSize;
  XMemContext* context = nullptr;
  uint32_t status = CreateCompressionContext(kXMemCodecLzx, &parameters, 0, &context);
  if (status != kXMemOk) return Bytes::Failure(StatusText("compression", status));
  std::vector<uint8_t> stream;
  try {
    status = CompressAppending(context, data.data(), data.size(), stream);
  } catch (const std::bad_alloc&) {
    status = kXMemOutOfMemory;
  }
  DestroyContext(context);
  if (status != kXMemOk) return Bytes::Failure(StatusText("compression", status));
  return stream;
}

Result<std::vector<uint8_t>> XMemDecompress(std::span<const uint8_t> stream, std::size_t realSize,
                                            uint32_t windowSize) {
  using Bytes = Result<std::vector<uint8_t>>;
  CodecParameters parameters;
  parameters.windowSize = windowSize;
  XMemContext* context = nullptr;
  uint32_t status = CreateDecompressionContext(kXMemCodecLzx, &parameters, 0, &context);
  if (status != kXMemOk) return Bytes::Failure(StatusText("decompression", status));
  std::vector<uint8_t> data;
  try {
    // The decoder reads a little past the stream's end, as it does from an archive's buffer.
    std::vector<uint8_t> source(stream.size() + kXMemReadSlack, 0);
    std::copy(stream.begin(), stream.end(), source.begin());
    data.resize(realSize);
    std::size_t size = realSize;
    status = DecompressBuffer(context, data.data(), &size, source.data(), stream.size());
    if (status == kXMemOk && size != realSize) status = kXMemFail;
  } catch (const std::bad_alloc&) {
    status = kXMemOutOfMemory;
  }
  DestroyContext(context);
  if (status != kXMemOk) return Bytes::Failure(StatusText("decompression", status));
  return data;
}

}  // namespace brindle
