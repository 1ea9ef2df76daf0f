#ifndef TRANSFORM_KERNELS_H
#define TRANSFORM_KERNELS_H

// Internal, not installed: the steps that the one-matrix operations, the
// many-matrix forms and the scene share, so that each gives the others' bits
// by running the very same operations: a pose from a quaternion, the 4x4
// product, entries to column-major floats, and the lanes that form several
// poses at once. One copy of each, so that a change to one reaches all.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "transform/matrix.h"
#include "transform/pose.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#include <immintrin.h>
// Where the build targets plain x86-64, the product and the pose lanes are
// also compiled for AVX and chosen at run time.
#define TRANSFORM_PRODUCT_AVX 1
#endif

namespace xform::detail {

constexpr int kSize = 4;

// value rounded to the nearest float, ties to even, as an IEEE conversion
// does. C++ leaves a conversion of a value beyond the float range undefined,
// so those are rounded here: up to half a unit past FLT_MAX they come back to
// FLT_MAX, from there on they are infinite.
inline float nearestFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  constexpr double kOverflows = 0x1.ffffffp+127;  // FLT_MAX plus half a unit
  const double magnitude = std::fabs(value);
  if (!(magnitude > kLargest)) {
    return static_cast<float>(value);  // in range, or NaN
  }
  const float rounded = magnitude < kOverflows ? std::numeric_limits<float>::max()
                                               : std::numeric_limits<float>::infinity();
  return std::signbit(value) ? -rounded : rounded;
}

#if defined(__SSE2__)
// Entry (r, c) of the rows to out[c * 4 + r], each rounded to the nearest
// float by the conversion instruction, two at a time (kernels.cpp says why
// no entry needs a test).
void floatsColumnMajor(const double* const* rows, float* out);
#endif

// Whether every entry of rows is finite: x * 0 is 0 for finite x and NaN
// otherwise, and a NaN anywhere makes the sum of those NaN.
#if defined(__GNUC__)
// Two entries at a time, as GCC and Clang vectors.
inline bool allFinite(const double (&rows)[3][4]) {
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  Pair sum = {0.0, 0.0};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < kSize; c += 2) {
      Pair entries;
      std::memcpy(&entries, &row[c], sizeof entries);
      sum += entries * 0.0;
    }
  }
  return sum[0] + sum[1] == 0.0;
}
#else
inline bool allFinite(const double (&rows)[3][4]) {
  double sum = 0.0;
  for (const auto& row : rows) {
    for (const double entry : row) {
      sum += entry * 0.0;
    }
  }
  return sum == 0.0;
}
#endif

// Entry (r, c) to out[c * 4 + r]: doubles bit for bit (memcpy carries a NaN
// payload over untouched), floats rounded to nearest.
template <typename ColumnMajor>
void writeColumnMajor(const double* const* rows, ColumnMajor& out) {
#if defined(__SSE2__)
  if constexpr (sizeof out[0] != sizeof(double)) {
    floatsColumnMajor(rows, &out[0]);
    return;
  }
#endif
  for (std::size_t r = 0; r < kSize; ++r) {
    for (std::size_t c = 0; c < kSize; ++c) {
      if constexpr (sizeof out[0] == sizeof(double)) {
        std::memcpy(&out[c * kSize + r], &rows[r][c], sizeof(double));
      } else {
        out[c * kSize + r] = nearestFloat(rows[r][c]);
      }
    }
  }
}

// values[c * 4 + r] to entry (r, c): doubles bit for bit, floats converted
// (exactly: every float is a double).
template <typename ColumnMajor>
void readColumnMajor(const ColumnMajor& in, double* const* rows) {
  for (std::size_t r = 0; r < kSize; ++r) {
    for (std::size_t c = 0; c < kSize; ++c) {
      if constexpr (sizeof in[0] == sizeof(double)) {
        std::memcpy(&rows[r][c], &in[c * kSize + r], sizeof(double));
      } else {
        rows[r][c] = static_cast<double>(in[c * kSize + r]);
      }
    }
  }
}

// left x right, formed in full, then written to the rows out, which may be
// left's or right's own: every entry summed from +0.0 over k = 0..3 in
// order. Out of line, one copy each (kernels.cpp says why).
void formProductPlain(const double* const* left, const double* const* right, double* const* out);
#ifdef TRANSFORM_PRODUCT_AVX
void formProductAvx(const double* const* left, const double* const* right, double* const* out);
#endif

// The pose T x (R x S) of the rotation block, rows 0 to 2 (row 3 is 0 0 0
// 1); whether every entry is finite.
TRANSFORM_ALWAYS_INLINE bool formPose(const double (&translation)[3], const double (&block)[3][3],
                                      const double (&scale)[3], double (&pose)[3][4]) {
  // T x (R x S) with R x S formed first, entry by entry as multiplyMatrix
  // sums it from +0.0: in R x S every term but r(i, j) s(j) is r x 0 or
  // 0 x s, a zero of either sign, so the sum is r(i, j) s(j) + 0.0 (a -0
  // comes out +0, nothing else changes); row 3 and column 3 come out
  // 0 0 0 1. T then adds to each entry of the block only zeros again
  // (0 x entry, t x 0), and to column 3 only t + 0.0. The values are those of
  // the chain wherever the chain stays finite.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      pose[r][c] = block[r][c] * scale[c] + 0.0;
    }
    pose[r][3] = translation[r] + 0.0;
  }
  // A NaN or infinite translation or scale (or, from the axis-angle form,
  // angle or axis, or a zero axis) leaves some entry not finite, so
  // checking the entries checks the arguments too.
  return allFinite(pose);
}

// The pose's rows written over target's.
TRANSFORM_ALWAYS_INLINE void writePoseRows(const double (&pose)[3][4], double* const* target) {
  // The rows, read before any is written, so no write makes them read again.
  double* const rows[kSize] = {target[0], target[1], target[2], target[3]};
  std::memcpy(rows[0], pose[0], sizeof pose[0]);
  std::memcpy(rows[1], pose[1], sizeof pose[1]);
  std::memcpy(rows[2], pose[2], sizeof pose[2]);
  constexpr double kLastRow[kSize] = {0.0, 0.0, 0.0, 1.0};
  std::memcpy(rows[3], kLastRow, sizeof kLastRow);
}

// Writes the pose T x (R x S) of the rotation block into rows and returns
// true, or returns false, rows unchanged, if an entry is not finite.
TRANSFORM_ALWAYS_INLINE bool writePose(const double (&translation)[3], const double (&block)[3][3],
                                       const double (&scale)[3], double* const* target) {
  double pose[3][4];
  if (!formPose(translation, block, scale, pose)) {
    return false;
  }
  writePoseRows(pose, target);
  return true;
}

// The pose setPose gives for a quaternion (x, y, z, w), rows 0 to 2; false
// where setPose refuses it.
TRANSFORM_ALWAYS_INLINE bool quaternionPose(const double (&translation)[3],
                                            const double (&quaternion)[4], const double (&scale)[3],
                                            double (&pose)[3][4]) {
  double q[4];
  if (!detail::unitQuaternion(quaternion, q)) {
    return false;
  }
  double block[3][3];
  detail::rotationOf(q, block);
  return formPose(translation, block, scale, pose);
}

// Values n i .. n i + n - 1, widened to doubles (exactly, from floats).
template <std::size_t n, typename Value>
TRANSFORM_ALWAYS_INLINE void widen(const Value* values, std::size_t i, double (&out)[n]) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<double>(values[i * n + k]);
  }
}

// Whether setPose takes this pose, for the many-pose form's first pass,
// which must not write. Cheaper than forming the pose where the scale is not
// huge: the quaternion is unit once taken, so every entry of its rotation
// block lies within 2 of 0 (within a few units in the last place of 1), and
// then block x scale + 0.0 is finite for every finite scale below 2^1022,
// and the translation's column is finite exactly where the translation is.
// From 2^1022 on the pose is formed, so the answer stays exact.
TRANSFORM_ALWAYS_INLINE bool poseTaken(const double (&translation)[3],
                                       const double (&quaternion)[4], const double (&scale)[3]) {
  constexpr double kSafeScale = 0x1p1022;
  if (!(std::fabs(scale[0]) < kSafeScale && std::fabs(scale[1]) < kSafeScale &&
        std::fabs(scale[2]) < kSafeScale)) {
    double pose[3][4];
    return quaternionPose(translation, quaternion, scale, pose);
  }
  double q[4];
  if (!detail::unitQuaternion(quaternion, q)) {
    return false;
  }
  // x * 0 is 0 for finite x and NaN otherwise.
  return translation[0] * 0.0 + translation[1] * 0.0 + translation[2] * 0.0 == 0.0;
}

// Rows 0 to 2 of node i's pose from the arrays, widened, as setPose forms
// them; only for a pose known to be taken.
template <typename Value>
TRANSFORM_ALWAYS_INLINE void poseOfNode(std::size_t i, const Value* translations,
                                        const Value* rotations, const Value* scales,
                                        double (&pose)[3][4]) {
  double t[3];
  double q[4];
  double s[3];
  widen(translations, i, t);
  widen(rotations, i, q);
  widen(scales, i, s);
  static_cast<void>(quaternionPose(t, q, s, pose));
}

// setPose's steps for the one node i, once its pose is known to be taken.
template <typename Value>
TRANSFORM_ALWAYS_INLINE void writeOnePose(Matrix* matrix, std::size_t i, const Value* translations,
                                          const Value* rotations, const Value* scales) {
  double pose[3][4];
  poseOfNode(i, translations, rotations, scales, pose);
  writePoseRows(pose, matrix->getContent());
}

#if defined(__GNUC__)
// Several poses at once, one in each lane of a GCC vector: each lane runs
// the operations of unitQuaternion's division by the length, rotationOf and
// formPose, in their order and on the same operands, so every entry has
// setPose's bits. Only for poses known to be taken, so nothing is checked.
using TwoLanes = double __attribute__((vector_size(2 * sizeof(double))));
using FourLanes = double __attribute__((vector_size(4 * sizeof(double))));

// The squared length of each lane's quaternion (x, y, z, w), summed w, x,
// y, z in that order as unitQuaternion sums it.
// Written through a reference, not returned: a function built without AVX
// returning an AVX vector would use another convention than its caller.
template <typename Lanes>
TRANSFORM_ALWAYS_INLINE void squaredLengthLanes(const Lanes (&quaternion)[4], Lanes& squared) {
  const Lanes& x = quaternion[0];
  const Lanes& y = quaternion[1];
  const Lanes& z = quaternion[2];
  const Lanes& w = quaternion[3];
  squared = w * w + x * x + y * y + z * z;
}

// The pose entries from the quaternion (x, y, z, w), translation and scale
// of each lane, rows 0 to 2, given the square root of each lane's
// squaredLengthLanes: a caller built for a vector unit takes all the roots
// at once (a square root is correctly rounded, so each lane's is
// std::sqrt's).
template <typename Lanes>
TRANSFORM_ALWAYS_INLINE void poseLanesOfLength(const Lanes (&quaternion)[4], const Lanes& length,
                                               const Lanes (&t)[3], const Lanes (&s)[3],
                                               Lanes (&pose)[3][4]) {
  Lanes x = quaternion[0];
  Lanes y = quaternion[1];
  Lanes z = quaternion[2];
  Lanes w = quaternion[3];
  w /= length;
  x /= length;
  y /= length;
  z /= length;
  // rotationOf, spelled out: a call passing AVX vectors by value to code
  // built without AVX would pass them another way than it takes them where
  // the call is not inlined (an unoptimised build).
  Lanes r[3][3];
  r[0][0] = 1.0 - 2.0 * (y * y + z * z);
  r[0][1] = 2.0 * (x * y - w * z);
  r[0][2] = 2.0 * (x * z + w * y);
  r[1][0] = 2.0 * (x * y + w * z);
  r[1][1] = 1.0 - 2.0 * (x * x + z * z);
  r[1][2] = 2.0 * (y * z - w * x);
  r[2][0] = 2.0 * (x * z - w * y);
  r[2][1] = 2.0 * (y * z + w * x);
  r[2][2] = 1.0 - 2.0 * (x * x + y * y);
  // formPose.
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      pose[row][c] = r[row][c] * s[c] + 0.0;
    }
    pose[row][3] = t[row] + 0.0;
  }
}

// poseLanesOfLength with the square roots taken lane by lane.
template <typename Lanes>
TRANSFORM_ALWAYS_INLINE void poseLanes(const Lanes (&quaternion)[4], const Lanes (&t)[3],
                                       const Lanes (&s)[3], Lanes (&pose)[3][4]) {
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(double);
  Lanes squared;
  squaredLengthLanes(quaternion, squared);
  Lanes length;
  for (std::size_t k = 0; k < kLanes; ++k) {
    length[k] = std::sqrt(squared[k]);
  }
  poseLanesOfLength(quaternion, length, t, s, pose);
}

template <typename Lanes, typename Value>
TRANSFORM_ALWAYS_INLINE void posesInLanes(Matrix* const* matrices, std::size_t first,
                                          const Value* translations, const Value* rotations,
                                          const Value* scales) {
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(double);
  Lanes q[4];
  Lanes t[3];
  Lanes s[3];
  for (std::size_t k = 0; k < kLanes; ++k) {
    const std::size_t i = first + k;
    for (std::size_t c = 0; c < 4; ++c) {
      q[c][k] = static_cast<double>(rotations[4 * i + c]);
    }
    for (std::size_t c = 0; c < 3; ++c) {
      t[c][k] = static_cast<double>(translations[3 * i + c]);
      s[c][k] = static_cast<double>(scales[3 * i + c]);
    }
  }
  Lanes pose[3][4];
  poseLanes(q, t, s, pose);
  for (std::size_t k = 0; k < kLanes; ++k) {
    double rows[3][4];
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 4; ++c) {
        rows[row][c] = pose[row][c][k];
      }
    }
    writePoseRows(rows, matrices[first + k]->getContent());
  }
}
#define TRANSFORM_POSE_LANES 1
#endif
#if defined(TRANSFORM_PRODUCT_AVX) && defined(TRANSFORM_POSE_LANES)
#define TRANSFORM_POSES_AVX 1
// Four values from p as doubles (floats converted, exactly).
__attribute__((target("avx"), always_inline)) inline __m256d fourAvx(const double* p) {
  return _mm256_loadu_pd(p);
}
__attribute__((target("avx"), always_inline)) inline __m256d fourAvx(const float* p) {
  return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Rows a, b, c, d of a 4x4 block in, its columns out, in place.
__attribute__((target("avx"), always_inline)) inline void transposeAvx(__m256d& a, __m256d& b,
                                                                       __m256d& c, __m256d& d) {
  const __m256d ab02 = _mm256_unpacklo_pd(a, b);  // a0 b0 a2 b2
  const __m256d ab13 = _mm256_unpackhi_pd(a, b);  // a1 b1 a3 b3
  const __m256d cd02 = _mm256_unpacklo_pd(c, d);
  const __m256d cd13 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(ab02, cd02, 0x20);  // a0 b0 c0 d0
  b = _mm256_permute2f128_pd(ab13, cd13, 0x20);
  c = _mm256_permute2f128_pd(ab02, cd02, 0x31);
  d = _mm256_permute2f128_pd(ab13, cd13, 0x31);
}

// Four nodes' three values each (x, y, z), stored one node after another
// from values, as lanes: lanes[c] holds the four nodes' component c.
template <typename Value>
__attribute__((target("avx"), always_inline)) inline void threeLanesAvx(const Value* values,
                                                                        FourLanes (&lanes)[3]) {
  const __m256d a = fourAvx(values);                      // x0 y0 | z0 x1
  const __m256d b = fourAvx(values + 4);                  // y1 z1 | x2 y2
  const __m256d c = fourAvx(values + 8);                  // z2 x3 | y3 z3
  const __m256d ab = _mm256_permute2f128_pd(a, b, 0x30);  // x0 y0 | x2 y2
  const __m256d ac = _mm256_permute2f128_pd(a, c, 0x21);  // z0 x1 | z2 x3
  const __m256d bc = _mm256_permute2f128_pd(b, c, 0x30);  // y1 z1 | y3 z3
  lanes[0] = _mm256_blend_pd(ab, ac, 0xA);                // x0 x1 | x2 x3
  lanes[1] = _mm256_shuffle_pd(ab, bc, 0x5);              // y0 y1 | y2 y3
  lanes[2] = _mm256_shuffle_pd(ac, bc, 0xA);              // z0 z1 | z2 z3
}

// Four poses at once in AVX's lanes, the nodes' values read at the indices
// files[0] to files[3] of the arrays (straight from them where the four
// follow one another): rows[k] gets rows 0 to 2 of node k's pose, each
// entry setPose's bits.
template <typename Value>
__attribute__((target("avx"), always_inline)) inline void fourPoseRowsAvx(const std::size_t* files,
                                                                          const Value* translations,
                                                                          const Value* rotations,
                                                                          const Value* scales,
                                                                          __m256d (&rows)[4][3]) {
  __m256d x = fourAvx(rotations + 4 * files[0]);
  __m256d y = fourAvx(rotations + 4 * files[1]);
  __m256d z = fourAvx(rotations + 4 * files[2]);
  __m256d w = fourAvx(rotations + 4 * files[3]);
  transposeAvx(x, y, z, w);
  FourLanes t[3];
  FourLanes s[3];
  if (files[1] == files[0] + 1 && files[2] == files[0] + 2 && files[3] == files[0] + 3) {
    threeLanesAvx(translations + 3 * files[0], t);
    threeLanesAvx(scales + 3 * files[0], s);
  } else {
    for (std::size_t c = 0; c < 3; ++c) {
      t[c] = FourLanes{static_cast<double>(translations[3 * files[0] + c]),
                       static_cast<double>(translations[3 * files[1] + c]),
                       static_cast<double>(translations[3 * files[2] + c]),
                       static_cast<double>(translations[3 * files[3] + c])};
      s[c] = FourLanes{static_cast<double>(scales[3 * files[0] + c]),
                       static_cast<double>(scales[3 * files[1] + c]),
                       static_cast<double>(scales[3 * files[2] + c]),
                       static_cast<double>(scales[3 * files[3] + c])};
    }
  }
  FourLanes pose[3][4];
  const FourLanes quaternion[4] = {x, y, z, w};
  FourLanes squared;
  squaredLengthLanes(quaternion, squared);
  const FourLanes length = _mm256_sqrt_pd(squared);
  poseLanesOfLength(quaternion, length, t, s, pose);
  for (int row = 0; row < 3; ++row) {
    __m256d a = pose[row][0];
    __m256d b = pose[row][1];
    __m256d c = pose[row][2];
    __m256d d = pose[row][3];
    transposeAvx(a, b, c, d);
    rows[0][row] = a;
    rows[1][row] = b;
    rows[2][row] = c;
    rows[3][row] = d;
  }
}

#endif

// Whether every translation is finite and every scale finite and below
// 2^1022, as poseTaken's first test asks node by node: then a pose is taken
// exactly where its quaternion is. Over the arrays as a whole: x - x is +0
// for finite x and NaN otherwise, and 4 s is finite exactly where |s| <
// 2^1022, so the sum of those differences is 0 exactly where all are so.
template <typename Value>
bool ordinaryPoses(std::size_t count, const Value* translations, const Value* scales) {
  const std::size_t n = 3 * count;
  std::size_t k = 0;
  double zeros = 0.0;
#ifdef TRANSFORM_POSE_LANES
  TwoLanes pairs = {0.0, 0.0};
  for (; k + 2 <= n; k += 2) {
    const TwoLanes t = {static_cast<double>(translations[k]),
                        static_cast<double>(translations[k + 1])};
    const TwoLanes s =
        TwoLanes{static_cast<double>(scales[k]), static_cast<double>(scales[k + 1])} * 4.0;
    pairs += (t - t) + (s - s);
  }
  zeros = pairs[0] + pairs[1];
#endif
  for (; k < n; ++k) {
    const auto t = static_cast<double>(translations[k]);
    const double s = static_cast<double>(scales[k]) * 4.0;
    zeros += (t - t) + (s - s);
  }
  return zeros == 0.0;
}
}  // namespace xform::detail

#endif  // TRANSFORM_KERNELS_H
