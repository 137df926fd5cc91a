// Cluster fit: least-squares endpoints for every split of the points, ordered along an
// axis, into consecutive clusters, judged with the endpoints quantised.
#pragma once

#include "texlib/colour_fit_space.h"

// Replaces `best` when a split's quantised endpoints beat `bestError` (their error with
// the split's own assignment).
void ClusterFitSearch(const BlockPoints& points, const Palette& palette, const float axis[3],
                      Endpoints& best, float& bestError);
