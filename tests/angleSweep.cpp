// The long check of the angle functions against MPFR, for CI: millions of
// arguments in the ranges that matter (within 2 pi, moderate, near multiples
// of pi/2, tiny, subnormal, large, anywhere), each result compared bit for bit
// with MPFR's correctly rounded one, and the fast path's error bound checked
// on the way. Usage: angleSweep [arguments per function, default 1000000]
// [seed]. Prints the mismatches (at most 20 of each) and a summary; exits 1 on
// any mismatch. tests/angleSweep.sh runs it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "angleSwitchPoints.h"
#include "mpfrReference.h"
#include "transform/angles.h"

namespace {

namespace angles = xform::detail;
using mpfrReference::Function;

const double kPi = 0x1.921fb54442d18p+1;

double fromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint64_t bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double argument(std::mt19937_64& random, int kind) {
  double x = 0.0;
  switch (kind % 8) {
    case 0:
    case 1:
      x = std::uniform_real_distribution<double>(-2 * kPi, 2 * kPi)(random);
      break;
    case 2:
      x = std::uniform_real_distribution<double>(-6000.0, 6000.0)(random);
      break;
    case 3: {
      const auto k = static_cast<double>(random() % (std::uint64_t{1} << (1 + random() % 50)));
      x = std::nextafter(k * (kPi / 2), static_cast<double>(random() % 3) - 1.0);
      break;
    }
    case 4:
      x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                     -static_cast<int>(random() % 1080));
      break;
    case 5:
      x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                     static_cast<int>(random() % 1025));
      break;
    default:
      x = fromBits(random() & 0x7FEFFFFFFFFFFFFFull);
      break;
  }
  return (random() & 1u) != 0 ? -x : x;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  const auto seed = static_cast<std::uint64_t>(argc > 2 ? std::atoll(argv[2]) : 1);
  std::mt19937_64 random(seed);
  const char* const names[] = {"sine", "cosine", "tangent", "arcTangent2"};
  long mismatches[4] = {0, 0, 0, 0};
  long overBound = 0;
  for (long i = 0; i < count; ++i) {
    const int kind = static_cast<int>(i % 8);
    const double x = argument(random, kind);
    // atan2: y from the same ranges, x within a few binades of it or anywhere.
    const double y = argument(random, kind + 3);
    double results[4];
    angles::sinCos(x, results[0], results[1]);
    results[2] = angles::tangent(x);
    results[3] = angles::arcTangent2(y, x);
    for (int f = 0; f < 4; ++f) {
      const double expected = mpfrReference::of(static_cast<Function>(f), x, y);
      const bool same = bitsOf(expected) == bitsOf(results[f]) ||
                        (std::isnan(expected) && std::isnan(results[f]));
      if (!same && ++mismatches[f] <= 20) {
        std::printf("%s(%a%s%a): %a, nearest %a\n", names[f], f == 3 ? y : x, f == 3 ? ", " : "",
                    f == 3 ? x : 0.0, results[f], expected);
      }
    }
    if (i % 16 == 0) {  // the fast path's bound, on a sixteenth of them
      for (int f = 0; f < 4; ++f) {
        const mpfrReference::FastPathCheck check =
            mpfrReference::checkFastPath(static_cast<Function>(f), x, y);
        if (check.made && check.distance > check.bound) {
          std::printf("fast %s of %a%s%a beyond its bound\n", names[f], f == 3 ? y : x,
                      f == 3 ? ", " : "", f == 3 ? x : 0.0);
          ++overBound;
        }
      }
    }
  }
  // Every switch point (tests/angleSwitchPoints.h), 64 doubles each side,
  // the arc tangent's at scalings across the exponent range; in the first
  // seed's process only.
  long switchWrong = 0;
  const std::vector<angleSwitchPoints::Point> points =
      seed != 1 ? std::vector<angleSwitchPoints::Point>{}
                : angleSwitchPoints::switchPoints(
                      64, {0, -1020, -900, -600, -300, -60, 60, 300, 600, 900, 1020});
  for (const angleSwitchPoints::Point& p : points) {
    const double expected = mpfrReference::of(p.function, p.x, p.y);
    double actual = 0.0;
    if (p.function == Function::arcTangent2) {
      actual = angles::arcTangent2(p.y, p.x);
    } else {
      double s;
      double c;
      angles::sinCos(p.x, s, c);
      actual = p.function == Function::sine     ? s
               : p.function == Function::cosine ? c
                                                : angles::tangent(p.x);
    }
    const mpfrReference::FastPathCheck check = mpfrReference::checkFastPath(p.function, p.x, p.y);
    const bool same =
        bitsOf(expected) == bitsOf(actual) || (std::isnan(expected) && std::isnan(actual));
    if ((!same || (check.made && !(check.distance <= check.bound))) && ++switchWrong <= 20) {
      std::printf("%s: %s(%a, %a): %a, nearest %a%s\n", p.where, mpfrReference::nameOf(p.function),
                  p.y, p.x, actual, expected, same ? " (fast path beyond its bound)" : "");
    }
  }
  std::printf("switch points: %ld wrong or beyond the bound in %zu\n", switchWrong, points.size());
  long total = overBound + switchWrong;
  for (int f = 0; f < 4; ++f) {
    std::printf("%s: %ld mismatches in %ld arguments\n", names[f], mismatches[f], count);
    total += mismatches[f];
  }
  std::printf("fast path beyond its bound: %ld\n", overBound);
  return total == 0 ? 0 : 1;
}
