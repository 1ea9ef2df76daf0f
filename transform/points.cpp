#include <cstdint>
#include <cstring>

#include "transform/matrix.h"
#include "transform/pointsKernel.h"
#include "transform/productKernel.h"

#ifndef TRANSFORM_WIDE_VECTORS
#define TRANSFORM_WIDE_VECTORS 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TRANSFORM_POINTS_X86 1
#if TRANSFORM_WIDE_VECTORS
#define TRANSFORM_POINTS_WIDE 1
#endif
#endif

namespace transform_detail {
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

bool aligned(const double* p, std::uintptr_t bytes) {
  return reinterpret_cast<std::uintptr_t>(p) % bytes == 0;
}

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
    for (int i = 0; i < 4; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += rows[i][k] * in[k];
      }
      results[4 * p + i] = sum;
    }
  }
}

#endif

#ifdef TRANSFORM_POINTS_WIDE

// One point to a 256-bit register: its coordinates are broadcast straight
// from memory. AVX has no fused multiply-add, so nothing can be fused here.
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
  for (std::size_t i = 0; i < count; ++i) {
    Column result;
    transformOne(columns, points + 4 * i, result);
    _mm256_storeu_pd(results + 4 * i, result);
  }
}

// Two points to a 512-bit register, each coordinate spread over its point's
// half by a permute. Only separate multiplies and adds are written, and the
// library is built with -ffp-contract=off, so none of them is fused.
// Every element of a point's half of pair set to coordinate k (imm = k x 0x55).
// The masked form with all lanes selected: the plain one starts from an
// undefined register, which GCC 12 warns about.
#define spread(pair, imm) _mm512_mask_permutex_pd(pair, 0xFF, pair, imm)

__attribute__((target("avx512f"))) void pointsAvx512(bool streaming, const double* const* rows,
                                                     const double* points, double* results,
                                                     std::size_t count) {
  Column columns[4];
  loadColumns(rows, columns);
  __m512d wide[4];
  for (int k = 0; k < 4; ++k) {
    wide[k] = _mm512_setr_pd(rows[0][k], rows[1][k], rows[2][k], rows[3][k], rows[0][k],
                             rows[1][k], rows[2][k], rows[3][k]);
  }
  const bool stream = streaming && aligned(results, 32);
  std::size_t i = 0;
  if (stream && count > 0 && !aligned(results, 64)) {
    Column result;
    transformOne(columns, points, result);
    _mm256_stream_pd(results, result);
    i = 1;
  }
  for (; i + 2 <= count; i += 2) {
    const __m512d pair = _mm512_loadu_pd(points + 4 * i);
    __m512d result =
        _mm512_add_pd(_mm512_setzero_pd(), _mm512_mul_pd(wide[0], spread(pair, 0x00)));
    result = _mm512_add_pd(result, _mm512_mul_pd(wide[1], spread(pair, 0x55)));
    result = _mm512_add_pd(result, _mm512_mul_pd(wide[2], spread(pair, 0xAA)));
    result = _mm512_add_pd(result, _mm512_mul_pd(wide[3], spread(pair, 0xFF)));
    if (stream) {
      _mm512_stream_pd(results + 4 * i, result);
    } else {
      _mm512_storeu_pd(results + 4 * i, result);
    }
  }
  if (i < count) {
    Column result;
    transformOne(columns, points + 4 * i, result);
    if (stream) {
      _mm256_stream_pd(results + 4 * i, result);
    } else {
      _mm256_storeu_pd(results + 4 * i, result);
    }
  }
  if (stream) {
    _mm_sfence();
  }
}

bool cpuHas(PointsPath path) {
  __builtin_cpu_init();
  if (path == PointsPath::avx) {
    return static_cast<bool>(__builtin_cpu_supports("avx"));
  }
  return static_cast<bool>(__builtin_cpu_supports("avx512f"));
}

#endif

}  // namespace

bool canRun(PointsPath path) {
  if (path == PointsPath::plain) {
    return true;
  }
#ifdef TRANSFORM_POINTS_WIDE
  static const bool avx = cpuHas(PointsPath::avx);
  static const bool avx512 = cpuHas(PointsPath::avx512);
  return path == PointsPath::avx ? avx : avx512;
#else
  return false;
#endif
}

PointsPath widestPath() {
  static const PointsPath widest = canRun(PointsPath::avx512) ? PointsPath::avx512
                                   : canRun(PointsPath::avx)  ? PointsPath::avx
                                                              : PointsPath::plain;
  return widest;
}

void multiplyPointsOn(PointsPath path, bool streaming, const double* const* rows,
                      const double* points, double* results, std::size_t count) {
#ifdef TRANSFORM_POINTS_WIDE
  if (path == PointsPath::avx512 && canRun(path)) {
    pointsAvx512(streaming, rows, points, results, count);
    return;
  }
  if (path == PointsPath::avx && canRun(path)) {
    pointsAvx(streaming, rows, points, results, count);
    return;
  }
#else
  static_cast<void>(path);
#endif
  pointsPlain(streaming, rows, points, results, count);
}

}  // namespace transform_detail

void Matrix::multiplyPoints(const double* points, double* results, std::size_t count) const {
  if (points == nullptr || results == nullptr || count == 0) {
    return;
  }
  const bool streaming = count >= transform_detail::kStreamBytes / (4 * sizeof(double));
  transform_detail::multiplyPointsOn(transform_detail::widestPath(), streaming, rowTable, points,
                                     results, count);
}
