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

#if defined(TRANSFORM_ANGLES_TRACE) && TRANSFORM_ANGLES_TRACE
// Test builds only (tests/angleIntervalsTest.cpp compiles this path on its
// own with the macro set; the library never does): every interval the path
// forms, so that the error counts it rests on (4 N + 8, 6 N + 16, the
// reduction's 4, the tangent's interval ends) are checked against the exact
// values rather than trusted.
struct TraceStep {
  // reduction: r, with |x| = (quadrant + f) pi/2, r = |f| pi/2, f < 0 when
  //   `negative` (r = |x| below 0.78);
  // sine, cosine: sin r and cos r;
  // tangentLow, tangentHigh: bounds on tan r (even quadrant) or cot r (odd);
  // arcSeries: atan(v), v = num/den 2^shift;
  // arcTangent: |atan2(y, x)| = n pi/4 + sigma atan(v) (n > 0 only).
  const char* step;
  int fraction;                // the precision: fraction limbs
  const std::uint32_t* limbs;  // V, least significant limb first
  int limbCount;
  std::uint32_t error;  // E
  int exponent;         // the value is V 2^exponent, E 2^exponent off at most
  int side;             // 0: within E; -1: V is a lower bound, 1: an upper one
  unsigned quadrant;    // reduction only
  bool negative;        // reduction only
  std::uint64_t num;    // arcSeries only
  std::uint64_t den;
  int shift;
};
using TraceHook = void (*)(const TraceStep& step, void* context);

/// Calls `hook` (null: none) at every step; with `everyPrecision`, the
/// functions go on raising the precision to the last after they round, so
/// that every precision is seen.
void setTrace(TraceHook hook, void* context, bool everyPrecision);
#endif

}  // namespace xform::detail::accurate

#endif  // TRANSFORM_ANGLES_ACCURATE_H
