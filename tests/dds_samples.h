// Pictures, fixtures and checks shared by the texture tests of DDS files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tests/stored_pixels.h"
#include "tests/test_support.h"
#include "texture/image_buffer.h"

inline uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset, bool bigEndian = false) {
  return LoadU32(&bytes.at(offset + 3) - 3, bigEndian);
}

class TexDds : public CapturedConsoleTest {};

// The picture an editor saved: a colour ramp along the diagonal (so that the block formats
// can hold it well), opaque on the left and fading on the right.
inline std::vector<uint8_t> EditedPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba;
  const int from[3] = {20, 200, 60}, to[3] = {230, 40, 180};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const int along = int(x + y), length = int(width + height - 2);
      for (int c = 0; c < 3; ++c) rgba.push_back(uint8_t(from[c] + (to[c] - from[c]) * along / length));
      rgba.push_back(uint8_t(x < width / 2 ? 255 : 255 - 215 * (x - width / 2) / (width - width / 2)));
    }
  return rgba;
}

template <typename Where>
std::array<int, 4> WorstDifference(const std::vector<Rgba>& got, const std::vector<Rgba>& want, Where where) {
  std::array<int, 4> worst{};
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!where(want[i])) continue;
    const int differences[4] = {got[i].r - want[i].r, got[i].g - want[i].g, got[i].b - want[i].b, got[i].a - want[i].a};
    for (int c = 0; c < 4; ++c) worst[c] = std::max(worst[c], std::abs(differences[c]));
  }
  return worst;
}

// A level as the TEX's format holds it, against the level of the edited DDS. The top
// level's colours lie on one line, which the block formats hold closely; the editor's
// filtered mips do not, and their blocks span more of the ramp.
inline void ExpectWithinFormatError(Stored texFormat, const std::vector<Rgba>& got, const std::vector<Rgba>& want,
                                    bool topLevel) {
  const int colourError = topLevel ? 16 : 48, alphaError = topLevel ? 8 : 20;
  const auto all = [](const Rgba&) { return true; };
  switch (texFormat) {
    case Stored::Bgra: {
      const std::array<int, 4> worst = WorstDifference(got, want, all);
      EXPECT_LE(*std::max_element(worst.begin(), worst.end()), 1);
      break;
    }
    case Stored::Dxt3:
    case Stored::Dxt5: {
      const std::array<int, 4> worst = WorstDifference(got, want, all);
      EXPECT_LE(std::max({worst[0], worst[1], worst[2]}), colourError);
      // DXT3's dithered four-bit alpha is off by up to one of its steps of 17.
      EXPECT_LE(worst[3], texFormat == Stored::Dxt3 ? std::max(alphaError, 17) : alphaError);
      break;
    }
    default: {  // DXT1: one bit of alpha, colour where it is opaque
      const std::array<int, 4> opaque = WorstDifference(got, want, [](const Rgba& p) { return p.a >= 128; });
      EXPECT_LE(std::max({opaque[0], opaque[1], opaque[2]}), colourError);
      std::size_t wrongAlpha = 0;
      for (std::size_t i = 0; i < got.size(); ++i) wrongAlpha += got[i].a != (want[i].a >= 128 ? 255 : 0);
      EXPECT_EQ(wrongAlpha, 0u) << "alpha from half on is opaque, below it transparent";
      break;
    }
  }
}

// A picture of 8-bit red, green, blue, alpha as the imports' Float4 working form.
inline ImageBuffer FloatPicture(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  ImageBuffer image;
  image.kind = PixelKind::Float4;
  image.width = width;
  image.height = height;
  image.pitch = width * 16;
  image.Adopt(NewFloatPixels(width, height));
  for (std::size_t i = 0; i < rgba.size(); ++i) image.Floats()[i] = float(rgba[i]) / 255.0f;
  return image;
}
