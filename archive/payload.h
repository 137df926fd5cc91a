// Compressing and expanding entry payloads with the run's kind (zlib or XMem).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/payload_zlib.h"
#include "common/settings.h"

struct XMemContext;

// Settles an unset compression kind from the platform in force.
void SettleCompressionKind();
// The platform was corrected from the archive's byte order: unless an option named the
// kind, it is settled anew from the corrected platform.
void FollowCorrectedPlatform();

// One worker's codec of the run's kind: it owns its compressor, decompressor and XMem
// contexts, each made on first use and kept, so that nothing is shared between workers.
class PayloadCodec {
 public:
  PayloadCodec(CompressionKind kind, bool xmemMagic);
  PayloadCodec(const PayloadCodec&) = delete;
  PayloadCodec& operator=(const PayloadCodec&) = delete;
  ~PayloadCodec();

  CompressionKind Kind() const { return kind_; }
  // Compresses into out, which grows to the room the stream may need (sized to the input);
  // on Ok, length is the stream's length.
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
