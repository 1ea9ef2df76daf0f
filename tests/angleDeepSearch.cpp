// Finds arguments whose sine, cosine, tangent or arc tangent lies within
// 2^-100 (relative) of a midpoint between two doubles, or closer, far closer
// than the random and drifting searches of angleHardSearch.cpp reach, and
// prints them as the table tests/angleDeepCases.h. They tell whether the
// multiprecision path raises its precision far enough: stopped at 128 bits,
// it rounds some of them wrongly. Run by hand (a few minutes, niced):
//   build/tests/angleDeepSearch > tests/angleDeepCases.h && clang-format -i tests/angleDeepCases.h
// An optional argument, the highest binade searched in full (default -18),
// trades time for cases: each binade up costs four times more.
//
// Arc tangent: atan(y/x) = M exactly when y/x = tan M. For a midpoint M,
// the convergents p/q of tan M's continued fraction are the closest
// quotients of integers their size; the last with p and q below 2^53 is a
// quotient of two doubles within 1/(q q') of tan M, q' the next
// denominator, so a large next partial quotient a brings it within about
// 2^-106 / a. One midpoint in twenty reaches 2^-110, one in a few hundred
// thousand 2^-125: of 40000 random midpoints in each range, the closest are
// kept. M beyond pi/2 comes from x < 0, and the ranges cover every case of
// the accurate path's reduction (v = y/x, x/y or (y - x)/(y + x); n pi/4
// for n from 0 to 4). None of those fails at 128 bits: below pi/4 the path's
// sum is scaled by v's exponent (relative), and the closest lie some 170
// units of its last place from their midpoints; above, n pi/4 +- atan(v) is
// absolute, and the value forced at 128 bits is off by about 2 units of
// 2^-128 at most (n times pi/4's truncation, 0.16 units each, the shift's
// and the series'), while the closest case, 2^-127.5 from its midpoint, lies
// 2.2 units away. Near pi/2 and pi the same quotients come far closer: for
// M = k pi/2 +- t, atan moves by y/x's relative error times about t, so
// midpoints 2^-31 to 2^-30 from pi/2 (either side) and pi come within about
// 2^-137, the closest of 40000 within 2^-148 or so, which the absolute sum
// at 128 bits cannot tell apart. A truncating path errs one way, so of these
// the closest on each side of the midpoint are kept.
//
// Sine, cosine, tangent: one argument, so no such freedom. For small x the
// result is x (or 1) less a correction G(x) that grows slowly from one
// double to the next (about x^3/6 for the sine, x^3/3 for the tangent,
// x^2/2 for the cosine, in ulps of the result); the result is a midpoint
// where G crosses a half integer. Every crossing in each binade from 2^-26
// (2^-27 for the cosine) up to the one given is solved for in long double
// and the doubles beside it are measured with MPFR: a complete search of
// those binades. Its closest cases follow the counting estimate, about
// 2 d 2^52 per binade within d ulps, so 2^-110 relative (d = 2^-57) turns up
// about once in twenty binades, except where the argument has few bits
// (below). For the sine and tangent that is enough to need more than 128
// bits all the same: the accurate path's fixed point is absolute, and a
// result near 2^-24 within 2^-105 of a midpoint, relative, is within 2^-129
// of it. The cosine near 1 has no such lever, nor any short family (x^2/2
// and x^4/24 of an argument of few bits never sum to an odd multiple of
// 2^-54): its cases stay near the estimate. Nor has it one elsewhere, by
// counting: below pi/4 a cosine lies within 2^-126 (a few units at 128
// bits) of a midpoint with chance 2^-72, 2^-20 per binade of arguments;
// above, the arguments in [2^e, 2^(e+1)) whose cosine lies in
// [2^E, 2^(E+1)), near odd multiples of pi/2, number 2^(E+53)/pi, each within
// 2^-126 with chance 2^(-73-E): 2^-22 per pair (e, E), whatever E, and
// some 2^-6 over all 2^16 pairs. So no cosine of a double is expected to need
// more than 128 bits. Within 2^-110 relative, near 1, the complete search
// expects 2^-4 per binade, each binade up costing four times more; near the
// multiples the same 2^-4 per binade of arguments spreads over all E, with no
// series to follow from one argument to the next.
// Above the full binades, to 2^-5, only the crossings next to arguments of
// few bits (t 2^f, t odd below 2^14) are measured: where G's leading term
// is a short fraction, the following terms can cancel and leave the result
// far closer to a midpoint than chance (the tangent at 0x1.dffffffffff1fp-22
// lies within 2^-132 of one).
// Last, the doubles nearest multiples of pi/2 from the continued fraction
// of 2^e 2/pi: results of 2^-53 to 2^-62, a test of the reduction.
//
// Every kept case is measured again at 2000 bits; the table gives log2 of
// |f - M| / |f|.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

enum Function { kSin, kCos, kTan, kAtan2 };
const char* const kNames[] = {"sine", "cosine", "tangent", "arcTangent2"};

void evaluate(Function f, mpfr_ptr r, double y, double x) {
  mpfr_t a;
  mpfr_t b;
  mpfr_init2(a, 53);
  mpfr_init2(b, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  switch (f) {
    case kSin:
      mpfr_sin(r, a, MPFR_RNDN);
      break;
    case kCos:
      mpfr_cos(r, a, MPFR_RNDN);
      break;
    case kTan:
      mpfr_tan(r, a, MPFR_RNDN);
      break;
    case kAtan2:
      mpfr_atan2(r, b, a, MPFR_RNDN);
      break;
  }
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
}

struct Measure {
  double log2Distance;  // log2(|f - M| / |f|), M the nearest midpoint
  double rounded;       // the double nearest f
  bool above;           // |f| > M
};

// f's distance from the nearest midpoint of doubles, relative, computed at
// `precision` bits (normal results only).
Measure measure(Function f, double y, double x, mpfr_prec_t precision) {
  mpfr_t r;
  mpfr_t low;
  mpfr_t d;
  mpfr_init2(r, precision);
  mpfr_init2(low, 53);
  mpfr_init2(d, precision);
  evaluate(f, r, y, x);
  Measure out{};
  out.rounded = mpfr_get_d(r, MPFR_RNDN);
  mpfr_abs(r, r, MPFR_RNDN);
  mpfr_set(low, r, MPFR_RNDZ);  // the double below |f|
  // M = low + ulp/2; d = |f| - M, exact at this precision.
  mpfr_sub(d, r, low, MPFR_RNDN);
  mpfr_sub_d(d, d, std::ldexp(1.0, static_cast<int>(mpfr_get_exp(low)) - 54), MPFR_RNDN);
  if (mpfr_zero_p(d)) {
    out.log2Distance = -HUGE_VAL;
  } else {
    out.above = mpfr_sgn(d) > 0;
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_div(d, d, r, MPFR_RNDN);
    mpfr_log2(d, d, MPFR_RNDN);
    out.log2Distance = mpfr_get_d(d, MPFR_RNDN);
  }
  mpfr_clears(r, low, d, static_cast<mpfr_ptr>(nullptr));
  return out;
}

struct Case {
  Function f;
  double y;
  double x;
  double log2Distance;
  const char* method;
  bool above = false;  // the result lies above its midpoint, in magnitude
};

// Keeps the `count` closest of `found` (ties by argument, so the table does
// not depend on the order of the search).
void keepClosest(std::vector<Case>& out, std::vector<Case> found, std::size_t count) {
  std::sort(found.begin(), found.end(), [](const Case& a, const Case& b) {
    if (a.log2Distance != b.log2Distance) {
      return a.log2Distance < b.log2Distance;
    }
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  for (std::size_t i = 0; i < found.size() && i < count; ++i) {
    out.push_back(found[i]);
  }
}

// The `count` closest on each side of their midpoints: a path that
// truncates errs one way, so only the cases on the other side show it.
void keepClosestEachSide(std::vector<Case>& out, const std::vector<Case>& found,
                         std::size_t count) {
  for (const bool above : {false, true}) {
    std::vector<Case> side;
    for (const Case& c : found) {
      if (c.above == above) {
        side.push_back(c);
      }
    }
    keepClosest(out, side, count);
  }
}

// ---------------------------------------------------------------------------
// Arc tangent: continued fractions of tan M.

// The last convergent p/q of v's continued fraction (v > 0, at v's
// precision) with p, q < 2^53; false if there is none.
bool lastConvergent(mpfr_srcptr v, double& p, double& q) {
  const mpfr_prec_t precision = mpfr_get_prec(v);
  mpfr_t rest;
  mpfr_t whole;
  mpfr_init2(rest, precision);
  mpfr_init2(whole, precision);
  mpfr_set(rest, v, MPFR_RNDN);
  // p_k = a_k p_(k-1) + p_(k-2), likewise q; integers below 2^53 are exact in
  // doubles, and a step that would leave them ends the expansion.
  long double p1 = 1.0L;
  long double q1 = 0.0L;
  long double p2 = 0.0L;
  long double q2 = 1.0L;
  bool any = false;
  for (int k = 0; k < 200; ++k) {
    mpfr_floor(whole, rest);
    if (mpfr_cmp_d(whole, 0x1p60) >= 0) {
      break;
    }
    const double a = mpfr_get_d(whole, MPFR_RNDN);
    const long double pn = static_cast<long double>(a) * p1 + p2;
    const long double qn = static_cast<long double>(a) * q1 + q2;
    if (pn >= 0x1p53L || qn >= 0x1p53L) {
      break;
    }
    p2 = p1;
    q2 = q1;
    p1 = pn;
    q1 = qn;
    any = q1 > 0.0L;
    mpfr_sub(rest, rest, whole, MPFR_RNDN);
    if (mpfr_zero_p(rest)) {
      break;
    }
    mpfr_ui_div(rest, 1, rest, MPFR_RNDN);
  }
  p = static_cast<double>(p1);
  q = static_cast<double>(q1);
  mpfr_clears(rest, whole, static_cast<mpfr_ptr>(nullptr));
  return any;
}

// Midpoints M in [low, high) at random, y/x from tan M's continued fraction.
// Only quotients within 2^quotientBound of tan M, relative, are measured in
// full; the closest `keep` of them are kept, or with `eachSide` the closest
// `keep` on each side of their midpoints.
void arcTangentCases(std::vector<Case>& out, std::mt19937_64& random, double low, double high,
                     int tries, int quotientBound, std::size_t keep, bool eachSide) {
  std::vector<Case> found;
  mpfr_t m;
  mpfr_t t;
  mpfr_t error;
  mpfr_init2(m, 64);
  mpfr_init2(t, 320);
  mpfr_init2(error, 320);
  for (int i = 0; i < tries; ++i) {
    const double v = std::uniform_real_distribution<double>(low, high)(random);
    int exponent;
    std::frexp(v, &exponent);
    // The midpoint just above v: v's bits, then a 1 in the 54th place.
    mpfr_set_d(m, v, MPFR_RNDN);
    mpfr_add_d(m, m, std::ldexp(1.0, exponent - 54), MPFR_RNDN);  // exact at 64 bits
    mpfr_tan(t, m, MPFR_RNDN);
    const bool xNegative = mpfr_sgn(t) < 0;
    mpfr_abs(t, t, MPFR_RNDN);
    // Scale tan M to [1/2, 1) so that both p and q use all their bits.
    const long scale = mpfr_get_exp(t);
    mpfr_mul_2si(t, t, -scale, MPFR_RNDN);
    double p;
    double q;
    if (!lastConvergent(t, p, q)) {
      continue;
    }
    // |p/q - t| / t, relative; atan2's distance from M, relative, is as much
    // times tan M / ((1 + tan^2 M) M): about 1, but t / M where M = k pi/2 +- t.
    mpfr_mul_d(error, t, q, MPFR_RNDN);
    mpfr_sub_d(error, error, p, MPFR_RNDN);
    mpfr_div_d(error, error, p, MPFR_RNDN);
    if (mpfr_zero_p(error) || mpfr_get_exp(error) > quotientBound) {
      continue;
    }
    // Spread the two exponents a little: only their difference counts.
    const int shift = static_cast<int>(random() % 64) - 32;
    const double y = std::ldexp(p, static_cast<int>(scale) + shift - 52);
    const double x = std::ldexp(xNegative ? -q : q, shift - 52);
    const Measure distance = measure(kAtan2, y, x, 400);
    found.push_back(Case{kAtan2, y, x, distance.log2Distance, "convergent", distance.above});
  }
  mpfr_clears(m, t, error, static_cast<mpfr_ptr>(nullptr));
  if (eachSide) {
    keepClosestEachSide(out, found, keep);
  } else {
    keepClosest(out, found, keep);
  }
}

// ---------------------------------------------------------------------------
// Sine, cosine, tangent of small arguments: the half-integer crossings.

// G(x), the correction in ulps of the result: sine x = x - G u, tangent
// x = x + G u (u the ulp of x), cosine x = 1 - G 2^-53. Series to x^19
// (the tangent's to x^17), within 2^-64 of G below x = 2^-4.
long double correction(Function f, long double x, int ulpExponent) {
  // The tangent's coefficients from x^3: 2^(2k) (2^(2k) - 1) |B_2k| / (2k)!.
  static const long double kTangent[] = {
      1.0L / 3,         2.0L / 15,          17.0L / 315,           62.0L / 2835,
      1382.0L / 155925, 21844.0L / 6081075, 929569.0L / 638512875, 6404582.0L / 10854718875};
  const long double x2 = x * x;
  long double g = 0.0L;
  switch (f) {
    case kSin:
    case kCos: {
      // sine: x^3/3! - x^5/5! + ...; cosine: x^2/2! - x^4/4! + ...
      long double term = f == kSin ? x * x2 / 6 : x2 / 2;
      int k = f == kSin ? 3 : 2;
      for (int i = 0; i < 9; ++i, k += 2) {
        g += (i % 2) == 0 ? term : -term;
        term *= x2 / ((k + 1) * (k + 2));
      }
      break;
    }
    case kTan: {
      long double power = x * x2;
      for (const long double c : kTangent) {
        g += c * power;
        power *= x2;
      }
      break;
    }
    case kAtan2:
      break;
  }
  return std::ldexp(g, -ulpExponent);
}

// m (x = m 2^e) where G crosses `target`, by Newton's method from `m`, kept
// within [low, high]: G is increasing there.
long double solveCrossing(Function f, int e, int ulpExponent, long double target, long double m,
                          long double low, long double high) {
  auto g = [&](long double v) { return correction(f, std::ldexp(v, e), ulpExponent); };
  for (int step = 0; step < 8; ++step) {
    const long double h = std::max(1.0L, m * 0x1p-30L);
    const long double slope = (g(m + h) - g(m)) / h;
    m -= (g(m) - target) / slope;
    m = std::min(std::max(m, low), high);
  }
  return m;
}

// Every crossing of G with a half integer for x in [2^binade, 2^(binade+1)),
// each of the two doubles beside it measured; the closest `keep` are kept.
void smallArgumentCases(std::vector<Case>& out, Function f, int binade, std::size_t keep) {
  const int e = binade - 52;  // x = m 2^e
  const int ulpExponent = f == kCos ? -53 : e;
  auto g = [&](long double m) { return correction(f, std::ldexp(m, e), ulpExponent); };
  const long double mLow = 0x1p52L;
  const long double mHigh = 0x1p53L - 1;
  const long double gLow = g(mLow);
  const long double gHigh = g(mHigh);
  std::vector<Case> found;
  long double m = mLow;
  for (long double j = std::ceil(gLow - 0.5L); j + 0.5L <= gHigh; j += 1.0L) {
    m = solveCrossing(f, e, ulpExponent, j + 0.5L, m, mLow, mHigh);
    const long double base = std::floor(m);
    for (long double k = base - 1; k <= base + 1; k += 1.0L) {
      if (k < mLow || k > mHigh) {
        continue;
      }
      const double x = std::ldexp(static_cast<double>(k), e);
      found.push_back(Case{f, 1.0, x, measure(f, 1.0, x, 320).log2Distance, "crossing"});
    }
    if (found.size() > 4 * keep + 4096) {
      std::vector<Case> kept;
      keepClosest(kept, found, keep);
      found = kept;
    }
  }
  keepClosest(out, found, keep);
}

// Above those binades, the crossings nearest arguments of few bits, x = t 2^f
// with t odd below 2^14: where G's leading term (t^3 or t^2 times a power of
// two, over 6, 3 or 2) is a half integer or near one, the crossing lies
// a few ulps from x, and there the following terms, short too, can leave
// the result far closer to a midpoint than chance would (the worst cases
// of correct rounding for small arguments are of this kind).
void fewBitCases(std::vector<Case>& out, Function f, int firstBinade, int lastBinade,
                 std::size_t keep) {
  std::vector<Case> found;
  for (int binade = firstBinade; binade <= lastBinade; ++binade) {
    const int e = binade - 52;
    const int ulpExponent = f == kCos ? -53 : e;
    for (int bits = 1; bits <= 14; ++bits) {
      for (std::int64_t t = (std::int64_t{1} << (bits - 1)) | 1; t < (std::int64_t{1} << bits);
           t += 2) {
        const long double m0 = std::ldexp(static_cast<long double>(t), 53 - bits);
        const long double g0 = correction(f, std::ldexp(m0, e), ulpExponent);
        const long double target = std::floor(g0) + 0.5L;
        const long double window = 0x1p24L;
        const long double m =
            solveCrossing(f, e, ulpExponent, target, m0, m0 - window, m0 + window);
        const long double base = std::floor(m);
        for (long double k = base - 1; k <= base + 1; k += 1.0L) {
          if (k < 0x1p52L || k >= 0x1p53L || std::fabs(k - m) > window / 2) {
            continue;
          }
          const double x = std::ldexp(static_cast<double>(k), e);
          found.push_back(Case{f, 1.0, x, measure(f, 1.0, x, 320).log2Distance, "few bits"});
        }
      }
    }
  }
  keepClosest(out, found, keep);
}

// ---------------------------------------------------------------------------
// Near-multiples of pi/2: x = m 2^e with m/(k 2^-e) a convergent of pi/2.

void nearMultipleCases(std::vector<Case>& out, std::size_t keep) {
  mpfr_t halfPi;
  mpfr_t scaled;
  mpfr_init2(halfPi, 3000);
  mpfr_init2(scaled, 3000);
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  std::vector<Case> found[3];
  for (int e = -52; e <= 970; e += 1) {
    // x = m 2^e near k pi/2: m/k near (pi/2) 2^-e; m < 2^53.
    mpfr_mul_2si(scaled, halfPi, -e, MPFR_RNDN);
    mpfr_t inverse;
    mpfr_init2(inverse, 3000);
    mpfr_ui_div(inverse, 1, scaled, MPFR_RNDN);  // k/m
    // m v is near an integer when m frac(v) is: k's size does not matter.
    mpfr_frac(inverse, inverse, MPFR_RNDN);
    double k;
    double m;
    if (lastConvergent(inverse, k, m) && m >= 0x1p52) {
      const double x = std::ldexp(m, e);
      for (int f = kSin; f <= kTan; ++f) {
        const Function fn = static_cast<Function>(f);
        found[f].push_back(Case{fn, 1.0, x, measure(fn, 1.0, x, 2400).log2Distance, "multiple"});
      }
    }
    mpfr_clear(inverse);
  }
  for (auto& list : found) {
    keepClosest(out, list, keep);
  }
  mpfr_clears(halfPi, scaled, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  const int topBinade = argc > 1 ? std::atoi(argv[1]) : -18;
  std::vector<Case> cases;
  std::mt19937_64 random(20261213);
  // Arc tangent: each range of the reduction, tiny quotients too.
  const double ranges[][2] = {{0x1p-40, 0x1p-39}, {0x1p-20, 0x1p-19}, {0.05, 0.39},
                              {0.42, 0.78},       {0.8, 1.15},        {1.2, 1.56},
                              {1.6, 1.9},         {2.0, 2.7},         {2.8, 3.14}};
  for (const auto& range : ranges) {
    arcTangentCases(cases, random, range[0], range[1], 40000, -116, 4, false);
  }
  // Within 2^-31 to 2^-30 of pi/2 (either side) and of pi: y/x, typically
  // within 2^-106 of tan M, relative (pairs beyond 2^-98 are dropped), puts
  // atan2 within about 2^-137 of M.
  const double halfPi = 0x1.921fb54442d18p+0;
  const double pi = 0x1.921fb54442d18p+1;
  const double nearMultiples[][2] = {{halfPi - 0x1p-30, halfPi - 0x1p-31},
                                     {halfPi + 0x1p-31, halfPi + 0x1p-30},
                                     {pi - 0x1p-30, pi - 0x1p-31}};
  for (const auto& range : nearMultiples) {
    arcTangentCases(cases, random, range[0], range[1], 40000, -98, 2, true);
  }
  for (int f = kSin; f <= kTan; ++f) {
    for (int binade = f == kCos ? -27 : -26; binade <= topBinade; ++binade) {
      smallArgumentCases(cases, static_cast<Function>(f), binade, 3);
    }
  }
  for (int f = kSin; f <= kTan; ++f) {
    fewBitCases(cases, static_cast<Function>(f), topBinade + 1, -5, 3);
  }
  nearMultipleCases(cases, 2);
  std::printf(
      "// Generated by tests/angleDeepSearch.cpp (see there); do not edit.\n"
      "// Arguments whose exact result lies very close to a midpoint between two\n"
      "// doubles, with the double nearest it and log2 of the distance relative\n"
      "// to the result (-110: within 2^-110 of it); how each was found.\n"
      "#pragma once\n\n"
      "struct AngleDeepCase {\n"
      "  const char* function;  // sine, cosine, tangent or arcTangent2 (of y, x)\n"
      "  double y;\n"
      "  double x;\n"
      "  double expected;\n"
      "};\n\n"
      "const AngleDeepCase kAngleDeepCases[] = {\n");
  for (const Case& c : cases) {
    const Measure m = measure(c.f, c.y, c.x, 2000);
    std::printf("    {\"%s\", %a, %a, %a},  // %.1f, %s\n", kNames[c.f], c.y, c.x, m.rounded,
                m.log2Distance, c.method);
  }
  std::printf("};\n");
  return 0;
}
