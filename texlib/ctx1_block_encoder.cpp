/*
 * Fits a line to the sixteen (X, Y) pairs of a block and stores its two ends with a 2-bit index
 * per texel. The spread around the mean gives the line's direction, and the outermost projections
 * give the ends. The palette is built from the ends after rounding to bytes, so indices are chosen
 * against the stored values.
 */
#include "texlib/ctx1_block_encoder.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"
#include "texlib/rgba.h"

namespace {

// Direction of the line through the mean that fits the points best.
void PrincipalDirection(float xx, float xy, float yy, float& dx, float& dy) {
  // Half the angle of (xx - yy, 2xy) is the major axis: xx = yy = xy = 1 gives half of 90 degrees,
  // the diagonal.
  const float angle = 0.5f * std::atan2(2 * xy, xx - yy);
  dx = std::cos(angle);
  dy = std::sin(angle);
}

int ToByte(float value) { return std::clamp(int(value * 255.0f + 0.5f), 0, 255); }

}  // namespace

void EncodeCtx1Block(const float xIn[16], const float yIn[16], uint8_t block[8]) {
  float x[16], y[16], meanX = 0, meanY = 0;
  for (int i = 0; i < 16; ++i) {
    x[i] = Saturate(xIn[i]);
    y[i] = Saturate(yIn[i]);
    meanX += x[i] / 16;
    meanY += y[i] / 16;
  }
  float xx = 0, xy = 0, yy = 0;
  for (int i = 0; i < 16; ++i) {
    xx += (x[i] - meanX) * (x[i] - meanX);
    xy += (x[i] - meanX) * (y[i] - meanY);
    yy += (y[i] - meanY) * (y[i] - meanY);
  }
  float dx = 1, dy = 0;
  if (xx + yy > 0) PrincipalDirection(xx, xy, yy, dx, dy);
  // The mean itself projects to 0, so the range starts there and can only widen.
  float lowest = 0, highest = 0;
  for (int i = 0; i < 16; ++i) {
    const float t = (x[i] - meanX) * dx + (y[i] - meanY) * dy;
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
  }
  int end[2][2] = {{ToByte(meanX + lowest * dx), ToByte(meanY + lowest * dy)},
                   {ToByte(meanX + highest * dx), ToByte(meanY + highest * dy)}};
  // Coinciding ends are moved one step apart in both channels; at 255 the first end goes down
  // instead, so no byte wraps.
  if (end[0][0] == end[1][0] && end[0][1] == end[1][1]) {
    for (int c = 0; c < 2; ++c) {
      if (end[1][c] < 255)
        ++end[1][c];
      else
        --end[0][c];
    }
  }

  float paletteX[4], paletteY[4];
  for (int e = 0; e < 2; ++e) {
    paletteX[e] = float(end[e][0]) / 255.0f;
    paletteY[e] = float(end[e][1]) / 255.0f;
  }
  // Entries 2 and 3 lie one and two thirds along: ends 30 and 60 give 40 and 50.
  for (int k = 1; k <= 2; ++k) {
    paletteX[k + 1] = paletteX[0] + float(k) * (paletteX[1] - paletteX[0]) / 3.0f;
    paletteY[k + 1] = paletteY[0] + float(k) * (paletteY[1] - paletteY[0]) / 3.0f;
  }
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    float bestDistance = 1e9f;
    for (int k = 0; k < 4; ++k) {
      const float distance = (x[i] - paletteX[k]) * (x[i] - paletteX[k]) + (y[i] - paletteY[k]) * (y[i] - paletteY[k]);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    // Texel 0 takes the lowest bits; index 3 at texel 5 sets bits 10 and 11.
    indices |= uint32_t(best) << (2 * i);
  }
  StoreU16(block, uint16_t(end[0][0] << 8 | end[0][1]), false);
  StoreU16(block + 2, uint16_t(end[1][0] << 8 | end[1][1]), false);
  StoreU32(block + 4, indices, false);
}
