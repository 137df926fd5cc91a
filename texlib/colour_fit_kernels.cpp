#include "texlib/colour_fit_kernels.h"

#include <algorithm>
#include <atomic>

#include "common/portability.h"

namespace {

float PlainLineError(const LineParameters& line, const BlockPoints& points) {
  float error[16];
  for (int i = 0; i < 16; ++i) {
    const float x = points.colour[0][i] - line.start[0];
    const float y = points.colour[1][i] - line.start[1];
    const float z = points.colour[2][i] - line.start[2];
    float t = (x * line.direction[0] + y * line.direction[1] + z * line.direction[2]) * line.scale;
    t = t > 0 ? t : 0;
    t = t < line.steps ? t : line.steps;
    const float rank = float(int(t + 0.5f));
    const float dx = x - rank * line.step[0], dy = y - rank * line.step[1], dz = z - rank * line.step[2];
    error[i] = dx * dx + dy * dy + dz * dz;
  }
  for (int i = points.count; i < 16; ++i) error[i] = 0;
  // Sums by vector lane keep the additions independent.
  float lanes[4];
  for (int lane = 0; lane < 4; ++lane)
    lanes[lane] = (error[lane] + error[lane + 4]) + (error[lane + 8] + error[lane + 12]);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

void PlainAssignmentErrors(const BlockPoints& points, const Palette& palette, const Endpoints* endpoints, int count,
                           float* errors) {
  for (int k = 0; k < count; ++k) errors[k] = PlainLineError(LineOf(endpoints[k], palette), points);
}

// Each key's place is the number of keys before it in the order, counted without branches.
void PlainOrder(const float key[16], int count, int order[16]) {
  for (int i = 0; i < count; ++i) {
    int place = 0;
    for (int j = 0; j < 16; ++j) place += int(key[j] < key[i]) | (int(key[j] == key[i]) & int(j < i));
    order[place] = i;
  }
}

int PlainPairSums(const float* prefix, int count, float* sums) {
  int pair = 0;
  for (int j = 0; j <= count; ++j)
    for (int k = j; k <= count; ++k) sums[pair++] = prefix[j] + prefix[k];
  return pair;
}

// For a first cut i, endpoint 0's centred colour sum is prefix[i] plus, for the
// four-colour palette, the pair sum of the other two cuts (pairs from (i, i) on), for the
// three-colour one prefix[j], j >= i.
int PlainSplitErrors(const SplitErrorInput& input, float* exact) {
  const int n = input.count;
  int run = 0, pair = 0;
  for (int i = 0; i <= n; ++i) {
    const int length = input.fourColour ? (n - i + 1) * (n - i + 2) / 2 : n - i + 1;
    const float* later[3];
    float first[3];
    for (int c = 0; c < 3; ++c) {
      first[c] = input.prefix[c][i];
      later[c] = input.fourColour ? input.pairSums[c] + pair : input.prefix[c] + i;
    }
    const float* gain = input.gain + run;
    const float* penalty = input.penalty + run;
    float* out = exact + run;
    for (int s = 0; s < length; ++s) {
      float fitted = 0;
      for (int c = 0; c < 3; ++c) {
        const float ax = first[c] + later[c][s];
        fitted += ax * ax;
      }
      out[s] = input.spread - gain[s] * fitted + penalty[s];
    }
    run += length;
    pair += n - i + 1;
  }
  return run;
}

// The lowest errors are looked for among groups of splits.
constexpr int kGroups = 32;

// Only the groups whose minima are among the kCandidates lowest can hold the kCandidates
// lowest errors, and those are at most the highest of these minima. Split s is in group
// s % kGroups, so that the minima are taken side by side; the groups are chosen by counting
// rather than by branches, which the data would mispredict.
int PlainLowSplits(float* exact, int splits, float cap, int* positions) {
  const int rows = (splits + kGroups - 1) / kGroups;
  std::fill(exact + splits, exact + rows * kGroups, kNoSplit);
  float minimum[kGroups];
  std::copy(exact, exact + kGroups, minimum);
  for (int r = 1; r < rows; ++r)
    for (int g = 0; g < kGroups; ++g) {
      const float value = exact[r * kGroups + g];
      minimum[g] = value < minimum[g] ? value : minimum[g];
    }
  float threshold = -kNoSplit;
  int chosenGroups[kGroups];
  int chosen = 0;
  for (int g = 0; g < kGroups; ++g) {
    int lower = 0;  // groups before g in the order of minima, ties by position
    for (int h = 0; h < kGroups; ++h)
      lower += int(minimum[h] < minimum[g]) | (int(minimum[h] == minimum[g]) & int(h < g));
    const bool among = lower < kCandidates;
    chosenGroups[chosen] = g;
    chosen += among;
    threshold = among ? std::max(threshold, minimum[g]) : threshold;
  }
  threshold = std::min(threshold, cap);
  int count = 0;
  for (int k = 0; k < chosen; ++k)
    for (int s = chosenGroups[k]; s < rows * kGroups; s += kGroups) {
      positions[count] = s;
      count += exact[s] <= threshold;
    }
  return count;
}

constexpr ColourFitKernels kPlainKernels = {PlainAssignmentErrors, PlainOrder, PlainPairSums, PlainSplitErrors,
                                            PlainLowSplits};

const ColourFitKernels* KernelsOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::Sse2:
      return Sse2FitKernels();
    case InstructionSet::Avx2:
      return ProcessorRunsAvx2() ? Avx2FitKernels() : nullptr;
    default:
      return &kPlainKernels;
  }
}

std::atomic<const ColourFitKernels*> chosenKernels{nullptr};

}  // namespace

const ColourFitKernels& PlainFitKernels() { return kPlainKernels; }

std::vector<InstructionSet> UsableInstructionSets() {
  std::vector<InstructionSet> sets;
  for (InstructionSet set : {InstructionSet::Plain, InstructionSet::Sse2, InstructionSet::Avx2})
    if (KernelsOf(set)) sets.push_back(set);
  return sets;
}

void UseInstructionSet(InstructionSet set) {
  if (const ColourFitKernels* kernels = KernelsOf(set)) chosenKernels = kernels;
}

const ColourFitKernels& FitKernels() {
  const ColourFitKernels* kernels = chosenKernels.load(std::memory_order_relaxed);
  if (!kernels) {
    kernels = KernelsOf(UsableInstructionSets().back());
    chosenKernels = kernels;
  }
  return *kernels;
}
