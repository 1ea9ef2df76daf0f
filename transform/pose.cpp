// Taking a pose matrix apart into translation, rotation and scale, and
// blending two of them.

#include "transform/pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "transform/angles.h"
#include "transform/direction.h"
#include "transform/matrix.h"

namespace transform_detail {
namespace {

double dot4(const double (&a)[4], const double (&b)[4]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Column j's length and direction. The column is divided by its largest
// magnitude first, so its squares neither overflow nor underflow. False if
// the column is zero or its length overflows.
bool lengthAndDirection(const double* const* rows, int column, double& length,
                        double (&direction)[3]) {
  const double largest = std::max(
      {std::fabs(rows[0][column]), std::fabs(rows[1][column]), std::fabs(rows[2][column])});
  if (largest == 0.0) {
    return false;
  }
  double scaled[3];
  for (int i = 0; i < 3; ++i) {
    scaled[i] = rows[i][column] / largest;
  }
  const double unitLength = std::sqrt(dot(scaled, scaled));
  length = largest * unitLength;
  for (int i = 0; i < 3; ++i) {
    direction[i] = scaled[i] / unitLength;
  }
  return std::isfinite(length);
}

// The unit quaternion (w, x, y, z) of the rotation whose columns are c[0..2],
// by the largest of the trace and the three diagonal entries, which keeps
// the square root and the divisions well away from zero.
void quaternionOf(const double (&c)[3][3], double (&q)[4]) {
  // r(i, j) is the rotation's entry at row i, column j.
  const auto r = [&c](int i, int j) { return c[j][i]; };
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  if (trace >= r(0, 0) && trace >= r(1, 1) && trace >= r(2, 2)) {
    const double w = std::sqrt(1.0 + trace) / 2.0;
    q[0] = w;
    q[1] = (r(2, 1) - r(1, 2)) / (4.0 * w);
    q[2] = (r(0, 2) - r(2, 0)) / (4.0 * w);
    q[3] = (r(1, 0) - r(0, 1)) / (4.0 * w);
  } else if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2)) {
    const double x = std::sqrt(std::max(0.0, 1.0 + r(0, 0) - r(1, 1) - r(2, 2))) / 2.0;
    q[0] = (r(2, 1) - r(1, 2)) / (4.0 * x);
    q[1] = x;
    q[2] = (r(0, 1) + r(1, 0)) / (4.0 * x);
    q[3] = (r(0, 2) + r(2, 0)) / (4.0 * x);
  } else if (r(1, 1) >= r(2, 2)) {
    const double y = std::sqrt(std::max(0.0, 1.0 - r(0, 0) + r(1, 1) - r(2, 2))) / 2.0;
    q[0] = (r(0, 2) - r(2, 0)) / (4.0 * y);
    q[1] = (r(0, 1) + r(1, 0)) / (4.0 * y);
    q[2] = y;
    q[3] = (r(1, 2) + r(2, 1)) / (4.0 * y);
  } else {
    const double z = std::sqrt(std::max(0.0, 1.0 - r(0, 0) - r(1, 1) + r(2, 2))) / 2.0;
    q[0] = (r(1, 0) - r(0, 1)) / (4.0 * z);
    q[1] = (r(0, 2) + r(2, 0)) / (4.0 * z);
    q[2] = (r(1, 2) + r(2, 1)) / (4.0 * z);
    q[3] = z;
  }
  // q and -q are the same rotation; w >= 0 picks the turn of at most pi. In
  // the diagonal branches the chosen component is positive, which settles a
  // half turn's sign.
  const double sign = q[0] < 0.0 ? -1.0 : 1.0;
  const double length = std::sqrt(dot4(q, q));
  for (double& component : q) {
    component = sign * component / length;
  }
}

// (1 - t) a + t b: exactly a at t = 0 and b at t = 1, and no overflow between
// two finite values.
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

}  // namespace

bool poseOf(const double* const* rows, Pose& pose) {
  if (rows[3][0] != 0.0 || rows[3][1] != 0.0 || rows[3][2] != 0.0 || rows[3][3] != 1.0) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (!std::isfinite(rows[i][j])) {
        return false;
      }
    }
  }
  double scale[3];
  double columns[3][3];
  for (int j = 0; j < 3; ++j) {
    if (!lengthAndDirection(rows, j, scale[j], columns[j])) {
      return false;
    }
  }
  if (std::fabs(dot(columns[0], columns[1])) > Matrix::kShearTolerance ||
      std::fabs(dot(columns[0], columns[2])) > Matrix::kShearTolerance ||
      std::fabs(dot(columns[1], columns[2])) > Matrix::kShearTolerance) {
    return false;
  }
  // A mirror: the x scale takes the sign, so what is left is a rotation.
  double yCrossZ[3];
  cross(columns[1], columns[2], yCrossZ);
  if (dot(columns[0], yCrossZ) < 0.0) {
    scale[0] = -scale[0];
    for (double& component : columns[0]) {
      component = -component;
    }
  }
  quaternionOf(columns, pose.rotation);
  for (int i = 0; i < 3; ++i) {
    pose.translation[i] = rows[i][3];
    pose.scale[i] = scale[i];
  }
  return true;
}

bool interpolatedPose(const Pose& from, const Pose& to, double t, Table& out) {
  if (!std::isfinite(t)) {
    return false;
  }
  const double(&a)[4] = from.rotation;
  double b[4] = {to.rotation[0], to.rotation[1], to.rotation[2], to.rotation[3]};
  // The shorter arc. At a dot product of exactly 0 (a half turn between the
  // two) both arcs are as short, and `to`'s own quaternion is kept.
  if (dot4(a, b) < 0.0) {
    for (double& component : b) {
      component = -component;
    }
  }
  // The angle between the two unit quaternions, accurate at both ends, where
  // an arc cosine of the dot product is not.
  double difference[4];
  double sum[4];
  for (int k = 0; k < 4; ++k) {
    difference[k] = b[k] - a[k];
    sum[k] = b[k] + a[k];
  }
  const double angle = 2.0 * xform::detail::arcTangent2(std::sqrt(dot4(difference, difference)),
                                                        std::sqrt(dot4(sum, sum)));
  double weightA = 1.0 - t;
  double weightB = t;
  if (angle > 1e-6) {
    // Below that the straight blend, normalised, is off by angle^3 at most.
    const double sineOfAngle = xform::detail::sine(angle);
    weightA = xform::detail::sine((1.0 - t) * angle) / sineOfAngle;
    weightB = xform::detail::sine(t * angle) / sineOfAngle;
  }
  double q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = weightA * a[k] + weightB * b[k];
  }
  const double length = std::sqrt(dot4(q, q));
  for (double& component : q) {
    component /= length;
  }
  const double w = q[0];
  const double x = q[1];
  const double y = q[2];
  const double z = q[3];
  const double rotation[3][3] = {
      {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y)},
      {2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x)},
      {2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y)},
  };
  double pose[4][4] = {
      {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};
  for (int j = 0; j < 3; ++j) {
    const double scale = lerp(from.scale[j], to.scale[j], t);
    for (int i = 0; i < 3; ++i) {
      pose[i][j] = rotation[i][j] * scale;
    }
  }
  for (int i = 0; i < 3; ++i) {
    pose[i][3] = lerp(from.translation[i], to.translation[i], t);
  }
  for (const auto& row : pose) {
    for (double entry : row) {
      if (!std::isfinite(entry)) {
        return false;
      }
    }
  }
  std::memcpy(out, pose, sizeof pose);
  return true;
}

}  // namespace transform_detail

bool Matrix::decompose(double (&translation)[3], double& radians, double (&axis)[3],
                       double (&scale)[3]) const {
  transform_detail::Pose pose;
  if (!transform_detail::poseOf(rowTable, pose)) {
    return false;
  }
  const double(&q)[4] = pose.rotation;
  const double sine = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (sine == 0.0) {
    radians = 0.0;
    axis[0] = 1.0;
    axis[1] = 0.0;
    axis[2] = 0.0;
  } else {
    radians = 2.0 * xform::detail::arcTangent2(sine, q[0]);
    for (int i = 0; i < 3; ++i) {
      axis[i] = q[i + 1] / sine;
    }
  }
  for (int i = 0; i < 3; ++i) {
    translation[i] = pose.translation[i];
    scale[i] = pose.scale[i];
  }
  return true;
}

namespace {

// The blend of two matrices' poses into out, or false where getInterpolated
// refuses.
bool interpolatedMatrix(const Matrix* from, const Matrix* to, double t,
                        transform_detail::Table& out) {
  using transform_detail::RowAccess;
  transform_detail::Pose start;
  transform_detail::Pose end;
  return from != nullptr && to != nullptr &&
         transform_detail::poseOf(RowAccess::rows(*from), start) &&
         transform_detail::poseOf(RowAccess::rows(*to), end) &&
         transform_detail::interpolatedPose(start, end, t, out);
}

}  // namespace

Matrix* Matrix::getInterpolated(const Matrix* from, const Matrix* to, double t) {
  transform_detail::Table pose;
  if (!interpolatedMatrix(from, to, t, pose)) {
    return nullptr;
  }
  return new Matrix(pose);
}

bool Matrix::setInterpolated(const Matrix* from, const Matrix* to, double t) {
  transform_detail::Table pose;
  if (!interpolatedMatrix(from, to, t, pose)) {
    return false;
  }
  transform_detail::writeRows(pose, rowTable);
  return true;
}
