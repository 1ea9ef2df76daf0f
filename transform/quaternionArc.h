// Internal, not installed: interpolateQuaternion in two steps, the arc
// between two keys and a point on it, so that an animation works out each
// pair of keys' arc once and every frame between them only its point. Both
// steps together are interpolateQuaternion, bit for bit.
#ifndef TRANSFORM_QUATERNION_ARC_H
#define TRANSFORM_QUATERNION_ARC_H

namespace xform::detail {

// The shorter arc from one key to another, unit quaternions (w, x, y, z).
struct QuaternionArc {
  double from[4];
  // The second key, negated where the shorter arc needs it.
  double to[4];
  // The angle between them, and the unit vector in their plane
  // perpendicular to `from`: the arc is cos(t angle) from + sin(t angle)
  // across.
  double angle;
  double across[4];
  // The keys are one rotation (equal once on one side): every t gives
  // `from`. `straight`: they differ, but only by rounding along `from`.
  bool same;
  bool straight;
};

// The arc between the keys (x, y, z, w) as interpolateQuaternion takes
// them; false, arc unspecified, where it refuses a key.
bool quaternionArc(const double (&from)[4], const double (&to)[4], QuaternionArc& arc);

// The point a fraction t along arc, (x, y, z, w), into out: what
// interpolateQuaternion gives for the keys and t. false, out unchanged,
// where it refuses t (NaN, infinite, or t times the angle overflowing).
bool pointOnArc(const QuaternionArc& arc, double t, double (&out)[4]);

}  // namespace xform::detail

#endif  // TRANSFORM_QUATERNION_ARC_H
