// Compressing and expanding entry payloads with the run's kind (zlib or XMem).
#pragma once
#include <cstdint>
#include <vector>

// The shared output buffer of a packing run.
extern std::vector<uint8_t> PackBuffer;

// Settles an unset compression kind from the platform in force.
void SettleCompressionKind();
// The platform was corrected from the archive's byte order: unless an option named the
// kind, it is settled anew from the corrected platform.
void FollowCorrectedPlatform();

// Compresses into PackBuffer; the compressed length, or -1 when compression failed.
long long CompressPayload(const uint8_t* data, std::size_t size);
// Forgets the codec contexts, so that the next run creates them with its own settings.
void ResetPayloadCodecs();
// Releases PackBuffer after the last file.
void ReleasePackBuffer();

// Expands stored bytes into a destination of the real size, cleared by the caller.
// zlib gives a result code of payload_zlib.h (kZlibOk when the stream gave exactly the
// real size). XMem reads 16 bytes past the stored length, so the caller passes a source
// with 16 zero bytes after it, and gets the decoded length or -1.
int DecompressPayload(const uint8_t* stored, uint32_t compressedSize, uint8_t* destination, uint32_t realSize);

// The slack a stored XMem payload is read with.
constexpr uint32_t kXMemReadSlack = 16;
