#include "texlib/colour_block_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/bytes.h"
#include "texlib/colour_cluster_fit.h"
#include "texlib/colour_fit_space.h"
#include "texlib/floyd_steinberg.h"

namespace {

int Quantise(float value, int channel) {
  const float scaled = Saturate(value) * float(kMaximum[channel]);
  return std::min(kMaximum[channel], int(scaled + 0.5f));
}

// Endpoint pairs whose 1/3 (or 1/2) point hits each 8-bit level best, per channel width.
struct SingleColourTable {
  std::array<std::array<uint8_t, 2>, 256> pair[2];  // [5 bits, 6 bits]
};

SingleColourTable BuildSingleColourTable(float position) {
  SingleColourTable table;
  for (int width = 0; width < 2; ++width) {
    const int maximum = width == 0 ? 31 : 63;
    // Every pair's entry on the 8-bit scale, reckoned once for all the levels.
    std::array<float, 64 * 64> entry;
    for (int e0 = 0; e0 <= maximum; ++e0)
      for (int e1 = 0; e1 <= maximum; ++e1) {
        const float q0 = float(e0) / float(maximum), q1 = float(e1) / float(maximum);
        entry[e0 * 64 + e1] = (q0 + position * (q1 - q0)) * 255.0f;
      }
    for (int level = 0; level < 256; ++level) {
      float bestError = 1e9f;
      for (int e0 = 0; e0 <= maximum; ++e0)
        for (int e1 = 0; e1 <= maximum; ++e1) {
          const float error = std::fabs(entry[e0 * 64 + e1] - float(level));
          if (error < bestError) {
            bestError = error;
            table.pair[width][level] = {uint8_t(e0), uint8_t(e1)};
          }
        }
    }
  }
  return table;
}

// Each table is built when first needed: a picture without transparent texels never asks
// for the three-colour palette's.
const SingleColourTable& ThirdPointTable() {
  static const SingleColourTable kTable = BuildSingleColourTable(1.0f / 3);
  return kTable;
}

const SingleColourTable& HalfPointTable() {
  static const SingleColourTable kTable = BuildSingleColourTable(0.5f);
  return kTable;
}

// Endpoints that reproduce the block's mean colour through one interpolated entry; the
// best there is for a block of one colour.
Endpoints SingleColourFit(const BlockPoints& points, const Palette& palette) {
  const SingleColourTable& table = palette.steps == 3 ? ThirdPointTable() : HalfPointTable();
  Endpoints endpoints;
  for (int c = 0; c < 3; ++c) {
    const float mean = points.mean[c] * kInverseChannelScale[c];
    const int level = int(Saturate(mean) * 255.0f + 0.5f);
    const auto& pair = table.pair[c == 1 ? 1 : 0][level];
    endpoints.q[0][c] = pair[0];
    endpoints.q[1][c] = pair[1];
  }
  return endpoints;
}

// Moves of one channel of the endpoints, as steps of endpoint 0 and endpoint 1: each
// alone, then both apart or together, which stretches or shrinks the palette there.
constexpr int kMoves[6][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, -1}};

// Takes every move that lowers the assigned error, trying the moves in turn until a whole
// round of them has failed since the last success. The trials up to the end of such a
// round are reckoned together; those after a success are reckoned again from its endpoints.
void Refine(const BlockPoints& points, const Palette& palette, Endpoints& endpoints, float& error) {
  constexpr int kTrials = 6 * 3;  // moves by channels
  constexpr int kLastTrial = 32 * kTrials;
  int trial = 0;
  while (trial < kLastTrial) {
    Endpoints candidates[kTrials];
    int trialOf[kTrials];
    int count = 0;
    for (int failures = 0; trial < kLastTrial && failures < kTrials; ++trial, ++failures) {
      const auto& move = kMoves[trial / 3 % 6];
      const int c = trial % 3;
      Endpoints& candidate = candidates[count];
      candidate = endpoints;
      candidate.q[0][c] += move[0];
      candidate.q[1][c] += move[1];
      if (std::min(candidate.q[0][c], candidate.q[1][c]) < 0 ||
          std::max(candidate.q[0][c], candidate.q[1][c]) > kMaximum[c])
        continue;
      trialOf[count++] = trial;
    }
    float errors[kTrials];
    AssignmentErrors(points, palette, candidates, count, errors);
    int success = 0;
    while (success < count && !(errors[success] < error)) ++success;
    if (success == count) return;
    endpoints = candidates[success];
    error = errors[success];
    trial = trialOf[success] + 1;
  }
}

Endpoints RangeFit(const BlockPoints& points, const float axis[3]) {
  int lowest = 0, highest = 0;
  float low = 3.0e38f, high = -3.0e38f;
  for (int i = 0; i < points.count; ++i) {
    const float t = points.colour[0][i] * axis[0] + points.colour[1][i] * axis[1] + points.colour[2][i] * axis[2];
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
    endpoints.q[0][c] = Quantise(points.colour[c][highest] * kInverseChannelScale[c], c);
    endpoints.q[1][c] = Quantise(points.colour[c][lowest] * kInverseChannelScale[c], c);
  }
  return endpoints;
}

bool AllEqual(const BlockPoints& points) {
  for (int i = 1; i < points.count; ++i)
    for (int c = 0; c < 3; ++c)
      if (points.colour[c][i] != points.colour[c][0]) return false;
  return true;
}

Endpoints FitEndpoints(const BlockPoints& points, const Palette& palette) {
  Endpoints best = SingleColourFit(points, palette);
  if (AllEqual(points)) return best;
  float bestError = AssignmentError(points, best, palette);
  if (bestError <= 0) return best;

  // The extreme projections on the principal axis give a first bound for the search.
  float axis[3];
  PrincipalAxis(points, axis);
  const Endpoints ranged = RangeFit(points, axis);
  const float rangedError = AssignmentError(points, ranged, palette);
  if (rangedError < bestError) {
    best = ranged;
    bestError = rangedError;
  }
  ClusterFitSearch(points, palette, axis, best, bestError);
  Refine(points, palette, best, bestError);
  return best;
}

// Indices by the line rule, the quantisation error spread inside the block when dithering.
uint32_t AssignIndices(const ColourBlockRequest& request, const BlockPoints& points, const Endpoints& endpoints,
                       const Palette& palette) {
  const PaletteLine line(endpoints, palette);
  uint32_t indices = 0;
  for (int texel = 0; texel < 16; ++texel)
    if (request.transparentMask >> texel & 1) indices |= 3u << (2 * texel);
  BlockErrorDiffusion<3> diffusion;
  for (int i = 0; i < points.count; ++i) {
    const int texel = points.texel[i];
    float colour[3] = {points.colour[0][i], points.colour[1][i], points.colour[2][i]};
    if (request.dither) diffusion.Add(texel, colour);
    const int rank = line.Rank(colour);
    indices |= uint32_t(palette.indexByRank[rank]) << (2 * texel);
    if (request.dither) {
      float error[3];
      for (int c = 0; c < 3; ++c) error[c] = colour[c] - line.Entry(rank, c);
      diffusion.Spread(texel, error);
    }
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
    const float colour[3] = {source.r, source.g, source.b};
    for (int c = 0; c < 3; ++c) points.colour[c][points.count] = Saturate(colour[c]) * kChannelScale[c];
    points.texel[points.count++] = texel;
  }
  if (points.count == 0) {
    WriteTransparentColourBlock(block);
    return;
  }
  points.Complete();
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
