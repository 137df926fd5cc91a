/*
 * Checks a conversion request and passes it on to ConvertRectangle. The filter is tested first,
 * then the formats, then the sizes, so a request with several problems reports the earliest.
 */
#include "texlib/image_conversion.h"

#include "common/portability.h"

TexStatus ReportUnsupportedFormat() {
  DebugOutput("Unsupported image format\r\n");
  return kTexFail;
}

TexStatus ConvertImage(const DestinationSurface& destination, const SourceSurface& source, uint32_t filter,
                       uint32_t flags, float alphaThreshold, int workers) {
  // The low 16 bits select the filter and higher bits are options: 0x80004 is filter 4 with
  // dithering.
  const uint32_t kind = filter & 0xFFFF;
  if (kind < 1 || kind > 5 || filter > 0x7FFFFF) {
    DebugOutput("Invalid image filter\r\n");
    return kTexInvalidCall;
  }
  if (!CanReadFormat(source.format) || !CanWriteFormat(destination.format)) return ReportUnsupportedFormat();
  // Only same-size conversion is offered; any filter then leaves the pixels as they are.
  if (destination.Width() != source.Width() || destination.Height() != source.Height()) {
    DebugOutput("No suitable image filter found\r\n");
    return kTexFail;
  }
  ConversionOptions options;
  options.flags = flags;
  options.alphaThreshold = alphaThreshold;
  options.dither = (filter & kImageFilterDither) != 0;
  options.workers = workers;
  return ConvertRectangle(destination, source, options);
}
