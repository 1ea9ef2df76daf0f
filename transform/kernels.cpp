#include "transform/kernels.h"

namespace xform::detail {

#if defined(__SSE2__)
// The conversion instruction itself rounds to the nearest float, ties to
// even, as nearestFloat does, beyond the float range included (IEEE
// overflow: from FLT_MAX plus half a unit on +-inf, below that +-FLT_MAX),
// and keeps a NaN a NaN, under the default rounding mode that static_cast
// assumes too. So no entry needs a test: two are converted at a time and the
// results put in column order in registers.
void floatsColumnMajor(const double* const* rows, float* out) {
  const double* const row[kSize] = {rows[0], rows[1], rows[2], rows[3]};
  __m128 left[kSize];   // (r, 0) and (r, 1)
  __m128 right[kSize];  // (r, 2) and (r, 3)
  for (int r = 0; r < kSize; ++r) {
    left[r] = _mm_cvtpd_ps(_mm_loadu_pd(row[r]));
    right[r] = _mm_cvtpd_ps(_mm_loadu_pd(row[r] + 2));
  }
  const __m128 left01 = _mm_unpacklo_ps(left[0], left[1]);     // (0,0) (1,0) (0,1) (1,1)
  const __m128 left23 = _mm_unpacklo_ps(left[2], left[3]);     // (2,0) (3,0) (2,1) (3,1)
  const __m128 right01 = _mm_unpacklo_ps(right[0], right[1]);  // (0,2) (1,2) (0,3) (1,3)
  const __m128 right23 = _mm_unpacklo_ps(right[2], right[3]);  // (2,2) (3,2) (2,3) (3,3)
  _mm_storeu_ps(out, _mm_movelh_ps(left01, left23));
  _mm_storeu_ps(out + 4, _mm_movehl_ps(left23, left01));
  _mm_storeu_ps(out + 8, _mm_movelh_ps(right01, right23));
  _mm_storeu_ps(out + 12, _mm_movehl_ps(right23, right01));
}
#endif

// left x right, formed in full, then written to the rows out, which may be
// left's or right's own. Out of line: multiplyMatrix and setProduct both call
// this one copy of the instructions, since where two NaNs meet in one term
// the order the compiler happens to give a product's operands decides which
// payload comes out, and two copies could differ there.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void formProductPlain(const double* const* left, const double* const* right,
                      double* const* out) {
  detail::Table product;
  detail::multiplyInto(left, right, product);
  detail::writeRows(product, out);
}

// Where the build targets plain x86-64, the product is also compiled for AVX
// and chosen at run time: a row of the product is one register, each term
// a broadcast entry of left times a row of right, added in multiplyInto's
// order from +0.0. AVX without FMA rounds every term and sum as the plain
// path does, so the bits agree (a NaN's sign and payload aside, which the
// order of the operands decides).
#ifdef TRANSFORM_PRODUCT_AVX
__attribute__((target("avx"), noinline)) void formProductAvx(const double* const* left,
                                                             const double* const* right,
                                                             double* const* out) {
  // Each row of right read as two halves: a row just written by code built
  // for SSE2 (setPose, say) sits in two 16-byte stores, and a 32-byte load
  // spanning both would wait for them to reach the cache instead of taking
  // its bytes from them.
  const __m256d right0 = _mm256_loadu2_m128d(right[0] + 2, right[0]);
  const __m256d right1 = _mm256_loadu2_m128d(right[1] + 2, right[1]);
  const __m256d right2 = _mm256_loadu2_m128d(right[2] + 2, right[2]);
  const __m256d right3 = _mm256_loadu2_m128d(right[3] + 2, right[3]);
  __m256d row[kSize];
  for (int i = 0; i < kSize; ++i) {
    const double* l = left[i];
    __m256d sum =
        _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(_mm256_broadcast_sd(&l[0]), right0));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[1]), right1));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[2]), right2));
    row[i] = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[3]), right3));
  }
  // Written only once every entry is read, so out may be left's or right's;
  // in halves, so that code built for SSE2 reading the rows soon after
  // (copyColumnMajor, say) takes each half from its store.
  for (int i = 0; i < kSize; ++i) {
    _mm256_storeu2_m128d(out[i] + 2, out[i], row[i]);
  }
}
#endif

}  // namespace xform::detail
