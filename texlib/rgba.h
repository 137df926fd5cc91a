// One pixel as four floats; every conversion works on all four channels at once.
#pragma once

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;

  float& operator[](int channel) { return (&r)[channel]; }
  float operator[](int channel) const { return (&r)[channel]; }
};

// Clamps to 0..1; NaN becomes 0 so that no later integer conversion sees it.
inline float Saturate(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }

// Nearest integer with ties to even, for |value| below 2^22.
inline float RoundHalfEven(float value) {
  constexpr float kMagic = 12582912.0f;  // 1.5 * 2^23
  return (value + kMagic) - kMagic;
}
