#ifndef TRANSFORM_TESTS_MPFR_REFERENCE_H
#define TRANSFORM_TESTS_MPFR_REFERENCE_H

// MPFR's correctly rounded sine, cosine, tangent and arc tangent, as doubles
// (subnormal results rounded once, as a double holds them), for the angle
// tests and the sweep.

#include <mpfr.h>

#include <cstdint>
#include <cstring>

namespace mpfrReference {

enum class Function { sine, cosine, tangent, arcTangent2 };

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
  int inexact = 0;
  switch (f) {
    case Function::sine:
      inexact = mpfr_sin(r, a, MPFR_RNDN);
      break;
    case Function::cosine:
      inexact = mpfr_cos(r, a, MPFR_RNDN);
      break;
    case Function::tangent:
      inexact = mpfr_tan(r, a, MPFR_RNDN);
      break;
    case Function::arcTangent2:
      inexact = mpfr_atan2(r, b, a, MPFR_RNDN);
      break;
  }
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
  switch (f) {
    case Function::sine:
      mpfr_sin(exact, a, MPFR_RNDN);
      break;
    case Function::cosine:
      mpfr_cos(exact, a, MPFR_RNDN);
      break;
    case Function::tangent:
      mpfr_tan(exact, a, MPFR_RNDN);
      break;
    case Function::arcTangent2:
      mpfr_atan2(exact, b, a, MPFR_RNDN);
      break;
  }
  mpfr_set_d(sum, hi, MPFR_RNDN);
  mpfr_add_d(sum, sum, lo, MPFR_RNDN);  // exact at 400 bits for these magnitudes
  mpfr_sub(sum, sum, exact, MPFR_RNDN);
  mpfr_abs(sum, sum, MPFR_RNDN);
  const double result = mpfr_get_d(sum, MPFR_RNDU);
  mpfr_clears(a, b, exact, sum, static_cast<mpfr_ptr>(nullptr));
  return result;
}

}  // namespace mpfrReference

#endif  // TRANSFORM_TESTS_MPFR_REFERENCE_H
