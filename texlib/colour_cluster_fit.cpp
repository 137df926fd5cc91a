#include "texlib/colour_cluster_fit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr float kDegenerate = 3.0e38f;
constexpr int kPairs = 17 * 18 / 2;
// How many splits with the lowest exact errors are tried with quantised endpoints.
constexpr int kCandidates = 24;

// For every split of n points the sums over the points of w^2, (1 - w)^2 and w (1 - w),
// w being a point's weight of endpoint 0, and the inverse of the least-squares
// determinant. Splits are stored in search order: for the four-colour palette by cuts
// i <= j and then k = j..n, for the three-colour one by i and then j = i..n.
struct SplitTable {
  std::vector<float> aa, bb, ab, inverse, penalty;  // penalty rules out degenerate splits
  std::vector<uint8_t> cut[3];                      // the cuts, the last one repeated

  void Add(int i, int j, int k, float a, float b, float m) {
    const float determinant = a * b - m * m;
    const bool usable = determinant > 1e-6f;
    aa.push_back(a);
    bb.push_back(b);
    ab.push_back(m);
    inverse.push_back(usable ? 1.0f / determinant : 0.0f);
    penalty.push_back(usable ? 0.0f : kDegenerate);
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
        table.Add(i, j, k, n0 + (4 * n1 + n2) / 9, n3 + (n1 + 4 * n2) / 9, 2 * (n1 + n2) / 9);
      }
  return table;
}

SplitTable BuildThreeColourTable(int n) {
  SplitTable table;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const float n0 = float(i), n1 = float(j - i), n2 = float(n - j);
      table.Add(i, j, j, n0 + n1 / 4, n2 + n1 / 4, n1 / 4);
    }
  return table;
}

struct SplitTables {
  SplitTable four[17], three[17];  // by point count
  SplitTables() {
    for (int n = 1; n <= 16; ++n) {
      four[n] = BuildFourColourTable(n);
      three[n] = BuildThreeColourTable(n);
    }
  }
};

// The splits with the lowest exact errors seen so far, best first.
class CandidateList {
 public:
  explicit CandidateList(float bound) : bound_(bound) {}

  float Bound() const { return size_ < kCandidates ? bound_ : error_[size_ - 1]; }

  void Offer(float error, int split) {
    int at = size_ < kCandidates ? size_++ : size_ - 1;
    while (at > 0 && error_[at - 1] > error) {
      error_[at] = error_[at - 1];
      split_[at] = split_[at - 1];
      --at;
    }
    error_[at] = error;
    split_[at] = split;
  }

  int Size() const { return size_; }
  float Error(int rank) const { return error_[rank]; }
  int Split(int rank) const { return split_[rank]; }

 private:
  float bound_;
  int size_ = 0;
  float error_[kCandidates];
  int split_[kCandidates];
};

class ClusterFit {
 public:
  ClusterFit(const BlockPoints& points, const Palette& palette, const float axis[3])
      : count_(points.count), fourColour_(palette.steps == 3),
        share_(fourColour_ ? 1.0f / 3 : 0.5f) {
    static const SplitTables kTables;
    table_ = palette.steps == 3 ? &kTables.four[count_] : &kTables.three[count_];
    Order(points, axis);
  }

  // Tries the splits with the lowest exact errors, best first; the exact error bounds the
  // quantised one, so the search stops at the first split that cannot win.
  void Search(Endpoints& best, float& bestError) const {
    CandidateList candidates(bestError);
    ForEachSplit([&](float exact, int split) {
      if (exact < candidates.Bound()) candidates.Offer(exact, split);
    });
    for (int rank = 0; rank < candidates.Size(); ++rank) {
      if (!(candidates.Error(rank) < bestError)) return;
      Quantised(candidates.Split(rank), best, bestError);
    }
  }

 private:
  // Sorts along the axis and builds the prefix sums of the sorted colours.
  void Order(const BlockPoints& points, const float axis[3]) {
    int order[16];
    float key[16];
    for (int i = 0; i < count_; ++i) {
      order[i] = i;
      key[i] = points.colour[0][i] * axis[0] + points.colour[1][i] * axis[1] +
               points.colour[2][i] * axis[2];
    }
    std::sort(order, order + count_, [&](int a, int b) { return key[a] < key[b]; });
    squares_ = 0;
    for (int c = 0; c < 3; ++c) {
      prefix_[c][0] = 0;
      for (int i = 0; i < count_; ++i) {
        const float value = points.colour[c][order[i]];
        prefix_[c][i + 1] = prefix_[c][i] + value;
        squares_ += value * value;
      }
      total_[c] = prefix_[c][count_];
      int pair = 0;
      for (int j = 0; j <= count_; ++j)
        for (int k = j; k <= count_; ++k) pairSums_[c][pair++] = prefix_[c][j] + prefix_[c][k];
    }
  }

  // Endpoint 0's share of the colour sum of a split.
  float Ax(int split, int c) const {
    const float* prefix = prefix_[c];
    const float sum = prefix[table_->cut[0][split]] + prefix[table_->cut[1][split]];
    return share_ * (fourColour_ ? sum + prefix[table_->cut[2][split]] : sum);
  }


  // Hands every split with its exact least-squares error to `visit`. For a first cut i
  // the splits run over the (j, k) pairs with i <= j <= k in the four-colour palette, and
  // over j >= i in the three-colour one: a tail of the pair sums or of the prefix sums.
  template <typename Visit>
  void ForEachSplit(Visit visit) const {
    const int n = count_;
    int run = 0, pair = 0;
    for (int i = 0; i <= n; ++i) {
      const int length = fourColour_ ? (n - i + 1) * (n - i + 2) / 2 : n - i + 1;
      float base[3];
      const float* later[3];
      for (int c = 0; c < 3; ++c) {
        base[c] = prefix_[c][i] * share_;
        later[c] = fourColour_ ? pairSums_[c] + pair : prefix_[c] + i;
      }
      float exact[kPairs];
      ExactErrors(run, length, base, later, exact);
      for (int s = 0; s < length; ++s) visit(exact[s], run + s);
      run += length;
      pair += n - i + 1;
    }
  }

  // Errors of the exact least-squares endpoints of a run of splits, bounds on what their
  // quantised endpoints reach; endpoint 0's share of the colour sum is base + share *
  // later[s]. Kept simple enough to vectorise.
  void ExactErrors(int run, int length, const float base[3], const float* const later[3],
                   float* exact) const {
    const float* aa = table_->aa.data() + run;
    const float* bb = table_->bb.data() + run;
    const float* ab = table_->ab.data() + run;
    const float* inverse = table_->inverse.data() + run;
    const float* penalty = table_->penalty.data() + run;
    for (int s = 0; s < length; ++s) {
      float fitted = 0;
      for (int c = 0; c < 3; ++c) {
        const float ax = base[c] + later[c][s] * share_, bx = total_[c] - ax;
        fitted += bb[s] * ax * ax - 2 * ab[s] * ax * bx + aa[s] * bx * bx;
      }
      exact[s] = squares_ - fitted * inverse[s] + penalty[s];
    }
  }

  // The best quantised endpoints for a split's assignment, found channel by channel among
  // the lattice points around the least-squares endpoints; kept when they beat the best.
  void Quantised(int split, Endpoints& best, float& bestError) const {
    const float aa = table_->aa[split], bb = table_->bb[split], ab = table_->ab[split];
    const float inverse = table_->inverse[split];
    Endpoints candidate;
    float error = squares_;
    for (int c = 0; c < 3; ++c) {
      const float ax = Ax(split, c), bx = total_[c] - ax;
      const float scale = kInverseChannelScale[c] * float(kMaximum[c]);
      const float a = std::clamp((bb * ax - ab * bx) * inverse * scale, 0.0f, float(kMaximum[c]));
      const float b = std::clamp((aa * bx - ab * ax) * inverse * scale, 0.0f, float(kMaximum[c]));
      const int lowA = std::min(int(a), kMaximum[c] - 1), lowB = std::min(int(b), kMaximum[c] - 1);
      float channelError = 3.0e38f;
      for (int da = 0; da < 2; ++da)
        for (int db = 0; db < 2; ++db) {
          const float qa = float(lowA + da) * kQuantumStep[c];
          const float qb = float(lowB + db) * kQuantumStep[c];
          const float e = qa * (qa * aa + 2 * qb * ab - 2 * ax) + qb * (qb * bb - 2 * bx);
          if (e < channelError) {
            channelError = e;
            candidate.q[0][c] = lowA + da;
            candidate.q[1][c] = lowB + db;
          }
        }
      error += channelError;
    }
    if (error < bestError) {
      best = candidate;
      bestError = error;
    }
  }

  int count_;
  bool fourColour_;
  float share_;
  const SplitTable* table_;
  float prefix_[3][17];
  float pairSums_[3][kPairs];  // prefix[j] + prefix[k] for j <= k, by j and then k
  float total_[3];
  float squares_;  // sum of the squared colours
};

}  // namespace

void ClusterFitSearch(const BlockPoints& points, const Palette& palette, const float axis[3],
                      Endpoints& best, float& bestError) {
  ClusterFit(points, palette, axis).Search(best, bestError);
}
