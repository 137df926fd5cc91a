#include "texlib/colour_cluster_fit.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float kDegenerate = 3.0e38f;

// For every split of n points the sums over the points of w^2, (1 - w)^2 and w (1 - w),
// w being a point's weight of endpoint 0, and the inverse of the least-squares
// determinant. Splits are stored in search order: for the four-colour palette by cuts
// i <= j and then k = j..n, for the three-colour one by i and then j = i..n.
struct SplitTable {
  std::vector<float> aa, bb, ab, inverse, penalty;  // penalty rules out degenerate splits

  void Add(float a, float b, float m) {
    const float determinant = a * b - m * m;
    const bool usable = determinant > 1e-6f;
    aa.push_back(a);
    bb.push_back(b);
    ab.push_back(m);
    inverse.push_back(usable ? 1.0f / determinant : 0.0f);
    penalty.push_back(usable ? 0.0f : kDegenerate);
  }
};

SplitTable BuildFourColourTable(int n) {
  SplitTable table;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      for (int k = j; k <= n; ++k) {
        const float n0 = float(i), n1 = float(j - i), n2 = float(k - j), n3 = float(n - k);
        table.Add(n0 + (4 * n1 + n2) / 9, n3 + (n1 + 4 * n2) / 9, 2 * (n1 + n2) / 9);
      }
  return table;
}

SplitTable BuildThreeColourTable(int n) {
  SplitTable table;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const float n0 = float(i), n1 = float(j - i), n2 = float(n - j);
      table.Add(n0 + n1 / 4, n2 + n1 / 4, n1 / 4);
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

class ClusterFit {
 public:
  ClusterFit(const BlockPoints& points, const Palette& palette, const float axis[3])
      : count_(points.count) {
    static const SplitTables kTables;
    table_ = palette.steps == 3 ? &kTables.four[count_] : &kTables.three[count_];
    Order(points, axis);
  }

  void Search(bool fourColour, Endpoints& best, float& bestError) const {
    const int n = count_;
    int run = 0;  // first table entry of the current run of splits
    if (fourColour) {
      for (int i = 0; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
          float base[3];
          for (int c = 0; c < 3; ++c) base[c] = (prefix_[c][i] + prefix_[c][j]) / 3;
          SearchRun(run, j, base, 1.0f / 3, best, bestError);
          run += n - j + 1;
        }
    } else {
      for (int i = 0; i <= n; ++i) {
        float base[3];
        for (int c = 0; c < 3; ++c) base[c] = prefix_[c][i] / 2;
        SearchRun(run, i, base, 0.5f, best, bestError);
        run += n - i + 1;
      }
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
    }
  }

  // The splits whose last cut runs from `first` to n: endpoint 0's share of the colour
  // sums is ax = base + share * prefix[last].
  void SearchRun(int run, int first, const float base[3], float share, Endpoints& best,
                 float& bestError) const {
    const int length = count_ - first + 1;
    const float* aa = table_->aa.data() + run;
    const float* bb = table_->bb.data() + run;
    const float* ab = table_->ab.data() + run;
    const float* inverse = table_->inverse.data() + run;
    const float* penalty = table_->penalty.data() + run;
    // Error of the exact least-squares endpoints of each split, a bound on what its
    // quantised endpoints reach; kept simple enough to vectorise.
    float exact[17];
    for (int s = 0; s < length; ++s) {
      float fitted = 0;
      for (int c = 0; c < 3; ++c) {
        const float ax = base[c] + prefix_[c][first + s] * share, bx = total_[c] - ax;
        fitted += bb[s] * ax * ax - 2 * ab[s] * ax * bx + aa[s] * bx * bx;
      }
      exact[s] = squares_ - fitted * inverse[s] + penalty[s];
    }
    for (int s = 0; s < length; ++s) {
      if (!(exact[s] < bestError)) continue;
      float ax[3];
      for (int c = 0; c < 3; ++c) ax[c] = base[c] + prefix_[c][first + s] * share;
      Quantised(aa[s], bb[s], ab[s], inverse[s], ax, best, bestError);
    }
  }

  // Least-squares endpoints of a split, kept when they beat the best once quantised.
  void Quantised(float aa, float bb, float ab, float inverse, const float ax[3],
                 Endpoints& best, float& bestError) const {
    Endpoints candidate;
    float error = squares_;
    for (int c = 0; c < 3; ++c) {
      const float bx = total_[c] - ax[c];
      const float a = (bb * ax[c] - ab * bx) * inverse;
      const float b = (aa * bx - ab * ax[c]) * inverse;
      candidate.q[0][c] = QuantiseFitted(a, c);
      candidate.q[1][c] = QuantiseFitted(b, c);
      const float qa = float(candidate.q[0][c]) * kQuantumStep[c];
      const float qb = float(candidate.q[1][c]) * kQuantumStep[c];
      error += qa * qa * aa + qb * qb * bb + 2 * qa * qb * ab - 2 * qa * ax[c] - 2 * qb * bx;
    }
    if (error < bestError) {
      best = candidate;
      bestError = error;
    }
  }

  static int QuantiseFitted(float value, int channel) {
    const float scaled = Saturate(value * kInverseChannelScale[channel]) * float(kMaximum[channel]);
    return std::min(kMaximum[channel], int(scaled + 0.5f));
  }

  int count_;
  const SplitTable* table_;
  float prefix_[3][17];  // per channel, so the innermost loops run over contiguous values
  float total_[3];
  float squares_;  // sum of the squared colours
};

}  // namespace

void ClusterFitSearch(const BlockPoints& points, const Palette& palette, const float axis[3],
                      Endpoints& best, float& bestError) {
  ClusterFit(points, palette, axis).Search(palette.steps == 3, best, bestError);
}
