// The multiprecision path's error counts against MPFR. Its correctness
// rests on recurrences nothing else checks: the reduction within 4 units,
// the series within 4 N + 8 (sine, cosine) and 6 N + 16 (arc tangent), 1 + 4
// more after the arc tangent's shift, the tangent's interval ends. A count
// made too small would still give the right double almost always, so the
// end results cannot catch it; here every interval the path forms, at every
// precision it reaches (it is made to go on to the last), must hold the
// exact value. This program compiles transform/anglesAccurate.cpp itself
// with TRANSFORM_ANGLES_TRACE set, which the library never is.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "angleDeepCases.h"
#include "angleHardCases.h"
#include "transform/anglesAccurate.h"

namespace {

namespace accurate = xform::detail::accurate;

constexpr mpfr_prec_t kPrecision = 4000;  // past 1280 bits after a reduction from 2^1024

// |x| reduced as the path does: r = |x| (below 0.78) or ||x| - K pi/2|, K
// the integer nearest 2|x|/pi; also K mod 4 and whether |x| < K pi/2.
struct ExactReduction {
  mpfr_t r;
  unsigned quadrant = 0;
  bool negative = false;
};

void reduceExactly(double x, ExactReduction& out) {
  mpfr_init2(out.r, kPrecision);
  const double ax = std::fabs(x);
  mpfr_set_d(out.r, ax, MPFR_RNDN);
  if (ax < 0.78) {
    return;
  }
  mpfr_t halfPi;
  mpfr_t k;
  mpfr_init2(halfPi, kPrecision);
  mpfr_init2(k, kPrecision);
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  mpfr_div(k, out.r, halfPi, MPFR_RNDN);
  mpfr_rint(k, k, MPFR_RNDN);
  mpfr_t four;
  mpfr_init2(four, kPrecision);
  mpfr_fmod_ui(four, k, 4, MPFR_RNDN);
  out.quadrant = static_cast<unsigned>(mpfr_get_ui(four, MPFR_RNDN));
  mpfr_mul(k, k, halfPi, MPFR_RNDN);
  mpfr_sub(out.r, out.r, k, MPFR_RNDN);
  out.negative = mpfr_sgn(out.r) < 0;
  mpfr_abs(out.r, out.r, MPFR_RNDN);
  mpfr_clears(halfPi, k, four, static_cast<mpfr_ptr>(nullptr));
}

// The exact values, each computed once per argument.
struct Recorder {
  double y = 0.0;  // the arc tangent's first argument
  double x = 0.0;
  bool reduced = false;
  ExactReduction reduction;
  mpfr_t sine;
  mpfr_t cosine;
  mpfr_t tangent;  // tan r, or cot r in an odd quadrant
  std::vector<std::string> failures;
  std::vector<std::string> seen;  // "step at fraction"

  Recorder() { mpfr_inits2(kPrecision, sine, cosine, tangent, static_cast<mpfr_ptr>(nullptr)); }
  ~Recorder() {
    mpfr_clears(sine, cosine, tangent, static_cast<mpfr_ptr>(nullptr));
    if (reduced) {
      mpfr_clear(reduction.r);
    }
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void reduce() {
    if (reduced) {
      return;
    }
    reduced = true;
    reduceExactly(x, reduction);
    mpfr_sin_cos(sine, cosine, reduction.r, MPFR_RNDN);
    if ((reduction.quadrant % 2) != 0) {
      mpfr_div(tangent, cosine, sine, MPFR_RNDN);
    } else {
      mpfr_div(tangent, sine, cosine, MPFR_RNDN);
    }
  }
};

// Whether the exact value lies where the step says: within E units of V,
// at least V (side -1) or at most V (side 1). `off` is |exact - V| in units.
bool holds(const accurate::TraceStep& t, mpfr_srcptr exact, double& off) {
  mpfr_t v;
  mpfr_t scaled;
  mpfr_init2(v, kPrecision);
  mpfr_init2(scaled, kPrecision);
  mpfr_set_ui(v, 0, MPFR_RNDN);
  for (int k = t.limbCount - 1; k >= 0; --k) {
    mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
    mpfr_add_ui(v, v, t.limbs[k], MPFR_RNDN);  // exact: under 3000 bits
  }
  mpfr_mul_2si(scaled, exact, -t.exponent, MPFR_RNDN);  // exact in units
  mpfr_sub(scaled, scaled, v, MPFR_RNDN);               // exact - V, in units
  bool ok;
  if (t.side < 0) {
    ok = mpfr_sgn(scaled) >= 0;
  } else if (t.side > 0) {
    ok = mpfr_sgn(scaled) <= 0;
  } else {
    ok = mpfr_cmpabs_ui(scaled, t.error) <= 0;
  }
  off = std::fabs(mpfr_get_d(scaled, MPFR_RNDN));
  mpfr_clears(v, scaled, static_cast<mpfr_ptr>(nullptr));
  return ok;
}

// The largest |exact - V| seen for each step with a stated error, and the
// error stated there: how much room each count leaves.
struct Slack {
  double off = 0.0;
  std::uint32_t error = 0;
};
std::map<std::string, Slack>& slack() {
  static std::map<std::string, Slack> largest;
  return largest;
}

void setWide(mpfr_ptr to, std::uint64_t v) {
  mpfr_set_ui(to, static_cast<unsigned long>(v >> 32), MPFR_RNDN);
  mpfr_mul_2ui(to, to, 32, MPFR_RNDN);
  mpfr_add_ui(to, to, static_cast<unsigned long>(v & 0xFFFFFFFFu), MPFR_RNDN);
}

std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

void record(const accurate::TraceStep& t, void* context) {
  Recorder& r = *static_cast<Recorder*>(context);
  const std::string step = t.step;
  r.seen.push_back(step + " at " + std::to_string(t.fraction));
  mpfr_t exact;
  mpfr_init2(exact, kPrecision);
  bool ok = true;
  double off = 0.0;
  std::string extra;
  if (step == "arcSeries") {
    // atan(v), v = num/den 2^shift (the step's exponent holds the shift).
    mpfr_t den;
    mpfr_init2(den, kPrecision);
    setWide(exact, t.num);
    setWide(den, t.den);
    mpfr_div(exact, exact, den, MPFR_RNDN);
    mpfr_mul_2si(exact, exact, t.shift, MPFR_RNDN);
    mpfr_atan(exact, exact, MPFR_RNDN);
    mpfr_clear(den);
    ok = holds(t, exact, off);
  } else if (step == "arcTangent") {
    mpfr_t a;
    mpfr_t b;
    mpfr_inits2(53, a, b, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, r.y, MPFR_RNDN);
    mpfr_set_d(b, r.x, MPFR_RNDN);
    mpfr_atan2(exact, a, b, MPFR_RNDN);
    mpfr_abs(exact, exact, MPFR_RNDN);
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    ok = holds(t, exact, off);
  } else {
    r.reduce();
    const ExactReduction& e = r.reduction;
    if (step == "reduction") {
      mpfr_set(exact, e.r, MPFR_RNDN);
      if (t.quadrant != e.quadrant || t.negative != e.negative) {
        ok = false;
        extra = ", quadrant " + std::to_string(t.quadrant) + " for " + std::to_string(e.quadrant);
      }
    } else if (step == "sine") {
      mpfr_set(exact, r.sine, MPFR_RNDN);
    } else if (step == "cosine") {
      mpfr_set(exact, r.cosine, MPFR_RNDN);
    } else {  // the tangent's ends
      mpfr_set(exact, r.tangent, MPFR_RNDN);
    }
    ok = holds(t, exact, off) && ok;
  }
  mpfr_clear(exact);
  if (t.side == 0 && off >= slack()[step].off) {
    slack()[step] = Slack{off, t.error};
  }
  if (!ok) {
    r.failures.push_back(step + " at " + std::to_string(t.fraction) + " limbs, y " + hex(r.y) +
                         ", x " + hex(r.x) + ": the exact value lies outside, error " +
                         std::to_string(t.error) + extra);
  }
}

// Arguments: the hard and deep cases, and random ones of every size.
std::vector<double> arguments(const char* function, bool wantY) {
  std::vector<double> out;
  for (const AngleHardCase& c : kAngleHardCases) {
    if (std::string(c.function) == function) {
      out.push_back(wantY ? c.y : c.x);
    }
  }
  for (const AngleDeepCase& c : kAngleDeepCases) {
    if (std::string(c.function) == function) {
      out.push_back(wantY ? c.y : c.x);
    }
  }
  return out;
}

// Random arguments of both signs, tiny to 2^maxExponent.
std::vector<double> randomArguments(std::uint64_t seed, int count, int maxExponent) {
  std::mt19937_64 random(seed);
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    const double m = std::uniform_real_distribution<double>(0.5, 1.0)(random);
    const auto spread = [&random](int most) {
      return static_cast<int>(random() % static_cast<std::uint64_t>(most));
    };
    const int e = i % 3 == 0 ? -spread(27) : i % 3 == 1 ? spread(30) : spread(maxExponent);
    out.push_back(((random() & 1u) != 0 ? -1.0 : 1.0) * std::ldexp(m, e));
  }
  return out;
}

// A step and the precisions at which every argument must report it.
struct Expected {
  const char* step;
  std::vector<int> fractions;
};
const std::vector<int> kEveryPrecision{3, 6, 12, 24, 40};
// The tangent's interval ends and the arc tangent's sum with n pi/4 are not
// formed at the last precision, where the path rounds from the middle.
const std::vector<int> kBeforeTheLast{3, 6, 12, 24};

// Runs `call` for each argument with every step recorded, and expects each
// step at its precisions and no interval without its exact value. Returns
// how many times `counted` was reported.
template <typename Call>
int checkEverySteps(const std::vector<double>& ys, const std::vector<double>& xs,
                    const std::vector<Expected>& steps, const char* counted, Call call) {
  int failures = 0;
  int count = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    Recorder recorder;
    recorder.y = ys[i];
    recorder.x = xs[i];
    accurate::setTrace(&record, &recorder, true);
    call(ys[i], xs[i]);
    accurate::setTrace(nullptr, nullptr, false);
    for (const std::string& f : recorder.failures) {
      if (++failures <= 10) {
        ADD_FAILURE() << f;
      }
    }
    for (const std::string& s : recorder.seen) {
      count += s.rfind(std::string(counted) + " at ", 0) == 0 ? 1 : 0;
    }
    for (const Expected& step : steps) {
      for (const int fraction : step.fractions) {
        const std::string want = std::string(step.step) + " at " + std::to_string(fraction);
        bool found = false;
        for (const std::string& s : recorder.seen) {
          found = found || s == want;
        }
        EXPECT_TRUE(found) << want << " never reported for y " << hex(ys[i]) << ", x "
                           << hex(xs[i]);
      }
    }
  }
  EXPECT_EQ(failures, 0);
  for (const auto& [step, largest] : slack()) {
    std::printf("%s: at most %.3g units off, where %u were allowed\n", step.c_str(), largest.off,
                static_cast<unsigned>(largest.error));
  }
  slack().clear();
  return count;
}

TEST(AccurateIntervals, SineAndCosineHoldTheirValuesAtEveryPrecision) {
  std::vector<double> xs = arguments("sine", false);
  const std::vector<double> more = arguments("cosine", false);
  xs.insert(xs.end(), more.begin(), more.end());
  const std::vector<double> random = randomArguments(1, 40, 1024);
  xs.insert(xs.end(), random.begin(), random.end());
  checkEverySteps(
      std::vector<double>(xs.size(), 0.0), xs,
      {{"reduction", kEveryPrecision}, {"sine", kEveryPrecision}, {"cosine", kEveryPrecision}},
      "sine", [](double, double x) {
        double s;
        double c;
        accurate::sinCos(x, s, false, c, false);
      });
}

TEST(AccurateIntervals, TangentHoldsItsValueAtEveryPrecision) {
  std::vector<double> xs = arguments("tangent", false);
  const std::vector<double> random = randomArguments(2, 40, 1024);
  xs.insert(xs.end(), random.begin(), random.end());
  checkEverySteps(std::vector<double>(xs.size(), 0.0), xs,
                  {{"reduction", kEveryPrecision},
                   {"sine", kEveryPrecision},
                   {"cosine", kEveryPrecision},
                   {"tangentLow", kBeforeTheLast},
                   {"tangentHigh", kBeforeTheLast}},
                  "tangentLow", [](double, double x) { accurate::tangent(x); });
}

TEST(AccurateIntervals, ArcTangentHoldsItsValueAtEveryPrecision) {
  std::vector<double> ys = arguments("arcTangent2", true);
  std::vector<double> xs = arguments("arcTangent2", false);
  // Quotients above 2^-590, which the series takes (below, the result is
  // rounded from the quotient alone).
  const std::vector<double> randomY = randomArguments(3, 40, 60);
  const std::vector<double> randomX = randomArguments(4, 40, 60);
  ys.insert(ys.end(), randomY.begin(), randomY.end());
  xs.insert(xs.end(), randomX.begin(), randomX.end());
  const int sums = checkEverySteps(ys, xs, {{"arcSeries", kEveryPrecision}}, "arcTangent",
                                   [](double y, double x) { accurate::arcTangent2(y, x); });
  // The sums with n pi/4 (checked as they come) from most of them.
  EXPECT_GT(sums, 4 * 50);
}

}  // namespace
