#include "transform/angles.h"

#include <cmath>

#include "transform/angleFastPaths.h"
#include "transform/angleTables.h"
#include "transform/anglesAccurate.h"
#include "transform/counting.h"
#include "transform/processorPaths.h"

// Two paths. The fast one works in double-double arithmetic: reduction by
// pi/512 (a two-part constant below |x| = 50, Cody and Waite's four-part one
// below 800000, Payne and Hanek's table of 2/pi above), a table of sin and
// cos at the multiples of pi/512, short polynomials on the remainder, and a
// bound on its error that is proven beside the code. Ziv's test then asks whether every value
// within that bound rounds to the same double; if not (a few calls in ten thousand), the
// multiprecision path recomputes from scratch in fixed point on 32-bit limbs,
// with error bounds counted term by term, and rounds only when both ends of
// its interval round alike, raising its precision until they do.
//
// Every product that must be exact is formed exactly, by Veltkamp and Dekker
// or, on the fused route below, by one fused multiply-add; no other product
// is fused, since the library is compiled with -ffp-contract=off.
//
// Three layers, a file each: the double-double arithmetic
// (doubleDouble.h), the fast paths and their rounding tests
// (angleFastPaths.h), the multiprecision path (anglesAccurate.cpp); this
// file chooses between them.
//
// Routes. Where the processor has AVX2 and fused multiply-add, the fast
// paths run from a second copy built for them: the exact products take one
// fused multiply-add instead of Dekker's seventeen operations, and the
// three-operand instructions spare the register copies. Every other
// operation is the same IEEE operation in both copies, and the products are
// exact in both, so the two routes give the same bits at every step (the
// tests compare them, and check each against MPFR).

namespace xform {
namespace detail {
namespace {

namespace tables = angleTables;
using fastAngles::kTiny;

// Everything the fast path leaves: non-finite arguments, and the results it
// could not round surely (kept out of line so the fast path stays small).
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline, cold))
#endif
void sinCosSlow(double x, double& sine, bool sineDone, double& cosine, bool cosineDone) {
  if (!std::isfinite(x)) {
    sine = cosine = x - x;  // NaN for ±inf and NaN
    return;
  }
  accurate::sinCos(x, sine, sineDone, cosine, cosineDone);
}

// The whole functions, on the plain route (fused = false) or, built for
// AVX2 and FMA, on the fused one. (The sine and cosine have no exact product
// to form: fused only tells the test build's counters which route ran.)
template <bool fused>
TRANSFORM_ANGLES_INLINE void sinCosWith(double x, double& sine, double& cosine) {
  TRANSFORM_COUNT_CODE(sinCos, fused ? Path::fma : Path::plain);
  if (!(std::fabs(x) >= kTiny)) {
    if (std::isnan(x)) {
      sine = cosine = x + x;
      return;
    }
    sine = x;
    cosine = 1.0;
    return;
  }
  bool sineDone;
  bool cosineDone;
  if (!fastAngles::roundedSinCos(x, sine, sineDone, cosine, cosineDone) || !sineDone ||
      !cosineDone) {
    TRANSFORM_COUNT_HAND_OVER(sinCos, fused ? Path::fma : Path::plain);
    sinCosSlow(x, sine, sineDone, cosine, cosineDone);
  }
}

template <bool fused>
TRANSFORM_ANGLES_INLINE double tangentWith(double x) {
  TRANSFORM_COUNT_CODE(tangent, fused ? Path::fma : Path::plain);
  if (!(std::fabs(x) >= kTiny)) {
    return std::isnan(x) ? x + x : x;
  }
  if (!std::isfinite(x)) {
    return x - x;
  }
  double out;
  if (fastAngles::roundedTangent<fused>(x, out)) {
    return out;
  }
  TRANSFORM_COUNT_HAND_OVER(tangent, fused ? Path::fma : Path::plain);
  return accurate::tangent(x);
}

template <bool fused>
TRANSFORM_ANGLES_INLINE double arcTangent2With(double y, double x) {
  TRANSFORM_COUNT_CODE(arcTangent2, fused ? Path::fma : Path::plain);
  // Finite and nonzero, the common case, first: |v| - |v| is 0 just for
  // finite v.
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  if ((ax - ax) + (ay - ay) == 0.0 && ax != 0.0 && ay != 0.0) {
    double out;
    if (fastAngles::roundedArcTangent2<fused>(y, x, out)) {
      return out;
    }
    TRANSFORM_COUNT_HAND_OVER(arcTangent2, fused ? Path::fma : Path::plain);
    return accurate::arcTangent2(y, x);
  }
  if (std::isnan(x) || std::isnan(y)) {
    return x + y;
  }
  const double pi = tables::kQuarterPi[4][0];
  const double halfPi = tables::kQuarterPi[2][0];
  const double ySign = std::signbit(y) ? -1.0 : 1.0;
  if (y == 0.0) {
    return std::signbit(x) ? ySign * pi : y;  // ±0 kept for x = +0 or x > 0
  }
  if (std::isinf(y)) {
    if (std::isinf(x)) {
      return ySign * tables::kQuarterPi[x > 0.0 ? 1 : 3][0];
    }
    return ySign * halfPi;
  }
  if (x == 0.0) {
    return ySign * halfPi;
  }
  return x > 0.0 ? ySign * 0.0 : ySign * pi;  // x infinite
}

#if TRANSFORM_WIDE_PATHS
#define TRANSFORM_ANGLES_FUSED_ROUTE 1
#define TRANSFORM_FUSED_CODE __attribute__((target("avx2,fma"), noinline))
#else
// No fused route: the copies below are never called, and being inline,
// nothing is emitted for them.
#define TRANSFORM_ANGLES_FUSED_ROUTE 0
#define TRANSFORM_FUSED_CODE inline
#endif

namespace fusedRoute {

TRANSFORM_FUSED_CODE bool sinCosParts(double x, fastAngles::SinCosParts& out) {
  return fastAngles::sinCosParts(x, out);
}
TRANSFORM_FUSED_CODE bool roundedSinCos(double x, double& sine, bool& sineDone, double& cosine,
                                        bool& cosineDone) {
  return fastAngles::roundedSinCos(x, sine, sineDone, cosine, cosineDone);
}
TRANSFORM_FUSED_CODE bool tangentParts(double x, double& hi, double& lo, double& error) {
  return fastAngles::tangentParts<true>(x, hi, lo, error);
}
TRANSFORM_FUSED_CODE bool roundedTangent(double x, double& out) {
  return fastAngles::roundedTangent<true>(x, out);
}
TRANSFORM_FUSED_CODE bool arcTangentParts(double y, double x, double& hi, double& lo,
                                          double& error) {
  return fastAngles::arcTangentParts<true>(y, x, hi, lo, error);
}
TRANSFORM_FUSED_CODE bool roundedArcTangent2(double y, double x, double& out) {
  return fastAngles::roundedArcTangent2<true>(y, x, out);
}
TRANSFORM_FUSED_CODE void sinCos(double x, double& sine, double& cosine) {
  sinCosWith<true>(x, sine, cosine);
}
TRANSFORM_FUSED_CODE double tangent(double x) { return tangentWith<true>(x); }
TRANSFORM_FUSED_CODE double arcTangent2(double y, double x) { return arcTangent2With<true>(y, x); }

}  // namespace fusedRoute

// Whether an operation run on path takes the fused route (never, where
// there is none).
inline bool fused(Path path) { return TRANSFORM_ANGLES_FUSED_ROUTE && mayUse(path, Path::fma); }

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points.

namespace angleInternals {

bool fastSinCos(Path path, double x, double& sineHi, double& sineLo, double& sineError,
                double& cosineHi, double& cosineLo, double& cosineError) {
  fastAngles::SinCosParts parts;
  if (!(std::fabs(x) >= kTiny) ||
      !(fused(path) ? fusedRoute::sinCosParts(x, parts) : fastAngles::sinCosParts(x, parts))) {
    return false;
  }
  using fastAngles::combineError;
  using fastAngles::errorScale;
  sineHi = parts.sineSign * parts.sh;
  sineLo = parts.sineSign * parts.sl;
  sineError = combineError(errorScale(parts.sineFirst, parts.sh), parts.reductionError);
  cosineHi = parts.cosineSign * parts.ch;
  cosineLo = parts.cosineSign * parts.cl;
  cosineError = combineError(errorScale(parts.cosineFirst, parts.ch), parts.reductionError);
  return true;
}

bool fastTangent(Path path, double x, double& hi, double& lo, double& error) {
  return std::fabs(x) >= kTiny && std::isfinite(x) &&
         (fused(path) ? fusedRoute::tangentParts(x, hi, lo, error)
                      : fastAngles::tangentParts<false>(x, hi, lo, error));
}

bool fastArcTangent2(Path path, double y, double x, double& hi, double& lo, double& error) {
  return std::isfinite(y) && std::isfinite(x) && y != 0.0 && x != 0.0 &&
         (fused(path) ? fusedRoute::arcTangentParts(y, x, hi, lo, error)
                      : fastAngles::arcTangentParts<false>(y, x, hi, lo, error));
}

bool fastSinCosRounds(Path path, double x, bool& sineRounds, bool& cosineRounds) {
  sineRounds = cosineRounds = false;
  double sine;
  double cosine;
  return std::fabs(x) >= kTiny &&
         (fused(path) ? fusedRoute::roundedSinCos(x, sine, sineRounds, cosine, cosineRounds)
                      : fastAngles::roundedSinCos(x, sine, sineRounds, cosine, cosineRounds));
}

bool fastTangentRounds(Path path, double x) {
  double out;
  return std::fabs(x) >= kTiny && std::isfinite(x) &&
         (fused(path) ? fusedRoute::roundedTangent(x, out)
                      : fastAngles::roundedTangent<false>(x, out));
}

bool fastArcTangent2Rounds(Path path, double y, double x) {
  double out;
  return std::isfinite(y) && std::isfinite(x) && y != 0.0 && x != 0.0 &&
         (fused(path) ? fusedRoute::roundedArcTangent2(y, x, out)
                      : fastAngles::roundedArcTangent2<false>(y, x, out));
}

void accurateSinCos(double x, double& sine, double& cosine) {
  if (!(std::fabs(x) >= kTiny) || !std::isfinite(x)) {
    xform::detail::sinCos(x, sine, cosine);
    return;
  }
  accurate::sinCos(x, sine, false, cosine, false);
}

double accurateTangent(double x) {
  if (!(std::fabs(x) >= kTiny) || !std::isfinite(x)) {
    return tangent(x);
  }
  return accurate::tangent(x);
}

double accurateArcTangent2(double y, double x) {
  if (!(std::isfinite(y) && std::isfinite(x)) || y == 0.0 || x == 0.0) {
    return arcTangent2(y, x);
  }
  return accurate::arcTangent2(y, x);
}

void sinCosOn(Path path, double x, double& sine, double& cosine) {
  if (fused(path)) {
    fusedRoute::sinCos(x, sine, cosine);
  } else {
    sinCosWith<false>(x, sine, cosine);
  }
}

double tangentOn(Path path, double x) {
  return fused(path) ? fusedRoute::tangent(x) : tangentWith<false>(x);
}

double arcTangent2On(Path path, double y, double x) {
  return fused(path) ? fusedRoute::arcTangent2(y, x) : arcTangent2With<false>(y, x);
}

}  // namespace angleInternals

void sinCos(double x, double& sine, double& cosine) {
  angleInternals::sinCosOn(kWidest, x, sine, cosine);
}

double sine(double x) {
  double s;
  double c;
  sinCos(x, s, c);
  return s;
}

double cosine(double x) {
  double s;
  double c;
  sinCos(x, s, c);
  return c;
}

double tangent(double x) { return angleInternals::tangentOn(kWidest, x); }

double arcTangent2(double y, double x) { return angleInternals::arcTangent2On(kWidest, y, x); }

}  // namespace detail
}  // namespace xform
