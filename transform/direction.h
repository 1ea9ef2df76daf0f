#ifndef TRANSFORM_DIRECTION_H
#define TRANSFORM_DIRECTION_H

// Internal: the 3-vector arithmetic behind getRotation and getLookAt, which
// take directions of any length.

#include <algorithm>
#include <cmath>

namespace xform::detail {

using Direction = double[3];

// Divides v by its largest magnitude, so its largest component becomes +-1
// and the squares that follow can neither overflow nor underflow, whatever
// v's length. Since each division is correctly rounded, an exactly
// representable multiple k * v scales to the very same doubles (negated if
// k < 0), so the cross product of the two is exactly zero. v must not be
// (0, 0, 0); NaN and infinities flow on.
inline void scaleToUnitMax(Direction& v) {
  const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  for (double& component : v) {
    component /= largest;
  }
}

// v, already scaled by scaleToUnitMax, scaled on to length 1.
inline void normaliseUnitMax(Direction& v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& component : v) {
    component /= length;
  }
}

// v scaled to length 1; v must not be (0, 0, 0).
inline void normalise(Direction& v) {
  scaleToUnitMax(v);
  normaliseUnitMax(v);
}

inline bool isZero(const Direction& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

inline bool isFinite(const Direction& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

inline double dot(const Direction& a, const Direction& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross(const Direction& a, const Direction& b, Direction& out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace xform::detail

#endif  // TRANSFORM_DIRECTION_H
