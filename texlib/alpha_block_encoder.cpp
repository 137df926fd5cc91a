#include "texlib/alpha_block_encoder.h"

#include <algorithm>
#include <cmath>

#include "texlib/floyd_steinberg.h"
#include "texlib/rgba.h"

namespace {

// Choosing an index for one value under the block's mode and endpoints.
class AlphaQuantiser {
 public:
  // The six-value mode stores the low endpoint first, the eight-value mode the high one.
  AlphaQuantiser(bool sixValue, int low, int high) : sixValue_(sixValue), low_(low), high_(high) {
    const int steps = sixValue ? 5 : 7;
    const float first = float(sixValue ? low : high), second = float(sixValue ? high : low);
    for (int k = 0; k <= steps; ++k) step_[k] = (float(steps - k) * first + float(k) * second) / float(steps);
  }

  // Index for a value on the 0..255 scale, and the value it decodes to.
  int Index(float value, float& decoded) const {
    if (sixValue_) {
      if (value < float(low_)) {
        const bool zero = value <= float(low_) / 2;
        decoded = zero ? 0.0f : float(low_);
        return zero ? 6 : 0;
      }
      if (value > float(high_)) {
        const bool one = value >= (float(high_) + 255.0f) / 2;
        decoded = one ? 255.0f : float(high_);
        return one ? 7 : 1;
      }
      return Nearest(value, 5, decoded);
    }
    if (low_ == high_) {
      decoded = float(high_);
      return 0;
    }
    return Nearest(value, 7, decoded);
  }

 private:
  // Nearest of the steps from the first stored endpoint (step 0) to the second.
  int Nearest(float value, int steps, float& decoded) const {
    int best = 0;
    float bestDistance = std::fabs(value - step_[0]);
    for (int k = 1; k <= steps; ++k) {
      const float distance = std::fabs(value - step_[k]);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    decoded = step_[best];
    return best == 0 ? 0 : best == steps ? 1 : best + 1;
  }

  bool sixValue_;
  int low_, high_;
  float step_[8] = {};
};

constexpr float kOutOfReach = 1.0e30f;

// The error AlphaQuantiser's indices give the values, reckoned without branches so that
// the endpoint search vectorises: the nearest step of the clamped value, and in the
// six-value mode 0 or 255 for a value beyond an endpoint when nearer.
template <bool kSixValue>
float QuantisationError(const float values[16], int low, int high) {
  constexpr float kSteps = kSixValue ? 5.0f : 7.0f;
  const float lowValue = float(low), highValue = float(high);
  const float scale = kSteps / (highValue - lowValue), step = (highValue - lowValue) / kSteps;
  float error[16];
  for (int i = 0; i < 16; ++i) {
    const float v = values[i];
    int rank = int((v - lowValue) * scale + 0.5f);  // rounds to nearest once clamped
    rank = rank < 0 ? 0 : rank;
    rank = rank > int(kSteps) ? int(kSteps) : rank;
    const float decoded = lowValue + float(rank) * step;
    float e = (v - decoded) * (v - decoded);
    if (kSixValue) {  // out-of-reach choices are priced out rather than branched over
      const float zero = v * v + (v < lowValue ? 0.0f : kOutOfReach);
      const float full = (255.0f - v) * (255.0f - v) + (v > highValue ? 0.0f : kOutOfReach);
      e = zero < e ? zero : e;
      e = full < e ? full : e;
    }
    error[i] = e;
  }
  for (int width = 8; width > 0; width /= 2)
    for (int i = 0; i < width; ++i) error[i] += error[i + width];
  return error[0];
}

float QuantisationError(const float values[16], bool sixValue, int low, int high) {
  return sixValue ? QuantisationError<true>(values, low, high) : QuantisationError<false>(values, low, high);
}

// Searches endpoints near the extremes of the values the endpoints must cover.
void ChooseEndpoints(const int values[16], bool sixValue, int& low, int& high) {
  int minimum = 255, maximum = 0;
  for (int i = 0; i < 16; ++i) {
    if (sixValue && (values[i] == 0 || values[i] == 255)) continue;
    minimum = std::min(minimum, values[i]);
    maximum = std::max(maximum, values[i]);
  }
  if (minimum > maximum) {  // only 0 and 255: the extra entries code both
    low = high = 0;
    return;
  }
  low = minimum;
  high = maximum;
  if (minimum == maximum) return;
  float asFloat[16];
  for (int i = 0; i < 16; ++i) asFloat[i] = float(values[i]);
  float bestError = QuantisationError(asFloat, sixValue, low, high);
  constexpr int kReach = 6;
  for (int lo = minimum; lo <= std::min(maximum, minimum + kReach); ++lo)
    for (int hi = std::max(lo + 1, maximum - kReach); hi <= maximum; ++hi) {
      const float error = QuantisationError(asFloat, sixValue, lo, hi);
      if (error < bestError) {
        bestError = error;
        low = lo;
        high = hi;
      }
    }
}

}  // namespace

void EncodeAlphaBlock(const float alpha[16], bool dither, uint8_t block[8]) {
  int values[16];
  bool allOpaque = true, hasExtreme = false;
  for (int i = 0; i < 16; ++i) {
    values[i] = int(std::floor(Saturate(alpha[i]) * 255.0f + 0.5f));
    allOpaque = allOpaque && values[i] == 255;
    hasExtreme = hasExtreme || values[i] == 0 || values[i] == 255;
  }
  std::fill(block, block + 8, uint8_t(0));
  if (allOpaque) {
    block[0] = block[1] = 0xFF;
    return;
  }
  int low = 0, high = 0;
  ChooseEndpoints(values, hasExtreme, low, high);
  block[0] = uint8_t(hasExtreme ? low : high);
  block[1] = uint8_t(hasExtreme ? high : low);
  const AlphaQuantiser quantiser(hasExtreme, low, high);
  BlockErrorDiffusion<1> diffusion;
  uint64_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    float value = float(values[i]);
    if (dither) diffusion.Add(i, &value);
    float decoded = 0;
    indices |= uint64_t(quantiser.Index(value, decoded)) << (3 * i);
    const float error = value - decoded;
    if (dither) diffusion.Spread(i, &error);
  }
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(indices >> (8 * i));
}

void EncodeExplicitAlphaBlock(const float alpha[16], bool dither, uint8_t block[8]) {
  std::fill(block, block + 8, uint8_t(0));
  BlockErrorDiffusion<1> diffusion;
  for (int i = 0; i < 16; ++i) {
    float value = Saturate(alpha[i]) * 15.0f;
    if (dither) diffusion.Add(i, &value);
    const int level = std::clamp(int(std::floor(value + 0.5f)), 0, 15);
    const float error = value - float(level);
    if (dither) diffusion.Spread(i, &error);
    block[i / 2] |= uint8_t(level << ((i & 1) * 4));
  }
}
