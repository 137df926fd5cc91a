// Eight-float vectors with AVX2, for the kernels written once for every vector width.
#pragma once
#include <immintrin.h>

struct Avx2Vectors {
  using F = __m256;
  static constexpr int kWidth = 8;

  static F Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static F Set(float v) { return _mm256_set1_ps(v); }
  // Lane i holds first + i.
  static F Ramp(float first) { return _mm256_add_ps(_mm256_set1_ps(first), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)); }
  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  // a < b ? a : b and a > b ? a : b, lane by lane.
  static F Min(F a, F b) { return _mm256_min_ps(a, b); }
  static F Max(F a, F b) { return _mm256_max_ps(a, b); }
  static F And(F a, F b) { return _mm256_and_ps(a, b); }
  static F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static F LessEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static int Bits(F mask) { return _mm256_movemask_ps(mask); }
  // float(int(v)) for values an int holds.
  static F Truncated(F v) { return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(v)); }
  static float Lane(F v, int lane) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, v);
    return lanes[lane];
  }
  // (l0 + l1) + (l2 + l3) of the low four lanes.
  static float Total(F lanes) {
    const __m128 low = _mm256_castps256_ps128(lanes);
    const __m128 pairs = _mm_add_ps(_mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1))));
  }
  // (e[l] + e[l + 4]) + (e[l + 8] + e[l + 12]) for the four lanes l of sixteen values, in
  // the low half.
  static F LaneSums(const F* e) {
    const __m128 low = _mm_add_ps(_mm256_castps256_ps128(e[0]), _mm256_extractf128_ps(e[0], 1));
    const __m128 high = _mm_add_ps(_mm256_castps256_ps128(e[1]), _mm256_extractf128_ps(e[1], 1));
    return _mm256_castps128_ps256(_mm_add_ps(low, high));
  }
};
