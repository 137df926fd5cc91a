// What the two kinds of codec context share: their kind and resolved parameters.
#pragma once
#include <cstdint>

#include "xmem/xmem.h"

enum class XMemContextKind { Compression, Decompression };

struct XMemContext {
  XMemContext(XMemContextKind contextKind, const CodecParameters& resolved) : kind(contextKind), parameters(resolved) {}
  virtual ~XMemContext() = default;
  XMemContextKind kind;
  CodecParameters parameters;
};

// Fills in defaults and checks the codec type and window; false when unusable.
bool ResolveCodecParameters(uint32_t codecType, const CodecParameters* given, CodecParameters& resolved);
