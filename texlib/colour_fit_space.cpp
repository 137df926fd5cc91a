/*
 * Computes the mean and main axis of a block's points and passes error sums on to the kernel set
 * in use. Complete has to run once the points are filled in and before PrincipalAxis, which reads
 * the stored mean.
 */
#include "texlib/colour_fit_space.h"

#include <algorithm>
#include <cmath>

#include "texlib/colour_fit_kernels.h"

void AssignmentErrors(const BlockPoints& points, const Palette& palette, const Endpoints* endpoints, int count,
                      float* errors) {
  FitKernels().assignmentErrors(points, palette, endpoints, count, errors);
}

void BlockPoints::Complete() {
  for (int c = 0; c < 3; ++c) {
    float lanes[4];  // sums by vector lane; unused slots hold 0
    for (int lane = 0; lane < 4; ++lane)
      lanes[lane] = (colour[c][lane] + colour[c][lane + 4]) + (colour[c][lane + 8] + colour[c][lane + 12]);
    // Needs count above 0. Empty slots add 0 to the sum, so dividing by count rather than 16 keeps
    // them out of the mean.
    mean[c] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) / float(count);
  }
}

void PrincipalAxis(const BlockPoints& points, float axis[3]) {
  const float* mean = points.mean;
  float covariance[3][3] = {};
  for (int i = 0; i < points.count; ++i) {
    float d[3];
    for (int c = 0; c < 3; ++c) d[c] = points.colour[c][i] - mean[c];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) covariance[a][b] += d[a] * d[b];
  }
  // Power iteration, starting from the covariance row with the largest diagonal entry.
  int start = 0;
  for (int a = 1; a < 3; ++a)
    if (covariance[a][a] > covariance[start][start]) start = a;
  for (int c = 0; c < 3; ++c) axis[c] = covariance[start][c];
  for (int iteration = 0; iteration < 8; ++iteration) {
    float next[3] = {};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[a] += covariance[a][b] * axis[b];
    const float largest = std::max({std::fabs(next[0]), std::fabs(next[1]), std::fabs(next[2])});
    // Identical points give a zero covariance, and the axis then stays all zero.
    if (!(largest > 0)) break;
    // Bringing the largest component to magnitude 1 keeps repeated products in range; the axis is
    // not unit length.
    for (int c = 0; c < 3; ++c) axis[c] = next[c] / largest;
  }
}
