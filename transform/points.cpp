#include <cstdint>
#include <cstring>

#include "transform/counting.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TRANSFORM_POINTS_X86 1
#endif

namespace xform {

namespace detail {
namespace {

#if defined(__GNUC__)

// Column k of the matrix as one vector: a point's four sums then run side by
// side, each still adding its terms in the order k = 0..3, so every element
// is rounded exactly as multiplyPoint rounds it.
using Column = double __attribute__((vector_size(4 * sizeof(double))));

TRANSFORM_ALWAYS_INLINE void loadColumns(const double* const* rows, Column (&columns)[4]) {
  for (int k = 0; k < 4; ++k) {
    columns[k] = Column{rows[0][k], rows[1][k], rows[2][k], rows[3][k]};
  }
}

// The sums start from +0.0 as multiplyPoint's do, so a -0 sum comes back as 0.
TRANSFORM_ALWAYS_INLINE void transformOne(const Column (&columns)[4], const double* point,
                                          Column& result) {
  result = Column{} + columns[0] * point[0];
  result += columns[1] * point[1];
  result += columns[2] * point[2];
  result += columns[3] * point[3];
}

#ifdef TRANSFORM_POINTS_X86
bool aligned(const double* p, std::uintptr_t bytes) {
  return reinterpret_cast<std::uintptr_t>(p) % bytes == 0;
}
#endif

void pointsPlain(bool streaming, const double* const* rows, const double* points, double* results,
                 std::size_t count) {
  Column columns[4];
  loadColumns(rows, columns);
#ifdef TRANSFORM_POINTS_X86
  if (streaming && aligned(results, 16)) {
    for (std::size_t i = 0; i < count; ++i) {
      Column result;
      transformOne(columns, points + 4 * i, result);
      _mm_stream_pd(results + 4 * i, __m128d{result[0], result[1]});
      _mm_stream_pd(results + 4 * i + 2, __m128d{result[2], result[3]});
    }
    // Streaming stores are weakly ordered: make them visible before returning.
    _mm_sfence();
    return;
  }
#else
  static_cast<void>(streaming);
#endif
  for (std::size_t i = 0; i < count; ++i) {
    Column result;
    transformOne(columns, points + 4 * i, result);
    std::memcpy(results + 4 * i, &result, sizeof result);
  }
}

#else  // no vector extensions: the sums of multiplyPoint, one at a time

void pointsPlain(bool /*streaming*/, const double* const* rows, const double* points,
                 double* results, std::size_t count) {
  for (std::size_t p = 0; p < count; ++p) {
    const double in[4] = {points[4 * p], points[4 * p + 1], points[4 * p + 2], points[4 * p + 3]};
    for (std::size_t i = 0; i < 4; ++i) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        sum += rows[i][k] * in[k];
      }
      results[4 * p + i] = sum;
    }
  }
}

#endif

#if TRANSFORM_WIDE_PATHS

// One point to a 256-bit register: its coordinates are broadcast straight
// from memory. AVX has no fused multiply-add, so nothing can be fused here.
// Two points to a 512-bit register (AVX-512, each coordinate spread over its
// point's half by a permute) gave the same bits but measured slower on a
// processor that has it, at every size: the permutes cost more than the
// broadcasts, which ride on the loads.
__attribute__((target("avx"))) void pointsAvx(bool streaming, const double* const* rows,
                                              const double* points, double* results,
                                              std::size_t count) {
  Column columns[4];
  loadColumns(rows, columns);
  if (streaming && aligned(results, 32)) {
    for (std::size_t i = 0; i < count; ++i) {
      Column result;
      transformOne(columns, points + 4 * i, result);
      _mm256_stream_pd(results + 4 * i, result);
    }
    _mm_sfence();
    return;
  }
  if (streaming && aligned(results, 16)) {
    // What malloc returns for a large buffer: the halves of each point are
    // streamed apart and meet again in the processor's write buffer.
    for (std::size_t i = 0; i < count; ++i) {
      Column result;
      transformOne(columns, points + 4 * i, result);
      _mm_stream_pd(results + 4 * i, _mm256_castpd256_pd128(result));
      _mm_stream_pd(results + 4 * i + 2, _mm256_extractf128_pd(result, 1));
    }
    _mm_sfence();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Column result;
    transformOne(columns, points + 4 * i, result);
    _mm256_storeu_pd(results + 4 * i, result);
  }
}

#endif

}  // namespace

void multiplyPointsOn(Path path, bool streaming, const double* const* rows, const double* points,
                      double* results, std::size_t count) {
#if TRANSFORM_WIDE_PATHS
  if (mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(multiplyPoints, Path::avx);
    pointsAvx(streaming, rows, points, results, count);
    return;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(multiplyPoints, Path::plain);
  pointsPlain(streaming, rows, points, results, count);
}

}  // namespace detail

void Matrix::multiplyPoints(const double* points, double* results, std::size_t count) const {
  if (points == nullptr || results == nullptr || count == 0) {
    return;
  }
  const bool streaming = count >= detail::kStreamBytes / (4 * sizeof(double));
  detail::multiplyPointsOn(detail::kWidest, streaming, rowTable, points, results, count);
}

}  // namespace xform
