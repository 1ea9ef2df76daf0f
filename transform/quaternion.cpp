// Blending two rotations given as quaternions, without going through a
// matrix: the keyframe blend of glTF's rotation channels.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "transform/angles.h"
#include "transform/matrix.h"
#include "transform/pose.h"
#include "transform/quaternionArc.h"

namespace xform {

namespace {

double dot4(const double (&a)[4], const double (&b)[4]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The arc from a to b, unit quaternions (w, x, y, z) with a . b >= 0, to be
// walked by walk below: the unit quaternion a fraction t of the way.
//
// The arc is written as cos(t angle) a + sin(t angle) u, u the unit vector
// in the plane of a and b perpendicular to a, rather than as the usual
// sin((1 - t) angle) / sin(angle) a + sin(t angle) / sin(angle) b. Near
// equal keys that quotient of sines is well conditioned in itself (the
// library's sine is correctly rounded and does not cancel near 0), but the
// form chosen needs no quotient at all, so there is no 0 / 0 to step
// around, and its weights stay within 1 for every t: extrapolating far past
// a key, the quotients grow like t and their two products cancel, losing
// bits in proportion. u comes from b - a less its part along a. Where the
// keys are near each other their components are too, and those
// differences are exact (Sterbenz), so u's direction is good to rounding
// however small the angle; the angle itself is twice the arc tangent of
// |b - a| over |b + a|, accurate over the whole range, where an arc cosine
// of the dot product loses half its bits near 0. What rounding leaves of a's direction in u
// is a rounding of u's length, so it moves the result by a rounding too;
// the last division puts the result back on the unit sphere.
void shape(detail::QuaternionArc& arc) {
  const double(&a)[4] = arc.from;
  const double(&b)[4] = arc.to;
  double difference[4];
  double sum[4];
  for (int k = 0; k < 4; ++k) {
    difference[k] = b[k] - a[k];
    sum[k] = b[k] + a[k];
  }
  const double largest = std::max({std::fabs(difference[0]), std::fabs(difference[1]),
                                   std::fabs(difference[2]), std::fabs(difference[3])});
  arc.same = largest == 0.0;
  arc.straight = false;
  arc.angle = 0.0;
  std::fill(arc.across, arc.across + 4, 0.0);
  if (arc.same) {
    // One rotation twice (q and -q among them, once the shorter arc has
    // negated one): nothing to turn, whatever t.
    return;
  }
  // Keys closer than about 2^-500 would square their difference into the
  // subnormals; a power of two scales it exactly. The sum's length, near 2,
  // is scaled after its square root, where it cannot overflow, so the arc
  // tangent of the two lengths does not see the scaling.
  const double up = largest < 0x1p-500 ? 0x1p600 : 1.0;
  for (double& component : difference) {
    component *= up;
  }
  arc.angle = 2.0 * detail::arcTangent2(std::sqrt(dot4(difference, difference)),
                                        std::sqrt(dot4(sum, sum)) * up);
  const double along = dot4(a, difference);
  double across[4];
  for (int k = 0; k < 4; ++k) {
    across[k] = difference[k] - along * a[k];
  }
  const double acrossLength = std::sqrt(dot4(across, across));
  // Not positive: b lies along a to rounding, the keys are one rotation.
  arc.straight = !(acrossLength > 0.0);
  if (!arc.straight) {
    for (int k = 0; k < 4; ++k) {
      arc.across[k] = across[k] / acrossLength;
    }
  }
}

// The point a fraction t along the arc, (w, x, y, z), into out; false where
// t times the angle overflows.
bool walk(const detail::QuaternionArc& arc, double t, double (&out)[4]) {
  const double(&a)[4] = arc.from;
  if (arc.same) {
    std::copy(a, a + 4, out);
    return true;
  }
  const double turned = t * arc.angle;
  if (!std::isfinite(turned)) {
    return false;
  }
  if (arc.straight) {
    std::copy(a, a + 4, out);
    return true;
  }
  double sine;
  double cosine;
  detail::sinCos(turned, sine, cosine);
  double q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = cosine * a[k] + sine * arc.across[k];
  }
  const double length = std::sqrt(dot4(q, q));
  for (int k = 0; k < 4; ++k) {
    out[k] = q[k] / length;
  }
  return true;
}

// The sign of from . to, the keys as given, exactly: -1, 0 or +1. The keys
// have passed unitQuaternion, so every component lies below 1.03 in
// magnitude.
//
// Where the keys are a half turn apart their dot product is 0, and rounding
// it (or normalising the keys first) can leave a tiny number of either sign:
// the arc chosen would then follow rounding rather than the keys. The sum
// rounded to double settles every case but those within a few units of
// rounding of 0, where the four products are summed exactly instead, as
// integers: each component is m 2^e with m an integer below 2^53 and
// e >= -1126, so each product is an integer below 2^106 times 2^-2252 or
// more, and four of them fit in 2,368 bits. Positive and negative products
// are summed apart and compared, which needs no signed arithmetic.
constexpr int kLimbs = 74;
constexpr int kLowestExponent = -2252;

void addProduct(std::uint32_t (&sum)[kLimbs], std::uint64_t left, std::uint64_t right, int offset) {
  constexpr std::uint64_t kLow = 0xffffffffU;
  const std::uint64_t l0 = left & kLow;
  const std::uint64_t l1 = left >> 32;
  const std::uint64_t r0 = right & kLow;
  const std::uint64_t r1 = right >> 32;
  // The 106-bit product in four 32-bit limbs (l1 and r1 hold 21 bits each).
  std::uint64_t piece[4];
  const std::uint64_t low = l0 * r0;
  const std::uint64_t cross0 = l0 * r1;
  const std::uint64_t cross1 = l1 * r0;
  std::uint64_t carry = (low >> 32) + (cross0 & kLow) + (cross1 & kLow);
  piece[0] = low & kLow;
  piece[1] = carry & kLow;
  carry = (carry >> 32) + (cross0 >> 32) + (cross1 >> 32) + l1 * r1;
  piece[2] = carry & kLow;
  piece[3] = carry >> 32;
  const int index = offset / 32;
  const int shift = offset % 32;
  std::uint64_t pending = 0;
  for (int k = index; k < kLimbs; ++k) {
    const int source = k - index;
    if (source < 4) {
      pending += piece[source] << shift;
    } else if (pending == 0) {
      break;
    }
    pending += sum[k];
    sum[k] = static_cast<std::uint32_t>(pending & kLow);
    pending >>= 32;
  }
}

int dotSign(const double (&from)[4], const double (&to)[4]) {
  double dot = 0.0;
  double magnitude = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double product = from[k] * to[k];
    dot += product;
    magnitude += std::fabs(product);
  }
  // The rounded sum lies within 4 units of rounding of the products'
  // magnitudes (2^-51 of them) of the exact one, and within 2^-1070 for
  // products that underflow.
  if (std::fabs(dot) > 0x1p-48 * magnitude + 0x1p-1000) {
    return dot > 0.0 ? 1 : -1;
  }
  std::uint32_t positive[kLimbs] = {};
  std::uint32_t negative[kLimbs] = {};
  for (int k = 0; k < 4; ++k) {
    if (from[k] == 0.0 || to[k] == 0.0) {
      continue;
    }
    int fromExponent = 0;
    int toExponent = 0;
    const double fromFraction = std::frexp(from[k], &fromExponent);
    const double toFraction = std::frexp(to[k], &toExponent);
    const auto fromInteger = static_cast<std::uint64_t>(std::fabs(fromFraction) * 0x1p53);
    const auto toInteger = static_cast<std::uint64_t>(std::fabs(toFraction) * 0x1p53);
    const int offset = fromExponent + toExponent - 106 - kLowestExponent;
    addProduct((fromFraction < 0.0) != (toFraction < 0.0) ? negative : positive, fromInteger,
               toInteger, offset);
  }
  for (int k = kLimbs - 1; k >= 0; --k) {
    if (positive[k] != negative[k]) {
      return positive[k] > negative[k] ? 1 : -1;
    }
  }
  return 0;
}

}  // namespace

namespace detail {

bool quaternionArc(const double (&from)[4], const double (&to)[4], QuaternionArc& arc) {
  if (!unitQuaternion(from, arc.from) || !unitQuaternion(to, arc.to)) {
    return false;
  }
  // The shorter arc: b and -b are one rotation. Opposite keys (q and -q)
  // become equal here, so the blend never meets keys pi apart on the
  // sphere, where the arc between them would have no direction: the widest
  // left is pi/2, at a dot product of 0 (a half turn between the
  // rotations), where both arcs are as short and `to` is kept as given.
  // Decided on the keys as given, exactly: normalising scales the dot
  // product by a positive number and cannot change its sign, but rounding
  // it can.
  if (dotSign(from, to) < 0) {
    for (double& component : arc.to) {
      component = -component;
    }
  }
  shape(arc);
  return true;
}

bool pointOnArc(const QuaternionArc& arc, double t, double (&out)[4]) {
  if (!std::isfinite(t)) {
    return false;
  }
  double q[4];
  if (t == 0.0) {
    std::copy(arc.from, arc.from + 4, q);
  } else if (t == 1.0) {
    std::copy(arc.to, arc.to + 4, q);
  } else if (!walk(arc, t, q)) {
    return false;
  }
  // Written only now: out may be a key the caller passed.
  out[0] = q[1];
  out[1] = q[2];
  out[2] = q[3];
  out[3] = q[0];
  return true;
}

}  // namespace detail

bool Matrix::interpolateQuaternion(const double (&from)[4], const double (&to)[4], double t,
                                   double (&out)[4]) {
  detail::QuaternionArc arc;
  if (!std::isfinite(t) || !detail::quaternionArc(from, to, arc)) {
    return false;
  }
  return detail::pointOnArc(arc, t, out);
}

}  // namespace xform
