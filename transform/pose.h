#ifndef TRANSFORM_POSE_H
#define TRANSFORM_POSE_H

// Internal, not installed: a pose (translation, rotation as a unit
// quaternion, scale) taken from a matrix and put back into one, shared by
// decompose and the interpolating operations.

#include "transform/matrix.h"
#include "transform/productKernel.h"

namespace xform::detail {

struct Pose {
  double translation[3];
  // w, x, y, z with w >= 0; a half turn (w = 0) has its largest vector
  // component positive, so every rotation has exactly one quaternion here.
  double rotation[4];
  double scale[3];
  // How many of columns 0 to 2 are nonzero. Below 2 the columns leave the
  // rotation open and `rotation` is one choice: none, or the least turn
  // that puts axis loneColumn onto loneDirection, the one nonzero column's
  // unit direction.
  int nonzeroColumns;
  int loneColumn;
  double loneDirection[3];
};

// The quaternion (x, y, z, w) as Matrix's quaternion forms take it, in the
// order w, x, y, z and divided by its length; false, q unchanged, where they
// refuse it.
bool unitQuaternion(const double (&xyzw)[4], double (&q)[4]);

// The rotation matrix of the unit quaternion q (w, x, y, z); r[i][j] is row
// i, column j. Inline, so that setPose keeps the entries in registers
// instead of passing them through memory to and from a call.
inline void rotationOf(const double (&q)[4], double (&r)[3][3]) {
  const double w = q[0];
  const double x = q[1];
  const double y = q[2];
  const double z = q[3];
  r[0][0] = 1.0 - 2.0 * (y * y + z * z);
  r[0][1] = 2.0 * (x * y - w * z);
  r[0][2] = 2.0 * (x * z + w * y);
  r[1][0] = 2.0 * (x * y + w * z);
  r[1][1] = 1.0 - 2.0 * (x * x + z * z);
  r[1][2] = 2.0 * (y * z - w * x);
  r[2][0] = 2.0 * (x * z - w * y);
  r[2][1] = 2.0 * (y * z + w * x);
  r[2][2] = 1.0 - 2.0 * (x * x + y * y);
}

// The pose of rows, as Matrix::decompose documents it; false where that
// refuses.
bool poseOf(const double* const* rows, Pose& pose);

// The pose a fraction t of the way from `from` to `to` written to out as a
// matrix, as Matrix::getInterpolated documents it; false, out unchanged,
// where that gives nullptr.
bool interpolatedPose(const Pose& from, const Pose& to, double t, Table& out);

}  // namespace xform::detail

#endif  // TRANSFORM_POSE_H
