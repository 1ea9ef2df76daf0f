#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transform/counting.h"
#include "transform/kernels.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

// The many-matrix forms of Matrix: each runs the one-matrix operation's own
// steps (transform/kernels.h) over a list, every argument checked before the
// first write, the processor path chosen once for the whole list.

namespace xform {

namespace detail {

namespace {

// Whether the list of count matrices, each of its entries and the buffer
// are there; count 0 needs none of them.
template <typename MatrixPointer>
bool allThere(const MatrixPointer* matrices, std::size_t count, const void* values) {
  if (count == 0) {
    return true;
  }
  if (matrices == nullptr || values == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (matrices[i] == nullptr) {
      return false;
    }
  }
  return true;
}

#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#define TRANSFORM_FLOATS_AVX 1
// The many-matrix float copy on AVX: a row's four entries converted at once
// (the same conversion, so the same rounding, as floatsColumnMajor's), the
// four rows of floats turned into columns and written.
__attribute__((target("avx"))) void floatsColumnMajorAvx(const Matrix* const* matrices,
                                                         std::size_t count, float* values) {
  for (std::size_t i = 0; i < count; ++i) {
    const double* const* rows = detail::RowAccess::rows(*matrices[i]);
    __m128 row0 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[0]));
    __m128 row1 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[1]));
    __m128 row2 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[2]));
    __m128 row3 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[3]));
    _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
    float* out = values + i * kSize * kSize;
    _mm_storeu_ps(out, row0);
    _mm_storeu_ps(out + 4, row1);
    _mm_storeu_ps(out + 8, row2);
    _mm_storeu_ps(out + 12, row3);
  }
}
#endif

// Each matrix's 16 values to values + 16 i through the very code of its own
// copyColumnMajor, once every entry of the list is known to be there: a
// refusal writes nothing.
template <typename Value>
bool writeAllColumnMajor(detail::Path path, const Matrix* const* matrices, std::size_t count,
                         Value* values) {
  if (!allThere(matrices, count, values)) {
    return false;
  }
#ifdef TRANSFORM_FLOATS_AVX
  if constexpr (sizeof(Value) == sizeof(float)) {
    if (detail::mayUse(path, detail::Path::avx)) {
      TRANSFORM_COUNT_CODE(floatColumns, detail::Path::avx);
      floatsColumnMajorAvx(matrices, count, values);
      return true;
    }
  }
#endif
  static_cast<void>(path);
  if constexpr (sizeof(Value) == sizeof(float)) {
    TRANSFORM_COUNT_CODE(floatColumns, detail::Path::plain);
  }
  for (std::size_t i = 0; i < count; ++i) {
    Value* out = values + i * kSize * kSize;
    writeColumnMajor(detail::RowAccess::rows(*matrices[i]), out);
  }
  return true;
}

// Each matrix's entries from values + 16 i, once every entry of the list is
// known to be there: a refusal writes nothing.
template <typename Value>
bool readAllColumnMajor(Matrix* const* matrices, std::size_t count, const Value* values) {
  if (!allThere(matrices, count, values)) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    readColumnMajor(values + i * kSize * kSize, matrices[i]->getContent());
  }
  return true;
}

// A new matrix holding values read in column-major order.

// The second pass of the many-pose form, every pose known to be taken: two
// at a time where GCC's vectors are there (SSE2's width on x86-64).
template <typename Value>
void writePosesPlain(Matrix* const* matrices, std::size_t count, const Value* translations,
                     const Value* rotations, const Value* scales) {
  std::size_t i = 0;
#ifdef TRANSFORM_POSE_LANES
  for (; i + 2 <= count; i += 2) {
    posesInLanes<TwoLanes>(matrices, i, translations, rotations, scales);
  }
#endif
  for (; i < count; ++i) {
    writeOnePose(matrices[i], i, translations, rotations, scales);
  }
}

#ifdef TRANSFORM_POSES_AVX
// Four poses, nodes first to first + 3, one per lane of AVX's registers
// (fourPoseRowsAvx), each node's rows written to its matrix.
template <typename Value>
__attribute__((target("avx"), always_inline)) inline void fourPosesAvx(Matrix* const* matrices,
                                                                       std::size_t first,
                                                                       const Value* translations,
                                                                       const Value* rotations,
                                                                       const Value* scales) {
  const std::size_t files[4] = {first, first + 1, first + 2, first + 3};
  __m256d poses[4][3];
  fourPoseRowsAvx(files, translations, rotations, scales, poses);
  const __m256d lastRow = _mm256_setr_pd(0.0, 0.0, 0.0, 1.0);
  for (std::size_t k = 0; k < 4; ++k) {
    double* const* rows = matrices[first + k]->getContent();
    for (std::size_t row = 0; row < 3; ++row) {
      _mm256_storeu_pd(rows[row], poses[k][row]);
    }
    _mm256_storeu_pd(rows[3], lastRow);
  }
}

// As writePosesPlain, four at a time in AVX's registers.
template <typename Value>
__attribute__((target("avx"))) void writePosesAvx(Matrix* const* matrices, std::size_t count,
                                                  const Value* translations, const Value* rotations,
                                                  const Value* scales) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    fourPosesAvx(matrices, i, translations, rotations, scales);
  }
  for (; i < count; ++i) {
    writeOnePose(matrices[i], i, translations, rotations, scales);
  }
}
#endif

template <typename Value>
bool writeAllPoses(detail::Path path, Matrix* const* matrices, std::size_t count,
                   const Value* translations, const Value* rotations, const Value* scales) {
  if (count == 0) {
    return true;
  }
  if (matrices == nullptr || translations == nullptr || rotations == nullptr || scales == nullptr) {
    return false;
  }
  if (ordinaryPoses(count, translations, scales)) {
    // Only the quaternions are left to check, by the one check of them all.
    for (std::size_t i = 0; i < count; ++i) {
      double q[4];
      widen(rotations, i, q);
      double unit[4];
      if (matrices[i] == nullptr || !detail::unitQuaternion(q, unit)) {
        return false;
      }
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      double t[3];
      double q[4];
      double s[3];
      widen(translations, i, t);
      widen(rotations, i, q);
      widen(scales, i, s);
      if (matrices[i] == nullptr || !poseTaken(t, q, s)) {
        return false;
      }
    }
  }
  // Every pose is taken: now formed and written.
#ifdef TRANSFORM_POSES_AVX
  if (detail::mayUse(path, detail::Path::avx)) {
    TRANSFORM_COUNT_CODE(poses, detail::Path::avx);
    writePosesAvx(matrices, count, translations, rotations, scales);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(poses, detail::Path::plain);
  writePosesPlain(matrices, count, translations, rotations, scales);
  return true;
}

// Whether every parent is -1 or an earlier index, and every matrix there.
bool worldArgumentsTaken(Matrix* const* world, std::size_t count, const Matrix* const* local,
                         const std::int32_t* parents) {
  if (world == nullptr || local == nullptr || parents == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = parents[i];
    if (world[i] == nullptr || local[i] == nullptr ||
        (parent != -1 && !(parent >= 0 && static_cast<std::size_t>(parent) < i))) {
      return false;
    }
  }
  return true;
}

bool productArgumentsTaken(Matrix* const* out, std::size_t count, const Matrix* const* left,
                           const Matrix* const* right) {
  if (out == nullptr || left == nullptr || right == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (out[i] == nullptr || left[i] == nullptr || right[i] == nullptr) {
      return false;
    }
  }
  return true;
}

// source's entries over target's, as setCopy writes them.
TRANSFORM_ALWAYS_INLINE void copyRows(const Matrix* source, Matrix* target) {
  if (source != target) {
    const double* const* from = detail::RowAccess::rows(*source);
    double* const* to = target->getContent();
    for (int r = 0; r < kSize; ++r) {
      std::memcpy(to[r], from[r], sizeof(double) * kSize);
    }
  }
}

// The loops of the many-matrix forms, once their arguments are taken: the
// one-matrix operations' steps node by node, the processor path chosen once
// for the whole loop instead of once a node. Each product goes through one
// copy of its instructions, formProductPlain or formProductAvx itself, for
// the reason formProductPlain gives.
using ProductCode = void (*)(const double* const*, const double* const*, double* const*);

template <ProductCode formProductOn>
void worldMatricesWith(Matrix* const* world, std::size_t count, const Matrix* const* local,
                       const std::int32_t* parents) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = parents[i];
    if (parent < 0) {
      copyRows(local[i], world[i]);
    } else {
      formProductOn(detail::RowAccess::rows(*world[parent]), detail::RowAccess::rows(*local[i]),
                    world[i]->getContent());
    }
  }
}

template <ProductCode formProductOn>
void productsWith(Matrix* const* out, std::size_t count, const Matrix* const* left,
                  const Matrix* const* right) {
  for (std::size_t i = 0; i < count; ++i) {
    formProductOn(detail::RowAccess::rows(*left[i]), detail::RowAccess::rows(*right[i]),
                  out[i]->getContent());
  }
}

}  // namespace

}  // namespace detail

bool Matrix::copyColumnMajor(const Matrix* const* matrices, std::size_t count, float* values) {
  return detail::writeAllColumnMajor(detail::kWidest, matrices, count, values);
}

bool Matrix::copyColumnMajor(const Matrix* const* matrices, std::size_t count, double* values) {
  return detail::writeAllColumnMajor(detail::kWidest, matrices, count, values);
}

bool Matrix::setFromColumnMajor(Matrix* const* matrices, std::size_t count, const float* values) {
  return detail::readAllColumnMajor(matrices, count, values);
}

bool Matrix::setFromColumnMajor(Matrix* const* matrices, std::size_t count, const double* values) {
  return detail::readAllColumnMajor(matrices, count, values);
}

bool Matrix::setPoses(Matrix* const* matrices, std::size_t count, const double* translations,
                      const double* rotations, const double* scales) {
  return detail::writeAllPoses(detail::kWidest, matrices, count, translations, rotations, scales);
}

bool Matrix::setPoses(Matrix* const* matrices, std::size_t count, const float* translations,
                      const float* rotations, const float* scales) {
  return detail::writeAllPoses(detail::kWidest, matrices, count, translations, rotations, scales);
}

bool Matrix::setWorldMatrices(Matrix* const* world, std::size_t count, const Matrix* const* local,
                              const std::int32_t* parents) {
  return detail::worldMatricesOn(detail::kWidest, world, count, local, parents);
}

bool Matrix::setProducts(Matrix* const* out, std::size_t count, const Matrix* const* left,
                         const Matrix* const* right) {
  return detail::productsOn(detail::kWidest, out, count, left, right);
}

namespace detail {

bool floatsOn(Path path, const Matrix* const* matrices, std::size_t count, float* values) {
  return writeAllColumnMajor(path, matrices, count, values);
}

bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const double* translations,
             const double* rotations, const double* scales) {
  return writeAllPoses(path, matrices, count, translations, rotations, scales);
}

bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const float* translations,
             const float* rotations, const float* scales) {
  return writeAllPoses(path, matrices, count, translations, rotations, scales);
}

bool worldMatricesOn(Path path, Matrix* const* world, std::size_t count, const Matrix* const* local,
                     const std::int32_t* parents) {
  if (count == 0) {
    return true;
  }
  if (!worldArgumentsTaken(world, count, local, parents)) {
    return false;
  }
#ifdef TRANSFORM_PRODUCT_AVX
  if (mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(worldMatrices, Path::avx);
    worldMatricesWith<formProductAvx>(world, count, local, parents);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(worldMatrices, Path::plain);
  worldMatricesWith<formProductPlain>(world, count, local, parents);
  return true;
}

bool productsOn(Path path, Matrix* const* out, std::size_t count, const Matrix* const* left,
                const Matrix* const* right) {
  if (count == 0) {
    return true;
  }
  if (!productArgumentsTaken(out, count, left, right)) {
    return false;
  }
#ifdef TRANSFORM_PRODUCT_AVX
  if (mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(products, Path::avx);
    productsWith<formProductAvx>(out, count, left, right);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(products, Path::plain);
  productsWith<formProductPlain>(out, count, left, right);
  return true;
}

}  // namespace detail

}  // namespace xform
