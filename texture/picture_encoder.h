// A picture made into the image data of a PC or PlayStation 3 TEX: every level encoded in
// the TEX's kind, laid out as the DDS export hands it out.
#pragma once
#include <cstdint>
#include <vector>

#include "texture/image_buffer.h"
#include "texture/tex_formats.h"

// levelCount levels of the kind, top first, from the picture's Float4 levels; level i is
// max(1, width >> i) x max(1, height >> i) pixels of the top level's size, and a level the
// picture lacks is the one before it halved by the box filter. False when a level given
// is of another size or the encoder refuses it; std::bad_alloc when memory runs out.
bool EncodePicture(DdsKind kind, std::vector<ImageBuffer> levels, uint32_t levelCount, std::vector<uint8_t>& data,
                   int workers = 1);
