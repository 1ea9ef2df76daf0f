// Finds arguments whose sine, cosine, tangent or arc tangent lies very close
// to the midpoint between two doubles, the cases where rounding is hardest,
// and prints them as the table tests/angleHardCases.h. Run once by hand:
//   build/tests/angleHardSearch > tests/angleHardCases.h && clang-format -i tests/angleHardCases.h
// Two sources: the closest of many random arguments (midpoint distances near
// 2^-24 ulp), and small arguments where the result is x minus a small
// correction (sin, tan, atan2 near x; cos near 1): there the distance to the
// midpoint drifts slowly from one double to the next, so stepping to where it
// crosses one half gives distances near 2^-40 ulp and below, which the
// multiprecision path must raise its precision for.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

enum Function { kSin, kCos, kTan, kAtan2 };
const char* const kNames[] = {"sine", "cosine", "tangent", "arcTangent2"};

// How far f(y, x) is from the nearest midpoint, in ulps of the result (0 to 0.5).
double midpointDistance(Function f, double y, double x) {
  mpfr_t a;
  mpfr_t b;
  mpfr_t r;
  mpfr_inits2(300, a, b, r, static_cast<mpfr_ptr>(nullptr));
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
  // Scale so that one ulp of the rounded result is 1 (normal results only).
  mpfr_abs(r, r, MPFR_RNDN);
  const long exponent = mpfr_get_exp(r);  // r in [2^(e-1), 2^e)
  mpfr_mul_2si(r, r, 53 - exponent, MPFR_RNDN);
  mpfr_frac(r, r, MPFR_RNDN);
  const double fraction = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return std::fabs(fraction - 0.5);
}

struct Case {
  Function f;
  double y;
  double x;
  double distance;
};

// Steps through the doubles from `start` towards where the distance from the
// midpoint crosses zero, assuming it changes slowly, and keeps the closest.
Case drift(Function f, double start) {
  double x = start;
  double y = 1.0;
  auto at = [&](double v) {
    return f == kAtan2 ? midpointDistance(f, v, 1.0) : midpointDistance(f, y, v);
  };
  Case best{f, f == kAtan2 ? x : y, f == kAtan2 ? 1.0 : x, at(x)};
  for (int round = 0; round < 6; ++round) {
    const double d0 = at(x);
    const double next = std::nextafter(x, 1.0);
    const double d1 = at(next);
    const double slope = d1 - d0;
    if (slope == 0.0) {
      break;
    }
    // The distance is |g - 1/2| with g drifting; move to where it vanishes.
    double steps = -d0 / slope;
    if (std::fabs(steps) > 1e12) {
      steps = steps > 0 ? 1e12 : -1e12;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) +
                                      static_cast<std::int64_t>(std::llround(steps)));
    std::memcpy(&x, &bits, sizeof bits);
  }
  for (int k = -64; k <= 64; ++k) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    double v;
    bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) + k);
    std::memcpy(&v, &bits, sizeof v);
    const double d = at(v);
    if (d < best.distance) {
      best = Case{f, f == kAtan2 ? v : y, f == kAtan2 ? 1.0 : v, d};
    }
  }
  return best;
}

}  // namespace

int main() {
  std::vector<Case> cases;
  // Small arguments, each binade from 2^-26 to 2^-12, a few starts each.
  for (int f = kSin; f <= kAtan2; ++f) {
    for (int e = -26; e <= -12; e += 2) {
      for (double start : {1.1, 1.37, 1.61, 1.83}) {
        cases.push_back(drift(static_cast<Function>(f), std::ldexp(start, e)));
      }
    }
  }
  // The closest of many random arguments: within 2 pi, up to 2^30, anywhere.
  std::mt19937_64 random(20261213);
  for (int f = kSin; f <= kAtan2; ++f) {
    std::vector<Case> found;
    for (int i = 0; i < 300000; ++i) {
      double x;
      double y = 1.0;
      if (i % 3 == 0) {
        x = std::uniform_real_distribution<double>(-6.3, 6.3)(random);
      } else if (i % 3 == 1) {
        x = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(random),
                       static_cast<int>(random() % 30));
      } else {
        std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;
        std::memcpy(&x, &bits, sizeof x);
      }
      if (f == kAtan2) {
        y = std::uniform_real_distribution<double>(-4.0, 4.0)(random);
        x = std::uniform_real_distribution<double>(-4.0, 4.0)(random);
      }
      const double d = midpointDistance(static_cast<Function>(f), y, x);
      found.push_back(Case{static_cast<Function>(f), y, x, d});
    }
    std::partial_sort(found.begin(), found.begin() + 12, found.end(),
                      [](const Case& a, const Case& b) { return a.distance < b.distance; });
    cases.insert(cases.end(), found.begin(), found.begin() + 12);
  }
  // The double nearest a multiple of pi/2 (6381956970095103 2^797): its
  // remainder is about 2^-61, the smallest there is, a test of the reduction.
  const double nearMultiple = std::ldexp(6381956970095103.0, 797);
  for (int f = kSin; f <= kTan; ++f) {
    cases.push_back(Case{static_cast<Function>(f), 1.0, nearMultiple,
                         midpointDistance(static_cast<Function>(f), 1.0, nearMultiple)});
  }
  // Arguments within 2 pi where this machine's libm sine or cosine is not the
  // double nearest (for the rotation tests).
  std::vector<double> misses;
  for (int i = 0; misses.size() < 16 && i < 10000000; ++i) {
    const double x = std::uniform_real_distribution<double>(-6.3, 6.3)(random);
    mpfr_t a;
    mpfr_t r;
    mpfr_init2(a, 53);
    mpfr_init2(r, 53);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_sin(r, a, MPFR_RNDN);
    const bool sineWrong = mpfr_get_d(r, MPFR_RNDN) != std::sin(x);
    mpfr_cos(r, a, MPFR_RNDN);
    const bool cosineWrong = mpfr_get_d(r, MPFR_RNDN) != std::cos(x);
    mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
    if (sineWrong || cosineWrong) {
      misses.push_back(x);
    }
  }
  std::printf(
      "// Generated by tests/angleHardSearch.cpp (see there); do not edit.\n"
      "// Arguments whose exact result lies within the given distance (in ulps of\n"
      "// the result) of a midpoint between two doubles.\n"
      "#pragma once\n\n"
      "struct AngleHardCase {\n"
      "  const char* function;  // sine, cosine, tangent or arcTangent2 (of y, x)\n"
      "  double y;\n"
      "  double x;\n"
      "  double distance;\n"
      "};\n\n"
      "const AngleHardCase kAngleHardCases[] = {\n");
  for (const Case& c : cases) {
    std::printf("    {\"%s\", %a, %a, %.3g},\n", kNames[c.f], c.y, c.x, c.distance);
  }
  std::printf("};\n\n");
  std::printf(
      "// Arguments where the libm of the machine that made this table (glibc,\n"
      "// x86-64) returned a sine or cosine other than the double nearest.\n"
      "const double kLibmMisses[] = {\n");
  for (double x : misses) {
    std::printf("    %a,\n", x);
  }
  std::printf("};\n");
  return 0;
}
