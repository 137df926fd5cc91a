// Compresses arbitrary data with the XMem encoder and checks that it decodes to itself.
// The first byte picks the window (32768 or 131072) and how far the rest is spread:
// copies that drift a little from one to the next give inputs of several frames whose
// statistics change, so blocks end at many places, also inside frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xmem/xmem.h"

namespace {

struct Contexts {
  XMemContext* compressor = nullptr;
  XMemContext* decompressor = nullptr;
};

const Contexts& ContextsFor(uint32_t windowSize) {
  auto create = [](uint32_t window) {
    CodecParameters parameters{0, window, 0};
    Contexts contexts;
    CreateCompressionContext(0, &parameters, 0, &contexts.compressor);
    CreateDecompressionContext(0, &parameters, 0, &contexts.decompressor);
    return contexts;
  };
  static const Contexts small = create(32768);
  static const Contexts large = create(131072);
  return windowSize == 32768 ? small : large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t selector = data[0];
  const Contexts& contexts = ContextsFor(selector & 1 ? 131072 : 32768);
  const uint8_t* seed = data + 1;
  const size_t seedSize = size - 1;
  // Up to about 130 KB (four frames): 0 to 127 spreads of 1031 bytes, at least the seed.
  const size_t inputSize = std::max(seedSize, static_cast<size_t>(selector >> 1) * 1031);
  std::vector<uint8_t> input(inputSize);
  for (size_t i = 0; i < inputSize; ++i) {
    const size_t copy = i / seedSize;
    // Every third copy drifts by its number, every fifth is flipped: runs of copies repeat.
    uint8_t byte = seed[i % seedSize];
    if (copy % 3 == 1) byte = static_cast<uint8_t>(byte + copy);
    if (copy % 5 == 4) byte = static_cast<uint8_t>(~byte);
    input[i] = byte;
  }
  std::vector<uint8_t> stream(inputSize + inputSize / 8 + 1024);
  size_t streamSize = stream.size();
  if (CompressBuffer(contexts.compressor, stream.data(), &streamSize, input.data(), input.size()) != kXMemOk)
    std::abort();
  std::vector<uint8_t> output(inputSize);
  size_t outputSize = output.size();
  if (DecompressBuffer(contexts.decompressor, output.data(), &outputSize, stream.data(), streamSize) != kXMemOk ||
      outputSize != inputSize || output != input)
    std::abort();
  return 0;
}
