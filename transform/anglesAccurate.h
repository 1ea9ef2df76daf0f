// The angle functions' multiprecision path: fixed point on 32-bit limbs,
// with its error counted term by term, rounding only when every value within
// that error rounds alike and raising its precision until it does. It
// answers the few calls that the fast path cannot round surely. Internal:
// not installed.
#ifndef TRANSFORM_ANGLES_ACCURATE_H
#define TRANSFORM_ANGLES_ACCURATE_H

#include <cstdint>

namespace xform::detail::accurate {

// y = ax * 2/pi modulo 4 in fixed point with `fractionLimbs` fraction limbs
// and one integer limb (y[fractionLimbs] < 4), truncated: error below
// 1 + 2^-11 units. ax = m 2^e with m an integer below 2^53; bits of 2/pi of
// weight 2^-i with e - i >= 2 only add multiples of 4, and those beyond
// i1 = e + 32 fractionLimbs + 64 add less than 2^(53 + e - i1) = 2^-11 units.
void reduceTwoOverPi(double ax, int fractionLimbs, std::uint32_t* y);

/// sin x and cos x correctly rounded, for finite x with |x| >= 2^-27; a
/// result whose flag is set is left as it is.
void sinCos(double x, double& sine, bool sineDone, double& cosine, bool cosineDone);

/// tan x correctly rounded, for finite x with |x| >= 2^-27.
double tangent(double x);

/// atan2(y, x) correctly rounded, subnormal results included, for finite
/// nonzero y and x.
double arcTangent2(double y, double x);

}  // namespace xform::detail::accurate

#endif  // TRANSFORM_ANGLES_ACCURATE_H
