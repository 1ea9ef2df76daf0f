// The library's sine, cosine, tangent and arc tangent against MPFR's
// correctly rounded ones: every result must be the same double, bit for bit.
// The long sweep over millions of arguments is tests/angleSweep.cpp.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "angleDeepCases.h"
#include "angleHardCases.h"
#include "angleSwitchPoints.h"
#include "mpfrReference.h"
#include "testSupport.h"
#include "transform/angles.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

namespace angles = xform::detail;
using mpfrReference::Function;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 0x1.921fb54442d18p+1;  // the doubles nearest pi and its fractions
const double kHalfPi = 0x1.921fb54442d18p+0;
const double kQuarterPi = 0x1.921fb54442d18p-1;
const double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;
const double kTiny = 0x1p-1074;

using xform::detail::Path;
namespace internals = xform::detail::angleInternals;

// The function on the route for path, or the public one.
double ours(Function f, double x, double y, Path path) {
  double s;
  double c;
  switch (f) {
    case Function::sine:
    case Function::cosine:
      internals::sinCosOn(path, x, s, c);
      return f == Function::sine ? s : c;
    case Function::tangent:
      return internals::tangentOn(path, x);
    case Function::arcTangent2:
      break;
  }
  return internals::arcTangent2On(path, y, x);
}

double ours(Function f, double x, double y) {
  switch (f) {
    case Function::sine:
      return angles::sine(x);
    case Function::cosine:
      return angles::cosine(x);
    case Function::tangent:
      return angles::tangent(x);
    case Function::arcTangent2:
      break;
  }
  return angles::arcTangent2(y, x);
}

// The paths whose routes differ: plain, and fma where the processor runs it
// (the dispatch test checks that against the processor itself).
std::vector<Path> routes() {
  std::vector<Path> out{Path::plain};
  if (xform::detail::canRun(Path::fma)) {
    out.push_back(Path::fma);
  }
  return out;
}

// The multiprecision path alone, at its first precision and raising it.
double accurateAlone(Function f, double x, double y) {
  switch (f) {
    case Function::sine:
    case Function::cosine: {
      double s;
      double c;
      internals::accurateSinCos(x, s, c);
      return f == Function::sine ? s : c;
    }
    case Function::tangent:
      return internals::accurateTangent(x);
    case Function::arcTangent2:
      break;
  }
  return internals::accurateArcTangent2(y, x);
}

std::string hex(double v) {
  std::ostringstream out;
  out << std::hexfloat << v;
  return out.str();
}

// Arguments over the whole range of doubles, both signs: any bit pattern,
// tiny and subnormal, near multiples of pi/2 (and the doubles next to them),
// within 2 pi, moderate, large, and the largest.
std::vector<double> wideArguments(std::uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    double x = 0.0;
    switch (i % 7) {
      case 0:
        x = fromBits(random() & 0x7FEFFFFFFFFFFFFFull);  // any finite magnitude
        break;
      case 1:
        x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                       -static_cast<int>(random() % 1080));  // tiny, subnormal
        break;
      case 2: {
        const double k = static_cast<double>(random() % (std::uint64_t{1} << (random() % 40)));
        x = k * (kHalfPi);
        for (std::uint64_t step = random() % 3; step > 0; --step) {
          x = std::nextafter(x, kInf);
        }
        break;
      }
      case 3:
        x = std::uniform_real_distribution<double>(-2 * kPi, 2 * kPi)(random);
        break;
      case 4:
        x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                       static_cast<int>(random() % 40));
        break;
      case 5:
        x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                       900 + static_cast<int>(random() % 125));
        break;
      default:
        x = fromBits(0x7FEFFFFFFFFFFFFFull - random() % 1000);  // up to DBL_MAX
        break;
    }
    out.push_back((random() & 1u) != 0 ? -x : x);
  }
  return out;
}

// "sine(x)" or "arcTangent2(y, x)", in hexadecimal.
std::string call(const angleSwitchPoints::Point& p) {
  std::string out = std::string(mpfrReference::nameOf(p.function)) + "(";
  if (p.function == Function::arcTangent2) {
    out += hex(p.y) + ", ";
  }
  return out + hex(p.x) + ")";
}

struct Named {
  const char* name;
  Function function;
  Path path;
};

void PrintTo(const Named& named, std::ostream* out) {
  *out << named.name << " on " << xform::detail::nameOf(named.path);
}

// Every function on every route.
std::vector<Named> functionsOnRoutes() {
  std::vector<Named> out;
  for (const Path path : routes()) {
    out.push_back(Named{"sine", Function::sine, path});
    out.push_back(Named{"cosine", Function::cosine, path});
    out.push_back(Named{"tangent", Function::tangent, path});
    out.push_back(Named{"arcTangent2", Function::arcTangent2, path});
  }
  return out;
}

class AgainstMpfr : public ::testing::TestWithParam<Named> {};

TEST_P(AgainstMpfr, EveryResultIsTheNearestDouble) {
  const Function f = GetParam().function;
  const std::vector<double> xs = wideArguments(1, 1400);
  const std::vector<double> ys = wideArguments(2, 1400);
  int mismatches = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // y from another range than x, so that atan2 meets subnormal results.
    const double x = xs[i];
    const double y = ys[(i + 3) % ys.size()];
    const double expected = mpfrReference::of(f, x, y);
    const double actual = ours(f, x, y, GetParam().path);
    if (!sameBits(actual, expected) && ++mismatches <= 5) {
      ADD_FAILURE() << GetParam().name << "(" << hex(x) << ", y " << hex(y) << ") = " << hex(actual)
                    << ", nearest " << hex(expected);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The hard cases: results within 2^-20 to 2^-47 ulp of a midpoint, which the
// fast path must hand over and the multiprecision path must raise its
// precision for; and the double nearest a multiple of pi/2.
TEST_P(AgainstMpfr, HardCasesAreTheNearestDouble) {
  const Function f = GetParam().function;
  int cases = 0;
  for (const AngleHardCase& c : kAngleHardCases) {
    if (std::string(c.function) != GetParam().name) {
      continue;
    }
    ++cases;
    for (const double sign : {1.0, -1.0}) {
      const double x = f == Function::arcTangent2 ? c.x : sign * c.x;
      const double y = sign * c.y;
      const double expected = mpfrReference::of(f, x, y);
      EXPECT_PRED2(sameBits, ours(f, x, y, GetParam().path), expected)
          << GetParam().name << "(" << hex(x) << ", y " << hex(y) << ")";
    }
  }
  EXPECT_GT(cases, 20);
}

// The multiprecision path on its own (it answers only a few calls in ten
// thousand otherwise): random arguments and the hard cases.
TEST_P(AgainstMpfr, AccuratePathAloneIsTheNearestDouble) {
  const Function f = GetParam().function;
  auto accurate = [f](double x, double y) { return accurateAlone(f, x, y); };
  std::vector<double> xs = wideArguments(3, 200);
  std::vector<double> ys = wideArguments(4, 200);
  for (const AngleHardCase& c : kAngleHardCases) {
    xs.push_back(c.x);
    ys.push_back(c.y);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_PRED2(sameBits, accurate(xs[i], ys[i]), mpfrReference::of(f, xs[i], ys[i]))
        << GetParam().name << "(" << hex(xs[i]) << ", y " << hex(ys[i]) << ")";
  }
}

// The deep cases (tests/angleDeepCases.h): results within 2^-90 to 2^-158
// of a midpoint, relative, for which the multiprecision path must raise its
// precision past 128 bits (its fixed point keeps fewer bits of a small
// result than of one near 1, so small arguments need more still), and
// near multiples of pi/2 with results of 2^-53 to 2^-62. In both signs, on
// the route, through the public function and on the multiprecision path
// alone; the table's double is MPFR's, and the fast path hands over every
// case its bound straddles.
TEST_P(AgainstMpfr, DeepCasesAreTheNearestDouble) {
  const Function f = GetParam().function;
  int cases = 0;
  for (const AngleDeepCase& c : kAngleDeepCases) {
    if (std::string(c.function) != GetParam().name) {
      continue;
    }
    ++cases;
    for (const double sign : {1.0, -1.0}) {
      // sine, tangent and atan2 (in y) are odd, the cosine even.
      const double x = f == Function::arcTangent2 ? c.x : sign * c.x;
      const double y = sign * c.y;
      const double expected = f == Function::cosine ? c.expected : sign * c.expected;
      const std::string where = std::string(GetParam().name) + "(" + hex(x) + ", y " + hex(y) + ")";
      EXPECT_PRED2(sameBits, mpfrReference::of(f, x, y), expected) << where << " in the table";
      EXPECT_PRED2(sameBits, ours(f, x, y, GetParam().path), expected) << where;
      EXPECT_PRED2(sameBits, ours(f, x, y), expected) << where << " public";
      EXPECT_PRED2(sameBits, accurateAlone(f, x, y), expected) << where << " accurate path";
      const mpfrReference::FastPathCheck check =
          mpfrReference::checkFastPath(f, x, y, GetParam().path);
      EXPECT_FALSE(check.made && check.straddles && check.rounds)
          << where << " answered by the fast path";
    }
  }
  EXPECT_GE(cases, 8);
}

// Where the values within the fast path's bound round to two doubles, its
// rounding test must hand the result over. The hard cases lie close enough
// to a midpoint to need that for every function, so a rounding test made
// looser than the bound fails here.
TEST_P(AgainstMpfr, RoundingTestHandsOverWhatItCannotRoundSurely) {
  const Function f = GetParam().function;
  int straddling = 0;
  for (const AngleHardCase& c : kAngleHardCases) {
    if (std::string(c.function) != GetParam().name) {
      continue;
    }
    const mpfrReference::FastPathCheck check =
        mpfrReference::checkFastPath(f, c.x, c.y, GetParam().path);
    if (check.made && check.straddles) {
      ++straddling;
      EXPECT_FALSE(check.rounds) << GetParam().name << "(" << hex(c.x) << ", y " << hex(c.y)
                                 << ") answered by the fast path";
    }
  }
  EXPECT_GE(straddling, 5);
}

// The fast path's stated error bound holds: |exact - (hi + lo)| <= error.
// The rounding test's soundness rests on it.
TEST_P(AgainstMpfr, FastPathStaysWithinItsBound) {
  const Function f = GetParam().function;
  std::mt19937_64 random(5);
  const std::vector<double> wide = wideArguments(6, 600);
  int checked = 0;
  for (int i = 0; i < 1800; ++i) {
    double x = i < 600    ? wide[static_cast<std::size_t>(i)]
               : i < 1200 ? std::uniform_real_distribution<double>(-7.0, 7.0)(random)
                          : std::uniform_real_distribution<double>(-6000.0, 6000.0)(random);
    double y = std::uniform_real_distribution<double>(-4.0, 4.0)(random);
    if (f == Function::arcTangent2 && i >= 1200) {
      y = std::ldexp(y, -static_cast<int>(random() % 900));
      x = std::uniform_real_distribution<double>(-4.0, 4.0)(random);
    }
    const mpfrReference::FastPathCheck check =
        mpfrReference::checkFastPath(f, x, y, GetParam().path);
    if (!check.made) {
      continue;
    }
    ++checked;
    EXPECT_LE(check.distance, check.bound)
        << GetParam().name << "(" << hex(x) << ", y " << hex(y) << ")";
  }
  EXPECT_GT(checked, 1000);
}

// At every switch of method and every exactness claim (tests/angleSwitchPoints.h),
// and two doubles each side, on every route: the result is MPFR's, and the
// fast path, where it answers, stays within its stated bound and hands over
// what it cannot round surely.
TEST(AngleSwitchPoints, ResultsAreTheNearestDoubleAndFastPathsKeepTheirBounds) {
  const std::vector<angleSwitchPoints::Point> points =
      angleSwitchPoints::switchPoints(2, {0, -1000, -400, 400, 1000});
  std::map<std::string, int> wrong;
  std::map<std::string, int> overBound;
  for (const Path path : routes()) {
    for (const angleSwitchPoints::Point& p : points) {
      const double expected = mpfrReference::of(p.function, p.x, p.y);
      const double actual = ours(p.function, p.x, p.y, path);
      if (!sameBits(actual, expected) && ++wrong[p.where] <= 3) {
        ADD_FAILURE() << p.where << ": " << call(p) << " on " << xform::detail::nameOf(path)
                      << " = " << hex(actual) << ", nearest " << hex(expected);
      }
      const mpfrReference::FastPathCheck check =
          mpfrReference::checkFastPath(p.function, p.x, p.y, path);
      const bool unsure = check.made && check.straddles && check.rounds;
      if (check.made && (!(check.distance <= check.bound) || unsure) && ++overBound[p.where] <= 3) {
        ADD_FAILURE() << p.where << ": fast " << call(p) << " on " << xform::detail::nameOf(path)
                      << " is " << check.distance << " off, its bound " << check.bound
                      << (unsure ? ", and answered where the bound straddles a midpoint" : "");
      }
    }
  }
  EXPECT_TRUE(wrong.empty());
  EXPECT_TRUE(overBound.empty());
}

// Arguments at the far ends of what the rounding tests' proofs take as given
// (transform/proofs/roundingTest.g and roundingTestSinCos.g): the tangent
// next to pi/2, whose bound reaches 2^-33.2 of the result through the
// reduction's error, and the sine and cosine where the table value is 0 and
// the remainder small, on the short path (|r| in (2^-33, 2^-27)) and the
// medium one (|r| in (2^-57, 2^-50)), where that error is over 2^-60 of the
// bound's scale. On every route the fast path stays within its bound and its
// rounding test answers as the bound's width allows (the tangent's spans 2^19
// ulps: it gives way), and the public functions give MPFR's result.
TEST(AngleProofEdges, FastPathAnswersWithinItsBoundAndResultsAreTheNearestDouble) {
  struct Edge {
    Function function;
    double x;
    bool answers;  // whether the fast path's rounding test lets it answer
    const char* where;
  };
  const Edge edges[] = {
      {Function::tangent, 0x1.921fb54442d18p+0, false, "pi/2 rounded"},
      {Function::cosine, 0x1.921fb54p+0, true, "short path, |r| = 2^-29.9 from pi/2"},
      {Function::sine, 0x1.921fb54p+1, true, "short path, |r| = 2^-28.9 from pi"},
      {Function::cosine, 0x1.9eb0b2ee64e81p+5, true, "medium path, |r| = 2^-51.9 from 33 pi/2"},
  };
  for (const Edge& e : edges) {
    const double expected = mpfrReference::of(e.function, e.x);
    EXPECT_PRED2(sameBits, ours(e.function, e.x, 0.0), expected) << e.where;
    for (const Path path : routes()) {
      EXPECT_PRED2(sameBits, ours(e.function, e.x, 0.0, path), expected)
          << e.where << " on " << xform::detail::nameOf(path);
      const mpfrReference::FastPathCheck check =
          mpfrReference::checkFastPath(e.function, e.x, 0.0, path);
      EXPECT_TRUE(check.made) << e.where;
      EXPECT_EQ(check.rounds, e.answers) << e.where;
      EXPECT_LE(check.distance, check.bound) << e.where;
    }
  }
}

// The fused route's fast paths give the plain route's bits at every step:
// the unrounded parts, their bounds, the rounding tests' answers, and the
// results.
TEST(AngleRoutes, FusedRouteGivesThePlainRoutesBits) {
  if (!xform::detail::canRun(Path::fma)) {
    GTEST_SKIP() << "this processor or build has no fused route";
  }
  std::vector<double> xs = wideArguments(8, 3000);
  std::vector<double> ys = wideArguments(9, 3000);
  for (const angleSwitchPoints::Point& p : angleSwitchPoints::switchPoints(1, {0})) {
    xs.push_back(p.x);
    ys.push_back(p.function == Function::arcTangent2 ? p.y : xs[xs.size() % 3000]);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double x = xs[i];
    const double y = ys[i];
    double plain[6] = {};
    double fused[6] = {};
    ASSERT_EQ(internals::fastSinCos(Path::plain, x, plain[0], plain[1], plain[2], plain[3],
                                    plain[4], plain[5]),
              internals::fastSinCos(Path::fma, x, fused[0], fused[1], fused[2], fused[3], fused[4],
                                    fused[5]))
        << hex(x);
    ASSERT_EQ(internals::fastTangent(Path::plain, x, plain[0], plain[1], plain[2]),
              internals::fastTangent(Path::fma, x, fused[0], fused[1], fused[2]))
        << hex(x);
    ASSERT_EQ(internals::fastArcTangent2(Path::plain, y, x, plain[3], plain[4], plain[5]),
              internals::fastArcTangent2(Path::fma, y, x, fused[3], fused[4], fused[5]))
        << hex(y) << ", " << hex(x);
    for (int k = 0; k < 6; ++k) {
      EXPECT_PRED2(sameBits, plain[k], fused[k]) << hex(y) << ", " << hex(x) << " part " << k;
    }
    bool plainRounds[2];
    bool fusedRounds[2];
    internals::fastSinCosRounds(Path::plain, x, plainRounds[0], plainRounds[1]);
    internals::fastSinCosRounds(Path::fma, x, fusedRounds[0], fusedRounds[1]);
    EXPECT_EQ(plainRounds[0], fusedRounds[0]) << hex(x);
    EXPECT_EQ(plainRounds[1], fusedRounds[1]) << hex(x);
    EXPECT_EQ(internals::fastTangentRounds(Path::plain, x),
              internals::fastTangentRounds(Path::fma, x))
        << hex(x);
    EXPECT_EQ(internals::fastArcTangent2Rounds(Path::plain, y, x),
              internals::fastArcTangent2Rounds(Path::fma, y, x))
        << hex(y) << ", " << hex(x);
    double plainSine;
    double plainCosine;
    double fusedSine;
    double fusedCosine;
    internals::sinCosOn(Path::plain, x, plainSine, plainCosine);
    internals::sinCosOn(Path::fma, x, fusedSine, fusedCosine);
    EXPECT_PRED2(sameBitsOrBothNaN, plainSine, fusedSine) << hex(x);
    EXPECT_PRED2(sameBitsOrBothNaN, plainCosine, fusedCosine) << hex(x);
    EXPECT_PRED2(sameBitsOrBothNaN, internals::tangentOn(Path::plain, x),
                 internals::tangentOn(Path::fma, x))
        << hex(x);
    EXPECT_PRED2(sameBitsOrBothNaN, internals::arcTangent2On(Path::plain, y, x),
                 internals::arcTangent2On(Path::fma, y, x))
        << hex(y) << ", " << hex(x);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, AgainstMpfr, ::testing::ValuesIn(functionsOnRoutes()),
                         [](const ::testing::TestParamInfo<Named>& named) {
                           return std::string(named.param.name) + "_" +
                                  xform::detail::nameOf(named.param.path);
                         });

// C's special values, signs of zero included.
struct Special {
  const char* name;
  Function function;
  double y;
  double x;
  double expected;
};

void PrintTo(const Special& special, std::ostream* out) { *out << special.name; }

class SpecialValue : public ::testing::TestWithParam<Special> {};

TEST_P(SpecialValue, IsCsValue) {
  const Special& s = GetParam();
  EXPECT_PRED2(sameBitsOrBothNaN, ours(s.function, s.x, s.y), s.expected);
  if (s.function == Function::sine || s.function == Function::cosine) {
    double sine;
    double cosine;
    angles::sinCos(s.x, sine, cosine);
    EXPECT_PRED2(sameBitsOrBothNaN, s.function == Function::sine ? sine : cosine, s.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Angles, SpecialValue,
    ::testing::Values(
        Special{"SinePlusZero", Function::sine, 0, 0.0, 0.0},
        Special{"SineMinusZero", Function::sine, 0, -0.0, -0.0},
        Special{"SinePlusInf", Function::sine, 0, kInf, kNaN},
        Special{"SineMinusInf", Function::sine, 0, -kInf, kNaN},
        Special{"SineNaN", Function::sine, 0, kNaN, kNaN},
        Special{"SineSmallestSubnormal", Function::sine, 0, -kTiny, -kTiny},
        Special{"CosinePlusZero", Function::cosine, 0, 0.0, 1.0},
        Special{"CosineMinusZero", Function::cosine, 0, -0.0, 1.0},
        Special{"CosinePlusInf", Function::cosine, 0, kInf, kNaN},
        Special{"CosineMinusInf", Function::cosine, 0, -kInf, kNaN},
        Special{"CosineNaN", Function::cosine, 0, kNaN, kNaN},
        Special{"CosineOfHalfPi", Function::cosine, 0, kHalfPi, 0x1.1a62633145c07p-54},
        Special{"TangentPlusZero", Function::tangent, 0, 0.0, 0.0},
        Special{"TangentMinusZero", Function::tangent, 0, -0.0, -0.0},
        Special{"TangentPlusInf", Function::tangent, 0, kInf, kNaN},
        Special{"TangentMinusInf", Function::tangent, 0, -kInf, kNaN},
        Special{"TangentNaN", Function::tangent, 0, kNaN, kNaN},
        Special{"ArcTangentPlusZeroPlusZero", Function::arcTangent2, 0.0, 0.0, 0.0},
        Special{"ArcTangentMinusZeroPlusZero", Function::arcTangent2, -0.0, 0.0, -0.0},
        Special{"ArcTangentPlusZeroMinusZero", Function::arcTangent2, 0.0, -0.0, kPi},
        Special{"ArcTangentMinusZeroMinusZero", Function::arcTangent2, -0.0, -0.0, -kPi},
        Special{"ArcTangentPlusZeroPositive", Function::arcTangent2, 0.0, 2.0, 0.0},
        Special{"ArcTangentMinusZeroPositive", Function::arcTangent2, -0.0, 2.0, -0.0},
        Special{"ArcTangentPlusZeroNegative", Function::arcTangent2, 0.0, -2.0, kPi},
        Special{"ArcTangentMinusZeroNegative", Function::arcTangent2, -0.0, -2.0, -kPi},
        Special{"ArcTangentPositiveZero", Function::arcTangent2, 3.0, 0.0, kHalfPi},
        Special{"ArcTangentNegativeMinusZero", Function::arcTangent2, -3.0, -0.0, -kHalfPi},
        Special{"ArcTangentPositivePlusInf", Function::arcTangent2, 3.0, kInf, 0.0},
        Special{"ArcTangentNegativePlusInf", Function::arcTangent2, -3.0, kInf, -0.0},
        Special{"ArcTangentPositiveMinusInf", Function::arcTangent2, 3.0, -kInf, kPi},
        Special{"ArcTangentNegativeMinusInf", Function::arcTangent2, -3.0, -kInf, -kPi},
        Special{"ArcTangentPlusInfFinite", Function::arcTangent2, kInf, -5.0, kHalfPi},
        Special{"ArcTangentMinusInfFinite", Function::arcTangent2, -kInf, 5.0, -kHalfPi},
        Special{"ArcTangentPlusInfPlusInf", Function::arcTangent2, kInf, kInf, kQuarterPi},
        Special{"ArcTangentMinusInfPlusInf", Function::arcTangent2, -kInf, kInf, -kQuarterPi},
        Special{"ArcTangentPlusInfMinusInf", Function::arcTangent2, kInf, -kInf, kThreeQuarterPi},
        Special{"ArcTangentMinusInfMinusInf", Function::arcTangent2, -kInf, -kInf,
                -kThreeQuarterPi},
        Special{"ArcTangentNaNY", Function::arcTangent2, kNaN, 1.0, kNaN},
        Special{"ArcTangentNaNX", Function::arcTangent2, 1.0, kNaN, kNaN},
        Special{"ArcTangentSubnormalResult", Function::arcTangent2, 0x1p-1000, 0x1p+70, 0x1p-1070},
        Special{"ArcTangentUnderflowsToZero", Function::arcTangent2, -kTiny, DBL_MAX, -0.0},
        Special{"ArcTangentEqualMagnitudes", Function::arcTangent2, -DBL_MAX, -DBL_MAX,
                -kThreeQuarterPi}),
    [](const ::testing::TestParamInfo<Special>& special) {
      return std::string(special.param.name);
    });

// The rotation builders' entries are MPFR's sine and cosine, on random
// arguments, the hard and deep cases, and arguments where this machine's
// libm is off.
TEST(AnglesRotation, EntriesAreTheNearestSineAndCosine) {
  std::vector<double> arguments = wideArguments(7, 150);
  for (const AngleHardCase& c : kAngleHardCases) {
    if (std::string(c.function) == "sine" || std::string(c.function) == "cosine") {
      arguments.push_back(c.x);
    }
  }
  for (const AngleDeepCase& c : kAngleDeepCases) {
    if (std::string(c.function) == "sine" || std::string(c.function) == "cosine") {
      arguments.push_back(c.x);
    }
  }
  arguments.insert(arguments.end(), std::begin(kLibmMisses), std::end(kLibmMisses));
  struct Builder {
    Matrix* (*make)(double);
    int from;
    int to;
  };
  const Builder builders[] = {
      {&Matrix::getRotationX, 1, 2}, {&Matrix::getRotationY, 2, 0}, {&Matrix::getRotationZ, 0, 1}};
  for (const double x : arguments) {
    const double s = mpfrReference::of(Function::sine, x);
    const double c = mpfrReference::of(Function::cosine, x);
    for (const Builder& b : builders) {
      const MatrixPtr m(b.make(x));
      ASSERT_NE(m, nullptr);
      EXPECT_PRED2(sameBitsOrBothNaN, m->getPosition(b.from, b.from), c) << hex(x);
      EXPECT_PRED2(sameBitsOrBothNaN, m->getPosition(b.to, b.to), c) << hex(x);
      EXPECT_PRED2(sameBitsOrBothNaN, m->getPosition(b.to, b.from), s) << hex(x);
      EXPECT_PRED2(sameBitsOrBothNaN, m->getPosition(b.from, b.to), -s) << hex(x);
    }
  }
}

// Half fields of view where this machine's libm (glibc, x86-64) returns a
// tangent other than the nearest double and 1/tan then differs too: found
// by comparing std::tan with MPFR on random fields of view.
const double kTangentLibmMisses[] = {
    0x1.7bb2c27b5b821p+1, 0x1.0313aa8cda464p+0, 0x1.f91b21bb09e2fp+0, 0x1.4317c80f0ba83p-3,
    0x1.73a098fdc9147p+1, 0x1.62de7e2070e06p-2, 0x1.5b23976e1be16p-3, 0x1.7faf174c12cc7p+1,
};

// Every public operation that takes an angle uses the library's own
// functions: on arguments where libm is off, its entries are MPFR's. (The
// rotation builders about X, Y and Z are checked above.)
TEST(AnglesInOperations, PerspectiveFocalLengthIsOneOverTheNearestTangent) {
  for (const double fovy : kTangentLibmMisses) {
    const double focal = 1.0 / mpfrReference::of(Function::tangent, fovy / 2.0);
    const MatrixPtr p(Matrix::getPerspective(fovy, 1.0, 1.0, 10.0));
    const MatrixPtr q(Matrix::getPerspective(fovy, 1.0, 1.0, 10.0, Matrix::ClipDepth::zeroToOne));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_PRED2(sameBits, p->getPosition(1, 1), focal) << hex(fovy);
    EXPECT_PRED2(sameBits, q->getPosition(1, 1), focal) << hex(fovy);
  }
}

// About the z axis, the axis-angle forms' entries (0, 0) and (1, 0) are the
// cosine and sine themselves.
TEST(AnglesInOperations, AxisAngleRotationAndPoseEntriesAreTheNearestSineAndCosine) {
  for (const double x : kLibmMisses) {
    const double s = mpfrReference::of(Function::sine, x);
    const double c = mpfrReference::of(Function::cosine, x);
    const MatrixPtr rotation(Matrix::getRotation(x, 0.0, 0.0, 1.0));
    const MatrixPtr pose(Matrix::getIdentity());
    ASSERT_NE(rotation, nullptr);
    ASSERT_TRUE(pose->setPose({0.0, 0.0, 0.0}, x, {0.0, 0.0, 1.0}, {1.0, 1.0, 1.0}));
    for (const Matrix* m : {rotation.get(), pose.get()}) {
      EXPECT_PRED2(sameBits, m->getPosition(0, 0), c) << hex(x);
      EXPECT_PRED2(sameBits, m->getPosition(1, 0), s) << hex(x);
    }
  }
}

}  // namespace
