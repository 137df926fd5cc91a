// The colour fitting kernels for vectors of any width V::kWidth (4 or 8), written with the
// operations of a vector type V; each lane makes the plain kernel's operations in its order.
// Everything here has internal linkage and calls no library template: a file built for
// wider vectors must not lend its copy of a shared function to the rest of the program.
#pragma once

#include "texlib/colour_fit_kernels.h"

namespace {

template <typename V>
struct VectorFitKernels {
  using F = typename V::F;
  static constexpr int kWidth = V::kWidth;
  static constexpr int kPointVectors = 16 / kWidth;

  // The points are loaded once for all the endpoints.
  static void AssignmentErrors(const BlockPoints& points, const Palette& palette, const Endpoints* endpoints, int count,
                               float* errors) {
    F colour[3][kPointVectors], used[kPointVectors];
    for (int k = 0; k < kPointVectors; ++k) {
      for (int c = 0; c < 3; ++c) colour[c][k] = V::Load(points.colour[c] + k * kWidth);
      used[k] = V::Less(V::Ramp(float(k * kWidth)), V::Set(float(points.count)));
    }
    const F half = V::Set(0.5f), zero = V::Set(0.0f);
    for (int candidate = 0; candidate < count; ++candidate) {
      const LineParameters line = LineOf(endpoints[candidate], palette);
      const F start[3] = {V::Set(line.start[0]), V::Set(line.start[1]), V::Set(line.start[2])};
      const F direction[3] = {V::Set(line.direction[0]), V::Set(line.direction[1]), V::Set(line.direction[2])};
      const F step[3] = {V::Set(line.step[0]), V::Set(line.step[1]), V::Set(line.step[2])};
      const F scale = V::Set(line.scale), steps = V::Set(line.steps);
      F error[kPointVectors];
      for (int k = 0; k < kPointVectors; ++k) {
        const F x = V::Sub(colour[0][k], start[0]);
        const F y = V::Sub(colour[1][k], start[1]);
        const F z = V::Sub(colour[2][k], start[2]);
        const F along = V::Add(V::Add(V::Mul(x, direction[0]), V::Mul(y, direction[1])), V::Mul(z, direction[2]));
        const F t = V::Min(V::Max(V::Mul(along, scale), zero), steps);
        const F rank = V::Truncated(V::Add(t, half));
        const F dx = V::Sub(x, V::Mul(rank, step[0]));
        const F dy = V::Sub(y, V::Mul(rank, step[1]));
        const F dz = V::Sub(z, V::Mul(rank, step[2]));
        const F squared = V::Add(V::Add(V::Mul(dx, dx), V::Mul(dy, dy)), V::Mul(dz, dz));
        error[k] = V::And(squared, used[k]);  // unused slots give 0
      }
      errors[candidate] = V::Total(V::LaneSums(error));
    }
  }

  static int Ones(unsigned bits) {
    int ones = 0;
    for (; bits != 0; bits &= bits - 1) ++ones;
    return ones;
  }

  static void Order(const float key[16], int count, int order[16]) {
    F keys[kPointVectors];
    for (int k = 0; k < kPointVectors; ++k) keys[k] = V::Load(key + k * kWidth);
    for (int i = 0; i < count; ++i) {
      const F own = V::Set(key[i]);
      unsigned lower = 0, notHigher = 0;  // bit j: key[j] < key[i], key[j] <= key[i]
      for (int k = 0; k < kPointVectors; ++k) {
        lower |= unsigned(V::Bits(V::Less(keys[k], own))) << (k * kWidth);
        notHigher |= unsigned(V::Bits(V::LessEqual(keys[k], own))) << (k * kWidth);
      }
      const unsigned before = (1u << i) - 1;
      order[Ones((notHigher & before) | (lower & ~before))] = i;
    }
  }

  // A row's last vector spills into the next row, which then overwrites it.
  static int PairSums(const float* prefix, int count, float* sums) {
    int pair = 0;
    for (int j = 0; j <= count; ++j) {
      const F first = V::Set(prefix[j]);
      const int length = count - j + 1;
      for (int k = 0; k < length; k += kWidth) V::Store(sums + pair + k, V::Add(first, V::Load(prefix + j + k)));
      pair += length;
    }
    return pair;
  }

  static int SplitErrors(const SplitErrorInput& input, float* exact) {
    const int n = input.count;
    const F spread = V::Set(input.spread);
    int run = 0, pair = 0;
    for (int i = 0; i <= n; ++i) {
      const int length = input.fourColour ? (n - i + 1) * (n - i + 2) / 2 : n - i + 1;
      F first[3];
      const float* later[3];
      for (int c = 0; c < 3; ++c) {
        first[c] = V::Set(input.prefix[c][i]);
        later[c] = input.fourColour ? input.pairSums[c] + pair : input.prefix[c] + i;
      }
      const float* gain = input.gain + run;
      const float* penalty = input.penalty + run;
      // A run's last vector spills into the next run's first splits, which that run then
      // writes; the last run's spill is covered after the loop.
      for (int s = 0; s < length; s += kWidth) {
        const F ax = V::Add(first[0], V::Load(later[0] + s));
        const F ay = V::Add(first[1], V::Load(later[1] + s));
        const F az = V::Add(first[2], V::Load(later[2] + s));
        // 0 + x * x is x * x: a square is never -0.
        const F fitted = V::Add(V::Add(V::Mul(ax, ax), V::Mul(ay, ay)), V::Mul(az, az));
        V::Store(exact + run + s, V::Add(V::Sub(spread, V::Mul(V::Load(gain + s), fitted)), V::Load(penalty + s)));
      }
      run += length;
      pair += n - i + 1;
    }
    return run;
  }

  // Of the minima over 16 disjoint sets of splits, the eighth lowest is at least the eighth
  // lowest error, so that every split at most it and `cap` holds all the candidates.
  static int LowSplits(float* exact, int splits, float cap, int* positions) {
    constexpr int kSets = 16 / kWidth;
    const int vectors = (splits + kWidth - 1) / kWidth;
    for (int s = splits; s < (vectors + kSets) * kWidth; ++s) exact[s] = kNoSplit;
    F minimum[kSets];
    for (int k = 0; k < kSets; ++k) minimum[k] = V::Load(exact + k * kWidth);
    for (int v = kSets; v < vectors; v += kSets)
      for (int k = 0; k < kSets; ++k) minimum[k] = V::Min(V::Load(exact + (v + k) * kWidth), minimum[k]);
    float lowest[kCandidates];  // the lowest minima, in order
    for (float& value : lowest) value = kNoSplit;
    for (int k = 0; k < kSets; ++k)
      for (int lane = 0; lane < kWidth; ++lane) {
        const float value = V::Lane(minimum[k], lane);
        int at = kCandidates - 1;
        if (!(value < lowest[at])) continue;
        for (; at > 0 && lowest[at - 1] > value; --at) lowest[at] = lowest[at - 1];
        lowest[at] = value;
      }
    const float bound = lowest[kCandidates - 1];
    const F threshold = V::Set(cap < bound ? cap : bound);
    int count = 0;
    for (int v = 0; v < vectors; ++v) {
      const int bits = V::Bits(V::LessEqual(V::Load(exact + v * kWidth), threshold));
      if (bits == 0) continue;
      // Every lane is written and the count grows by the lanes set, so that the set ones
      // come first, lowest first; at most kWidth - 1 positions are written past the last.
      for (int k = 0; k < kWidth; ++k) positions[count + k] = v * kWidth + kMaskLanes.lane[bits][k];
      count += kMaskLanes.count[bits];
    }
    return count;
  }

  // The lanes set in each mask of kWidth bits, lowest first, and how many there are.
  struct MaskLanes {
    int lane[1 << kWidth][kWidth];
    int count[1 << kWidth];
  };
  static constexpr MaskLanes kMaskLanes = [] {
    MaskLanes table{};
    for (int mask = 0; mask < (1 << kWidth); ++mask) {
      for (int lane = 0; lane < kWidth; ++lane)
        if (mask >> lane & 1) table.lane[mask][table.count[mask]++] = lane;
    }
    return table;
  }();

  static constexpr ColourFitKernels kKernels = {AssignmentErrors, Order, PairSums, SplitErrors, LowSplits};
};

}  // namespace
