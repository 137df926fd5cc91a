// Cluster fit: exact least-squares errors for every split of the points, ordered along an
// axis, into consecutive clusters; the splits with the lowest are tried with their
// endpoints quantised, each channel taking the best neighbouring lattice pair.
#pragma once

#include "texlib/colour_fit_space.h"

// Replaces `best` when a split's quantised endpoints beat `bestError` along the palette
// line.
void ClusterFitSearch(const BlockPoints& points, const Palette& palette, const float axis[3], Endpoints& best,
                      float& bestError);
