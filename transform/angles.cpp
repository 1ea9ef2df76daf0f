#include "transform/angles.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "transform/angleTables.h"

// Two paths. The fast one works in double-double arithmetic: reduction by
// pi/512 (a two-part constant below |x| = 50, Cody and Waite's four-part one
// below 800000, Payne and Hanek's table of 2/pi above), a table of sin and cos at the multiples of
// pi/512, short polynomials on the remainder, and a bound on its error that
// is proven below. Ziv's test then asks whether every value within that bound
// rounds to the same double; if not (a few calls in ten thousand), the
// multiprecision path recomputes from scratch in fixed point on 32-bit limbs,
// with error bounds counted term by term, and rounds only when both ends of
// its interval round alike, raising its precision until they do.
//
// Every product that must be exact is split by Veltkamp and Dekker: no fused
// multiply-add, whose presence differs between machines, and the library is
// compiled with -ffp-contract=off so the compiler makes none either.

namespace xform {
namespace detail {
namespace {

namespace tables = angleTables;

#if defined(__GNUC__) || defined(__clang__)
#define TRANSFORM_ANGLES_INLINE __attribute__((always_inline)) inline
#else
#define TRANSFORM_ANGLES_INLINE inline
#endif

// ---------------------------------------------------------------------------
// Double-double building blocks (exact under round to nearest).

// s + e = a + b exactly, whatever the magnitudes.
inline void twoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, when |a| >= |b| or a = 0.
inline void fastTwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  e = b - (s - a);
}

// hi + lo = a with hi holding 26 bits, so products of halves are exact.
// Valid for |a| < 2^996, far above anything split here.
inline void veltkamp(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// p + e = a * b exactly (Dekker), barring underflow of e.
inline void twoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  double ah;
  double al;
  double bh;
  double bl;
  veltkamp(a, ah, al);
  veltkamp(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// Ziv's test: true, with the double in `out`, when every value within `error`
// of hi + lo rounds to that same double. Rounding is monotonic, so it is
// enough that both ends of the interval round alike; the ends are computed
// after hi + lo is renormalised (|l| <= half an ulp of h), so l +- e is
// rounded with an error below 2^-53 (|l| + e), which the widening of e covers.
// Requires |hi| >= |lo| and a result well inside the normal range.
TRANSFORM_ANGLES_INLINE bool roundsSurely(double hi, double lo, double error, double& out) {
  double h;
  double l;
  fastTwoSum(hi, lo, h, l);
  const double e = error * (1.0 + 0x1p-50) + std::fabs(h) * 0x1p-104;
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
// Fast path: sine and cosine.

// x = index * pi/512 + (hi + lo) modulo 2 pi, |hi + lo| <= pi/1024 (1 + 2^-40),
// |lo| <= half an ulp of hi, with an absolute error below `error`.
struct Reduced {
  std::uint32_t index;
  double hi;
  double lo;
  double error;
};

// Below kShortLimit the index is under 2^13, so j kShortStep1 is exact; the
// rounding of j kShortStep2 (< 2^-53 * 2^13 * 2^-48) and j times the tail
// (< 2^13 * 2^-104) stay under 2^-87.5. Between that and kMediumLimit the
// index is under 2^27 and the four-part constant leaves under 2^-110 (below).
constexpr double kShortLimit = 50.0;
constexpr double kShortReducedError = 0x1.0001p-87;
constexpr double kMediumReducedError = 0x1.0001p-110;
constexpr double kReducedError = 0x1.0001p-108;
constexpr double kMediumLimit = 800000.0;

void reduceTwoOverPi(double ax, int fractionLimbs, std::uint32_t* y);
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
// in all. Above
// it, Payne and Hanek: x 2/pi modulo 4 to 128 fraction bits (error under
// 2^-127), whose remainder after the index keeps 106 bits: the absolute
// error of the remainder (times pi/512) stays below 2^-110. A remainder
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
    if (std::fabs(t1) >= 0x1p-34) {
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

bool reduceLarge(double x, Reduced& out) {
  const double ax = std::fabs(x);
  if (!(ax <= 0x1.fffffffffffffp1023)) {
    return false;
  }
  std::uint32_t y[5];
  reduceTwoOverPi(ax, 4, y);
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
  twoProduct(fh, tables::kStepHi, p, pe);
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

// sin r = r + r * sr and cos r = 1 + cr, for |r| <= pi/1024 (1 + 2^-40).
// Taylor terms dropped: r^9/9! (< 2^-93) and r^8/8! (< 2^-82).
struct RemainderSeries {
  double rsr;  // rh * sr
  double cr;
};

TRANSFORM_ANGLES_INLINE RemainderSeries remainderSeries(double rh) {
  const double r2 = rh * rh;
  RemainderSeries out;
  out.rsr = rh * (r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 - r2 * (1.0 / 5040.0))));
  out.cr = r2 * (-0.5 + r2 * (1.0 / 24.0 - r2 * (1.0 / 720.0)));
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
// Error bound, with alpha = |A| and rho = pi/1024 (1 + 2^-40). A nonzero
// alpha is at least sin(pi/512) > 2 rho, so |result| >= alpha - rho > alpha/2
// and a1 is the larger part of fastTwoSum. Relative to alpha: a1 + a2 rounded
// before it multiplies cr (2^-70.7), cr from rh alone (r rl < 2^-53 rho^2:
// 2^-69.7), cr's own rounding (2.5 ulps of 2^-17.7: 2^-69.4), (a1 + a2) cr
// rounded (2^-70.7), the two last additions of lo (2^-70.4 and 2^-70.3),
// B rh sr (2^-71.7); the others are below 2^-78. Total under 5.8 * 2^-70
// alpha < 1.45 * 2^-68 alpha. When A is zero, B is +-1 exactly and the
// result is +-(r + r sr) within 2^-69 |r| of it. Hence, with
// scale = max(a1, |hi|) (a1 within 2^-26 of alpha), |error| <=
// 1.5625 * 2^-68 scale plus the remainder's own error (|B| <= 1). (Since
// |result| > alpha/2, that is under 2^-66 |result| when A is not zero.) And |lo| < 2^-16.5 |hi|:
// |t| <= 2^-53 |hi|,
// |(a1 + a2) cr| < 2^-17.7 alpha < 2^-16.7 |hi|, the rest under 2^-25 alpha
// (or, when A is zero, under 2^-17 |hi|).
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
// under 2 * 2^-68 scale in all.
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

// ---------------------------------------------------------------------------
// Accurate path: unsigned fixed point on 32-bit limbs, least significant
// first. A number with F fraction limbs uses F + 1 limbs (one integer limb),
// and a "unit" is 2^-32F. Products are truncated, so each operation's error is
// below one unit; each routine's bound adds them up.

using Limb = std::uint32_t;
using Wide = std::uint64_t;

constexpr int kStartFraction = 3;  // 96 bits: the usual first and last try
constexpr int kMaxFraction = 40;   // 1280 bits; the hardest doubles need under 200
constexpr int kLimbs = 2 * kMaxFraction + 8;

struct Fixed {
  Limb limb[kLimbs];
};

void setZero(Fixed& a, int n) {
  for (int k = 0; k < n; ++k) {
    a.limb[k] = 0;
  }
}

void copy(Fixed& to, const Fixed& from, int n) {
  for (int k = 0; k < n; ++k) {
    to.limb[k] = from.limb[k];
  }
}

bool isZero(const Fixed& a, int n) {
  for (int k = 0; k < n; ++k) {
    if (a.limb[k] != 0) {
      return false;
    }
  }
  return true;
}

// a < b.
bool less(const Fixed& a, const Fixed& b, int n) {
  for (int k = n - 1; k >= 0; --k) {
    if (a.limb[k] != b.limb[k]) {
      return a.limb[k] < b.limb[k];
    }
  }
  return false;
}

void add(Fixed& a, const Fixed& b, int n) {
  Wide carry = 0;
  for (int k = 0; k < n; ++k) {
    const Wide t = Wide{a.limb[k]} + b.limb[k] + carry;
    a.limb[k] = static_cast<Limb>(t);
    carry = t >> 32;
  }
}

// a -= b, for a >= b.
void subtract(Fixed& a, const Fixed& b, int n) {
  Wide borrow = 0;
  for (int k = 0; k < n; ++k) {
    const Wide t = Wide{a.limb[k]} - b.limb[k] - borrow;
    a.limb[k] = static_cast<Limb>(t);
    borrow = (t >> 32) != 0 ? 1 : 0;
  }
}

void addSmall(Fixed& a, Limb v, int n) {
  Wide carry = v;
  for (int k = 0; k < n && carry != 0; ++k) {
    const Wide t = Wide{a.limb[k]} + carry;
    a.limb[k] = static_cast<Limb>(t);
    carry = t >> 32;
  }
}

// a -= v; false (a unchanged in value's meaning) when v > a.
bool subtractSmall(Fixed& a, Limb v, int n) {
  Fixed b;
  setZero(b, n);
  b.limb[0] = v;
  if (less(a, b, n)) {
    return false;
  }
  subtract(a, b, n);
  return true;
}

// out = trunc(a * b / 2^(32 fraction)), n limbs (out may alias neither).
void multiply(Fixed& out, const Fixed& a, const Fixed& b, int n, int fraction) {
  Limb product[2 * kLimbs];
  for (int k = 0; k < 2 * n; ++k) {
    product[k] = 0;
  }
  for (int i = 0; i < n; ++i) {
    Wide carry = 0;
    for (int j = 0; j < n; ++j) {
      const Wide t = Wide{a.limb[i]} * b.limb[j] + product[i + j] + carry;
      product[i + j] = static_cast<Limb>(t);
      carry = t >> 32;
    }
    product[i + n] = static_cast<Limb>(carry);
  }
  for (int k = 0; k < n; ++k) {
    out.limb[k] = product[k + fraction];
  }
}

void multiplySmall(Fixed& a, Limb m, int n) {
  Wide carry = 0;
  for (int k = 0; k < n; ++k) {
    const Wide t = Wide{a.limb[k]} * m + carry;
    a.limb[k] = static_cast<Limb>(t);
    carry = t >> 32;
  }
}

// a = trunc(a / d).
void divideSmall(Fixed& a, Limb d, int n) {
  Wide remainder = 0;
  for (int k = n - 1; k >= 0; --k) {
    const Wide t = (remainder << 32) | a.limb[k];
    a.limb[k] = static_cast<Limb>(t / d);
    remainder = t % d;
  }
}

void shiftRight(Fixed& a, int bits, int n) {
  const int limbs = bits / 32;
  const int rest = bits % 32;
  for (int k = 0; k < n; ++k) {
    const int from = k + limbs;
    Wide v = from < n ? a.limb[from] : 0;
    if (from + 1 < n) {
      v |= Wide{a.limb[from + 1]} << 32;
    }
    a.limb[k] = static_cast<Limb>(v >> rest);
  }
}

bool bitAt(const Fixed& a, int bit) { return ((a.limb[bit / 32] >> (bit % 32)) & 1u) != 0; }

// Bits low .. low + count - 1 of a (count <= 64, low >= 0).
Wide bitsAt(const Fixed& a, int low, int count, int n) {
  Wide m = 0;
  for (int k = low / 32; k < n && 32 * k < low + count; ++k) {
    const int shift = 32 * k - low;
    if (shift >= 0) {
      if (shift < 64) {
        m |= Wide{a.limb[k]} << shift;
      }
    } else {
      m |= Wide{a.limb[k]} >> -shift;
    }
  }
  return count >= 64 ? m : m & ((Wide{1} << count) - 1);
}

// Whether any of bits 0 .. below - 1 of a is set.
bool anyBelow(const Fixed& a, int below) {
  for (int k = 0; 32 * (k + 1) <= below; ++k) {
    if (a.limb[k] != 0) {
      return true;
    }
  }
  const int rest = below % 32;
  return rest != 0 && (a.limb[below / 32] & ((Limb{1} << rest) - 1)) != 0;
}

// The double nearest (a + beyond) 2^exponent, subnormals included, where
// `beyond` is an amount smaller than any unit, of sign `beyondSign` (0: none,
// ties go to even). Used with a nonzero sign only where the rounding point
// lies above unit 0, as a value tiny against every unit is then never
// rounded on its own.
double roundToDouble(const Fixed& a, int n, int exponent, int beyondSign = 0) {
  int limb = n - 1;
  while (limb >= 0 && a.limb[limb] == 0) {
    --limb;
  }
  if (limb < 0) {
    return 0.0;
  }
  int top = 32 * limb + 31;
  while (!bitAt(a, top)) {
    --top;
  }
  // The lowest bit kept: 53 bits, fewer where the result is subnormal.
  int lowest = top - 52;
  if (lowest < -1074 - exponent) {
    lowest = -1074 - exponent;
  }
  if (lowest <= 0) {
    return std::ldexp(static_cast<double>(bitsAt(a, 0, top + 1, n)), exponent);
  }
  if (lowest > top + 1) {
    return 0.0;  // below half the smallest subnormal
  }
  Wide m = lowest <= top ? bitsAt(a, lowest, top - lowest + 1, n) : 0;
  const bool half = bitAt(a, lowest - 1);
  // At or past the midpoint: up when past it (bits below the half bit, or a
  // positive `beyond`), and at an exact tie when m is odd.
  const bool past = anyBelow(a, lowest - 1) || beyondSign > 0;
  const bool tie = !past && beyondSign == 0;
  if (half && (past || (tie && (m & 1u) != 0))) {
    ++m;
  }
  return std::ldexp(static_cast<double>(m), lowest + exponent);
}

// The rounded double when every value in [(v - e) 2^exponent, (v + e)
// 2^exponent] rounds to it; false otherwise (or if e > v).
bool roundInterval(const Fixed& v, Limb e, int n, int exponent, double& out) {
  Fixed low;
  Fixed high;
  copy(low, v, n);
  copy(high, v, n);
  if (!subtractSmall(low, e, n)) {
    return false;
  }
  addSmall(high, e, n);
  const double a = roundToDouble(low, n, exponent);
  const double b = roundToDouble(high, n, exponent);
  out = b;
  return a == b;
}

// Bits start .. start + 31 of 2/pi's fraction (bit 1 is the first after the
// point); bits before the first are 0. The callers never reach past the table.
Limb twoOverPiBits(int start) {
  const int offset = start - 1;
  if (offset <= -32) {
    return 0;
  }
  if (offset < 0) {
    return tables::kTwoOverPi[0] >> -offset;
  }
  const int word = offset / 32;
  const int shift = offset % 32;
  const Limb first = tables::kTwoOverPi[word];
  if (shift == 0) {
    return first;
  }
  const Limb second = word + 1 < tables::kTwoOverPiWords ? tables::kTwoOverPi[word + 1] : 0;
  return (first << shift) | (second >> (32 - shift));
}

// y = ax * 2/pi modulo 4 in fixed point with `fractionLimbs` fraction limbs
// and one integer limb (y[fractionLimbs] < 4), truncated: error below
// 1 + 2^-11 units. ax = m 2^e with m an integer below 2^53; bits of 2/pi of
// weight 2^-i with e - i >= 2 only add multiples of 4, and those beyond
// i1 = e + 32 fractionLimbs + 64 add less than 2^(53 + e - i1) = 2^-11 units.
void reduceTwoOverPi(double ax, int fractionLimbs, std::uint32_t* y) {
  int exponent;
  const double fraction = std::frexp(ax, &exponent);
  const Wide m = static_cast<Wide>(std::ldexp(fraction, 53));
  const int e = exponent - 53;
  const int first = e - 1 > 1 ? e - 1 : 1;
  const int last = e + 32 * fractionLimbs + 64;
  const int count = (last - first + 1 + 31) / 32;
  // window[k] holds bits last - 32k - 31 .. last - 32k, most significant first.
  Limb window[kLimbs + 4];
  for (int k = 0; k < count; ++k) {
    window[k] = twoOverPiBits(last - 32 * k - 31);
  }
  const int excess = first - (last - 32 * (count - 1) - 31);  // bits before `first`
  if (excess > 0) {
    window[count - 1] &= excess >= 32 ? 0u : (0xFFFFFFFFu >> excess);
  }
  // product = m * window, two limbs of m.
  Limb product[kLimbs + 8];
  const int size = count + 2;
  for (int k = 0; k < size; ++k) {
    product[k] = 0;
  }
  const Limb mLimbs[2] = {static_cast<Limb>(m), static_cast<Limb>(m >> 32)};
  for (int i = 0; i < 2; ++i) {
    Wide carry = 0;
    for (int j = 0; j < count; ++j) {
      const Wide t = Wide{mLimbs[i]} * window[j] + product[i + j] + carry;
      product[i + j] = static_cast<Limb>(t);
      carry = t >> 32;
    }
    product[i + count] = static_cast<Limb>(carry);
  }
  for (int k = 0; k <= fractionLimbs; ++k) {
    y[k] = k + 2 < size ? product[k + 2] : 0;
  }
  y[fractionLimbs] &= 3u;
}

// pi/4 truncated to `fraction` limbs (below one unit short).
void quarterPi(Fixed& q, int fraction) {
  for (int k = 0; k < fraction; ++k) {
    q.limb[fraction - 1 - k] = tables::kQuarterPiBits[k];
  }
  q.limb[fraction] = 0;
}

// x (2^-80 <= x < 1) exactly, in `fraction` limbs (fraction >= 3).
void fromDouble(Fixed& a, double x, int fraction) {
  int exponent;
  const double f = std::frexp(x, &exponent);
  const Wide m = static_cast<Wide>(std::ldexp(f, 53));
  const int shift = exponent - 53 + 32 * fraction;  // x = m 2^shift units
  for (int k = 0; k <= fraction; ++k) {
    const int s = 32 * k - shift;  // limb k holds bits s .. s + 31 of m
    Limb v = 0;
    if (s >= 0 && s < 64) {
      v = static_cast<Limb>(m >> s);
    } else if (s < 0 && s > -32) {
      v = static_cast<Limb>(m << -s);
    }
    a.limb[k] = v;
  }
}

// |x| = (quadrant + f) pi/2 with r = |f| pi/2, f negative when `negative`;
// r is within `error` units.
struct AccurateReduction {
  Fixed r;
  unsigned quadrant;
  bool negative;
  Limb error;
};

void reduceAccurate(double ax, int fraction, AccurateReduction& out) {
  const int n = fraction + 1;
  out.quadrant = 0;
  out.negative = false;
  if (ax < 0.78) {  // below pi/4: no reduction, r = |x| exactly
    fromDouble(out.r, ax, fraction);
    out.error = 0;
    return;
  }
  Fixed y;
  reduceTwoOverPi(ax, fraction, y.limb);
  out.quadrant = y.limb[fraction];
  y.limb[fraction] = 0;
  if ((y.limb[fraction - 1] >> 31) != 0) {  // fraction >= 1/2: next quadrant, f = y - 1
    out.quadrant = (out.quadrant + 1) & 3u;
    out.negative = true;
    Fixed one;
    setZero(one, n);
    one.limb[fraction] = 1;
    subtract(one, y, n);
    copy(y, one, n);
  }
  Fixed halfPi;
  quarterPi(halfPi, fraction);
  add(halfPi, halfPi, n);  // pi/2, within 2 units
  multiply(out.r, y, halfPi, n, fraction);
  // |f| within 1.001 units times pi/2, plus |f| <= 1/2 times 2 units, plus
  // the product's truncation: under 4 units.
  out.error = 4;
}

// sum = first - first r^2 / (d_1) + first r^4 / (d_1 d_2) - ..., the k-th
// divisor being (2k - shift) (2k + 1 - shift): the sine's series from r with
// shift 0, the cosine's from 1 with shift 1. The negative terms are summed
// apart and taken off at the end, so every partial sum stays non-negative.
// Returns the number of terms formed, the last one (truncated to zero)
// included.
int alternatingSeries(const Fixed& first, const Fixed& r2, Limb shift, int n, int fraction,
                      Fixed& sum) {
  Fixed negative;
  Fixed term;
  Fixed next;
  copy(sum, first, n);
  setZero(negative, n);
  copy(term, first, n);
  int count = 0;
  for (Limb k = 1;; ++k) {
    multiply(next, term, r2, n, fraction);
    divideSmall(next, (2 * k - shift) * (2 * k + 1 - shift), n);
    ++count;
    if (isZero(next, n)) {
      break;
    }
    add((k % 2) != 0 ? negative : sum, next, n);
    copy(term, next, n);
  }
  subtract(sum, negative, n);
  return count;
}

// sin r and cos r (0 <= r < 0.8) by their Taylor series; returns the error
// bound of each, in units, not counting r's own error (their derivatives are
// at most 1). With r^2 truncated (1 unit), each sine term
// t_k = trunc(trunc(t_{k-1} r^2) / (2k (2k+1))) is within
// delta_k <= (0.64 delta_{k-1} + 2) / 6 + 1, so delta_k < 1.6; a cosine term,
// divided by (2k-1) 2k >= 2, within 3. The terms dropped once one truncates
// to zero add less than 3.2 more; the sums are exact. Hence 3 N + 4 for N
// terms, rounded up to 4 N + 8.
Limb sinCosSeries(const Fixed& r, int fraction, Fixed& sine, Fixed& cosine) {
  const int n = fraction + 1;
  Fixed r2;
  multiply(r2, r, r, n, fraction);
  Fixed one;
  setZero(one, n);
  one.limb[fraction] = 1;
  const int sineCount = alternatingSeries(r, r2, 0, n, fraction, sine);
  const int cosineCount = alternatingSeries(one, r2, 1, n, fraction, cosine);
  const int most = sineCount > cosineCount ? sineCount : cosineCount;
  return static_cast<Limb>(4 * most + 8);
}

// sin x and cos x of a finite x with |x| >= kTiny, at `fraction` limbs: each
// result is stored, and its flag set, when it rounds surely.
// At kMaxFraction (`force`), the results are rounded from the middle of the
// interval: unreachable for doubles, whose hardest cases need under 200 bits,
// but a result is returned all the same.
void accurateSinCosAt(double x, int fraction, bool force, double& sine, bool& sineDone,
                      double& cosine, bool& cosineDone) {
  const int n = fraction + 1;
  AccurateReduction reduction;
  reduceAccurate(std::fabs(x), fraction, reduction);
  Fixed s;
  Fixed c;
  Limb error = sinCosSeries(reduction.r, fraction, s, c) + reduction.error;
  if (force) {
    error = 0;
  }
  // |x| = q pi/2 + sign * r.
  const double sign = reduction.negative ? -1.0 : 1.0;
  const double xSign = x < 0.0 ? -1.0 : 1.0;
  const unsigned q = reduction.quadrant;
  double sr;
  double cr;
  const bool sOk = roundInterval(s, error, n, -32 * fraction, sr);
  const bool cOk = roundInterval(c, error, n, -32 * fraction, cr);
  // sin|x|: q 0: sign sin r, 1: cos r, 2: -sign sin r, 3: -cos r.
  // cos x: q 0: cos r, 1: -sign sin r, 2: -cos r, 3: sign sin r.
  if (!sineDone) {
    const bool useSine = (q % 2) == 0;
    if (useSine ? sOk : cOk) {
      const double magnitude = useSine ? sign * sr : cr;
      sine = xSign * (q >= 2 ? -magnitude : magnitude);
      sineDone = true;
    }
  }
  if (!cosineDone) {
    const bool useCosine = (q % 2) == 0;
    if (useCosine ? cOk : sOk) {
      const double magnitude = useCosine ? cr : -sign * sr;
      cosine = q >= 2 ? -magnitude : magnitude;
      cosineDone = true;
    }
  }
}

int nextFraction(int fraction) { return fraction < kMaxFraction / 2 ? 2 * fraction : kMaxFraction; }

void accurateSinCosLoop(double x, double& sine, bool sineDone, double& cosine, bool cosineDone) {
  for (int fraction = kStartFraction; !sineDone || !cosineDone; fraction = nextFraction(fraction)) {
    accurateSinCosAt(x, fraction, fraction == kMaxFraction, sine, sineDone, cosine, cosineDone);
  }
}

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
  accurateSinCosLoop(x, sine, sineDone, cosine, cosineDone);
}

// floor(a * 2^(32 shiftLimbs) / b) into q (n + shiftLimbs limbs), b > 0, by
// binary long division.
void divide(Fixed& q, const Fixed& a, const Fixed& b, int n, int shiftLimbs) {
  const int qn = n + shiftLimbs;
  setZero(q, qn);
  Fixed remainder;
  setZero(remainder, n + 1);
  Fixed divisor;
  setZero(divisor, n + 1);
  copy(divisor, b, n);
  for (int bit = 32 * qn - 1; bit >= 0; --bit) {
    // remainder = 2 remainder + next bit of a * 2^(32 shiftLimbs)
    for (int k = n; k > 0; --k) {
      remainder.limb[k] = (remainder.limb[k] << 1) | (remainder.limb[k - 1] >> 31);
    }
    const int source = bit - 32 * shiftLimbs;
    remainder.limb[0] = (remainder.limb[0] << 1) | (source >= 0 && bitAt(a, source) ? 1u : 0u);
    if (!less(remainder, divisor, n + 1)) {
      subtract(remainder, divisor, n + 1);
      q.limb[bit / 32] |= Limb{1} << (bit % 32);
    }
  }
}

// tan x at `fraction` limbs; false when it does not round surely yet.
bool accurateTangentAt(double x, int fraction, bool force, double& out) {
  const int n = fraction + 1;
  AccurateReduction reduction;
  reduceAccurate(std::fabs(x), fraction, reduction);
  Fixed s;
  Fixed c;
  Limb error = sinCosSeries(reduction.r, fraction, s, c) + reduction.error;
  if (force) {
    error = 0;
  }
  // tan|x| = sign tan r (q even) or -sign cot r (q odd): the magnitude is a
  // ratio of two values each within `error`; bound it by interval ends.
  const bool odd = (reduction.quadrant % 2) != 0;
  const Fixed& numerator = odd ? c : s;
  const Fixed& denominator = odd ? s : c;
  Fixed low;
  Fixed lowDenominator;
  Fixed high;
  Fixed highDenominator;
  copy(low, numerator, n);
  copy(lowDenominator, denominator, n);
  copy(high, numerator, n);
  copy(highDenominator, denominator, n);
  if (!subtractSmall(low, error, n) || !subtractSmall(highDenominator, error, n) ||
      isZero(highDenominator, n)) {
    return false;
  }
  addSmall(lowDenominator, error, n);
  addSmall(high, error, n);
  Fixed qLow;
  Fixed qHigh;
  divide(qLow, low, lowDenominator, n, fraction);
  divide(qHigh, high, highDenominator, n, fraction);
  addSmall(qHigh, 1, n + fraction);
  const double a = roundToDouble(qLow, n + fraction, -32 * fraction);
  const double b = roundToDouble(qHigh, n + fraction, -32 * fraction);
  if (a != b && !force) {
    return false;
  }
  const bool negative = (x < 0.0) != (odd != reduction.negative);
  out = negative ? -a : a;
  return true;
}

// w = trunc(num 2^(32 fraction) / den) for 64-bit integers, den > 0; true
// when the quotient is exact.
bool divideIntegers(Fixed& w, Wide num, Wide den, int fraction) {
  const int n = fraction + 1;
  setZero(w, n);
  Wide remainder = 0;
  for (int bit = 32 * n + 31; bit >= 0; --bit) {
    const int source = bit - 32 * fraction;
    remainder = (remainder << 1) | (source >= 0 && source < 64 ? (num >> source) & 1u : 0u);
    if (remainder >= den) {
      remainder -= den;
      if (bit < 32 * n) {
        w.limb[bit / 32] |= Limb{1} << (bit % 32);
      }
    }
  }
  return remainder == 0;
}

// The arc tangent of two finite nonzero magnitudes a = |y|, b = |x|, written
// as n pi/4 + sigma atan(v) with v = num/den 2^shift <= 0.42 (so its series
// gains 2.5 bits a term):
//   a <= 0.414 b:  v = a/b,  n = 0, sigma = +1 (x > 0); n = 4, sigma = -1 (x < 0)
//   b <= 0.414 a:  v = b/a,  n = 2, sigma = -1 (x > 0) or +1 (x < 0)
//   otherwise:     v = |a - b| / (a + b), n = 1 or 3, sigma by the sign of a - b
// (pi/4 + atan((a - b)/(a + b)) = atan(a/b)). The caller decides the case.
struct ArcCase {
  Wide num;
  Wide den;
  int shift;  // v = num/den * 2^shift, shift <= 0
  unsigned n;
  int sigma;
};

ArcCase arcCase(double a, double b, bool xNegative) {
  int ea;
  int eb;
  const Wide ma = static_cast<Wide>(std::ldexp(std::frexp(a, &ea), 53));
  const Wide mb = static_cast<Wide>(std::ldexp(std::frexp(b, &eb), 53));
  const int d = ea - eb;
  const double ratio = d < -4  ? 0.0
                       : d > 4 ? 16.0
                               : std::ldexp(static_cast<double>(ma) / static_cast<double>(mb), d);
  ArcCase c{};
  if (ratio <= 0.4140625) {
    c = ArcCase{ma, mb, d, xNegative ? 4u : 0u, xNegative ? -1 : 1};
  } else if (ratio >= 1.0 / 0.4140625) {
    c = ArcCase{mb, ma, -d, 2u, xNegative ? 1 : -1};
  } else {
    const int low = ea < eb ? ea : eb;
    const Wide big = ma << (ea - low);  // below 2^58
    const Wide other = mb << (eb - low);
    const int sign = big >= other ? 1 : -1;
    c = ArcCase{big >= other ? big - other : other - big, big + other, 0, xNegative ? 3u : 1u,
                xNegative ? -sign : sign};
  }
  return c;
}

// Below it (v = |y/x| < 2^-599, x > 0) the arc tangent rounds as v itself
// does, except at an exact tie. v - atan v < v^3/3 < 2^-1198 v, while a
// midpoint M of doubles that is not v lies over 2^-108 v away: with
// |y| = ma 2^ey, |x| = mb 2^ex, M = m 2^e (m < 2^54) within a factor 2 of
// v, |v - M| = |ma 2^ey - m mb 2^(e + ex)| / |x| is a nonzero multiple of
// 2^min(ey, e + ex) / |x|, and e + ex >= ey - 55. So atan v lies on v's side
// of every midpoint but v, and when v is one (which a 53-bit |y| over |x|
// can only be where the result is subnormal) atan v lies just below it and
// rounds toward zero.
constexpr int kTinyRatioShift = -600;

// The correctly rounded arc tangent of v = num/den 2^shift for
// shift <= kTinyRatioShift, from v alone: no series, and no precision to
// raise however close v lies to a midpoint.
double tinyArcTangent(const ArcCase& c) {
  Fixed w;
  const bool exact = divideIntegers(w, c.num, c.den, kStartFraction);
  // w >= 2^95 units (num/den > 1/2), so the rounding point lies at unit 2^43
  // or above, and an inexact quotient's true value lies strictly between w
  // and w + 1, on the same side of every midpoint as w + 1/2.
  return roundToDouble(w, kStartFraction + 1, c.shift - 32 * kStartFraction, exact ? -1 : 1);
}

// atan2 at `fraction` limbs for finite nonzero y and x.
bool accurateArcTangent2At(double y, double x, int fraction, bool force, double& out) {
  const int n = fraction + 1;
  const ArcCase c = arcCase(std::fabs(y), std::fabs(x), x < 0.0);
  // S = atan(v) 2^-shift = sum (-1)^k w^(2k+1) 2^(2k shift) / (2k+1), w = num/den.
  Fixed w;
  divideIntegers(w, c.num, c.den, fraction);  // within 1 unit
  Fixed u2;
  multiply(u2, w, w, n, fraction);
  const int drop = -2 * c.shift;
  if (drop >= 32 * n) {
    setZero(u2, n);
  } else {
    shiftRight(u2, drop, n);
  }
  Fixed sum;
  Fixed negative;
  Fixed power;
  Fixed next;
  copy(sum, w, n);
  setZero(negative, n);
  copy(power, w, n);
  int count = 0;
  for (Limb k = 1;; ++k) {
    multiply(next, power, u2, n, fraction);
    ++count;
    if (isZero(next, n)) {
      break;
    }
    copy(power, next, n);
    divideSmall(next, 2 * k + 1, n);
    add((k % 2) != 0 ? negative : sum, next, n);
  }
  subtract(sum, negative, n);
  // u2 within 2 units; a power p_k within 0.18 delta + 2 * 2 + 1, so below
  // 6.1; a term within 3.1; the dropped tail below 8; w's own unit (the
  // derivative is at most 1): 6 N + 16 bounds it all.
  Limb error = force ? 0 : static_cast<Limb>(6 * count + 16);
  const double sign = y < 0.0 ? -1.0 : 1.0;
  double magnitude;
  if (c.n == 0) {
    if (!roundInterval(sum, error, n, c.shift - 32 * fraction, magnitude)) {
      return false;
    }
    out = sign * magnitude;
    return true;
  }
  // n pi/4 +- S 2^shift, all in units.
  if (-c.shift >= 32 * n) {
    setZero(sum, n);
  } else {
    shiftRight(sum, -c.shift, n);
  }
  if (!force) {
    error += 1 + 4;  // the shift's truncation; n times pi/4's
  }
  Fixed value;
  quarterPi(value, fraction);
  multiplySmall(value, c.n, n);
  if (c.sigma > 0) {
    add(value, sum, n);
  } else {
    subtract(value, sum, n);
  }
  if (!roundInterval(value, error, n, -32 * fraction, magnitude)) {
    return false;
  }
  out = sign * magnitude;
  return true;
}

// ---------------------------------------------------------------------------
// Fast path: tangent and arc tangent.

// sin x = sineSign (sh + sl) and cos x = cosineSign (ch + cl), each part
// within |hi| kCombineError + kReducedError; false for the arguments that go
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
  out.sineSign = (index & 512u) != 0 ? -1.0 : 1.0;
  out.cosineSign = ((index + 256u) & 512u) != 0 ? -1.0 : 1.0;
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

// tan = s / c in double-double: the quotient's relative error is at most the
// sum of the parts' relative errors (to first order; the second is below
// 2^-130) plus the division's own, under 2^-100.
bool tangentParts(double x, double& hi, double& lo, double& error) {
  SinCosParts parts;
  if (!sinCosParts(x, parts)) {
    return false;
  }
  const double se = combineError(errorScale(parts.sineFirst, parts.sh), parts.reductionError);
  const double ce = combineError(errorScale(parts.cosineFirst, parts.ch), parts.reductionError);
  double sh;
  double sl;
  double ch;
  double cl;
  fastTwoSum(parts.sh, parts.sl, sh, sl);
  fastTwoSum(parts.ch, parts.cl, ch, cl);
  const double sign = parts.sineSign * parts.cosineSign;
  // One division, whose latency dominates here: the quotient q need not be
  // the nearest double, since the remainder sh - q ch is formed exactly
  // (Sterbenz, q ch being within a few ulps of sh) and corrects it, and the
  // bound's terms |hi| se / |sh| and |hi| ce / |ch| are se |inverse| and
  // |hi| ce |inverse| within a relative 2^-50, far inside the 2^-40 margin.
  const double inverse = 1.0 / ch;
  const double q = sh * inverse;
  double p;
  double pe;
  twoProduct(q, ch, p, pe);
  const double ql = (((sh - p) - pe) + (sl - q * cl)) * inverse;
  fastTwoSum(q, ql, hi, lo);
  hi *= sign;
  lo *= sign;
  error =
      (se + std::fabs(hi) * ce) * std::fabs(inverse) * (1.0 + 0x1p-40) + std::fabs(hi) * 0x1p-98;
  return true;
}

// atan(v) for v = num/den (double-doubles, 2^-900 <= v <= 0.42), then
// n pi/4 + sigma atan(v), as atan(c) + atan(u) with c = i/64 the multiple
// of 1/64 nearest v and u = (v - c)/(1 + c v) = (num - c den)/(den + c num).
//
// u comes from num and den in one division (the quotient v is never formed
// in double-double): the numerator and denominator are formed in
// double-double, c den and c num exactly by Dekker, so the cancellation in
// num - c den costs nothing, and their ratio's low part is corrected with the
// exact remainder. The low parts' roundings leave the numerator within
// 2^-102 |num| and the denominator within 2^-104 |den|, and the correction's
// rounding costs 2^-104 |u|: u is within 2^-102 |v| + 2^-103 |u|, and as
// |atan(c) + atan(u)| >= atan(v) > 0.94 v, within 2^-100 of the result.
// c is rounded from the double quotient vh = num/den (within 2^-53 v): so
// |v - c| <= 1/128 + 2^-53 v, and |u| <= 1/128 (1 + 2^-40).
//
// The series to u^9 leaves u^11/11 < 2^-73.5 |u|; u^2 P(u^2) (|.| < 2^-15.6)
// with 3 ulps of error gives 2^-66.5 |u|; the table to 2^-106. With
// |atan(i/64)| > 2|u| for i >= 1 and |n pi/4| > 2 |atan v| for n >= 1, the
// total stays under 2^-65.5 |result|; 2^-65 is used.
bool arcTangentParts(double y, double x, double& hi, double& lo, double& error) {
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
  if (a <= 0.4140625 * b) {
    nh = a, dh = b, n = xNegative ? 4u : 0u, sigma = xNegative ? -1.0 : 1.0;
  } else if (b <= 0.4140625 * a) {
    nh = b, dh = a, n = 2u, sigma = xNegative ? 1.0 : -1.0;
  } else {
    twoSum(a, -b, nh, nl);
    twoSum(a, b, dh, dl);
    const double s = nh < 0.0 ? -1.0 : 1.0;
    nh = std::fabs(nh), nl *= s;
    n = xNegative ? 3u : 1u;
    sigma = xNegative ? -s : s;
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
  twoProduct(c, dh, p, pe);
  double numeratorHi;
  double numeratorLo;
  twoSum(nh, -p, numeratorHi, numeratorLo);
  numeratorLo += (nl - pe) - c * dl;
  double q;
  double qe;
  twoProduct(c, nh, q, qe);
  double denominatorHi;
  double denominatorLo;
  fastTwoSum(dh, q, denominatorHi, denominatorLo);  // dh >= c nh: c < 1/2, nh < dh
  denominatorLo += (dl + qe) + c * nl;
  // One division: the quotient by the reciprocal need not be the nearest
  // double, since its remainder numeratorHi - uh denominatorHi is formed
  // exactly (uh denominatorHi is within a few ulps of numeratorHi, so
  // Sterbenz) and corrects it.
  const double inverse = 1.0 / denominatorHi;
  const double uh = numeratorHi * inverse;
  double m;
  double me;
  twoProduct(uh, denominatorHi, m, me);
  const double ul = (((numeratorHi - m) - me) + (numeratorLo - uh * denominatorLo)) * inverse;
  const double u2 = uh * uh;
  const double poly = u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0 + u2 * (1.0 / 9.0))));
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
  const double ySign = y < 0.0 ? -1.0 : 1.0;
  hi = ySign * h;
  lo = ySign * l;
  error = std::fabs(h) * 0x1p-65;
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
TRANSFORM_ANGLES_INLINE bool roundedTangent(double x, double& out) {
  double hi;
  double lo;
  double error;
  return tangentParts(x, hi, lo, error) && roundsSurely(hi, lo, error, out);
}

TRANSFORM_ANGLES_INLINE bool roundedArcTangent2(double y, double x, double& out) {
  double hi;
  double lo;
  double error;
  return arcTangentParts(y, x, hi, lo, error) && roundsSurely(hi, lo, error, out);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points.

namespace angleInternals {

bool fastSinCos(double x, double& sineHi, double& sineLo, double& sineError, double& cosineHi,
                double& cosineLo, double& cosineError) {
  SinCosParts parts;
  if (!(std::fabs(x) >= kTiny) || !sinCosParts(x, parts)) {
    return false;
  }
  sineHi = parts.sineSign * parts.sh;
  sineLo = parts.sineSign * parts.sl;
  sineError = combineError(errorScale(parts.sineFirst, parts.sh), parts.reductionError);
  cosineHi = parts.cosineSign * parts.ch;
  cosineLo = parts.cosineSign * parts.cl;
  cosineError = combineError(errorScale(parts.cosineFirst, parts.ch), parts.reductionError);
  return true;
}

bool fastTangent(double x, double& hi, double& lo, double& error) {
  if (!(std::fabs(x) >= kTiny)) {
    return false;
  }
  return tangentParts(x, hi, lo, error);
}

bool fastArcTangent2(double y, double x, double& hi, double& lo, double& error) {
  if (!(std::isfinite(y) && std::isfinite(x)) || y == 0.0 || x == 0.0) {
    return false;
  }
  return arcTangentParts(y, x, hi, lo, error);
}

bool fastSinCosRounds(double x, bool& sineRounds, bool& cosineRounds) {
  sineRounds = cosineRounds = false;
  double sine;
  double cosine;
  return std::fabs(x) >= kTiny && roundedSinCos(x, sine, sineRounds, cosine, cosineRounds);
}

bool fastTangentRounds(double x) {
  double out;
  return std::fabs(x) >= kTiny && std::isfinite(x) && roundedTangent(x, out);
}

bool fastArcTangent2Rounds(double y, double x) {
  double out;
  return std::isfinite(y) && std::isfinite(x) && y != 0.0 && x != 0.0 &&
         roundedArcTangent2(y, x, out);
}

void accurateSinCos(double x, double& sine, double& cosine) {
  if (!(std::fabs(x) >= kTiny) || !std::isfinite(x)) {
    xform::detail::sinCos(x, sine, cosine);
    return;
  }
  accurateSinCosLoop(x, sine, false, cosine, false);
}

double accurateTangent(double x) {
  if (!(std::fabs(x) >= kTiny) || !std::isfinite(x)) {
    return tangent(x);
  }
  double out = 0.0;
  for (int fraction = kStartFraction;; fraction = nextFraction(fraction)) {
    if (accurateTangentAt(x, fraction, fraction == kMaxFraction, out)) {
      return out;
    }
  }
}

double accurateArcTangent2(double y, double x) {
  if (!(std::isfinite(y) && std::isfinite(x)) || y == 0.0 || x == 0.0) {
    return arcTangent2(y, x);
  }
  const ArcCase c = arcCase(std::fabs(y), std::fabs(x), x < 0.0);
  if (c.n == 0 && c.shift <= kTinyRatioShift) {
    const double magnitude = tinyArcTangent(c);
    return y < 0.0 ? -magnitude : magnitude;
  }
  double out = 0.0;
  for (int fraction = kStartFraction;; fraction = nextFraction(fraction)) {
    if (accurateArcTangent2At(y, x, fraction, fraction == kMaxFraction, out)) {
      return out;
    }
  }
}

}  // namespace angleInternals

void sinCos(double x, double& sine, double& cosine) {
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
  if (!roundedSinCos(x, sine, sineDone, cosine, cosineDone) || !sineDone || !cosineDone) {
    sinCosSlow(x, sine, sineDone, cosine, cosineDone);
  }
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

double tangent(double x) {
  if (!(std::fabs(x) >= kTiny)) {
    return std::isnan(x) ? x + x : x;
  }
  if (!std::isfinite(x)) {
    return x - x;
  }
  double out;
  if (roundedTangent(x, out)) {
    return out;
  }
  return angleInternals::accurateTangent(x);
}

double arcTangent2(double y, double x) {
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
  if (std::isinf(x)) {
    return x > 0.0 ? ySign * 0.0 : ySign * pi;
  }
  double out;
  if (roundedArcTangent2(y, x, out)) {
    return out;
  }
  return angleInternals::accurateArcTangent2(y, x);
}

}  // namespace detail
}  // namespace xform
