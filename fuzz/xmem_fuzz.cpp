// Feeds arbitrary bytes to the XMem decoder. The first byte picks the window (32768 or
// 131072) and the destination size; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xmem/xmem.h"

namespace {

XMemContext* Decompressor(uint32_t windowSize) {
  auto create = [](uint32_t window) {
    CodecParameters parameters{0, window, 0};
    XMemContext* context = nullptr;
    CreateDecompressionContext(0, &parameters, 0, &context);
    return context;
  };
  static XMemContext* const small = create(32768);
  static XMemContext* const large = create(131072);
  return windowSize == 32768 ? small : large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  XMemContext* context = Decompressor(selector & 1 ? 131072 : 32768);
  // Destination from 0 to 8 frames, exactly sized so that ASan sees any overrun.
  size_t capacity = static_cast<size_t>(selector >> 1) * 2113;
  std::vector<uint8_t> destination(capacity);
  std::vector<uint8_t> source(data + 1, data + size);
  size_t written = capacity;
  DecompressBuffer(context, destination.data(), &written, source.data(), source.size());
  if (written > capacity) std::abort();
  return 0;
}
