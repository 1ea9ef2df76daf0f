// Correctly rounded sine, cosine, tangent and arc tangent of two arguments,
// the library's own so that rotations and projections come out with the same
// bits on every platform (libm's last bit differs between glibc with and
// without fused multiply-add, MinGW, wasm and i686, and glibc's sine and
// cosine are not correctly rounded everywhere). Internal: not installed.
//
// Each function returns the double nearest the exact value, for every double
// argument, subnormal results included; it does not depend on the
// floating-point rounding mode being other than the default, nor on fused
// multiply-add. The exact value is never a midpoint between two doubles: the
// sine, cosine, tangent and arc tangent of a nonzero rational are
// transcendental (Lindemann and Weierstrass), and so is n pi/4 + atan(v).
// It can lie closer to one than any precision reaches in one case only:
// atan2(y, x) with x > 0 and |y/x| exactly halfway between two subnormals
// (or between 0 and the smallest), where atan(y/x) lies a hair below y/x;
// such a result is rounded toward zero, without raising any precision. A
// fast double-double path with a proven error bound answers almost every
// call; when its result cannot be rounded with certainty, a multiprecision
// path that raises its own precision until it can takes over.
#pragma once

#include "transform/processorPaths.h"

namespace xform {
namespace detail {

/// Both sin(x) and cos(x), correctly rounded, from one argument reduction.
/// sin(±0) = ±0, cos(±0) = 1; ±inf or NaN gives NaN for both.
void sinCos(double x, double& sine, double& cosine);

/// sin(x) correctly rounded; sin(±0) = ±0, sin(±inf) = NaN, NaN gives NaN.
double sine(double x);

/// cos(x) correctly rounded; cos(±0) = 1, cos(±inf) = NaN, NaN gives NaN.
double cosine(double x);

/// tan(x) correctly rounded; tan(±0) = ±0, tan(±inf) = NaN, NaN gives NaN.
double tangent(double x);

/// The angle of the point (x, y) from the positive x axis, in [-pi, pi],
/// correctly rounded, subnormal results included, with C's special values:
/// atan2(±0, +0 or x > 0) = ±0, atan2(±0, -0 or x < 0) = ±pi,
/// atan2(y, ±0) = ±pi/2 for y ≠ 0 (sign of y), atan2(±y, +inf) = ±0 and
/// atan2(±y, -inf) = ±pi for finite y, atan2(±inf, x) = ±pi/2 for finite x,
/// atan2(±inf, +inf) = ±pi/4, atan2(±inf, -inf) = ±3pi/4; NaN gives NaN.
/// (pi, pi/2 ... here mean the doubles nearest them.)
double arcTangent2(double y, double x);

// Hooks for the tests, which check the fast path's error bound and plant
// faults through them; the functions above are what the library calls. Each
// runs on the route the public functions take on a processor whose widest
// path is `path` (processorPaths.h): plain below Path::fma, fused at it.
namespace angleInternals {

/// The fast path's unrounded results: sine ≈ sineHi + sineLo within
/// sineError, likewise the cosine. False (results unset) when the argument
/// takes the multiprecision path directly (tiny, huge reduced remainder
/// lost, non-finite).
bool fastSinCos(Path path, double x, double& sineHi, double& sineLo, double& sineError,
                double& cosineHi, double& cosineLo, double& cosineError);

/// The fast path's tangent, hi + lo within error; false as fastSinCos.
bool fastTangent(Path path, double x, double& hi, double& lo, double& error);

/// The fast path's arc tangent of y/x for finite nonzero y and x, hi + lo
/// within error; false when the ratio is too small for it.
bool fastArcTangent2(Path path, double y, double x, double& hi, double& lo, double& error);

/// Whether the fast path's rounding test lets it answer alone, as the
/// functions above ask it: false where the argument, or that result, goes to
/// the multiprecision path.
bool fastSinCosRounds(Path path, double x, bool& sineRounds, bool& cosineRounds);
bool fastTangentRounds(Path path, double x);
bool fastArcTangent2Rounds(Path path, double y, double x);

/// The whole functions on path's route (the public ones run on kWidest).
void sinCosOn(Path path, double x, double& sine, double& cosine);
double tangentOn(Path path, double x);
double arcTangent2On(Path path, double y, double x);

/// The multiprecision path alone, at its first precision and raising it as
/// it needs, for comparing with the full functions.
void accurateSinCos(double x, double& sine, double& cosine);
double accurateTangent(double x);
double accurateArcTangent2(double y, double x);

}  // namespace angleInternals

}  // namespace detail
}  // namespace xform
