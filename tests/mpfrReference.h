#ifndef TRANSFORM_TESTS_MPFR_REFERENCE_H
#define TRANSFORM_TESTS_MPFR_REFERENCE_H

// MPFR's correctly rounded sine, cosine, tangent and arc tangent, as doubles
// (subnormal results rounded once, as a double holds them), and the
// library's fast path measured against the exact values, for the angle tests
// and the sweep.

#include <mpfr.h>

#include <cstdint>
#include <cstring>

#include "transform/angles.h"

namespace mpfrReference {

enum class Function { sine, cosine, tangent, arcTangent2 };

inline const char* nameOf(Function f) {
  switch (f) {
    case Function::sine:
      return "sine";
    case Function::cosine:
      return "cosine";
    case Function::tangent:
      return "tangent";
    case Function::arcTangent2:
      break;
  }
  return "arcTangent2";
}

// Sets MPFR's exponent range to the doubles', which mpfr_subnormalize needs
// to round subnormal results once. Called by every function below.
inline void useDoubleRange() {
  static const bool done = [] {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    return true;
  }();
  (void)done;
}

// r = f(a), or atan2(b, a) for the arc tangent, rounded to r's precision;
// returns MPFR's ternary value.
inline int evaluate(Function f, mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) {
  switch (f) {
    case Function::sine:
      return mpfr_sin(r, a, MPFR_RNDN);
    case Function::cosine:
      return mpfr_cos(r, a, MPFR_RNDN);
    case Function::tangent:
      return mpfr_tan(r, a, MPFR_RNDN);
    case Function::arcTangent2:
      return mpfr_atan2(r, b, a, MPFR_RNDN);
  }
  return 0;
}

// f(x), or f(y, x) for the arc tangent, the double nearest the exact value.
inline double of(Function f, double x, double y = 0.0) {
  useDoubleRange();
  mpfr_t a;
  mpfr_t b;
  mpfr_t r;
  mpfr_init2(a, 53);
  mpfr_init2(b, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  const int inexact = evaluate(f, r, a, b);
  mpfr_subnormalize(r, inexact, MPFR_RNDN);
  const double result = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return result;
}

// |exact - (hi + lo)|, rounded up to a double, for checking error bounds.
inline double distance(Function f, double x, double y, double hi, double lo) {
  useDoubleRange();
  mpfr_t a;
  mpfr_t b;
  mpfr_t exact;
  mpfr_t sum;
  mpfr_init2(a, 53);
  mpfr_init2(b, 53);
  mpfr_init2(exact, 400);
  mpfr_init2(sum, 400);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  evaluate(f, exact, a, b);
  mpfr_set_d(sum, hi, MPFR_RNDN);
  mpfr_add_d(sum, sum, lo, MPFR_RNDN);  // exact at 400 bits for these magnitudes
  mpfr_sub(sum, sum, exact, MPFR_RNDN);
  mpfr_abs(sum, sum, MPFR_RNDN);
  const double result = mpfr_get_d(sum, MPFR_RNDU);
  mpfr_clears(a, b, exact, sum, static_cast<mpfr_ptr>(nullptr));
  return result;
}

// Whether the values within bound of hi + lo (normal doubles) round to more
// than one double.
inline bool straddlesMidpoint(double hi, double lo, double bound) {
  mpfr_t sum;
  mpfr_t end;
  mpfr_init2(sum, 400);
  mpfr_init2(end, 400);
  mpfr_set_d(sum, hi, MPFR_RNDN);
  mpfr_add_d(sum, sum, lo, MPFR_RNDN);
  mpfr_sub_d(end, sum, bound, MPFR_RNDN);
  const double low = mpfr_get_d(end, MPFR_RNDN);
  mpfr_add_d(end, sum, bound, MPFR_RNDN);
  const double high = mpfr_get_d(end, MPFR_RNDN);
  mpfr_clears(sum, end, static_cast<mpfr_ptr>(nullptr));
  return low != high;
}

// The library's fast path for f at x (y for the arc tangent), on the route
// for path, measured
// against the exact value: whether it gave a result, how far that result
// lies from the exact value, and the error bound it claimed.
struct FastPathCheck {
  bool made = false;
  double distance = 0.0;
  double bound = 0.0;
  bool straddles = false;  // hi + lo +- bound round to two doubles
  bool rounds = false;     // the fast path's rounding test let it answer
};

inline FastPathCheck checkFastPath(Function f, double x, double y = 0.0,
                                   xform::detail::Path path = xform::detail::kWidest) {
  namespace internals = xform::detail::angleInternals;
  double hi = 0.0;
  double lo = 0.0;
  FastPathCheck check;
  if (f == Function::sine || f == Function::cosine) {
    double sh;
    double sl;
    double se;
    double ch;
    double cl;
    double ce;
    check.made = internals::fastSinCos(path, x, sh, sl, se, ch, cl, ce);
    const bool sine = f == Function::sine;
    hi = sine ? sh : ch;
    lo = sine ? sl : cl;
    check.bound = sine ? se : ce;
  } else if (f == Function::tangent) {
    check.made = internals::fastTangent(path, x, hi, lo, check.bound);
  } else {
    check.made = internals::fastArcTangent2(path, y, x, hi, lo, check.bound);
  }
  if (check.made) {
    check.distance = distance(f, x, y, hi, lo);
    check.straddles = straddlesMidpoint(hi, lo, check.bound);
    bool sineRounds = false;
    bool cosineRounds = false;
    switch (f) {
      case Function::sine:
      case Function::cosine:
        internals::fastSinCosRounds(path, x, sineRounds, cosineRounds);
        check.rounds = f == Function::sine ? sineRounds : cosineRounds;
        break;
      case Function::tangent:
        check.rounds = internals::fastTangentRounds(path, x);
        break;
      case Function::arcTangent2:
        check.rounds = internals::fastArcTangent2Rounds(path, y, x);
        break;
    }
  }
  return check;
}

}  // namespace mpfrReference

#endif  // TRANSFORM_TESTS_MPFR_REFERENCE_H
