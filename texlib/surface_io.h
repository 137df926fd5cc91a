// Reading a rectangle of any supported format as float rows, and writing float rows into
// any supported format, element by element or block by block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "texlib/element_codec.h"
#include "texlib/rgba.h"
#include "texlib/status.h"
#include "texlib/tiling.h"

// A rectangle of a surface; the rectangle is in texels.
struct SurfaceRegion {
  uint32_t pitch = 0;  // bytes per row of blocks
  uint32_t format = 0;
  TexRect rect;

  uint32_t Width() const { return rect.right - rect.left; }
  uint32_t Height() const { return rect.bottom - rect.top; }
};

struct SourceSurface : SurfaceRegion {
  const uint8_t* data = nullptr;
};

struct DestinationSurface : SurfaceRegion {
  uint8_t* data = nullptr;
};

constexpr uint32_t kConvertDestinationPremultiplied = 1u << 0;
constexpr uint32_t kConvertSourcePremultiplied = 1u << 1;
constexpr uint32_t kConvertDestinationYuv = 1u << 2;
constexpr uint32_t kConvertSourceYuv = 1u << 3;
constexpr uint32_t kConvertNoDither = 1u << 4;

bool CanReadFormat(uint32_t format);
bool CanWriteFormat(uint32_t format);

struct ConversionOptions {
  uint32_t flags = 0;
  float alphaThreshold = 0;
  bool dither = false;
  // Threads that share the rows; 1 keeps them on the calling thread, as a caller that
  // converts on several workers of its own wants.
  int workers = 1;
};

// Runs work(first, last) on pieces of rows [0, rows) that together cover them once, each
// piece a multiple of rowsPerPiece rows but the last, on up to workers threads; the
// first failure is returned.
TexStatus ShareRows(uint32_t rows, uint32_t rowsPerPiece, int workers,
                    const std::function<TexStatus(uint32_t, uint32_t)>& work);

// Converts source.rect into destination starting at destination.rect's top left corner;
// both formats must pass the checks above and a block destination must start on a
// block boundary.
TexStatus ConvertRectangle(const DestinationSurface& destination, const SourceSurface& source,
                           const ConversionOptions& options);
