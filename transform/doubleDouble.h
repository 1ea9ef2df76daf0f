// Exact sums and products of two doubles (Knuth's and Dekker's), the
// double-double arithmetic of the angle functions' fast paths. Internal: not
// installed. Exact under round to nearest, the only rounding the library
// runs in, and with no fused multiply-add but where asked for (the library
// is built with -ffp-contract=off, so the compiler makes none either).
#ifndef TRANSFORM_DOUBLE_DOUBLE_H
#define TRANSFORM_DOUBLE_DOUBLE_H

#include <cmath>

#if defined(__GNUC__) || defined(__clang__)
#define TRANSFORM_ANGLES_INLINE __attribute__((always_inline)) inline
#else
#define TRANSFORM_ANGLES_INLINE inline
#endif

namespace xform::detail::doubleDouble {

// s + e = a + b exactly, whatever the magnitudes.
TRANSFORM_ANGLES_INLINE void twoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, when |a| >= |b| or a = 0.
TRANSFORM_ANGLES_INLINE void fastTwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  e = b - (s - a);
}

// hi + lo = a with hi holding 26 bits, so products of halves are exact.
// Valid for |a| < 2^996, far above anything split here.
TRANSFORM_ANGLES_INLINE void veltkamp(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// p + e = a * b exactly, barring underflow of e: by one fused multiply-add
// where `fused` (only in code built for a processor that has it), by Dekker's
// splitting otherwise. e is exact either way, so both give the same bits.
template <bool fused>
TRANSFORM_ANGLES_INLINE void twoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  if constexpr (fused) {
    e = std::fma(a, b, -p);  // one instruction in code built for FMA
    return;
  }
  double ah;
  double al;
  double bh;
  double bl;
  veltkamp(a, ah, al);
  veltkamp(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// (nh + nl) / (dh + dl) ~ q + r, from one division: q = nh (1/dh) need not
// be the nearest double (it can be more than an ulp off), and r corrects it
// with the remainder nh - q dh. That remainder may need 54 bits (nh =
// 0x1.c61ef918c0ccap+0, dh = 0x1.dd359307b289bp+0 give q 1.08 ulps from
// nh/dh and a remainder of 54 bits), so it is not formed exactly: nh - p is
// (p = q dh rounded lies within 2^-51 of nh, and Sterbenz's lemma applies),
// then subtracting pe rounds, by under 2^-104 nh. What r leaves out besides,
// (N - q D) dl / (dh D), is 2^-53 of r when |dl| <= 2^-53 |dh|; so dh + dl
// is best renormalised first. With both operands renormalised (|nl| up to
// an ulp of nh), Gappa proves q + r within 2^-101.69 of the quotient,
// relative (transform/proofs/divide.g, checked against kDivideError).
constexpr double kDivideError = 0x1p-101;

template <bool fused>
TRANSFORM_ANGLES_INLINE void divide(double nh, double nl, double dh, double dl, double& q,
                                    double& r) {
  const double inverse = 1.0 / dh;
  q = nh * inverse;
  double p;
  double pe;
  twoProduct<fused>(q, dh, p, pe);
  r = (((nh - p) - pe) + (nl - q * dl)) * inverse;
}

}  // namespace xform::detail::doubleDouble

#endif  // TRANSFORM_DOUBLE_DOUBLE_H
