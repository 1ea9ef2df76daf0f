#include "transform/anglesAccurate.h"

#include <cmath>
#include <cstdint>

#include "transform/angleTables.h"

// Unsigned fixed point on 32-bit limbs, least significant
// first. A number with F fraction limbs uses F + 1 limbs (one integer limb),
// and a "unit" is 2^-32F. Products are truncated, so each operation's error is
// below one unit; each routine's bound adds them up.

namespace xform::detail::accurate {
namespace {

namespace tables = angleTables;

using Limb = std::uint32_t;
using Wide = std::uint64_t;

// Why the precision stops rising. Each step's interval holds the exact value,
// which is never a midpoint (see angles.h; the one exception, an arc tangent
// at a subnormal midpoint, is rounded without this loop), so some precision
// always rounds surely: the loop ends. How soon depends on how close the
// value comes to a midpoint. For one double argument, the published
// searches for the worst cases of correct rounding in binary64 (Lefevre and
// Muller, 2001, and the searches for large arguments after them) find what
// the counting argument predicts: the worst sine, cosine, tangent and arc
// tangent need about twice the 53-bit precision and a few bits more, some
// 120 correct bits, well inside the second step's 192. (The fixed point is
// absolute, so a small result needs as many more bits as it lacks: the
// tangent of 0x1.dffffffffff1fp-22, 2^-132 from a midpoint, takes some 160,
// and many sines and tangents below 2^-18 take more than 128; the cases of
// tests/angleDeepCases.h fail if the steps stop at 128.) atan2 takes two
// doubles, and no exhaustive search covers their quotients: continued
// fractions put pairs within 2^-158 of a midpoint (tests/angleDeepSearch.cpp;
// four of those near pi/2 and pi, where the sum n pi/4 + atan v is absolute,
// need more than 128 bits), and nothing bounds how much closer a pair can
// come.
// So the steps go on doubling to 1280 bits, which only a value within about
// 2^-1200 of a midpoint would exhaust, and there the result is rounded from
// the interval's middle.
constexpr int kStartFraction = 3;  // 96 bits: the usual first and last try
constexpr int kMaxFraction = 40;   // 1280 bits
constexpr int kLimbs = 2 * kMaxFraction + 8;

struct Fixed {
  Limb limb[kLimbs];
};

#if defined(TRANSFORM_ANGLES_TRACE) && TRANSFORM_ANGLES_TRACE
struct TraceState {
  TraceHook hook = nullptr;
  void* context = nullptr;
  bool everyPrecision = false;
};
TraceState& traceState() {
  static TraceState state;
  return state;
}
bool traceEveryPrecision() { return traceState().everyPrecision; }
void trace(const char* step, int fraction, const Fixed& value, int limbCount, Limb error,
           int exponent, int side = 0, unsigned quadrant = 0, bool negative = false, Wide num = 0,
           Wide den = 0, int shift = 0) {
  if (traceState().hook != nullptr) {
    const TraceStep t{step, fraction, value.limb, limbCount, error, exponent,
                      side, quadrant, negative,   num,       den,   shift};
    traceState().hook(t, traceState().context);
  }
}
#define TRANSFORM_TRACE(...) trace(__VA_ARGS__)
#else
constexpr bool traceEveryPrecision() { return false; }
#define TRANSFORM_TRACE(...) static_cast<void>(0)
#endif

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

}  // namespace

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

namespace {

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

// sin x and cos x of a finite x with |x| >= 2^-27, at `fraction` limbs: each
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
  TRANSFORM_TRACE("reduction", fraction, reduction.r, n, reduction.error, -32 * fraction, 0,
                  reduction.quadrant, reduction.negative);
  TRANSFORM_TRACE("sine", fraction, s, n, error, -32 * fraction);
  TRANSFORM_TRACE("cosine", fraction, c, n, error, -32 * fraction);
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
  for (int fraction = kStartFraction;; fraction = nextFraction(fraction)) {
    accurateSinCosAt(x, fraction, fraction == kMaxFraction, sine, sineDone, cosine, cosineDone);
    if ((sineDone && cosineDone && !traceEveryPrecision()) || fraction == kMaxFraction) {
      return;
    }
  }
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
  TRANSFORM_TRACE("reduction", fraction, reduction.r, n, reduction.error, -32 * fraction, 0,
                  reduction.quadrant, reduction.negative);
  TRANSFORM_TRACE("sine", fraction, s, n, error, -32 * fraction);
  TRANSFORM_TRACE("cosine", fraction, c, n, error, -32 * fraction);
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
  if (!force) {
    TRANSFORM_TRACE("tangentLow", fraction, qLow, n + fraction, 0, -32 * fraction, -1);
    TRANSFORM_TRACE("tangentHigh", fraction, qHigh, n + fraction, 0, -32 * fraction, 1);
  }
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
  Limb error = static_cast<Limb>(6 * count + 16);
  TRANSFORM_TRACE("arcSeries", fraction, sum, n, error, c.shift - 32 * fraction, 0, 0, false, c.num,
                  c.den, c.shift);
  if (force) {
    error = 0;
  }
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
  if (!force) {
    TRANSFORM_TRACE("arcTangent", fraction, value, n, error, -32 * fraction);
  }
  if (!roundInterval(value, error, n, -32 * fraction, magnitude)) {
    return false;
  }
  out = sign * magnitude;
  return true;
}

}  // namespace

void sinCos(double x, double& sine, bool sineDone, double& cosine, bool cosineDone) {
  accurateSinCosLoop(x, sine, sineDone, cosine, cosineDone);
}

double tangent(double x) {
  double out = 0.0;
  bool done = false;
  for (int fraction = kStartFraction;; fraction = nextFraction(fraction)) {
    double v;
    if (accurateTangentAt(x, fraction, fraction == kMaxFraction, v) && !done) {
      out = v;
      done = true;
    }
    if ((done && !traceEveryPrecision()) || fraction == kMaxFraction) {
      return out;
    }
  }
}

double arcTangent2(double y, double x) {
  const ArcCase c = arcCase(std::fabs(y), std::fabs(x), x < 0.0);
  if (c.n == 0 && c.shift <= kTinyRatioShift) {
    const double magnitude = tinyArcTangent(c);
    return y < 0.0 ? -magnitude : magnitude;
  }
  double out = 0.0;
  bool done = false;
  for (int fraction = kStartFraction;; fraction = nextFraction(fraction)) {
    double v;
    if (accurateArcTangent2At(y, x, fraction, fraction == kMaxFraction, v) && !done) {
      out = v;
      done = true;
    }
    if ((done && !traceEveryPrecision()) || fraction == kMaxFraction) {
      return out;
    }
  }
}

#if defined(TRANSFORM_ANGLES_TRACE) && TRANSFORM_ANGLES_TRACE
void setTrace(TraceHook hook, void* context, bool everyPrecision) {
  traceState() = TraceState{hook, context, everyPrecision};
}
#endif

}  // namespace xform::detail::accurate
