// The codec parameters of XMem packing and extraction.
#pragma once
#include "xmem/xmem.h"

// Reads a parameter text: numbers for WindowSize, then PartitionSize, one per token
// (decimal, or hexadecimal after "x", "X", "h" or "$"); fields without a token keep
// their defaults.
CodecParameters ReadCodecParameterText(const char* text);

// The parameters "-noxmemmagic" (xmemMagic false) or its absence asks for; nullptr for the
// codec's defaults.
const CodecParameters* CodecParametersFor(bool xmemMagic);
