// Lane-wise double arithmetic for the kernels, on the widest vector of the
// target (SSE2 on baseline x86-64, AVX in the AVX2 kernels, AVX-512F in the
// AVX-512 ones, a single double elsewhere).  Every operation is the IEEE
// operation of each lane on its own, so a kernel written once over `double`
// and `vd` gives the same bits on every path and at every width.
#ifndef NALT_SIMD_H
#define NALT_SIMD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "nalt_kernels.h"

#define NALT_INLINE inline __attribute__((always_inline))

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace simd {

// Tags a kernel step with how many positions it covers: one, or kLanes.
struct One {};
struct Vec {};

NALT_INLINE double load(One, const double* p) { return *p; }
// 32-bit integers read as doubles, which hold each of them exactly.
NALT_INLINE double load_int32(One, const std::int32_t* p) { return static_cast<double>(*p); }
NALT_INLINE void store(double* p, double x) { *p = x; }
NALT_INLINE double splat(One, double x) { return x; }
NALT_INLINE double add(double a, double b) { return a + b; }
NALT_INLINE double sub(double a, double b) { return a - b; }
NALT_INLINE double mul(double a, double b) { return a * b; }
NALT_INLINE double div(double a, double b) { return a / b; }
NALT_INLINE double neg(double a) { return -a; }
NALT_INLINE bool gt(double a, double b) { return a > b; }
NALT_INLINE bool lt(double a, double b) { return a < b; }
NALT_INLINE double select(bool m, double a, double b) { return m ? a : b; }
// x if x > m, else m: a NaN x is passed over and a NaN m stays.
NALT_INLINE double max_gt(double x, double m) { return x > m ? x : m; }
// A comparison result kept in a double's place (all bits set or clear) and
// read back as a comparison result.
NALT_INLINE double mask_bits(bool m) { return m ? __builtin_bit_cast(double, ~0ull) : 0.0; }
NALT_INLINE bool mask_of(One, const double* p) { return __builtin_bit_cast(unsigned long long, *p) != 0; }
// Whether the bits of a and b differ (so NaNs by their payloads).  Only the
// AVX-512 kernels take it a vector at a time.
NALT_INLINE bool differs(double a, double b) {
  return __builtin_bit_cast(unsigned long long, a) != __builtin_bit_cast(unsigned long long, b);
}

#if defined(NALT_TARGET_AVX512)

// (Where an operation takes a mask, all eight lanes are taken: GCC 12 warns
// of the undefined vector the unmasked forms pass through under none.)
using vd = __m512d;
constexpr index_t kLanes = 8;

NALT_INLINE vd load(Vec, const double* p) { return _mm512_loadu_pd(p); }
NALT_INLINE vd load_int32(Vec, const std::int32_t* p) {
  return _mm512_maskz_cvtepi32_pd(0xff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
NALT_INLINE void store(double* p, vd v) { _mm512_storeu_pd(p, v); }
NALT_INLINE vd splat(Vec, double x) { return _mm512_set1_pd(x); }
NALT_INLINE vd add(vd a, vd b) { return _mm512_add_pd(a, b); }
NALT_INLINE vd sub(vd a, vd b) { return _mm512_sub_pd(a, b); }
NALT_INLINE vd mul(vd a, vd b) { return _mm512_mul_pd(a, b); }
NALT_INLINE vd div(vd a, vd b) { return _mm512_div_pd(a, b); }
// The sign bit flipped in the integer unit: AVX-512F has no xorpd.
NALT_INLINE vd neg(vd a) {
  return _mm512_castsi512_pd(
      _mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(static_cast<long long>(1ull << 63))));
}
// Comparisons give a mask register, a bit per lane.
NALT_INLINE __mmask8 gt(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
NALT_INLINE __mmask8 lt(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }

NALT_INLINE vd select(__mmask8 m, vd a, vd b) { return _mm512_mask_blend_pd(m, b, a); }
NALT_INLINE vd mask_bits(__mmask8 m) { return _mm512_castsi512_pd(_mm512_maskz_set1_epi64(m, -1)); }
NALT_INLINE __mmask8 mask_of(Vec, const double* p) {
  const __m512i bits = _mm512_loadu_si512(p);
  return _mm512_test_epi64_mask(bits, bits);
}
NALT_INLINE __mmask8 differs(vd a, vd b) {
  return _mm512_cmpneq_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b));
}
// maxpd returns its second operand unless the first is greater.
NALT_INLINE vd max_gt(vd x, vd m) { return _mm512_mask_max_pd(m, 0xff, x, m); }
NALT_INLINE vd sqrt_lanes(vd a) { return _mm512_mask_sqrt_pd(a, 0xff, a); }
// Bit k set where lane k of a is below zero.
NALT_INLINE int negative_lanes(vd a) { return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_LT_OQ); }
// Bit k set where lane k's sign bit is.
NALT_INLINE int sign_lanes(vd a) {
  return _mm512_test_epi64_mask(_mm512_castpd_si512(a), _mm512_set1_epi64(static_cast<long long>(1ull << 63)));
}
// Bit k set where lane k is a NaN.
NALT_INLINE int nan_lanes(vd a) { return _mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q); }
// Bit k set where lane k is a zero of either sign.
NALT_INLINE int zero_lanes(vd a) { return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_EQ_OQ); }
NALT_INLINE void stream(double* p, vd v) { _mm512_stream_pd(p, v); }

#elif defined(NALT_TARGET_AVX2)

using vd = __m256d;
constexpr index_t kLanes = 4;

NALT_INLINE vd load(Vec, const double* p) { return _mm256_loadu_pd(p); }
NALT_INLINE vd load_int32(Vec, const std::int32_t* p) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
NALT_INLINE void store(double* p, vd v) { _mm256_storeu_pd(p, v); }
NALT_INLINE vd splat(Vec, double x) { return _mm256_set1_pd(x); }
NALT_INLINE vd add(vd a, vd b) { return _mm256_add_pd(a, b); }
NALT_INLINE vd sub(vd a, vd b) { return _mm256_sub_pd(a, b); }
NALT_INLINE vd mul(vd a, vd b) { return _mm256_mul_pd(a, b); }
NALT_INLINE vd div(vd a, vd b) { return _mm256_div_pd(a, b); }
NALT_INLINE vd neg(vd a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
NALT_INLINE vd gt(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
NALT_INLINE vd lt(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }

NALT_INLINE vd select(vd m, vd a, vd b) { return _mm256_blendv_pd(b, a, m); }
NALT_INLINE vd mask_bits(vd m) { return m; }
NALT_INLINE vd mask_of(Vec, const double* p) { return _mm256_loadu_pd(p); }
// maxpd returns its second operand unless the first is greater.
NALT_INLINE vd max_gt(vd x, vd m) { return _mm256_max_pd(x, m); }
NALT_INLINE vd sqrt_lanes(vd a) { return _mm256_sqrt_pd(a); }
// Bit k set where lane k of a is below zero.
NALT_INLINE int negative_lanes(vd a) {
  return _mm256_movemask_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_LT_OQ));
}
// Bit k set where lane k's sign bit is.
NALT_INLINE int sign_lanes(vd a) { return _mm256_movemask_pd(a); }
// Bit k set where lane k is a NaN.
NALT_INLINE int nan_lanes(vd a) { return _mm256_movemask_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q)); }
// Bit k set where lane k is a zero of either sign.
NALT_INLINE int zero_lanes(vd a) { return _mm256_movemask_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ)); }
NALT_INLINE void stream(double* p, vd v) { _mm256_stream_pd(p, v); }

#elif defined(__SSE2__)

using vd = __m128d;
constexpr index_t kLanes = 2;

NALT_INLINE vd load(Vec, const double* p) { return _mm_loadu_pd(p); }
NALT_INLINE vd load_int32(Vec, const std::int32_t* p) {
  return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
NALT_INLINE void store(double* p, vd v) { _mm_storeu_pd(p, v); }
NALT_INLINE vd splat(Vec, double x) { return _mm_set1_pd(x); }
NALT_INLINE vd add(vd a, vd b) { return _mm_add_pd(a, b); }
NALT_INLINE vd sub(vd a, vd b) { return _mm_sub_pd(a, b); }
NALT_INLINE vd mul(vd a, vd b) { return _mm_mul_pd(a, b); }
NALT_INLINE vd div(vd a, vd b) { return _mm_div_pd(a, b); }
NALT_INLINE vd neg(vd a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
NALT_INLINE vd gt(vd a, vd b) { return _mm_cmpgt_pd(a, b); }
NALT_INLINE vd lt(vd a, vd b) { return _mm_cmplt_pd(a, b); }

NALT_INLINE vd select(vd m, vd a, vd b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
NALT_INLINE vd mask_bits(vd m) { return m; }
NALT_INLINE vd mask_of(Vec, const double* p) { return _mm_loadu_pd(p); }
// maxpd returns its second operand unless the first is greater.
NALT_INLINE vd max_gt(vd x, vd m) { return _mm_max_pd(x, m); }
NALT_INLINE vd sqrt_lanes(vd a) { return _mm_sqrt_pd(a); }
NALT_INLINE int negative_lanes(vd a) { return _mm_movemask_pd(_mm_cmplt_pd(a, _mm_setzero_pd())); }
// Bit k set where lane k's sign bit is.
NALT_INLINE int sign_lanes(vd a) { return _mm_movemask_pd(a); }
// Bit k set where lane k is a NaN.
NALT_INLINE int nan_lanes(vd a) { return _mm_movemask_pd(_mm_cmpunord_pd(a, a)); }
// Bit k set where lane k is a zero of either sign.
NALT_INLINE int zero_lanes(vd a) { return _mm_movemask_pd(_mm_cmpeq_pd(a, _mm_setzero_pd())); }
NALT_INLINE void stream(double* p, vd v) { _mm_stream_pd(p, v); }

#else

// No vector unit assumed: a "vector" is one double.
struct vd {
  double x;
};
constexpr index_t kLanes = 1;

NALT_INLINE vd load(Vec, const double* p) { return {*p}; }
NALT_INLINE vd load_int32(Vec, const std::int32_t* p) { return {static_cast<double>(*p)}; }
NALT_INLINE void store(double* p, vd v) { *p = v.x; }
NALT_INLINE vd splat(Vec, double x) { return {x}; }
NALT_INLINE vd add(vd a, vd b) { return {a.x + b.x}; }
NALT_INLINE vd sub(vd a, vd b) { return {a.x - b.x}; }
NALT_INLINE vd mul(vd a, vd b) { return {a.x * b.x}; }
NALT_INLINE vd div(vd a, vd b) { return {a.x / b.x}; }
NALT_INLINE vd neg(vd a) { return {-a.x}; }
NALT_INLINE bool gt(vd a, vd b) { return a.x > b.x; }
NALT_INLINE bool lt(vd a, vd b) { return a.x < b.x; }

NALT_INLINE vd select(bool m, vd a, vd b) { return m ? a : b; }
NALT_INLINE bool mask_of(Vec, const double* p) { return __builtin_bit_cast(unsigned long long, *p) != 0; }
NALT_INLINE vd max_gt(vd x, vd m) { return x.x > m.x ? x : m; }
NALT_INLINE vd sqrt_lanes(vd a) { return {__builtin_sqrt(a.x)}; }
NALT_INLINE int negative_lanes(vd a) { return a.x < 0; }
NALT_INLINE int sign_lanes(vd a) { return __builtin_signbit(a.x) != 0; }
NALT_INLINE int nan_lanes(vd a) { return a.x != a.x; }
NALT_INLINE int zero_lanes(vd a) { return a.x == 0; }
NALT_INLINE void stream(double* p, vd v) { *p = v.x; }

#endif

}  // namespace simd
NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt

#endif
