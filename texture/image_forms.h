// An image between its 8-bit form (bytes blue, green, red, alpha: Argb32) and the imports'
// Float4 working form.
#pragma once
#include "texture/image_buffer.h"

// The Float4 image of an Argb32 one; std::bad_alloc when memory runs out.
ImageBuffer Float4Of(const ImageBuffer& argb, int workers = 1);
// The Argb32 image of a Float4 one, each channel rounded to the nearest 8-bit value;
// std::bad_alloc when memory runs out.
ImageBuffer Argb32Of(const ImageBuffer& floats, int workers = 1);
