// Taking a pose matrix apart into translation, rotation and scale, and
// blending two of them.

#include "transform/pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "transform/angles.h"
#include "transform/direction.h"
#include "transform/matrix.h"

namespace xform {

namespace detail {
namespace {

double dot4(const double (&a)[4], const double (&b)[4]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Column j's length and direction. The column is divided by its largest
// magnitude first, so its squares neither overflow nor underflow. A column
// of exact zeros has length 0 and direction (0, 0, 0). False if its length
// overflows.
bool lengthAndDirection(const double* const* rows, int column, double& length,
                        double (&direction)[3]) {
  const double largest = std::max(
      {std::fabs(rows[0][column]), std::fabs(rows[1][column]), std::fabs(rows[2][column])});
  if (largest == 0.0) {
    length = 0.0;
    direction[0] = 0.0;
    direction[1] = 0.0;
    direction[2] = 0.0;
    return true;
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

// The nearest rotation (or rotation and mirror) to three unit columns that
// are perpendicular to within kShearTolerance: three Newton steps towards the
// orthogonal factor of their polar decomposition, c <- c (3 I - c^T c) / 2.
// It moves every column by about half its share of the error, instead of
// loading it all onto the last ones as Gram-Schmidt would, and keeps the
// handedness. From |cos| <= 1e-4 the error after each step is about
// 3/4 of the square of the one before: 1e-8, 1e-16, then rounding.
void orthonormalise(double (&c)[3][3]) {
  for (int step = 0; step < 3; ++step) {
    double gram[3][3];
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        gram[j][k] = dot(c[j], c[k]);
      }
    }
    double next[3][3];
    for (int j = 0; j < 3; ++j) {
      for (int m = 0; m < 3; ++m) {
        next[j][m] =
            (3.0 * c[j][m] - (c[0][m] * gram[0][j] + c[1][m] * gram[1][j] + c[2][m] * gram[2][j])) *
            0.5;
      }
    }
    std::memcpy(c, next, sizeof next);
  }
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

// The quaternion of the rotation p after q: p q.
void product(const double (&p)[4], const double (&q)[4], double (&out)[4]) {
  out[0] = p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3];
  out[1] = p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2];
  out[2] = p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1];
  out[3] = p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0];
}

// The rotation `from` followed by the least turn that carries its axis
// `column` onto the unit direction d: all of `from` that a pose with only
// that column nonzero leaves open. The turn is about the axis u x d, from
// the half-angle quaternion (u . h, u x h) with h the bisector of u and d;
// within 2^-26 of opposite, where the bisector is mostly rounding, it is a
// half turn about from's next axis instead. Either lands near d, not on
// it, so the frame is then rebuilt about d itself (the next axis made
// perpendicular to it, the last their cross product), which puts the
// column where it is to rounding.
void swungOnto(const double (&from)[4], int column, const double (&d)[3], double (&out)[4]) {
  const int next = (column + 1) % 3;
  const int last = (column + 2) % 3;
  double r[3][3];
  rotationOf(from, r);
  const double u[3] = {r[0][column], r[1][column], r[2][column]};
  double bisector[3] = {u[0] + d[0], u[1] + d[1], u[2] + d[2]};
  const double length = std::sqrt(dot(bisector, bisector));
  double turn[4];
  if (length < 0x1p-26) {
    turn[0] = 0.0;
    turn[1] = r[0][next];
    turn[2] = r[1][next];
    turn[3] = r[2][next];
  } else {
    for (double& component : bisector) {
      component /= length;
    }
    double axis[3];
    cross(u, bisector, axis);
    turn[0] = dot(u, bisector);
    turn[1] = axis[0];
    turn[2] = axis[1];
    turn[3] = axis[2];
  }
  double turned[4];
  product(turn, from, turned);
  const double size = std::sqrt(dot4(turned, turned));
  for (double& component : turned) {
    component /= size;
  }
  rotationOf(turned, r);
  double frame[3][3];
  std::memcpy(frame[column], d, sizeof frame[column]);
  const double along = r[0][next] * d[0] + r[1][next] * d[1] + r[2][next] * d[2];
  for (int i = 0; i < 3; ++i) {
    frame[next][i] = r[i][next] - along * d[i];
  }
  normalise(frame[next]);
  cross(frame[column], frame[next], frame[last]);
  quaternionOf(frame, out);
}

// The rotation a key's blend uses: its own where its columns fix it,
// otherwise `other`'s, swung onto its one nonzero column if it has one.
void blendRotation(const Pose& key, const double (&other)[4], double (&out)[4]) {
  if (key.nonzeroColumns == 0) {
    std::memcpy(out, other, sizeof out);
  } else {
    swungOnto(other, key.loneColumn, key.loneDirection, out);
  }
}

// (1 - t) a + t b: exactly a at t = 0 and b at t = 1, and no overflow between
// two finite values.
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// A flat key (a zero column) has no handedness, and decompose reports it
// unmirrored. Beside a mirrored key it is taken mirrored too, the same
// matrix with its x scale and x axis negated, so that the blend between
// the two does not turn a half turn to reach it.
void takeHandedness(Pose& key, const Pose& other) {
  if (!(other.scale[0] < 0.0 && key.scale[0] > 0.0 && key.nonzeroColumns < 3)) {
    return;
  }
  key.scale[0] = -key.scale[0];
  if (key.nonzeroColumns == 1) {
    // The lone column is x's: the rotation follows it when blended.
    for (double& component : key.loneDirection) {
      component = -component;
    }
    return;
  }
  // Negating the x axis and the zero one's keeps a rotation: a half turn
  // about the third axis, in the key's own frame.
  const int third = key.scale[1] == 0.0 ? 2 : 1;
  double halfTurn[4] = {0.0, 0.0, 0.0, 0.0};
  halfTurn[1 + third] = 1.0;
  const double rotation[4] = {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
  product(rotation, halfTurn, key.rotation);
}

}  // namespace

bool unitQuaternion(const double (&xyzw)[4], double (&q)[4]) {
  const double wxyz[4] = {xyzw[3], xyzw[0], xyzw[1], xyzw[2]};
  const double squaredLength = dot4(wxyz, wxyz);
  // Written so that a NaN (from a NaN component, or an infinite one's
  // square less another) fails it too; an overflowing square is +inf.
  if (!(std::fabs(squaredLength - 1.0) <= Matrix::kQuaternionTolerance)) {
    return false;
  }
  const double length = std::sqrt(squaredLength);
  for (int k = 0; k < 4; ++k) {
    q[k] = wxyz[k] / length;
  }
  return true;
}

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
  int nonzero[3];
  int nonzeroColumns = 0;
  for (int j = 0; j < 3; ++j) {
    if (!lengthAndDirection(rows, j, scale[j], columns[j])) {
      return false;
    }
    if (scale[j] != 0.0) {
      nonzero[nonzeroColumns++] = j;
    }
  }
  for (int m = 0; m < nonzeroColumns; ++m) {
    for (int n = m + 1; n < nonzeroColumns; ++n) {
      if (std::fabs(dot(columns[nonzero[m]], columns[nonzero[n]])) > Matrix::kShearTolerance) {
        return false;
      }
    }
  }
  pose.nonzeroColumns = nonzeroColumns;
  pose.loneColumn = 0;
  pose.loneDirection[0] = 0.0;
  pose.loneDirection[1] = 0.0;
  pose.loneDirection[2] = 0.0;
  if (nonzeroColumns <= 1) {
    const double identity[4] = {1.0, 0.0, 0.0, 0.0};
    std::memcpy(pose.rotation, identity, sizeof identity);
    if (nonzeroColumns == 1) {
      pose.loneColumn = nonzero[0];
      std::memcpy(pose.loneDirection, columns[nonzero[0]], sizeof pose.loneDirection);
      swungOnto(identity, pose.loneColumn, pose.loneDirection, pose.rotation);
    }
  } else {
    if (nonzeroColumns == 2) {
      // The zero column's axis completes a right-handed frame: a flat block
      // has no handedness, so it is reported unmirrored.
      const int zero = 3 - nonzero[0] - nonzero[1];
      cross(columns[(zero + 1) % 3], columns[(zero + 2) % 3], columns[zero]);
      normalise(columns[zero]);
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
    orthonormalise(columns);
    quaternionOf(columns, pose.rotation);
  }
  for (int i = 0; i < 3; ++i) {
    pose.translation[i] = rows[i][3];
    pose.scale[i] = scale[i];
  }
  return true;
}

bool interpolatedPose(const Pose& fromKey, const Pose& toKey, double t, Table& out) {
  if (!std::isfinite(t)) {
    return false;
  }
  Pose from = fromKey;
  Pose to = toKey;
  takeHandedness(from, toKey);
  takeHandedness(to, fromKey);
  double a[4] = {from.rotation[0], from.rotation[1], from.rotation[2], from.rotation[3]};
  double b[4] = {to.rotation[0], to.rotation[1], to.rotation[2], to.rotation[3]};
  // A key whose columns leave its rotation open follows the other key, so a
  // blend towards scale 0 shrinks in place. Where both are open, `from`
  // keeps what decompose reports and `to` follows it.
  if (to.nonzeroColumns < 2) {
    blendRotation(to, a, b);
  } else if (from.nonzeroColumns < 2) {
    blendRotation(from, b, a);
  }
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
  const double angle =
      2.0 * detail::arcTangent2(std::sqrt(dot4(difference, difference)), std::sqrt(dot4(sum, sum)));
  double weightA = 1.0 - t;
  double weightB = t;
  if (angle > 1e-6) {
    // Below that the straight blend, normalised, is off by angle^3 at most.
    const double sineOfAngle = detail::sine(angle);
    weightA = detail::sine((1.0 - t) * angle) / sineOfAngle;
    weightB = detail::sine(t * angle) / sineOfAngle;
  }
  double q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = weightA * a[k] + weightB * b[k];
  }
  const double length = std::sqrt(dot4(q, q));
  for (double& component : q) {
    component /= length;
  }
  double rotation[3][3];
  rotationOf(q, rotation);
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

}  // namespace detail

bool Matrix::decompose(double (&translation)[3], double& radians, double (&axis)[3],
                       double (&scale)[3]) const {
  detail::Pose pose;
  if (!detail::poseOf(rowTable, pose)) {
    return false;
  }
  const double(&q)[4] = pose.rotation;
  // The vector part of a turn below about 2^-500 radians would square into
  // the subnormals and lose the axis's length; scaled up by a power of two
  // (exact) it keeps every bit, and the sine is scaled back once at the end.
  const double largest = std::fmax(std::fabs(q[1]), std::fmax(std::fabs(q[2]), std::fabs(q[3])));
  const double up = largest < 0x1p-500 ? 0x1p600 : 1.0;
  const double v[3] = {q[1] * up, q[2] * up, q[3] * up};
  const double scaledSine = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (scaledSine == 0.0) {
    radians = 0.0;
    axis[0] = 1.0;
    axis[1] = 0.0;
    axis[2] = 0.0;
  } else {
    radians = 2.0 * detail::arcTangent2(scaledSine / up, q[0]);
    for (int i = 0; i < 3; ++i) {
      axis[i] = v[i] / scaledSine;
    }
  }
  for (int i = 0; i < 3; ++i) {
    translation[i] = pose.translation[i];
    scale[i] = pose.scale[i];
  }
  return true;
}

bool Matrix::decompose(double (&translation)[3], double (&quaternion)[4],
                       double (&scale)[3]) const {
  detail::Pose pose;
  if (!detail::poseOf(rowTable, pose)) {
    return false;
  }
  quaternion[0] = pose.rotation[1];
  quaternion[1] = pose.rotation[2];
  quaternion[2] = pose.rotation[3];
  quaternion[3] = pose.rotation[0];
  std::memcpy(translation, pose.translation, sizeof translation);
  std::memcpy(scale, pose.scale, sizeof scale);
  return true;
}

namespace {

// The blend of two matrices' poses into out, or false where getInterpolated
// refuses.
bool interpolatedMatrix(const Matrix* from, const Matrix* to, double t, detail::Table& out) {
  using detail::RowAccess;
  detail::Pose start;
  detail::Pose end;
  if (from == nullptr || to == nullptr || !detail::poseOf(RowAccess::rows(*from), start) ||
      !detail::poseOf(RowAccess::rows(*to), end)) {
    return false;
  }
  // The keys themselves at the ends, bit for bit, rather than their poses
  // rebuilt through a quaternion.
  if (t == 0.0 || t == 1.0) {
    const double* const* key = RowAccess::rows(t == 0.0 ? *from : *to);
    for (int i = 0; i < 4; ++i) {
      std::memcpy(out[i], key[i], sizeof out[i]);
    }
    return true;
  }
  return detail::interpolatedPose(start, end, t, out);
}

}  // namespace

Matrix* Matrix::getInterpolated(const Matrix* from, const Matrix* to, double t) {
  detail::Table pose;
  if (!interpolatedMatrix(from, to, t, pose)) {
    return nullptr;
  }
  return new Matrix(pose);
}

bool Matrix::setInterpolated(const Matrix* from, const Matrix* to, double t) {
  detail::Table pose;
  if (!interpolatedMatrix(from, to, t, pose)) {
    return false;
  }
  detail::writeRows(pose, rowTable);
  return true;
}

}  // namespace xform
