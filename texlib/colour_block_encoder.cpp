#include "texlib/colour_block_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/bytes.h"
#include "texlib/floyd_steinberg.h"

namespace {

// Squared channel weights: colours are fitted scaled by 0.29703665, 1.0 and 0.10078278.
constexpr float kWeight[3] = {0.29703665f * 0.29703665f, 1.0f, 0.10078278f * 0.10078278f};
constexpr int kMaximum[3] = {31, 63, 31};

struct Vec3 {
  float v[3] = {0, 0, 0};
  float& operator[](int c) { return v[c]; }
  float operator[](int c) const { return v[c]; }
};

Vec3 operator-(const Vec3& a, const Vec3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }

float WeightedDot(const Vec3& a, const Vec3& b) {
  return kWeight[0] * a[0] * b[0] + kWeight[1] * a[1] * b[1] + kWeight[2] * a[2] * b[2];
}

// A pair of quantised endpoints, 5:6:5 components.
struct Endpoints {
  std::array<int, 3> q[2];

  Vec3 Decoded(int which) const {
    Vec3 colour;
    for (int c = 0; c < 3; ++c) colour[c] = float(q[which][c]) / float(kMaximum[c]);
    return colour;
  }
  uint16_t Packed(int which) const {
    return uint16_t(q[which][0] << 11 | q[which][1] << 5 | q[which][2]);
  }
};

int Quantise(float value, int channel) {
  const float scaled = Saturate(value) * float(kMaximum[channel]);
  return std::min(kMaximum[channel], int(scaled + 0.5f));
}

// Palette positions along the line from endpoint 0 to endpoint 1, by index.
struct Palette {
  int size;                 // 3 or 4 entries in use
  float position[4];
  int indexByRank[4];       // index of the rank-th position from endpoint 0
};
constexpr Palette kFourColour = {4, {0, 1, 1.0f / 3, 2.0f / 3}, {0, 2, 3, 1}};
constexpr Palette kThreeColour = {3, {0, 1, 0.5f, 0}, {0, 2, 1, 0}};

struct BlockPoints {
  Vec3 colour[16];
  int texel[16];  // which texel each point is
  int count = 0;
};

// The palette entry nearest along the line between the endpoints.
class LineAssigner {
 public:
  LineAssigner(const Endpoints& endpoints, const Palette& palette) : palette_(palette) {
    start_ = endpoints.Decoded(0);
    const Vec3 end = endpoints.Decoded(1);
    direction_ = end - start_;
    const float length = WeightedDot(direction_, direction_);
    inverseLength_ = length > 0 ? 1.0f / length : 0.0f;
    for (int i = 0; i < palette.size; ++i)
      for (int c = 0; c < 3; ++c)
        entry_[i][c] = start_[c] + palette.position[i] * direction_[c];
  }

  int Index(const Vec3& colour) const {
    if (inverseLength_ == 0) return 0;
    const float t = WeightedDot(colour - start_, direction_) * inverseLength_;
    const int steps = palette_.size - 1;
    const float scaled = t * float(steps);
    const int rank = scaled <= 0 ? 0 : scaled >= float(steps) ? steps : int(scaled + 0.5f);
    return palette_.indexByRank[rank];
  }
  const Vec3& Entry(int index) const { return entry_[index]; }

 private:
  const Palette& palette_;
  Vec3 start_, direction_;
  float inverseLength_ = 0;
  Vec3 entry_[4];
};

float AssignmentError(const BlockPoints& points, const Endpoints& endpoints,
                      const Palette& palette) {
  const LineAssigner assigner(endpoints, palette);
  float error = 0;
  for (int i = 0; i < points.count; ++i) {
    const Vec3 difference = points.colour[i] - assigner.Entry(assigner.Index(points.colour[i]));
    error += WeightedDot(difference, difference);
  }
  return error;
}

Vec3 PrincipalAxis(const BlockPoints& points) {
  Vec3 mean;
  for (int i = 0; i < points.count; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += points.colour[i][c];
  for (int c = 0; c < 3; ++c) mean[c] /= float(points.count);
  float covariance[3][3] = {};
  for (int i = 0; i < points.count; ++i) {
    Vec3 d = points.colour[i] - mean;
    for (int c = 0; c < 3; ++c) d[c] *= std::sqrt(kWeight[c]);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) covariance[a][b] += d[a] * d[b];
  }
  // Power iteration, starting from the covariance row with the largest diagonal entry.
  int start = 0;
  for (int a = 1; a < 3; ++a)
    if (covariance[a][a] > covariance[start][start]) start = a;
  Vec3 axis{{covariance[start][0], covariance[start][1], covariance[start][2]}};
  for (int iteration = 0; iteration < 8; ++iteration) {
    Vec3 next;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[a] += covariance[a][b] * axis[b];
    const float largest = std::max({std::fabs(next[0]), std::fabs(next[1]), std::fabs(next[2])});
    if (!(largest > 0)) break;
    for (int c = 0; c < 3; ++c) axis[c] = next[c] / largest;
  }
  // Back to unweighted colour space, where the order is taken.
  for (int c = 0; c < 3; ++c) axis[c] *= std::sqrt(kWeight[c]);
  return axis;
}

// Least-squares endpoints for every split of the points, ordered along `axis`, into
// consecutive clusters, judged with the endpoints quantised. A split's weights w (of
// endpoint 0, per cluster) give the sums aa = sum w^2, bb = sum (1 - w)^2, ab =
// sum w (1 - w) and ax = sum w * colour; the exact least-squares error bounds what its
// quantised endpoints can reach, which rules most splits out cheaply.
class ClusterFit {
 public:
  ClusterFit(const BlockPoints& points, const Palette& palette, const Vec3& axis)
      : points_(points), palette_(palette) {
    Order(axis);
  }

  void Search(Endpoints& best, float& bestError) const {
    if (palette_.size == 4)
      SearchFour(best, bestError);
    else
      SearchThree(best, bestError);
  }

 private:
  // Sorts along the axis and builds the prefix sums of the sorted colours.
  void Order(const Vec3& axis) {
    int order[16];
    float key[16];
    const int n = points_.count;
    for (int i = 0; i < n; ++i) {
      order[i] = i;
      key[i] = points_.colour[i][0] * axis[0] + points_.colour[i][1] * axis[1] +
               points_.colour[i][2] * axis[2];
    }
    std::sort(order, order + n, [&](int a, int b) { return key[a] < key[b]; });
    for (int c = 0; c < 3; ++c) {
      prefix_[c][0] = 0;
      squares_[c] = 0;
      for (int i = 0; i < n; ++i) {
        prefix_[c][i + 1] = prefix_[c][i] + points_.colour[order[i]][c];
        squares_[c] += points_.colour[i][c] * points_.colour[i][c];
      }
      total_[c] = prefix_[c][n];
    }
  }

  // Clusters at 1, 2/3, 1/3 and 0 of the way from endpoint 1 to endpoint 0, cut at
  // i <= j <= k.
  void SearchFour(Endpoints& best, float& bestError) const {
    const int n = points_.count;
    float exact[17];
    for (int i = 0; i <= n; ++i)
      for (int j = i; j <= n; ++j) {
        const float n0 = float(i), n1 = float(j - i);
        float base[3];
        for (int c = 0; c < 3; ++c) base[c] = (prefix_[c][i] + prefix_[c][j]) / 3;
        for (int k = j; k <= n; ++k) {  // kept simple enough to vectorise
          const float n2 = float(k - j), n3 = float(n - k);
          const float aa = n0 + (4 * n1 + n2) / 9, bb = n3 + (n1 + 4 * n2) / 9;
          const float ab = 2 * (n1 + n2) / 9;
          exact[k] = ExactError(aa, bb, ab, base, k, 1.0f / 3);
        }
        for (int k = j; k <= n; ++k) {
          if (!(exact[k] < bestError)) continue;
          const float n2 = float(k - j), n3 = float(n - k);
          const float aa = n0 + (4 * n1 + n2) / 9, bb = n3 + (n1 + 4 * n2) / 9;
          const float ab = 2 * (n1 + n2) / 9;
          Vec3 ax;
          for (int c = 0; c < 3; ++c) ax[c] = base[c] + prefix_[c][k] / 3;
          Quantised(aa, bb, ab, ax, best, bestError);
        }
      }
  }

  // Clusters at 1, 1/2 and 0, cut at i <= j.
  void SearchThree(Endpoints& best, float& bestError) const {
    const int n = points_.count;
    float exact[17];
    for (int i = 0; i <= n; ++i) {
      const float n0 = float(i);
      float base[3];
      for (int c = 0; c < 3; ++c) base[c] = prefix_[c][i] / 2;
      for (int j = i; j <= n; ++j) {
        const float n1 = float(j - i), n2 = float(n - j);
        exact[j] = ExactError(n0 + n1 / 4, n2 + n1 / 4, n1 / 4, base, j, 0.5f);
      }
      for (int j = i; j <= n; ++j) {
        if (!(exact[j] < bestError)) continue;
        const float n1 = float(j - i), n2 = float(n - j);
        Vec3 ax;
        for (int c = 0; c < 3; ++c) ax[c] = base[c] + prefix_[c][j] / 2;
        Quantised(n0 + n1 / 4, n2 + n1 / 4, n1 / 4, ax, best, bestError);
      }
    }
  }

  // Error of the exact least-squares endpoints; ax = base + prefix[last] * share. A
  // degenerate split (all points in one cluster) gives infinity.
  float ExactError(float aa, float bb, float ab, const float base[3], int last,
                   float share) const {
    const float determinant = aa * bb - ab * ab;
    const float inverse = determinant > 1e-6f ? 1.0f / determinant : 0.0f;
    float error = 0;
    for (int c = 0; c < 3; ++c) {
      const float ax = base[c] + prefix_[c][last] * share, bx = total_[c] - ax;
      error += kWeight[c] * (squares_[c] - (bb * ax * ax - 2 * ab * ax * bx + aa * bx * bx) * inverse);
    }
    return determinant > 1e-6f ? error : 3.0e38f;
  }

  // Least-squares endpoints of a split, kept when they beat the best once quantised.
  void Quantised(float aa, float bb, float ab, const Vec3& ax, Endpoints& best,
                 float& bestError) const {
    const float inverse = 1.0f / (aa * bb - ab * ab);
    Endpoints candidate;
    float error = 0;
    for (int c = 0; c < 3; ++c) {
      const float bx = total_[c] - ax[c];
      const float a = (bb * ax[c] - ab * bx) * inverse;
      const float b = (aa * bx - ab * ax[c]) * inverse;
      candidate.q[0][c] = Quantise(a, c);
      candidate.q[1][c] = Quantise(b, c);
      const float qa = float(candidate.q[0][c]) / float(kMaximum[c]);
      const float qb = float(candidate.q[1][c]) / float(kMaximum[c]);
      error += kWeight[c] * (squares_[c] + qa * qa * aa + qb * qb * bb + 2 * qa * qb * ab -
                             2 * qa * ax[c] - 2 * qb * bx);
      if (error >= bestError) return;
    }
    best = candidate;
    bestError = error;
  }

  const BlockPoints& points_;
  const Palette& palette_;
  float prefix_[3][17];  // per channel, so the innermost loops run over contiguous values
  float total_[3];
  float squares_[3];  // sum of squares per channel, so that every partial error is a true one
};

// Endpoint pairs whose 1/3 (or 1/2) point hits each 8-bit level best, per channel width.
struct SingleColourTable {
  std::array<std::array<uint8_t, 2>, 256> pair[2];  // [5 bits, 6 bits]
};

SingleColourTable BuildSingleColourTable(float position) {
  SingleColourTable table;
  for (int width = 0; width < 2; ++width) {
    const int maximum = width == 0 ? 31 : 63;
    for (int level = 0; level < 256; ++level) {
      float bestError = 1e9f;
      for (int e0 = 0; e0 <= maximum; ++e0)
        for (int e1 = 0; e1 <= maximum; ++e1) {
          const float q0 = float(e0) / float(maximum), q1 = float(e1) / float(maximum);
          const float error = std::fabs((q0 + position * (q1 - q0)) * 255.0f - float(level));
          if (error < bestError) {
            bestError = error;
            table.pair[width][level] = {uint8_t(e0), uint8_t(e1)};
          }
        }
    }
  }
  return table;
}

// Endpoints that reproduce the block's mean colour through one interpolated entry.
Endpoints SingleColourFit(const BlockPoints& points, const Palette& palette) {
  static const SingleColourTable kThird = BuildSingleColourTable(1.0f / 3);
  static const SingleColourTable kHalf = BuildSingleColourTable(0.5f);
  const SingleColourTable& table = palette.size == 4 ? kThird : kHalf;
  Vec3 mean;
  for (int i = 0; i < points.count; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += points.colour[i][c];
  Endpoints endpoints;
  for (int c = 0; c < 3; ++c) {
    const int level = int(Saturate(mean[c] / float(points.count)) * 255.0f + 0.5f);
    const auto& pair = table.pair[c == 1 ? 1 : 0][level];
    endpoints.q[0][c] = pair[0];
    endpoints.q[1][c] = pair[1];
  }
  return endpoints;
}

// Steps single endpoint components by one while the assigned error falls.
void Refine(const BlockPoints& points, const Palette& palette, Endpoints& endpoints,
            float& error) {
  for (int pass = 0; pass < 32; ++pass) {
    bool improved = false;
    for (int which = 0; which < 2; ++which)
      for (int c = 0; c < 3; ++c)
        for (int step = -1; step <= 1; step += 2) {
          const int value = endpoints.q[which][c] + step;
          if (value < 0 || value > kMaximum[c]) continue;
          Endpoints trial = endpoints;
          trial.q[which][c] = value;
          const float trialError = AssignmentError(points, trial, palette);
          if (trialError < error) {
            endpoints = trial;
            error = trialError;
            improved = true;
          }
        }
    if (!improved) break;
  }
}

Endpoints RangeFit(const BlockPoints& points, const Vec3& axis) {
  int lowest = 0, highest = 0;
  float low = 3.0e38f, high = -3.0e38f;
  for (int i = 0; i < points.count; ++i) {
    const float t = points.colour[i][0] * axis[0] + points.colour[i][1] * axis[1] +
                    points.colour[i][2] * axis[2];
    if (t < low) {
      low = t;
      lowest = i;
    }
    if (t > high) {
      high = t;
      highest = i;
    }
  }
  Endpoints endpoints;
  for (int c = 0; c < 3; ++c) {
    endpoints.q[0][c] = Quantise(points.colour[highest][c], c);
    endpoints.q[1][c] = Quantise(points.colour[lowest][c], c);
  }
  return endpoints;
}

Endpoints FitEndpoints(const BlockPoints& points, const Palette& palette) {
  Endpoints best = SingleColourFit(points, palette);
  float bestError = AssignmentError(points, best, palette);
  if (bestError <= 0) return best;

  // The extreme projections on the principal axis give a first bound for the search.
  Vec3 axis = PrincipalAxis(points);
  const Endpoints ranged = RangeFit(points, axis);
  const float rangedError = AssignmentError(points, ranged, palette);
  if (rangedError < bestError) {
    best = ranged;
    bestError = rangedError;
  }
  // A split only counts when its own error, which the nearest-entry assignment can only
  // lower, beats the best so far.
  Endpoints clustered = best;
  float clusterError = bestError;
  ClusterFit(points, palette, axis).Search(clustered, clusterError);
  if (clusterError < bestError) {
    best = clustered;
    bestError = AssignmentError(points, clustered, palette);
  }
  Refine(points, palette, best, bestError);
  return best;
}

// Indices by the line rule, the quantisation error spread inside the block when dithering.
uint32_t AssignIndices(const ColourBlockRequest& request, const BlockPoints& points,
                       const Endpoints& endpoints, const Palette& palette) {
  const LineAssigner assigner(endpoints, palette);
  uint32_t indices = 0;
  for (int texel = 0; texel < 16; ++texel)
    if (request.transparentMask >> texel & 1) indices |= 3u << (2 * texel);
  BlockErrorDiffusion<3> diffusion;
  for (int i = 0; i < points.count; ++i) {
    const int texel = points.texel[i];
    Vec3 colour = points.colour[i];
    if (request.dither) diffusion.Add(texel, colour.v);
    const int index = assigner.Index(colour);
    indices |= uint32_t(index) << (2 * texel);
    if (request.dither) diffusion.Spread(texel, (colour - assigner.Entry(index)).v);
  }
  return indices;
}

uint32_t SwapEndpointIndices(uint32_t indices, bool fourColour) {
  // 0 <-> 1 always; 2 <-> 3 in the four-colour palette, whose order reverses.
  uint32_t swapped = 0;
  for (int texel = 0; texel < 16; ++texel) {
    uint32_t index = indices >> (2 * texel) & 3;
    if (index < 2 || fourColour) index ^= 1;
    swapped |= index << (2 * texel);
  }
  return swapped;
}

}  // namespace

void WriteTransparentColourBlock(uint8_t block[8]) {
  StoreU16(block, 0x0000, false);
  StoreU16(block + 2, 0xFFFF, false);
  StoreU32(block + 4, 0xFFFFFFFF, false);
}

void EncodeColourBlock(const ColourBlockRequest& request, uint8_t block[8]) {
  BlockPoints points;
  for (int texel = 0; texel < 16; ++texel) {
    if (request.threeColour && (request.transparentMask >> texel & 1)) continue;
    const Rgba& source = request.texels[texel];
    points.colour[points.count] = {{Saturate(source.r), Saturate(source.g), Saturate(source.b)}};
    points.texel[points.count++] = texel;
  }
  if (points.count == 0) {
    WriteTransparentColourBlock(block);
    return;
  }
  const Palette& palette = request.threeColour ? kThreeColour : kFourColour;
  Endpoints endpoints = FitEndpoints(points, palette);
  uint32_t indices = AssignIndices(request, points, endpoints, palette);
  uint16_t c0 = endpoints.Packed(0), c1 = endpoints.Packed(1);
  if (request.threeColour ? c0 > c1 : c0 < c1) {
    std::swap(c0, c1);
    indices = SwapEndpointIndices(indices, !request.threeColour);
  } else if (!request.threeColour && c0 == c1) {
    // One colour: keep the four-colour order with a neighbouring second endpoint.
    if (c0 > 0) {
      c1 = uint16_t(c0 - 1);
      indices = 0;
    } else {
      c0 = 1;
      indices = 0x55555555;
    }
  }
  StoreU16(block, c0, false);
  StoreU16(block + 2, c1, false);
  StoreU32(block + 4, indices, false);
}
