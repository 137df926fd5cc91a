// Scaling images of four floats per pixel: the box filter that halves one mip level into
// the next, and the triangle filter for other sizes.
#pragma once
#include <cstdint>
#include <vector>

#include "texlib/status.h"
#include "texture/image_buffer.h"

constexpr uint32_t kResampleTriangle = 4;
constexpr uint32_t kResampleBox = 5;

struct ResampleRequest {
  uint32_t filter = 0;            // low byte: kResampleTriangle or kResampleBox
  const float* source = nullptr;  // rows of sourceWidth x 4 floats
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  float* destination = nullptr;  // the caller's, destinationWidth x destinationHeight x 4 floats
  uint32_t destinationWidth = 0;
  uint32_t destinationHeight = 0;
};

// 0 on success; kTexInvalidCall for a box request whose sizes are not halves (or both 1),
// a triangle request with a zero size or an unknown filter; kTexOutOfMemory when a work
// buffer cannot be had. On failure the destination is unspecified.
TexStatus ResampleImage(const ResampleRequest& request);

// One source index's share of the destination indices along an axis.
struct ResampleWeight {
  uint32_t index = 0;
  float weight = 0;
};

// The triangle filter's weights for one axis, one list per source index; the image is
// taken as repeating at its edges. Empty when either size is 0.
std::vector<std::vector<ResampleWeight>> TriangleWeights(uint32_t sourceSize, uint32_t destinationSize);

// Makes a Float4 image the next mip level of itself, width x height, with the box filter;
// a refused request leaves it as it was.
void HalveImage(ImageBuffer& image, uint32_t width, uint32_t height);
