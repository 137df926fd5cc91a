// The XMem stream codec: LZX data in length-prefixed 32 KB chunks, as stored in the
// compressed entries of Xbox 360 archives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Windows-style status codes returned by every operation.
constexpr uint32_t kXMemOk = 0;
constexpr uint32_t kXMemFail = 0x80004005;            // E_FAIL
constexpr uint32_t kXMemOutOfMemory = 0x8007000E;     // E_OUTOFMEMORY
constexpr uint32_t kXMemNotImplemented = 0x80004001;  // E_NOTIMPL
constexpr uint32_t kXMemDestinationTooSmall = 0x81DE2001;

// Codec settings; a zero field takes its default.
struct CodecParameters {
  uint32_t flags = 0;          // bit 0: keep coder state from one call to the next
                               // (decompression only; compression refuses it)
  uint32_t windowSize = 0;     // LZX window, a power of two 2^15..2^21 (0: 131072)
  uint32_t partitionSize = 0;  // compressor look-ahead (0: 524288); never visible in output
};

constexpr uint32_t kXMemStreamMode = 1;
constexpr uint32_t kXMemDefaultWindowSize = 131072;
constexpr uint32_t kXMemDefaultPartitionSize = 524288;

// Codec types 0 (default) and 1 both mean LZX.
constexpr uint32_t kXMemCodecDefault = 0;
constexpr uint32_t kXMemCodecLzx = 1;

// One opaque handle for both kinds; each operation checks the kind it needs.
struct XMemContext;

uint32_t CreateCompressionContext(uint32_t codecType, const CodecParameters* parameters, uint32_t flags,
                                  XMemContext** context);
uint32_t CreateDecompressionContext(uint32_t codecType, const CodecParameters* parameters, uint32_t flags,
                                    XMemContext** context);
// Releases a context of either kind (the tool keeps its two for the whole run).
void DestroyContext(XMemContext* context);

// On entry *destinationSize is the capacity; on return the stream length, also when it
// exceeds the capacity (then kXMemDestinationTooSmall, nothing written past the capacity).
uint32_t CompressBuffer(XMemContext* context, void* destination, size_t* destinationSize, const void* source,
                        size_t sourceSize);
// The same stream appended to `stream`, which grows as the stream is written: only the
// bytes written are touched, where a destination of the worst case's size would be
// filled in advance. On failure `stream` is as it was.
uint32_t CompressAppending(XMemContext* context, const void* source, size_t sourceSize, std::vector<uint8_t>& stream);
// On return *destinationSize is the number of decoded bytes.
uint32_t DecompressBuffer(XMemContext* context, void* destination, size_t* destinationSize, const void* source,
                          size_t sourceSize);
