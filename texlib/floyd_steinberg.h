// Floyd-Steinberg error diffusion confined to one 4 x 4 block, texels coded row by row.
#pragma once

template <int kChannels>
class BlockErrorDiffusion {
 public:
  // Adds the error that has reached the texel to its value.
  void Add(int texel, float* value) const {
    for (int c = 0; c < kChannels; ++c) value[c] += error_[texel][c];
  }

  // Spreads the texel's quantisation error (value - coded) to its uncoded neighbours.
  void Spread(int texel, const float* error) {
    const int x = texel & 3, y = texel >> 2;
    if (x < 3) Push(texel + 1, error, 7.0f / 16);
    if (y < 3) {
      if (x > 0) Push(texel + 3, error, 3.0f / 16);
      Push(texel + 4, error, 5.0f / 16);
      if (x < 3) Push(texel + 5, error, 1.0f / 16);
    }
  }

 private:
  void Push(int texel, const float* error, float weight) {
    for (int c = 0; c < kChannels; ++c) error_[texel][c] += error[c] * weight;
  }

  float error_[16][kChannels] = {};
};
