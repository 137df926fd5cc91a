#include "texlib/colour_cluster_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "texlib/colour_fit_kernels.h"

namespace {

constexpr int kPairs = 17 * 18 / 2;
// How many of the candidates' quantised endpoints are judged by the error of the palette line.
constexpr int kJudged = 4;

// For every split of n points the sums over the points of w^2, (1 - w)^2 and w (1 - w),
// w being a point's weight of endpoint 0, and the least-squares gain n / determinant (0
// for a degenerate split, whose points all share one palette entry). With the colours
// centred on their mean, the exact error of a split is the spread of the colours less
// gain * |sum of w * colour|^2. Splits are stored in search order: by the first cut i,
// then for the four-colour palette by the pairs of cuts i <= j <= k, for the three-colour
// one by j = i..n.
struct SplitTable {
  std::vector<float> aa, bb, ab, gain, penalty;  // penalty rules out degenerate splits
  std::vector<uint8_t> cut[3];                   // the cuts; the three-colour palette repeats the last

  void Add(int n, int i, int j, int k, float a, float b, float m) {
    const float determinant = a * b - m * m;
    aa.push_back(a);
    bb.push_back(b);
    ab.push_back(m);
    gain.push_back(determinant > 1e-6f ? float(n) / determinant : 0.0f);
    penalty.push_back(determinant > 1e-6f ? 0.0f : kNoSplit);
    cut[0].push_back(uint8_t(i));
    cut[1].push_back(uint8_t(j));
    cut[2].push_back(uint8_t(k));
  }
};

SplitTable BuildFourColourTable(int n) {
  SplitTable table;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      for (int k = j; k <= n; ++k) {
        const float n0 = float(i), n1 = float(j - i), n2 = float(k - j), n3 = float(n - k);
        table.Add(n, i, j, k, n0 + (4 * n1 + n2) / 9, n3 + (n1 + 4 * n2) / 9, 2 * (n1 + n2) / 9);
      }
  return table;
}

SplitTable BuildThreeColourTable(int n) {
  SplitTable table;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const float n0 = float(i), n1 = float(j - i), n2 = float(n - j);
      table.Add(n, i, j, j, n0 + n1 / 4, n2 + n1 / 4, n1 / 4);
    }
  return table;
}

struct SplitTables {
  SplitTable four[17], three[17];  // by point count
  SplitTables() {
    for (int n = 1; n <= 16; ++n) {
      four[n] = BuildFourColourTable(n);
      three[n] = BuildThreeColourTable(n);
      for (SplitTable* table : {&four[n], &three[n]}) {
        table->gain.resize(table->gain.size() + kKernelSlack);
        table->penalty.resize(table->penalty.size() + kKernelSlack);
      }
    }
  }
};

// The lowest values offered, best first, with their positions; of equal values the one
// with the lower key first.
template <int kSize>
class LowestList {
 public:
  LowestList() {
    std::fill(value_, value_ + kSize, kNoSplit);
    std::fill(key_, key_ + kSize, INT32_MAX);
  }

  void Offer(float value, int position, int key) {
    if (!Before(value, key, kSize - 1)) return;
    int at = kSize - 1;
    for (; at > 0 && Before(value, key, at - 1); --at) {
      value_[at] = value_[at - 1];
      position_[at] = position_[at - 1];
      key_[at] = key_[at - 1];
    }
    value_[at] = value;
    position_[at] = position;
    key_[at] = key;
  }
  // How many real values were offered, at most kSize.
  int Size() const {
    int size = 0;
    while (size < kSize && value_[size] < kNoSplit) ++size;
    return size;
  }
  float Value(int rank) const { return value_[rank]; }
  int Position(int rank) const { return position_[rank]; }

 private:
  bool Before(float value, int key, int rank) const {
    return value < value_[rank] || (value == value_[rank] && key < key_[rank]);
  }

  float value_[kSize];
  int position_[kSize] = {};
  int key_[kSize];
};

// Splits of equal exact error are taken in the order of their groups s % 32, then by s.
int SplitOrderKey(int split) { return (split % 32) << 8 | split / 32; }

class ClusterFit {
 public:
  ClusterFit(const BlockPoints& points, const Palette& palette, const float axis[3])
      : points_(points),
        palette_(palette),
        count_(points.count),
        fourColour_(palette.steps == 3),
        share_(fourColour_ ? 1.0f / 3 : 0.5f) {
    static const SplitTables kTables;
    table_ = fourColour_ ? &kTables.four[count_] : &kTables.three[count_];
    Order(points, axis);
  }

  // Tries the quantised endpoints of the splits with the lowest exact errors.
  void Search(Endpoints& best, float& bestError) const {
    const ColourFitKernels& kernels = FitKernels();
    SplitErrorInput input;
    input.count = count_;
    input.fourColour = fourColour_;
    for (int c = 0; c < 3; ++c) {
      input.prefix[c] = prefix_[c];
      input.pairSums[c] = pairSums_[c];
    }
    input.spread = spread_;
    input.gain = table_->gain.data();
    input.penalty = table_->penalty.data();
    float exact[kExactSlots];
    const int splits = kernels.splitErrors(input, exact);
    // A split whose exact error is no lower than the best error cannot beat it, not even
    // with the assignment its endpoints are fitted to.
    int within[kExactSlots];
    const int count = kernels.lowSplits(exact, splits, std::nextafter(bestError, 0.0f), within);
    LowestList<kCandidates> lowest;
    for (int k = 0; k < count; ++k) lowest.Offer(exact[within[k]], within[k], SplitOrderKey(within[k]));
    // The quantised endpoints of those splits, by their error under the split's own
    // assignment; the few best are judged by the palette line's.
    LowestList<kJudged> quantised;
    Endpoints candidates[kCandidates];
    for (int rank = 0; rank < lowest.Size(); ++rank) {
      float error = 0;
      candidates[rank] = Quantised(lowest.Position(rank), error);
      quantised.Offer(error, rank, rank);
    }
    Endpoints judged[kJudged];
    float errors[kJudged];
    const int judgedCount = quantised.Size();
    for (int rank = 0; rank < judgedCount; ++rank) judged[rank] = candidates[quantised.Position(rank)];
    AssignmentErrors(points_, palette_, judged, judgedCount, errors);
    for (int rank = 0; rank < judgedCount; ++rank)
      if (errors[rank] < bestError) {
        best = judged[rank];
        bestError = errors[rank];
      }
  }

 private:
  // Sorts along the axis and builds the prefix sums of the sorted, centred colours, times
  // endpoint 0's weight in the clusters after the first, and their sums by pairs of cuts.
  void Order(const BlockPoints& points, const float axis[3]) {
    float key[16];
    for (int i = 0; i < 16; ++i)
      key[i] = i < count_
                   ? points.colour[0][i] * axis[0] + points.colour[1][i] * axis[1] + points.colour[2][i] * axis[2]
                   : kNoSplit;  // unused slots sort last
    int order[16];
    FitKernels().order(key, count_, order);
    spread_ = 0;
    for (int c = 0; c < 3; ++c) {
      mean_[c] = points.mean[c];
      prefix_[c][0] = 0;
      for (int i = 0; i < count_; ++i) {
        const float value = points.colour[c][order[i]] - mean_[c];
        prefix_[c][i + 1] = prefix_[c][i] + value * share_;
        spread_ += value * value;
      }
      // The vector kernels read a little past the sums; what they find there is never used.
      std::fill(prefix_[c] + count_ + 1, prefix_[c] + count_ + 1 + kKernelSlack, 0.0f);
      if (!fourColour_) continue;
      const int pairs = FitKernels().pairSums(prefix_[c], count_, pairSums_[c]);
      std::fill(pairSums_[c] + pairs, pairSums_[c] + pairs + kKernelSlack, 0.0f);
    }
  }

  // The best quantised endpoints for a split's assignment, found channel by channel among
  // the lattice points around the least-squares endpoints.
  Endpoints Quantised(int split, float& error) const {
    const float aa = table_->aa[split], bb = table_->bb[split], ab = table_->ab[split];
    const float inverse = table_->gain[split] / float(count_);
    Endpoints candidate;
    error = spread_;
    for (int c = 0; c < 3; ++c) {
      // Centred sums: endpoint 0's weighted colour sum ax, endpoint 1's is -ax.
      const float* prefix = prefix_[c];
      float ax = prefix[table_->cut[0][split]] + prefix[table_->cut[1][split]];
      if (fourColour_) ax += prefix[table_->cut[2][split]];
      const float scale = kInverseChannelScale[c] * float(kMaximum[c]);
      const float offset = mean_[c] * scale;
      const float a = std::clamp((bb + ab) * ax * inverse * scale + offset, 0.0f, float(kMaximum[c]));
      const float b = std::clamp(-(aa + ab) * ax * inverse * scale + offset, 0.0f, float(kMaximum[c]));
      const int lowA = std::min(int(a), kMaximum[c] - 1), lowB = std::min(int(b), kMaximum[c] - 1);
      // The four lattice pairs around (a, b): the error
      // qa (qa aa + 2 qb ab - 2 ax) + qb (qb bb + 2 ax), its terms of one endpoint reckoned
      // once for both choices of the other; then the first of the lowest chosen by
      // selection, not by branches.
      const float twiceAx = 2 * ax;
      float qa[2], qb[2], withA[2], withB[2], ofB[2];
      for (int step = 0; step < 2; ++step) {
        qa[step] = float(lowA + step) * kQuantumStep[c] - mean_[c];
        qb[step] = float(lowB + step) * kQuantumStep[c] - mean_[c];
        withA[step] = qa[step] * aa;
        withB[step] = 2 * qb[step] * ab;
        ofB[step] = qb[step] * (qb[step] * bb + twiceAx);
      }
      float e[4];
      for (int pair = 0; pair < 4; ++pair) {
        const int stepA = pair >> 1, stepB = pair & 1;
        e[pair] = qa[stepA] * (withA[stepA] + withB[stepB] - twiceAx) + ofB[stepB];
      }
      float channelError = 3.0e38f;
      int bestA = lowA, bestB = lowB;
      for (int pair = 0; pair < 4; ++pair) {
        const bool better = e[pair] < channelError;
        channelError = better ? e[pair] : channelError;
        bestA = better ? lowA + (pair >> 1) : bestA;
        bestB = better ? lowB + (pair & 1) : bestB;
      }
      candidate.q[0][c] = bestA;
      candidate.q[1][c] = bestB;
      error += channelError;
    }
    return candidate;
  }

  const BlockPoints& points_;
  const Palette& palette_;
  int count_;
  bool fourColour_;
  float share_;  // the step of endpoint 0's weight from one cluster to the next
  const SplitTable* table_;
  float mean_[3];
  float prefix_[3][17 + kKernelSlack];        // prefix sums of centred colours, times share
  float pairSums_[3][kPairs + kKernelSlack];  // prefix[j] + prefix[k] for j <= k
  float spread_;                              // sum of the squared centred colours
};

}  // namespace

void ClusterFitSearch(const BlockPoints& points, const Palette& palette, const float axis[3], Endpoints& best,
                      float& bestError) {
  ClusterFit(points, palette, axis).Search(best, bestError);
}
