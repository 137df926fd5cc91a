// Converting a rectangle of pixels between two console format codes.
#pragma once
#include <cstdint>

#include "texlib/status.h"
#include "texlib/surface_io.h"
#include "texlib/tiling.h"

// Width and height in texels; pitches in bytes per row of blocks; point and rectangle in
// texels (none: the origin and the whole width x height). Flags are the kConvert* bits. The
// rows are shared among up to workers threads; the bytes do not depend on how many.
TexStatus ConvertSurface(void* destination, uint32_t destinationPitch, uint32_t width, uint32_t height,
                         uint32_t destinationFormat, const TexPoint* destinationPoint, const void* source,
                         uint32_t sourcePitch, uint32_t sourceFormat, const TexRect* sourceRect, uint32_t flags,
                         float alphaThreshold, int workers = 1);
