// The camera builders: projections and the view transform, in the classic
// fixed-function conventions stated in matrix.h. Each checks its degenerate
// arguments before it allocates, so a rejected call allocates nothing.

#include <cmath>
#include <limits>

#include "transform/direction.h"
#include "transform/matrix.h"
#include "transform/productKernel.h"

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
  const double focal = 1.0 / std::tan(fovyRadians / 2.0);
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

Matrix* Matrix::getLookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                          double centerZ, double upX, double upY, double upZ) {
  using transform_detail::Direction;
  Direction up = {upX, upY, upZ};
  if ((eyeX == centerX && eyeY == centerY && eyeZ == centerZ) || transform_detail::isZero(up)) {
    return nullptr;
  }
  // Both directions are brought to unit size first, so that the parallel
  // test below neither misses on an underflow nor depends on their lengths.
  Direction forward = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
  if (!transform_detail::isFinite(forward)) {
    // Finite points can lie further apart than the largest double; half the
    // difference points the same way, and only the direction counts.
    forward[0] = centerX / 2 - eyeX / 2;
    forward[1] = centerY / 2 - eyeY / 2;
    forward[2] = centerZ / 2 - eyeZ / 2;
  }
  transform_detail::scaleToUnitMax(forward);
  transform_detail::scaleToUnitMax(up);
  Direction side;
  transform_detail::cross(forward, up, side);
  if (transform_detail::isZero(side)) {
    return nullptr;
  }
  transform_detail::normalise(side);
  // forward is scaled already; scaling it again would divide by 1.
  transform_detail::normaliseUnitMax(forward);
  Direction trueUp;
  transform_detail::cross(side, forward, trueUp);

  const double turn[4][4] = {
      {side[0], side[1], side[2], 0.0},
      {trueUp[0], trueUp[1], trueUp[2], 0.0},
      {-forward[0], -forward[1], -forward[2], 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  const double moveEyeToOrigin[4][4] = {
      {1.0, 0.0, 0.0, -eyeX},
      {0.0, 1.0, 0.0, -eyeY},
      {0.0, 0.0, 1.0, -eyeZ},
      {0.0, 0.0, 0.0, 1.0},
  };
  // The same product as multiplyMatrix would form, without the two
  // intermediate matrices' allocations.
  transform_detail::Table view;
  transform_detail::multiplyInto(turn, moveEyeToOrigin, view);
  return new Matrix(view);
}
