// The inner loops of fitting colour endpoints, in one set for each instruction set the
// processor may have. Every set gives the plain set's results bit for bit: the vector sets
// make the same operations in the same order, lane by lane.
#pragma once
#include <vector>

#include "texlib/colour_fit_space.h"

// The cluster fit's exact errors of every split of n points (see colour_cluster_fit.cpp).
struct SplitErrorInput {
  int count = 0;
  bool fourColour = false;
  const float* prefix[3] = {};    // per channel, count + 1 sums, readable 8 floats further
  const float* pairSums[3] = {};  // per channel, the sums by pairs of cuts, the same
  float spread = 0;
  const float* gain = nullptr;  // per split, readable 8 floats further
  const float* penalty = nullptr;
};

// Room the kernels need past the last split, point or sum they read or write, and the
// floats an array of exact errors holds.
constexpr int kKernelSlack = 8;
constexpr int kExactSlots = 1024;
constexpr float kNoSplit = 3.0e38f;

struct ColourFitKernels {
  // AssignmentErrors.
  void (*assignmentErrors)(const BlockPoints& points, const Palette& palette, const Endpoints* endpoints, int count,
                           float* errors);
  // Sorts the 16 keys, ties in their order: order[place] = i for the first `count`.
  void (*order)(const float key[16], int count, int order[16]);
  // Writes prefix[j] + prefix[k] for 0 <= j <= k <= count, by j then k, and returns their
  // number; prefix is readable, and sums writable, kKernelSlack floats further.
  int (*pairSums)(const float* prefix, int count, float* sums);
  // Writes exact[s] for every split and returns their number; exact holds kExactSlots.
  int (*splitErrors)(const SplitErrorInput& input, float* exact);
  // Positions of splits, among which are the kCandidates lowest of all, ties by position
  // in the groups s % 32 then s / 32, of those at most `cap`; returns their number. May
  // overwrite exact past the splits, and positions (which holds kExactSlots) past the last.
  int (*lowSplits)(float* exact, int splits, float cap, int* positions);
};

// How many splits are tried with quantised endpoints.
constexpr int kCandidates = 8;

enum class InstructionSet { Plain, Sse2, Avx2 };

// The sets this build can use on this processor, the plain one first.
std::vector<InstructionSet> UsableInstructionSets();
// From now on the kernels of this set (one of the usable ones); until the first call, the
// last usable one.
void UseInstructionSet(InstructionSet set);
const ColourFitKernels& FitKernels();

// The kernels of each set; nullptr when this build has none for it.
const ColourFitKernels& PlainFitKernels();
const ColourFitKernels* Sse2FitKernels();
const ColourFitKernels* Avx2FitKernels();
