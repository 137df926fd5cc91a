/*
 * Makes a new image of the same size in the other pixel form through ConvertSurface, leaving the
 * source as it is. Both public functions run through Converted and differ in the pixel kind, the
 * bytes per pixel and the pair of formats they pass.
 */
#include "texture/image_forms.h"

#include <new>

#include "texlib/convert_surface.h"
#include "texlib/format_code.h"

namespace {

ImageBuffer Converted(const ImageBuffer& source, PixelKind kind, uint32_t bytesPerPixel, uint32_t format,
                      uint32_t sourceFormat, int workers) {
  ImageBuffer image;
  image.kind = kind;
  image.width = source.width;
  image.height = source.height;
  // The new rows are packed, so 100 Float4 pixels take 1600 bytes; the source keeps its own pitch,
  // which is passed separately.
  image.pitch = source.width * bytesPerPixel;
  if (!image.Allocate(std::size_t(image.pitch) * image.height)) throw std::bad_alloc();
  const TexStatus status = ConvertSurface(image.Bytes(), image.pitch, image.width, image.height, format, nullptr,
                                          source.Bytes(), source.pitch, sourceFormat, nullptr, 0, 0.0f, workers);
  if (status == kTexOutOfMemory) throw std::bad_alloc();
  return image;
}

}  // namespace

ImageBuffer Float4Of(const ImageBuffer& argb, int workers) {
  return Converted(argb, PixelKind::Float4, 16, kFloatImageFormat, kArgbNativeFormat, workers);
}

ImageBuffer Argb32Of(const ImageBuffer& floats, int workers) {
  return Converted(floats, PixelKind::Argb32, 4, kArgbNativeFormat, kFloatImageFormat, workers);
}
