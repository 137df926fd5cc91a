// Four-float vectors with SSE2, for the kernels written once for every vector width.
#pragma once
#include <emmintrin.h>

struct Sse2Vectors {
  using F = __m128;
  static constexpr int kWidth = 4;

  static F Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
  static F Set(float v) { return _mm_set1_ps(v); }
  // Lane i holds first + i.
  static F Ramp(float first) { return _mm_setr_ps(first, first + 1, first + 2, first + 3); }
  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  // a < b ? a : b and a > b ? a : b, lane by lane.
  static F Min(F a, F b) { return _mm_min_ps(a, b); }
  static F Max(F a, F b) { return _mm_max_ps(a, b); }
  static F And(F a, F b) { return _mm_and_ps(a, b); }
  static F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
  static F LessEqual(F a, F b) { return _mm_cmple_ps(a, b); }
  static int Bits(F mask) { return _mm_movemask_ps(mask); }
  // float(int(v)) for values an int holds.
  static F Truncated(F v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
  static float Lane(F v, int lane) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
  }
  // (l0 + l1) + (l2 + l3) of the low four lanes.
  static float Total(F lanes) {
    const __m128 pairs = _mm_add_ps(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1))));
  }
  // (e[l] + e[l + 4]) + (e[l + 8] + e[l + 12]) for the four lanes l of sixteen values.
  static F LaneSums(const F* e) { return _mm_add_ps(_mm_add_ps(e[0], e[1]), _mm_add_ps(e[2], e[3])); }
};
