/*
 * Settles the settings both context kinds are built from, replacing zero sizes with defaults and
 * refusing a window that WindowBitsOf maps to 0, and deletes either kind through the base's
 * virtual destructor.
 */
#include "xmem/xmem_context.h"

#include "xmem/lzx_format.h"

bool ResolveCodecParameters(uint32_t codecType, const CodecParameters* given, CodecParameters& resolved) {
  if (codecType != kXMemCodecDefault && codecType != kXMemCodecLzx) return false;
  resolved = given ? *given : CodecParameters{};
  if (resolved.windowSize == 0) resolved.windowSize = kXMemDefaultWindowSize;
  if (resolved.partitionSize == 0) resolved.partitionSize = kXMemDefaultPartitionSize;
  return lzx::WindowBitsOf(resolved.windowSize) != 0;
}

void DestroyContext(XMemContext* context) { delete context; }
