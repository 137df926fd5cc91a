/*
 * Copies or converts a rectangle between two surfaces that share one width and height, taking one
 * of three paths once formats and bounds have passed. Equal format codes on block boundaries move
 * as raw rows of blocks, without decoding. Other block-compressed destinations go through
 * ConvertImage, except CTX1, which joins the remaining formats in ConvertRectangle. Both
 * converters receive rectangles of equal size, so nothing is scaled.
 */
#include "texlib/convert_surface.h"

#include <algorithm>
#include <cstring>

#include "texlib/format_code.h"
#include "texlib/image_conversion.h"

namespace {

// A right or bottom edge may also end inside a block where it is the surface's own edge, as with
// width 10 and blocks 4 wide.
bool OnBlockBoundaries(const TexRect& rect, const TexPoint& point, uint32_t width, uint32_t height,
                       const GpuFormatInfo& info) {
  const uint32_t bw = info.blockWidth, bh = info.blockHeight;
  return rect.left % bw == 0 && rect.top % bh == 0 && point.x % bw == 0 && point.y % bh == 0 &&
         (rect.right % bw == 0 || rect.right == width) && (rect.bottom % bh == 0 || rect.bottom == height);
}

void CopyBlockRows(uint8_t* destination, uint32_t destinationPitch, const TexPoint& point, const uint8_t* source,
                   uint32_t sourcePitch, const TexRect& rect, const GpuFormatInfo& info) {
  const uint32_t bw = info.blockWidth, bh = info.blockHeight, bytes = info.BytesPerBlock();
  // Rounds up so that a partial last block is copied whole: texels 4 to 10 with blocks 4 wide give
  // (6 + 3) / 4 = 2 blocks.
  const std::size_t rowBytes = std::size_t((rect.right - rect.left + bw - 1) / bw) * bytes;
  const uint32_t rows = (rect.bottom - rect.top + bh - 1) / bh;
  const uint8_t* from = source + std::size_t(rect.top / bh) * sourcePitch + std::size_t(rect.left / bw) * bytes;
  uint8_t* to = destination + std::size_t(point.y / bh) * destinationPitch + std::size_t(point.x / bw) * bytes;
  for (uint32_t row = 0; row < rows; ++row)
    std::memmove(to + row * std::size_t(destinationPitch), from + row * std::size_t(sourcePitch), rowBytes);
}

}  // namespace

TexStatus ConvertSurface(void* destination, uint32_t destinationPitch, uint32_t width, uint32_t height,
                         uint32_t destinationFormat, const TexPoint* destinationPoint, const void* source,
                         uint32_t sourcePitch, uint32_t sourceFormat, const TexRect* sourceRect, uint32_t flags,
                         float alphaThreshold, int workers) {
  // Tested before the bounds, so a refused format is reported even when the rectangle is bad too.
  if (GpuFormatOf(destinationFormat) <= 1 || GpuFormatOf(sourceFormat) <= 1) return kTexNotImplemented;
  const TexRect rect = sourceRect ? *sourceRect : TexRect{0, 0, width, height};
  const TexPoint point = destinationPoint ? *destinationPoint : TexPoint{};
  const uint32_t rectWidth = rect.right - rect.left, rectHeight = rect.bottom - rect.top;
  // The order matters for unsigned values: the rectangle is known to be non-empty and inside the
  // surface before its size is subtracted from width and height, so neither difference wraps. With
  // width 64 and a rectangle 32 wide, point.x may be at most 32.
  if (rect.right <= rect.left || rect.bottom <= rect.top || rect.right > width || rect.bottom > height ||
      point.x > width - rectWidth || point.y > height - rectHeight)
    return kTexInvalidCall;

  const GpuFormatInfo& destinationInfo = GpuFormat(GpuFormatOf(destinationFormat));
  // True when flag bits 0 and 1 are equal and bits 2 and 3 are equal: flags 3 passes, flags 1 does
  // not. Unequal pairs rule out the raw copy even between identical formats.
  const bool sameFlagPairs = ((flags ^ (flags >> 1)) & 1) == 0 && ((flags >> 2 ^ flags >> 3) & 1) == 0;
  if (destinationFormat == sourceFormat && sameFlagPairs &&
      OnBlockBoundaries(rect, point, width, height, destinationInfo)) {
    CopyBlockRows(static_cast<uint8_t*>(destination), destinationPitch, point, static_cast<const uint8_t*>(source),
                  sourcePitch, rect, destinationInfo);
    return kTexOk;
  }

  DestinationSurface to;
  to.data = static_cast<uint8_t*>(destination);
  to.pitch = destinationPitch;
  to.format = destinationFormat;
  to.rect = {point.x, point.y, point.x + rectWidth, point.y + rectHeight};
  SourceSurface from;
  from.data = static_cast<const uint8_t*>(source);
  from.pitch = sourcePitch;
  from.format = sourceFormat;
  from.rect = rect;

  const uint32_t destinationGpu = GpuFormatOf(destinationFormat);
  if (destinationInfo.IsBlockCompressed()) {
    // Only the destination corner has to lie on a multiple of 4 here; the source rectangle may
    // start anywhere.
    if (point.x % 4 != 0 || point.y % 4 != 0) return kTexInvalidCall;
    if (destinationGpu != gpu::kCtx1) {
      const uint32_t filter = kImageFilterTriangle | ((flags & kConvertNoDither) ? 0 : kImageFilterDither);
      return ConvertImage(to, from, filter, flags, alphaThreshold, workers);
    }
  }
  // CTX1 takes red and green as they are, without dithering; other layouts convert
  // element by element.
  if (!CanReadFormat(sourceFormat) || !CanWriteFormat(destinationFormat)) return ReportUnsupportedFormat();
  ConversionOptions options;
  options.flags = flags;
  options.alphaThreshold = alphaThreshold;
  options.workers = workers;
  return ConvertRectangle(to, from, options);
}
