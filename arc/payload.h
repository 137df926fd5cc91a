// Compressing and expanding entry payloads with the run's kind (zlib or XMem).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arc/payload_zlib.h"
#include "common/settings.h"

struct XMemContext;

// The kind the run's payloads are in: the one the options name, else the platform's.
CompressionKind CompressionKindFor(const RunOptions& options);
// The options for an archive found to be of this platform: unless an option named the
// kind, a corrected platform brings its own.
RunOptions WithArchivePlatform(const RunOptions& options, Platform platform);

// One worker's codec of the run's kind: it owns its compressor, decompressor and XMem
// contexts, each made on first use and kept, so that nothing is shared between workers.
class PayloadCodec {
 public:
  PayloadCodec(CompressionKind kind, bool xmemMagic);
  PayloadCodec(const PayloadCodec&) = delete;
  PayloadCodec& operator=(const PayloadCodec&) = delete;
  ~PayloadCodec();

  CompressionKind Kind() const { return kind_; }
  // Compresses into out; on Ok, length is the stream's length. zlib sizes out to the room
  // the stream may need (sized to the input); XMem leaves it holding the stream alone.
  CodecResult Compress(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);
  // Expands stored bytes into a destination of the real size, cleared by the caller; Ok
  // only when the stream gave exactly the real size. XMem reads kXMemReadSlack bytes past
  // the stored length, so the caller passes a source with that many zero bytes after it.
  CodecResult Expand(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize);

 private:
  CompressionKind kind_;
  bool xmemMagic_;
  ZlibCodec zlib_;
  XMemContext* compressionContext_ = nullptr;
  XMemContext* decompressionContext_ = nullptr;
};

// The slack a stored XMem payload is read with.
constexpr uint32_t kXMemReadSlack = 16;
