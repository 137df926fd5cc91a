// The space colour endpoints are fitted in: red, green and blue scaled by their channel
// weights, so that plain squared distances are the weighted error.
#pragma once
#include <algorithm>
#include <cstdint>

#include "texlib/rgba.h"

constexpr float kChannelScale[3] = {0.29703665f, 1.0f, 0.10078278f};
constexpr float kInverseChannelScale[3] = {3.3665881f, 1.0f, 9.9223299f};
constexpr int kMaximum[3] = {31, 63, 31};
// One quantisation step of each 5:6:5 component, in the fitting space.
constexpr float kQuantumStep[3] = {kChannelScale[0] / 31, kChannelScale[1] / 63, kChannelScale[2] / 31};

// The block's coded texels, channel by channel so that loops over them vectorise.
struct BlockPoints {
  alignas(16) float colour[3][16] = {};  // unused slots stay 0
  int texel[16] = {};                    // which texel each point is
  int count = 0;
  float mean[3] = {};

  // Sets the mean once the points are in.
  void Complete();
};

// A pair of quantised endpoints, 5:6:5 components.
struct Endpoints {
  int q[2][3] = {};

  uint16_t Packed(int which) const { return uint16_t(q[which][0] << 11 | q[which][1] << 5 | q[which][2]); }
};

// Palette entries by rank: the rank-th of steps + 1 evenly spaced positions from endpoint
// 0 to endpoint 1.
struct Palette {
  int steps;
  float stepShare;  // 1 / steps
  int indexByRank[4];
};
constexpr Palette kFourColour = {3, 1.0f / 3, {0, 2, 3, 1}};
constexpr Palette kThreeColour = {2, 0.5f, {0, 2, 1, 0}};

// A line of palette entries from the start: direction to the last entry, the step between
// entries, steps / |direction|^2 (0 when the endpoints meet) and the number of steps.
struct LineParameters {
  float start[3], direction[3], step[3];
  float scale;
  float steps;
};

namespace {

// The line of the endpoints' palette. Internal to each file, so that the kernels built for
// wider vectors keep their copy to themselves.
inline LineParameters LineOf(const Endpoints& endpoints, const Palette& palette) {
  LineParameters line;
  line.steps = float(palette.steps);
  float length = 0;
  for (int c = 0; c < 3; ++c) {
    line.start[c] = float(endpoints.q[0][c]) * kQuantumStep[c];
    line.direction[c] = float(endpoints.q[1][c] - endpoints.q[0][c]) * kQuantumStep[c];
    line.step[c] = line.direction[c] * palette.stepShare;
    length += line.direction[c] * line.direction[c];
  }
  line.scale = length > 0 ? line.steps / length : 0.0f;
  return line;
}

}  // namespace

// The palette entry nearest along the line between the endpoints.
class PaletteLine {
 public:
  PaletteLine(const Endpoints& endpoints, const Palette& palette) : line_(LineOf(endpoints, palette)) {
    for (int rank = 0; rank <= palette.steps; ++rank)
      for (int c = 0; c < 3; ++c) entry_[rank][c] = line_.start[c] + float(rank) * line_.step[c];
  }

  // Position of the colour's projection, clamped to the line and rounded to an entry. (The
  // sum starts at the first product: starting at 0 changes at most the sign of a zero,
  // which rounds to the same rank.)
  int Rank(const float colour[3]) const {
    float t = (colour[0] - line_.start[0]) * line_.direction[0];
    for (int c = 1; c < 3; ++c) t += (colour[c] - line_.start[c]) * line_.direction[c];
    return int(std::clamp(t * line_.scale, 0.0f, line_.steps) + 0.5f);
  }
  // The entry of a rank, reckoned once for every rank, as dithering asks for it texel by texel.
  float Entry(int rank, int channel) const { return entry_[rank][channel]; }

 private:
  LineParameters line_;
  float entry_[4][3];
};

// The sum of each point's squared distance to its entry on the palette line of the
// endpoints, for `count` pairs of endpoints at once.
void AssignmentErrors(const BlockPoints& points, const Palette& palette, const Endpoints* endpoints, int count,
                      float* errors);

inline float AssignmentError(const BlockPoints& points, const Endpoints& endpoints, const Palette& palette) {
  float error = 0;
  AssignmentErrors(points, palette, &endpoints, 1, &error);
  return error;
}

// Direction of largest spread of the points.
void PrincipalAxis(const BlockPoints& points, float axis[3]);
