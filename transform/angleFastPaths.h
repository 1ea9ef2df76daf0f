// The angle functions' fast paths: double-double evaluations with an error
// bound proven beside each, and Ziv's rounding test, which lets a result go
// only when every value within the bound rounds to the same double. Internal:
// included by angles.cpp alone, where each is built for the plain route and
// again for the fused one (see there), and by tests/proofConstants.cpp, which
// writes the constants for the proofs (transform/proofs).
#ifndef TRANSFORM_ANGLE_FAST_PATHS_H
#define TRANSFORM_ANGLE_FAST_PATHS_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "transform/angleTables.h"
#include "transform/anglesAccurate.h"
#include "transform/doubleDouble.h"

namespace xform::detail::fastAngles {

namespace tables = angleTables;
using doubleDouble::divide;
using doubleDouble::fastTwoSum;
using doubleDouble::twoProduct;
using doubleDouble::twoSum;
using doubleDouble::veltkamp;

// ---------------------------------------------------------------------------
// Ziv's rounding test.

// Ziv's test: true, with the double in `out`, when every value within `error`
// of hi + lo rounds to that same double. Rounding is monotonic, so it is
// enough that both ends of the interval round alike; the ends are computed
// after hi + lo is renormalised (|l| <= half an ulp of h), so l +- e is
// rounded with an error below 2^-53 (|l| + e), which the widening of e covers.
// Requires |hi| >= |lo| and a result well inside the normal range.
// Gappa proves the ends fall outside the interval for errors up to 2^10 |h|
// (transform/proofs/roundingTest.g, against these two constants): the
// tangent's reaches 2^-33.2 |h| near pi/2, by its reduction term.
constexpr double kRoundingWidening = 0x1p-50;
constexpr double kRoundingFloor = 0x1p-104;

TRANSFORM_ANGLES_INLINE bool roundsSurely(double hi, double lo, double error, double& out) {
  double h;
  double l;
  fastTwoSum(hi, lo, h, l);
  const double e = error * (1.0 + kRoundingWidening) + std::fabs(h) * kRoundingFloor;
  const double up = h + (l + e);
  const double down = h + (l - e);
  out = up;
  return up == down;
}

// The same for the sine and cosine parts, with the error `scaled` +
// `absolute` (widened already), and without renormalising: their |lo| stays
// below 2^-16.5 |hi| (see combine), so rounding lo +- e costs at most
// 2^-53 (2^-16.5 |hi| + e), which `scaled` includes.
TRANSFORM_ANGLES_INLINE bool roundsSurelyAt(double hi, double lo, double scaled, double absolute,
                                            double& out) {
  const double e = scaled + absolute;
  const double up = hi + (lo + e);
  const double down = hi + (lo - e);
  out = up;
  return up == down;
}

// ---------------------------------------------------------------------------
// Signs without branches.

// +1 and -1, by a load, not a branch: a product with either is exact. A
// quadrant's or octant's sign is as good as random over a period or a
// plane, and as a branch it was mispredicted one call in two; a load and
// a product cost a few cycles, and the calls of sinCos and arcTangent2
// take about a tenth less time this way. (The tangent's choice between P/Q and Q/P stays a branch:
// taken from memory or by masking bits, it cost more than the misprediction.)
constexpr double kUnitBySign[2] = {1.0, -1.0};

TRANSFORM_ANGLES_INLINE double unitWithSign(bool negative) { return kUnitBySign[negative ? 1 : 0]; }

// ---------------------------------------------------------------------------
// Fast path: sine and cosine.

// x = index * pi/512 + (hi + lo) modulo 2 pi, |hi + lo| <= kRemainderLimit,
// |lo| <= half an ulp of hi, with an absolute error below `error`.
struct Reduced {
  std::uint32_t index;
  double hi;
  double lo;
  double error;
};

// The remainder's bound, which the proofs of everything after the reduction
// take as given. Not pi/1024 to within 2^-40: the index comes from x 512/pi
// rounded, which is off by up to 2^-53 of x 512/pi, so the remainder can
// pass pi/1024 by that much times pi/512: x = 0x1.87b15ab48985cp+5 gives
// pi/1024 (1 + 2^-38.9) below kShortLimit, x = 0x1.867c873ff4744p+19
// pi/1024 (1 + 2^-24.9) below kMediumLimit, where Gappa proves pi/1024
// (1 + 2^-24.94) (transform/proofs/reduceMedium.g; reduceShort.g proves
// this constant below kShortLimit). Payne and Hanek's remainder, rounded
// from 128 exact fraction bits, stays within pi/1024 (1 + 2^-50). This is
// pi/1024 (1 + 2^-23.86), rounded up.
constexpr double kRemainderLimit = 0x1.921fb7p-9;

// Below kShortLimit the index is under 2^13, so j kShortStep1 is exact; the
// rounding of j kShortStep2 (< 2^-53 * 2^13 * 2^-48) and j times the tail
// (< 2^13 * 2^-104) stay under 2^-87.5; Gappa proves 2^-88.67
// (transform/proofs/reduceShort.g). Between that and kMediumLimit the index
// is under 2^27 and the four-part constant leaves under 2^-111.5 (below);
// Gappa proves 2^-113.79 (transform/proofs/reduceMedium.g).
constexpr double kShortLimit = 50.0;
// Below kShortLimit |j kShortStep2| < 2^13 * 2^-47 = 2^-34 (Gappa proves
// it under this, transform/proofs/reduceShort.g): from here up the remainder's
// first part is the larger and fastTwoSum is exact; below, twoSum is used.
constexpr double kShortFastSumLimit = 0x1p-34;
constexpr double kShortReducedError = 0x1.0001p-87;
constexpr double kMediumReducedError = 0x1.0001p-110;
constexpr double kReducedError = 0x1.0001p-108;
constexpr double kMediumLimit = 800000.0;

bool reduceLarge(double x, Reduced& out);

// Below kMediumLimit: j = nearest(x * 512/pi), under 2^27 in magnitude
// (800000 * 512/pi < 1.31e8), so j kStep1, j kStep2 and j kStep3 (26 bits
// each) are exact; x - j kStep1 is exact by Sterbenz's lemma (j kStep1 is
// within a factor 2 of x, as |x| > 50 makes j >= 8149), and the subtractions
// of j kStep2 and j kStep3 are captured exactly by twoSum, as is that of j
// kStep4 rounded. What is left: the rounding of j kStep4 (< 2^-53 * 2^27 *
// 2^-88 = 2^-114), j times the tail (< 2^27 * 2^-142 = 2^-115), and the two
// roundings in the sum of the three low parts, each part under half an ulp
// of a value below pi/1024 + 2^-34 (so under 2^-62), the sum under 2^-60.4
// and each rounding under 2^-113.4; the last twoSum is exact. Under 2^-111.5
// in all. Above it, Payne and Hanek: x 2/pi modulo 4 to 128 fraction bits (error under
// 2^-127), whose remainder after the index keeps 106 bits: the absolute
// error of the remainder (times pi/512) stays below 2^-110; Gappa proves
// 2^-111.33 and |remainder| <= kRemainderLimit (transform/proofs/
// reduceLarge.g, against kReducedError). A remainder
// under 2^-30 pi/512 there goes to the accurate path, so relative precision
// never runs short.
TRANSFORM_ANGLES_INLINE bool reduceFast(double x, Reduced& out) {
  const double ax = std::fabs(x);
  const double shifter = 0x1.8p52;  // adding it rounds to an integer
  if (ax <= kShortLimit) {
    const double shifted = x * tables::kInverseStep + shifter;
    const double jd = shifted - shifter;
    const double t1 = x - jd * tables::kShortStep1;
    const double p2 = jd * tables::kShortStep2;  // |p2| < 2^13 * 2^-47 = 2^-34
    if (std::fabs(t1) >= kShortFastSumLimit) {
      fastTwoSum(t1, -p2, out.hi, out.lo);  // exact: |t1| >= |p2|
    } else {
      twoSum(t1, -p2, out.hi, out.lo);
    }
    // The index, modulo 2^32, is the low half of the shifted value's bits.
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    out.index = static_cast<std::uint32_t>(bits);
    out.error = kShortReducedError;
    return true;
  }
  if (ax <= kMediumLimit) {
    const double shifted = x * tables::kInverseStep + shifter;
    const double jd = shifted - shifter;
    const double t1 = x - jd * tables::kStep1;
    double s;
    double se;
    twoSum(t1, -(jd * tables::kStep2), s, se);
    double h;
    double e;
    twoSum(s, -(jd * tables::kStep3), h, e);
    double g;
    double ge;
    twoSum(h, -(jd * tables::kStep4), g, ge);
    twoSum(g, ge + (e + se), out.hi, out.lo);
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    out.index = static_cast<std::uint32_t>(bits);
    out.error = kMediumReducedError;
    return true;
  }
  return reduceLarge(x, out);
}

inline bool reduceLarge(double x, Reduced& out) {
  const double ax = std::fabs(x);
  if (!(ax <= 0x1.fffffffffffffp1023)) {
    return false;
  }
  std::uint32_t y[5];
  accurate::reduceTwoOverPi(ax, 4, y);
  // y[4] is the integer part (0..3), y[3] the most significant fraction limb.
  std::uint32_t index = (y[4] << 8) | (y[3] >> 24);
  std::uint64_t hi64 = (static_cast<std::uint64_t>(y[3] & 0xFFFFFFu) << 40) |
                       (static_cast<std::uint64_t>(y[2]) << 8) | (y[1] >> 24);
  std::uint64_t lo64 = (static_cast<std::uint64_t>(y[1] & 0xFFFFFFu) << 40) |
                       (static_cast<std::uint64_t>(y[0]) << 8);
  bool negative = false;
  if ((hi64 >> 63) != 0) {  // past the midpoint: round the index up
    index += 1;
    lo64 = ~lo64 + 1;
    hi64 = ~hi64 + (lo64 == 0 ? 1 : 0);
    negative = true;
  }
  if (hi64 < (std::uint64_t{1} << 34)) {
    return false;
  }
  const double fh = static_cast<double>(hi64 >> 11) * 0x1p-53;
  const double fm = static_cast<double>(((hi64 & 0x7FFu) << 42) | (lo64 >> 22)) * 0x1p-106;
  double p;
  double pe;
  twoProduct<false>(fh, tables::kStepHi, p, pe);  // out of the hot path
  pe += fh * tables::kStepLo + fm * tables::kStepHi;
  fastTwoSum(p, pe, out.hi, out.lo);
  if (negative) {
    out.hi = -out.hi;
    out.lo = -out.lo;
  }
  if (x < 0.0) {
    out.hi = -out.hi;
    out.lo = -out.lo;
    index = 0u - index;
  }
  out.index = index;
  out.error = kReducedError;
  return true;
}

// sin r = r + r * sr and cos r = 1 + cr, for |r| <= kRemainderLimit.
// Taylor terms dropped: r^9/9! (< 2^-93.6) and r^8/8! (< 2^-82.1); with the
// coefficients rounded as compiled (-1/6 rounded costs 2^-73.3 |r|), Sollya's
// certified supremum norms of the polynomials' errors are 2^-73.28 |r| for
// the sine and 2^-82.08 for the cosine (transform/proofs/sinCosSeries.sollya,
// against these bounds, which the proof of combine takes as given).
constexpr double kSineSeries[3] = {-1.0 / 6.0, 1.0 / 120.0, 1.0 / 5040.0};
constexpr double kCosineSeries[3] = {-0.5, 1.0 / 24.0, 1.0 / 720.0};
constexpr double kSineSeriesError = 0x1p-73;    // relative to |r|
constexpr double kCosineSeriesError = 0x1p-82;  // absolute

struct RemainderSeries {
  double rsr;  // rh * sr
  double cr;
};

TRANSFORM_ANGLES_INLINE RemainderSeries remainderSeries(double rh) {
  const double r2 = rh * rh;
  RemainderSeries out;
  out.rsr = rh * (r2 * (kSineSeries[0] + r2 * (kSineSeries[1] - r2 * kSineSeries[2])));
  out.cr = r2 * (kCosineSeries[0] + r2 * (kCosineSeries[1] - r2 * kCosineSeries[2]));
  return out;
}

// A value of the quarter table (see kSinQuarter) in its two parts, and their
// sum rounded, which the small terms multiply.
struct TableValue {
  double first;
  double second;
  double rounded;
};

TRANSFORM_ANGLES_INLINE TableValue quarterEntry(std::uint32_t m) {
  const double* e = tables::kSinQuarter[m];
  return TableValue{e[0], e[1], e[0] + e[1]};
}

// The remainder r = rh + rl, with rh = r1 + r2 split by Veltkamp (r1 holds
// 26 bits, so its product with a table's 27-bit first part is exact).
struct Remainder {
  double rh;
  double rl;
  double r1;
  double r2;
};

// A cos r + B sin r (B sin -r when `minus`) as hi + lo, for the table
// values A, B (the magnitudes of the sine and cosine of index * pi/512).
// The one product that must be exact, b1 r1, is; b1 r2, b2 rh and b1 rl are
// each below 2^-26 |B r| and rounded to 2^-53 of that; b2 rl and the
// table's own error are below 2^-80.
//
// Error bound, with alpha = |A| and rho = kRemainderLimit (pi/1024 (1 +
// 2^-23.86)). A nonzero alpha is at least sin(pi/512) = 2 rho (1 - 2^-17.2)
// (not above 2 rho), so |result| >= alpha - rho > alpha/2 (1 - 2^-16)
// and a1 is the larger part of fastTwoSum. Relative to alpha: a1 + a2 rounded
// before it multiplies cr (2^-70.7), cr from rh alone (r rl < 2^-53 rho^2:
// 2^-69.7), cr's own rounding (2.5 ulps of 2^-17.7: 2^-69.4), (a1 + a2) cr
// rounded (2^-70.7), the two last additions of lo (2^-70.4 and 2^-70.3),
// B rh sr (2^-71.7); the others are below 2^-78. Total under 5.8 * 2^-70
// alpha < 1.45 * 2^-68 alpha; Gappa, whose intervals let every term peak at
// once, proves 1.52 * 2^-68 a1 (2^-67.40; transform/proofs/sinCosCombine.g,
// with the series' errors and the table's as hypotheses). When A is zero, B
// is +-1 exactly and the result is +-(r + r sr), within 2^-68.7 |r| of it by
// Gappa (transform/proofs/sinCosCombineAtZero.g). Hence, with
// scale = max(a1, |hi|) (a1 within 2^-26 of alpha), |error| <=
// 1.5625 * 2^-68 scale (kScaleError, against which both proofs are checked)
// plus the remainder's own error (the derivative of A cos r + B sin r is
// at most sqrt(A^2 + B^2) = 1). (Since
// |result| > alpha/2 (1 - 2^-16), that is under 2^-66 |result| when A is
// not zero.) And |lo| < 2^-16.5 |hi|:
// |t| <= 2^-53 |hi|,
// |(a1 + a2) cr| < 2^-17.7 alpha < 2^-16.7 |hi|, the rest under 2^-25 alpha
// (or, when A is zero, under 2^-17 |hi|); both proofs check it too.
template <bool minus>
TRANSFORM_ANGLES_INLINE void combine(const TableValue& a, const TableValue& b, const Remainder& r,
                                     const RemainderSeries& series, double& hi, double& lo) {
  const double p = b.first * r.r1;
  const double bSmall = b.first * (r.r2 + r.rl) + b.second * r.rh + b.rounded * series.rsr;
  double t;
  double small;
  if constexpr (minus) {
    fastTwoSum(a.first, -p, hi, t);
    small = a.second - bSmall;
  } else {
    fastTwoSum(a.first, p, hi, t);
    small = a.second + bSmall;
  }
  lo = t + (a.rounded * series.cr + small);
}

constexpr double kScaleError = 0x1.9p-68;

TRANSFORM_ANGLES_INLINE double errorScale(double a1, double hi) {
  const double h = std::fabs(hi);
  return a1 > h ? a1 : h;
}

TRANSFORM_ANGLES_INLINE double combineError(double scale, double reduction) {
  return scale * kScaleError + reduction;
}

// The same bound as roundsSurelyAt takes it: widened by 2^-50 of itself, and
// by 2^-69.5 |hi| <= 2^-69.5 scale for the rounding of lo +- e there:
// under 2 * 2^-68 scale in all. Gappa proves the ends of roundsSurelyAt
// then fall outside the parts' bound (transform/proofs/roundingTestSinCos.g,
// against kScaleError and this; 0x1.ep-68 is not proven), for a reduction
// error up to 2^-20 of the scale: when A is 0 the scale is about |r|, which
// no double brings below 2^-62.
constexpr double kScaleRelative = 0x1p-67;

TRANSFORM_ANGLES_INLINE Remainder splitRemainder(const Reduced& reduced) {
  Remainder r;
  r.rh = reduced.hi;
  r.rl = reduced.lo;
  veltkamp(reduced.hi, r.r1, r.r2);
  return r;
}

// Below it sin x rounds to x, cos x to 1 and tan x to x: the neglected x^3/6,
// x^2/2, x^3/3 are under a quarter ulp.
constexpr double kTiny = 0x1p-27;

// sin x = sineSign (sh + sl) and cos x = cosineSign (ch + cl), each part
// within combineError(errorScale(first part, hi), reductionError); false for the arguments that go
// straight to the accurate path. With S = sin(j pi/512) and C = cos(j pi/512),
// sin x = S cos r + C sin r = sign(S) (|S| cos r + |C| sin(s r)) and
// cos x = C cos r - S sin r = sign(C) (|C| cos r - |S| sin(s r)), where
// s = sign(S) sign(C): the table holds magnitudes, and signs are applied once.
struct SinCosParts {
  double sh;
  double sl;
  double ch;
  double cl;
  double sineSign;
  double cosineSign;
  double sineFirst;  // the first parts of |S| and |C|, for the error bounds
  double cosineFirst;
  double reductionError;  // the remainder's, already widened by 2^-16
};

TRANSFORM_ANGLES_INLINE bool sinCosParts(double x, SinCosParts& out) {
  Reduced reduced;
  if (!reduceFast(x, reduced)) {
    return false;
  }
  const std::uint32_t index = reduced.index;
  const std::uint32_t k = index & 511u;
  const std::uint32_t m = k <= 256u ? k : 512u - k;  // |S| = table[m], |C| = table[256 - m]
  out.sineSign = unitWithSign((index & 512u) != 0);
  out.cosineSign = unitWithSign(((index + 256u) & 512u) != 0);
  const double s = out.sineSign * out.cosineSign;
  const TableValue sine = quarterEntry(m);
  const TableValue cosine = quarterEntry(256u - m);
  Reduced signedRemainder = reduced;
  signedRemainder.hi = s * reduced.hi;
  signedRemainder.lo = s * reduced.lo;
  const Remainder r = splitRemainder(signedRemainder);
  const RemainderSeries series = remainderSeries(r.rh);
  out.reductionError = reduced.error;
  out.sineFirst = sine.first;
  out.cosineFirst = cosine.first;
  combine<false>(sine, cosine, r, series, out.sh, out.sl);
  combine<true>(cosine, sine, r, series, out.ch, out.cl);
  return true;
}

// ---------------------------------------------------------------------------
// Fast path: tangent and arc tangent.

// tan x, for x = j pi/512 + r reduced as for the sine, from a table of
// T = tan(m pi/512), m = 0 .. 128, and t = tan r. The tangent's period is
// pi, 512 steps; by the quarter q of k = j mod 512 (w = k mod 128):
//   q = 0:  tan x =  (T + t) / (1 - T t),    m = w
//   q = 1:  tan x =  (1 + T t) / (T - t),    m = 128 - w   (1/tan(m pi/512 - r))
//   q = 2:  tan x = -(1 - T t) / (T + t),    m = w         (-1/tan(m pi/512 + r))
//   q = 3:  tan x = -(T - t) / (1 + T t),    m = 128 - w   (-tan(m pi/512 - r))
// So with t' = t (q even) or -t (q odd), P = T + t' and Q = 1 - T t', the
// result is +-P/Q or +-Q/P: one division either way.
//
// Error bound. t = r + r^3/3 + 2r^5/15 + 17r^7/315 drops 62r^9/2835 <
// 2^-72.3 |r| (|r| <= kRemainderLimit < 2^-8.3), and 1/3 rounded as many:
// Sollya's certified supremum norm of the series' relative error, with the
// coefficients as compiled, is 2^-71.28 (transform/proofs/
// tangentSeries.sollya, against kTangentSeriesError); the cubic term's part
// from rl, r^2 rl, is kept (it reaches 2^-69.7 |r|), that of the higher
// terms dropped (under 2^-84 |r|); the small part, under r^2/3 < 2^-18.3
// of |t|, carries three roundings (2^-69.7 |t|): t within 2^-69.5 |t|.
// T's two parts are within 2^-80 T. P: for m >= 1, T >= tan(pi/512) > 2 |t|,
// so |P| > T/2 and |P| >= |t|; for m = 0, P = t'. The rounding of P's low
// part (its three terms under 2^-17 |P| together) costs 2^-69.9 |P| (two
// roundings, then an exact renormalisation): P is within 2^-68.7 |P| by
// this argument (Gappa proves 2^-68.4 at m = 1, where |P| can be T/2).
// Q: T t' = Tf t1 (exact: 27 and 26 bits) + Tf (t2 + tl) + Ts (th + tl),
// the last two under 2^-18 |T t| < 2^-26, so their roundings cost under
// 2^-78; with t's and T's errors (2^-69.5 |T t| < 2^-77.8), Q, within
// 1 +- 2^-8.2, is within 2^-76.9 |Q|. P and Q are renormalised (their low
// parts reach 2^-18 of their high parts, and the quotient's correction below
// would otherwise leave (N - q D) dl / (dh D), 2^-53 of it); divide then
// gives the quotient within 2^-101.69, relative (Gappa,
// transform/proofs/divide.g; its remainder is not always exact). In all, argued so, within
// 2^-68.6 of the result, relative; 2^-68 is used (kTangentError). Gappa, whose intervals let every
// term peak at once, proves 2^-68.02 |hi| for m >= 1 (transform/proofs/tangent.g) and 2^-68.4 |hi|
// for m = 0 (tangentAtZero.g), with the series' error, the table's and divide's as hypotheses,
// against kTangentError. The reduction's absolute error d moves the result from t = tan y to
// tan(y + d) = t + tan d (1 + t^2) / (1 - t tan d) exactly; |t| < 2^62 for every double, so
// |t tan d| < 2^-24 with d <= 2^-87, and hi is within 2^-52 of t (hi + lo within 2^-68, lo
// renormalised): counted as d (1 + hi^2) (1 + kTangentReductionMargin), the margin also
// covering that product's three roundings. Those two premises are argued; Sollya checks that
// the margin covers what they leave, 2^-25 (transform/proofs/tangentReduction.sollya; Gappa
// has no tangent, and its intervals lose t^2 / (1 + t^2)).
constexpr double kTangentSeries[3] = {1.0 / 3.0, 2.0 / 15.0, 17.0 / 315.0};
constexpr double kTangentSeriesError = 0x1p-71;
constexpr double kTangentError = 0x1p-68;
// The margin on the reduction's term d (1 + hi^2): 1 + this.
constexpr double kTangentReductionMargin = 0x1p-10;

template <bool fused>
TRANSFORM_ANGLES_INLINE bool tangentParts(double x, double& hi, double& lo, double& error) {
  Reduced reduced;
  if (!reduceFast(x, reduced)) {
    return false;
  }
  const std::uint32_t quarter = (reduced.index >> 7) & 3u;
  const std::uint32_t w = reduced.index & 127u;
  const bool odd = (quarter & 1u) != 0;
  const bool direct = quarter == 0u || quarter == 3u;  // P/Q, not Q/P
  const std::uint32_t m = odd ? 128u - w : w;
  const double tf = tables::kTanEighth[m][0];
  const double ts = tables::kTanEighth[m][1];
  const double oddSign = unitWithSign(odd);
  const double rh = oddSign * reduced.hi;
  const double rl = oddSign * reduced.lo;
  // t' = th + tl.
  const double r2 = rh * rh;
  const double th = rh;
  const double tl =
      rl + (r2 * rl +
            rh * (r2 * (kTangentSeries[0] + r2 * (kTangentSeries[1] + r2 * kTangentSeries[2]))));
  double t1;
  double t2;
  veltkamp(th, t1, t2);
  // P = T + t'.
  double ph;
  double pt;
  fastTwoSum(tf, th, ph, pt);  // |tf| >= |th|, or tf = 0
  double pl;
  fastTwoSum(ph, pt + (ts + tl), ph, pl);
  // Q = 1 - T t'.
  const double product = tf * t1;
  double qh;
  double qt;
  fastTwoSum(1.0, -product, qh, qt);
  double ql;
  fastTwoSum(qh, qt - (tf * (t2 + tl) + ts * (th + tl)), qh, ql);
  double q;
  double r;
  if (direct) {
    divide<fused>(ph, pl, qh, ql, q, r);
  } else {
    divide<fused>(qh, ql, ph, pl, q, r);
  }
  fastTwoSum(q, r, hi, lo);
  const double resultSign = unitWithSign(quarter >= 2u);
  hi *= resultSign;
  lo *= resultSign;
  const double magnitude = std::fabs(hi);
  error =
      magnitude * kTangentError + reduced.error * (1.0 + hi * hi) * (1.0 + kTangentReductionMargin);
  return true;
}

// atan(v) for v = num/den (double-doubles, 2^-900 <= v <= 0.42), then
// n pi/4 + sigma atan(v), as atan(c) + atan(u) with c = i/64 the multiple
// of 1/64 nearest v and u = (v - c)/(1 + c v) = (num - c den)/(den + c num).
//
// u comes from num and den in one division (the quotient v is never formed
// in double-double): the numerator and denominator are formed in
// double-double, c den and c num exactly by Dekker, so the cancellation in
// num - c den costs nothing, and their ratio's low part is corrected with
// the remainder (see divide). c is rounded from the double quotient vh =
// num/den (within 2^-53 v), and 1 + c v > 1, so |u| <= |v - c| <= 1/128 +
// 2^-53 v; Gappa proves |u| < 1/128 and uh + ul within 2^-102.4 of u,
// absolute, for i >= 1 (transform/proofs/atanQuotient.g, checked against
// kArcTangentQuotientError); for i = 0 the step is divide on renormalised
// operands (2^-101.69 relative). ul is not renormalised: beside the
// quotient's own correction (q can be more than an ulp off), it carries
// the numerator's low part, pe from c den rounded, which does not shrink
// with the cancellation; Gappa bounds it by 2^-52.4 only, so ul can be many
// ulps of uh (when c is a power of 2, c den is exact and pe is 0).
//
// Error terms, with |u| < 1/128. The series to u^9 with the coefficients
// the code compiles: Sollya's certified supremum norm gives 2^-69.5 |u|
// (transform/proofs/atanSeries.sollya, against kArcTangentSeriesError; the
// rounded 1/3 costs 2^-69.6 of it, u^11/11 only 2^-73.5). The series is
// taken at uh, not uh + ul: that leaves ul (u^2 + u uh + uh^2)/3 ~ u^2 ul,
// the term that decides the bound, as ul (c dh - p, c dl and nl over the
// denominator) reaches 2^-53 (v + 2c) while |h| is only about c. Then the
// roundings of u^2 P(u^2) and of its product with uh, 2^-74.3 absolute, of
// the two sums of the low part (their values reach u^3/3), 2^-75 and 2^-76,
// and the table's, under 2^-109.4 (transform/proofs/atanTables.sollya
// checks kAtan and kQuarterPi against the 2^-108 the other proofs assume).
//
// Gappa proves the whole bound, for every table index, against
// kArcTangentError itself and with a margin of 1 + 2^-8: atanStep.g for i =
// 1 .. 27 (the last index kArcTangentSplit lets the code reach: check.py
// derives it, and the rows after it pass unproven as unreached), from the
// operands to h + l (the pieces of ul are bounded relative
// to dh, so that they scale with c as |h| does); atanZero.g for i = 0 (h =
// uh; ul/uh <= 2^-50.99 from divide's two roundings; u down to 2^-901, where
// u^2 underflows); atanTail.g for n pi/4 + sigma (h + l) when n >= 1 (|H| is
// not always >= |h|: at n = 1, sigma = -1 and v up to 0.41437 > tan(pi/8),
// |H| is down to 0.9993 |h|, which the margin covers with the last two
// roundings, 2^-75 absolute since l reaches u^3/3). Relative to |h|, Gappa
// reaches 2^-64.44 at i = 1 (with uh bisected into 16), 2^-64.49 at i = 0,
// and 2^-65.17 at most for i >= 2 (there |h| >= atan(i/64) - 1/128 leaves
// room). At i = 1, where |h| >= atan(1/64) - 1/128 = 0.9998/128, u^2 ul alone
// can take 2^-65 |h| when counted term by term (ul up to 2^-58 near u =
// -1/128: one division's 2^-59, (c + uh) dl and uh times the denominator's
// rounding), and the others about half as much again: so the bound is
// 1.5 * 2^-65 |h|, not the 2^-65 first argued, which the tools cannot reach.
// The worst case found by search, y = 0x1.f47ec899eb02dp-7, x =
// 0x1.f47ec899eb02bp+0, gives only 0.72 * 2^-65 |h|: the bound decides which
// calls go to the accurate path, never a result bit.
constexpr double kArcTangentQuotientError = 0x1p-102;
constexpr double kArcTangentSeriesError = 0x1.7p-70;
constexpr double kArcTangentError = 0x1.8p-65;
constexpr double kArcTangentSeries[4] = {-1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0};
// The quotient v is taken as |y|/|x| where |y| <= this |x|, as |x|/|y| where
// |x| <= this |y|, as (|y| - |x|)/(|y| + |x|) between: v stays below the
// larger of this and (1 - this)/(1 + this), which fixes the table indices
// reached (27 at most for 53/128) and the proofs' ranges (check.py derives
// them from this value).
constexpr double kArcTangentSplit = 0.4140625;

template <bool fused>
TRANSFORM_ANGLES_INLINE bool arcTangentParts(double y, double x, double& hi, double& lo,
                                             double& error) {
  double a = std::fabs(y);
  double b = std::fabs(x);
  if (!(a >= 0x1p-500 && a <= 0x1p500 && b >= 0x1p-500 && b <= 0x1p500)) {
    int e;
    std::frexp(a > b ? a : b, &e);
    a = std::ldexp(a, -e);
    b = std::ldexp(b, -e);
    if (a < 0x1p-900 || b < 0x1p-900) {
      return false;
    }
  }
  const bool xNegative = x < 0.0;
  double nh;
  double nl = 0.0;
  double dh;
  double dl = 0.0;
  unsigned n;
  double sigma;
  if (a <= kArcTangentSplit * b) {
    nh = a, dh = b, n = xNegative ? 4u : 0u, sigma = unitWithSign(xNegative);
  } else if (b <= kArcTangentSplit * a) {
    nh = b, dh = a, n = 2u, sigma = unitWithSign(!xNegative);
  } else {
    twoSum(a, -b, nh, nl);
    twoSum(a, b, dh, dl);
    const bool differenceNegative = nh < 0.0;
    nh = std::fabs(nh), nl *= unitWithSign(differenceNegative);
    n = xNegative ? 3u : 1u;
    sigma = unitWithSign(xNegative != differenceNegative);
  }
  const double vh = nh / dh;
  if (vh < 0x1p-900 && !(vh == 0.0 && n != 0)) {
    return false;  // the ratio is too small for double-doubles
  }
  // The nearest multiple of 1/64, ties to even (vh * 64 is exact; adding the
  // shifter rounds it once).
  const double shifter = 0x1.8p52;
  const double index = (vh * 64.0 + shifter) - shifter;
  const double c = index * (1.0 / 64.0);
  // numerator = nh + nl - c (dh + dl), denominator = dh + dl + c (nh + nl).
  double p;
  double pe;
  twoProduct<fused>(c, dh, p, pe);
  double numeratorHi;
  double numeratorLo;
  twoSum(nh, -p, numeratorHi, numeratorLo);
  numeratorLo += (nl - pe) - c * dl;
  double q;
  double qe;
  twoProduct<fused>(c, nh, q, qe);
  double denominatorHi;
  double denominatorLo;
  fastTwoSum(dh, q, denominatorHi, denominatorLo);  // dh >= c nh: c < 1/2, nh < dh
  denominatorLo += (dl + qe) + c * nl;
  double uh;
  double ul;
  divide<fused>(numeratorHi, numeratorLo, denominatorHi, denominatorLo, uh, ul);
  const double u2 = uh * uh;
  const double poly =
      u2 * (kArcTangentSeries[0] +
            u2 * (kArcTangentSeries[1] + u2 * (kArcTangentSeries[2] + u2 * kArcTangentSeries[3])));
  const double* table = tables::kAtan[static_cast<int>(index)];
  double h;
  double t;
  fastTwoSum(table[0], uh, h, t);
  double l = t + (table[1] + ul + uh * poly);
  if (n != 0) {
    double H;
    double T;
    fastTwoSum(tables::kQuarterPi[n][0], sigma * h, H, T);
    l = T + (tables::kQuarterPi[n][1] + sigma * l);
    h = H;
  }
  const double ySign = unitWithSign(y < 0.0);
  hi = ySign * h;
  lo = ySign * l;
  error = std::fabs(h) * kArcTangentError;
  return true;
}

// The fast path and its rounding test, for |x| >= kTiny: false when the
// argument goes straight to the accurate path (then nothing is done);
// otherwise each result that rounds surely is stored and its flag set.
TRANSFORM_ANGLES_INLINE bool roundedSinCos(double x, double& sine, bool& sineDone, double& cosine,
                                           bool& cosineDone) {
  sineDone = cosineDone = false;
  SinCosParts parts;
  if (!sinCosParts(x, parts)) {
    return false;
  }
  double s;
  double c;
  sineDone =
      roundsSurelyAt(parts.sh, parts.sl, errorScale(parts.sineFirst, parts.sh) * kScaleRelative,
                     parts.reductionError, s);
  cosineDone =
      roundsSurelyAt(parts.ch, parts.cl, errorScale(parts.cosineFirst, parts.ch) * kScaleRelative,
                     parts.reductionError, c);
  sine = parts.sineSign * s;  // rounding is symmetric: the sign may come last
  cosine = parts.cosineSign * c;
  return true;
}

// The same for the tangent (finite |x| >= kTiny) and the arc tangent (finite
// nonzero y and x): true with the result when it rounds surely.
template <bool fused>
TRANSFORM_ANGLES_INLINE bool roundedTangent(double x, double& out) {
  double hi;
  double lo;
  double error;
  return tangentParts<fused>(x, hi, lo, error) && roundsSurely(hi, lo, error, out);
}

template <bool fused>
TRANSFORM_ANGLES_INLINE bool roundedArcTangent2(double y, double x, double& out) {
  double hi;
  double lo;
  double error;
  return arcTangentParts<fused>(y, x, hi, lo, error) && roundsSurely(hi, lo, error, out);
}

}  // namespace xform::detail::fastAngles

#endif  // TRANSFORM_ANGLE_FAST_PATHS_H
