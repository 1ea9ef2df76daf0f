// The camera builders: projections and the view transform, in the classic
// fixed-function conventions stated in matrix.h. Each checks its degenerate
// arguments before it allocates, so a rejected call allocates nothing.

#include <cmath>
#include <limits>

#include "transform/angles.h"
#include "transform/counting.h"
#include "transform/direction.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

#if TRANSFORM_WIDE_PATHS
#include <immintrin.h>
#endif

namespace xform {

namespace {

// The double nearest pi, as a constant: a value computed at start-up could
// still be 0 when another file's static initialiser builds a camera.
constexpr double kPi = 0x1.921fb54442d18p+1;

// Row 2 of a projection: clip z = scale * z + offset * w for an eye-space
// point (x, y, z, w).
struct DepthRow {
  double scale;
  double offset;
};

// Row 2 of a perspective projection, whose clip w is -z: the near plane
// (z = -zNear) goes to depth -1, 0 or 1 and the far plane to +1, 1 or 0. An
// infinite far plane takes the limit of the finite formulas as zFar grows,
// which they cannot reach themselves (inf / inf). False on degenerate planes
// or an unknown depth range.
bool perspectiveDepth(double zNear, double zFar, Matrix::ClipDepth depth, DepthRow& row) {
  using ClipDepth = Matrix::ClipDepth;
  if (zNear <= 0.0 || zFar <= 0.0 || zNear == zFar) {
    return false;
  }
  const bool farAtInfinity = zFar == std::numeric_limits<double>::infinity();
  const double range = zFar - zNear;
  switch (depth) {
    case ClipDepth::minusOneToOne:
      row = farAtInfinity ? DepthRow{-1.0, -2.0 * zNear}
                          : DepthRow{-(zFar + zNear) / range, -(2.0 * zFar * zNear) / range};
      return true;
    case ClipDepth::zeroToOne:
      row =
          farAtInfinity ? DepthRow{-1.0, -zNear} : DepthRow{-zFar / range, -(zFar * zNear) / range};
      return true;
    case ClipDepth::oneToZero:
      row = farAtInfinity ? DepthRow{0.0, zNear} : DepthRow{zNear / range, (zFar * zNear) / range};
      return true;
  }
  return false;
}

// Row 2 of an orthographic projection, whose clip w is 1: z = -zNear goes to
// depth -1, 0 or 1 and z = -zFar to +1, 1 or 0. False on degenerate planes
// or an unknown depth range.
bool orthographicDepth(double zNear, double zFar, Matrix::ClipDepth depth, DepthRow& row) {
  using ClipDepth = Matrix::ClipDepth;
  if (zNear == zFar) {
    return false;
  }
  const double range = zFar - zNear;
  switch (depth) {
    case ClipDepth::minusOneToOne:
      row = DepthRow{-2.0 / range, -(zFar + zNear) / range};
      return true;
    case ClipDepth::zeroToOne:
      row = DepthRow{-1.0 / range, -zNear / range};
      return true;
    case ClipDepth::oneToZero:
      row = DepthRow{1.0 / range, zFar / range};
      return true;
  }
  return false;
}

}  // namespace

Matrix* Matrix::getFrustum(double left, double right, double bottom, double top, double zNear,
                           double zFar) {
  return getFrustum(left, right, bottom, top, zNear, zFar, ClipDepth::minusOneToOne);
}

Matrix* Matrix::getFrustum(double left, double right, double bottom, double top, double zNear,
                           double zFar, ClipDepth depth) {
  DepthRow row;
  if (left == right || bottom == top || !perspectiveDepth(zNear, zFar, depth, row)) {
    return nullptr;
  }
  const double width = right - left;
  const double height = top - bottom;
  const double frustum[4][4] = {
      {2.0 * zNear / width, 0.0, (right + left) / width, 0.0},
      {0.0, 2.0 * zNear / height, (top + bottom) / height, 0.0},
      {0.0, 0.0, row.scale, row.offset},
      {0.0, 0.0, -1.0, 0.0},
  };
  return new Matrix(frustum);
}

Matrix* Matrix::getPerspective(double fovyRadians, double aspect, double zNear, double zFar) {
  return getPerspective(fovyRadians, aspect, zNear, zFar, ClipDepth::minusOneToOne);
}

Matrix* Matrix::getPerspective(double fovyRadians, double aspect, double zNear, double zFar,
                               ClipDepth depth) {
  DepthRow row;
  if (fovyRadians <= 0.0 || fovyRadians >= kPi || aspect <= 0.0 ||
      !perspectiveDepth(zNear, zFar, depth, row)) {
    return nullptr;
  }
  const double focal = 1.0 / detail::tangent(fovyRadians / 2.0);
  const double perspective[4][4] = {
      {focal / aspect, 0.0, 0.0, 0.0},
      {0.0, focal, 0.0, 0.0},
      {0.0, 0.0, row.scale, row.offset},
      {0.0, 0.0, -1.0, 0.0},
  };
  return new Matrix(perspective);
}

Matrix* Matrix::getOrthographic(double left, double right, double bottom, double top, double zNear,
                                double zFar) {
  return getOrthographic(left, right, bottom, top, zNear, zFar, ClipDepth::minusOneToOne);
}

Matrix* Matrix::getOrthographic(double left, double right, double bottom, double top, double zNear,
                                double zFar, ClipDepth depth) {
  DepthRow row;
  if (left == right || bottom == top || !orthographicDepth(zNear, zFar, depth, row)) {
    return nullptr;
  }
  const double width = right - left;
  const double height = top - bottom;
  const double orthographic[4][4] = {
      {2.0 / width, 0.0, 0.0, -(right + left) / width},
      {0.0, 2.0 / height, 0.0, -(top + bottom) / height},
      {0.0, 0.0, row.scale, row.offset},
      {0.0, 0.0, 0.0, 1.0},
  };
  return new Matrix(orthographic);
}

namespace detail {
namespace {

// view = turn x moveEyeToOrigin, turn's row 3 being 0 0 0 1: the same product
// as multiplyMatrix would form, without the two matrices' allocations. The
// AVX2 path comes here only for rows with infinities or NaNs.
inline void viewFromTurn(const double (&turnRows)[3][4], double eyeX, double eyeY, double eyeZ,
                         Table& view) {
  const double turn[4][4] = {
      {turnRows[0][0], turnRows[0][1], turnRows[0][2], 0.0},
      {turnRows[1][0], turnRows[1][1], turnRows[1][2], 0.0},
      {turnRows[2][0], turnRows[2][1], turnRows[2][2], 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  const double moveEyeToOrigin[4][4] = {
      {1.0, 0.0, 0.0, -eyeX},
      {0.0, 1.0, 0.0, -eyeY},
      {0.0, 0.0, 1.0, -eyeZ},
      {0.0, 0.0, 0.0, 1.0},
  };
  multiplyInto(turn, moveEyeToOrigin, view);
}

bool lookAtPlain(const Direction& eye, const Direction& center, const Direction& upArgument,
                 Table& view) {
  Direction up = {upArgument[0], upArgument[1], upArgument[2]};
  if ((eye[0] == center[0] && eye[1] == center[1] && eye[2] == center[2]) || isZero(up)) {
    return false;
  }
  // Both directions are brought to unit size first, so that the parallel
  // test below neither misses on an underflow nor depends on their lengths.
  Direction forward = {center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]};
  if (!isFinite(forward)) {
    // Finite points can lie further apart than the largest double; half the
    // difference points the same way, and only the direction counts.
    forward[0] = center[0] / 2 - eye[0] / 2;
    forward[1] = center[1] / 2 - eye[1] / 2;
    forward[2] = center[2] / 2 - eye[2] / 2;
  }
  scaleToUnitMax(forward);
  scaleToUnitMax(up);
  Direction side;
  cross(forward, up, side);
  if (isZero(side)) {
    return false;
  }
  normalise(side);
  // forward is scaled already; scaling it again would divide by 1.
  normaliseUnitMax(forward);
  Direction trueUp;
  cross(side, forward, trueUp);

  const double turn[3][4] = {
      {side[0], side[1], side[2], 0.0},
      {trueUp[0], trueUp[1], trueUp[2], 0.0},
      {-forward[0], -forward[1], -forward[2], 0.0},
  };
  viewFromTurn(turn, eye[0], eye[1], eye[2], view);
  return true;
}

#if TRANSFORM_WIDE_PATHS

// The plain path's arithmetic with each direction in one 256-bit register
// (x, y, z in lanes 0 to 2; lane 3 is never read back). Every lane is rounded
// as the plain path rounds it, so the entries are the same bits; what makes
// it faster is fewer instructions, which leaves the processor room to run the
// allocations of the result beside the chain of divisions and square roots.
#define TRANSFORM_AVX2 __attribute__((target("avx2")))

TRANSFORM_AVX2 inline __m256d magnitudeOf(__m256d v) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

// Whether mask holds in lanes x, y and z.
TRANSFORM_AVX2 inline bool inAllThree(__m256d mask) { return (_mm256_movemask_pd(mask) & 7) == 7; }

TRANSFORM_AVX2 inline bool allFinite(__m256d v) {
  return inAllThree(_mm256_cmp_pd(magnitudeOf(v), _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ));
}

// scaleToUnitMax's divisor in every lane. max_sd(b, l) is b > l ? b : l,
// which is std::max's l < b ? b : l, NaNs and signed zeros included.
TRANSFORM_AVX2 inline __m256d largestOf(__m256d v) {
  const __m256d magnitude = magnitudeOf(v);
  const __m128d x = _mm256_castpd256_pd128(magnitude);
  const __m128d y = _mm_unpackhi_pd(x, x);
  const __m128d z = _mm256_extractf128_pd(magnitude, 1);
  return _mm256_broadcastsd_pd(_mm_max_sd(z, _mm_max_sd(y, x)));
}

// (x * x + y * y) + z * z of v's lanes, as a 128-bit value's lane 0.
TRANSFORM_AVX2 inline __m128d sumOfSquares(__m256d v) {
  const __m256d squares = _mm256_mul_pd(v, v);
  const __m128d xy = _mm256_castpd256_pd128(squares);
  return _mm_add_sd(_mm_add_sd(xy, _mm_unpackhi_pd(xy, xy)), _mm256_extractf128_pd(squares, 1));
}

// normaliseUnitMax's divisor in every lane.
TRANSFORM_AVX2 inline __m256d lengthOf(__m256d v) {
  const __m128d sum = sumOfSquares(v);
  return _mm256_broadcastsd_pd(_mm_sqrt_sd(sum, sum));
}

TRANSFORM_AVX2 inline __m256d crossOf(__m256d a, __m256d b) {
  const __m256d aYzx = _mm256_permute4x64_pd(a, _MM_SHUFFLE(3, 0, 2, 1));
  const __m256d bZxy = _mm256_permute4x64_pd(b, _MM_SHUFFLE(3, 1, 0, 2));
  const __m256d aZxy = _mm256_permute4x64_pd(a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m256d bYzx = _mm256_permute4x64_pd(b, _MM_SHUFFLE(3, 0, 2, 1));
  return _mm256_sub_pd(_mm256_mul_pd(aYzx, bZxy), _mm256_mul_pd(aZxy, bYzx));
}

// Row i of turn x moveEyeToOrigin when every entry of both is finite. Term by
// term, entry j < 3 sums +0.0, zeros of either sign and turn[i][j] (times
// 1), which is turn[i][j] + 0.0; entry 3 sums +0.0, the three products with
// -eye and 0 x 1, which is ((x * -ex + y * -ey) + z * -ez) + 0.0, the
// leading +0.0 only ever turning a -0 into +0, as the trailing one does.
TRANSFORM_AVX2 inline void storeViewRow(__m256d turnRow, __m256d negatedEye, double* out) {
  const __m256d products = _mm256_mul_pd(turnRow, negatedEye);
  const __m128d xy = _mm256_castpd256_pd128(products);
  const __m128d offset =
      _mm_add_sd(_mm_add_sd(xy, _mm_unpackhi_pd(xy, xy)), _mm256_extractf128_pd(products, 1));
  // One +0.0 for the whole row: the four entries' trailing terms.
  const __m256d row = _mm256_blend_pd(turnRow, _mm256_broadcastsd_pd(offset), 0b1000);
  _mm256_storeu_pd(out, _mm256_add_pd(row, _mm256_setzero_pd()));
}

// The arguments come as getLookAt takes them: in registers, not in arrays.
TRANSFORM_AVX2 bool lookAtAvx2(double eyeX, double eyeY, double eyeZ, double centerX,
                               double centerY, double centerZ, double upX, double upY, double upZ,
                               Table& view) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d eye = _mm256_set_pd(0.0, eyeZ, eyeY, eyeX);
  const __m256d center = _mm256_set_pd(0.0, centerZ, centerY, centerX);
  __m256d up = _mm256_set_pd(0.0, upZ, upY, upX);
  if (inAllThree(_mm256_cmp_pd(eye, center, _CMP_EQ_OQ)) ||
      inAllThree(_mm256_cmp_pd(up, zero, _CMP_EQ_OQ))) {
    return false;
  }
  __m256d forward = _mm256_sub_pd(center, eye);
  if (!allFinite(forward)) {
    const __m256d two = _mm256_set1_pd(2.0);
    forward = _mm256_sub_pd(_mm256_div_pd(center, two), _mm256_div_pd(eye, two));
  }
  forward = _mm256_div_pd(forward, largestOf(forward));
  up = _mm256_div_pd(up, largestOf(up));
  __m256d side = crossOf(forward, up);
  if (inAllThree(_mm256_cmp_pd(side, zero, _CMP_EQ_OQ))) {
    return false;
  }
  side = _mm256_div_pd(side, largestOf(side));
  side = _mm256_div_pd(side, lengthOf(side));
  forward = _mm256_div_pd(forward, lengthOf(forward));
  const __m256d trueUp = crossOf(side, forward);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d back = _mm256_xor_pd(forward, signBit);

  // x * 0 is 0 for finite x and NaN for infinities and NaN, so one sum of
  // such products tells whether all four are finite.
  const __m256d finiteTest =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(side, zero), _mm256_mul_pd(trueUp, zero)),
                    _mm256_add_pd(_mm256_mul_pd(back, zero), _mm256_mul_pd(eye, zero)));
  if (!inAllThree(_mm256_cmp_pd(finiteTest, zero, _CMP_EQ_OQ))) {
    double turn[3][4];
    _mm256_storeu_pd(turn[0], side);
    _mm256_storeu_pd(turn[1], trueUp);
    _mm256_storeu_pd(turn[2], back);
    viewFromTurn(turn, eyeX, eyeY, eyeZ, view);
    return true;
  }
  const __m256d negatedEye = _mm256_xor_pd(eye, signBit);
  storeViewRow(side, negatedEye, view[0]);
  storeViewRow(trueUp, negatedEye, view[1]);
  storeViewRow(back, negatedEye, view[2]);
  _mm256_storeu_pd(view[3], _mm256_set_pd(1.0, 0.0, 0.0, 0.0));
  return true;
}

#undef TRANSFORM_AVX2

#endif

}  // namespace

bool lookAtOn(Path path, const Direction& eye, const Direction& center, const Direction& up,
              Table& view) {
#if TRANSFORM_WIDE_PATHS
  if (mayUse(path, Path::avx2)) {
    TRANSFORM_COUNT_CODE(lookAt, Path::avx2);
    return lookAtAvx2(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0], up[1], up[2],
                      view);
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(lookAt, Path::plain);
  return lookAtPlain(eye, center, up, view);
}

}  // namespace detail

Matrix* Matrix::getLookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                          double centerZ, double upX, double upY, double upZ) {
  detail::Table view;
#if TRANSFORM_WIDE_PATHS
  // Straight to the AVX2 path, the arguments still in registers; lookAtOn
  // would take them through arrays.
  if (detail::canRun(detail::Path::avx2)) {
    TRANSFORM_COUNT_CODE(lookAt, detail::Path::avx2);
    if (!detail::lookAtAvx2(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ, view)) {
      return nullptr;
    }
    return new Matrix(view);
  }
#endif
  const double eye[3] = {eyeX, eyeY, eyeZ};
  const double center[3] = {centerX, centerY, centerZ};
  const double up[3] = {upX, upY, upZ};
  TRANSFORM_COUNT_CODE(lookAt, detail::Path::plain);
  if (!detail::lookAtPlain(eye, center, up, view)) {
    return nullptr;
  }
  return new Matrix(view);
}

}  // namespace xform
