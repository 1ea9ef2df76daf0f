#ifndef TRANSFORM_TESTS_ANGLE_SWITCH_POINTS_H
#define TRANSFORM_TESTS_ANGLE_SWITCH_POINTS_H

// Arguments at every place where the angle functions switch method or rest
// on an exactness claim, and a few ulps either side: where a fault hides
// from random arguments. Each point names its switch, so a failure says
// which claim broke. The fast tests take a narrow band around each point,
// the long sweep a wide one.
//
// Sine, cosine and tangent:
//   smallArgument   2^-27, below which the result is x (or 1)
//   noReduction     0.78, below which the accurate path does not reduce
//   shortReduction  50, the end of the two-part reduction constant
//   mediumReduction 800000, the end of the four-part one (then Payne-Hanek)
//   twoSumSwitch    j pi/512 + 2^-34: the two-part reduction's exact sum
//                   changes method at a remainder of 2^-34
//   tableEntry      the doubles nearest j pi/512, for indices at the tables'
//                   ends, the quadrant edges (the tangent's at odd multiples
//                   of 128 too) and each reduction's range: the remainder
//                   cancels there
//   indexTie        the doubles nearest (j + 1/2) pi/512, where the index
//                   rounds either way and the remainder is largest
//   quadrantTie     odd multiples of pi/4, where the accurate reduction
//                   moves to the next quadrant
// Arc tangent of two arguments (each point also at other scalings, in all
// four sign combinations, and with y and x swapped):
//   caseRatio       |y| = 0.4140625 |x|, where the reduction changes case
//   atanTableTie    a reduced quotient v = (2i + 1)/128: the table index's
//                   tie (Sterbenz's lemma needs the tie to round to even),
//                   from each of the three cases (|y|/|x|, |x|/|y|,
//                   (|y| - |x|)/(|y| + |x|))
//   rescale         |y| or |x| at 2^-500 and 2^500, where the fast path
//                   rescales
//   fastTiny        a quotient of 2^-900, below which the fast path gives way
//   accurateTiny    a quotient of 2^-600, below which the result is rounded
//                   from the quotient alone
//   subnormalTie    quotients exactly halfway between two subnormals (or
//                   between the largest subnormal and 2^-1022, or 0 and the
//                   smallest), which round toward zero, and their neighbours

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mpfrReference.h"

namespace angleSwitchPoints {

using mpfrReference::Function;

struct Point {
  const char* where;
  Function function;
  double y;  // the arc tangent's first argument; 0 for the others
  double x;
};

// The double nearest (numerator / denominator) pi + offset.
inline double nearPiMultiple(double numerator, double denominator, double offset = 0.0) {
  mpfr_t v;
  mpfr_t o;
  mpfr_init2(v, 300);
  mpfr_init2(o, 300);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_d(v, v, numerator, MPFR_RNDN);  // numerator < 2^53: exact enough at 300 bits
  mpfr_div_d(v, v, denominator, MPFR_RNDN);
  mpfr_set_d(o, offset, MPFR_RNDN);
  mpfr_add(v, v, o, MPFR_RNDN);
  const double out = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clears(v, o, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// v and the `ulps` doubles on each side of it.
inline std::vector<double> around(double v, int ulps) {
  std::vector<double> out{v};
  double up = v;
  double down = v;
  for (int k = 0; k < ulps; ++k) {
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
    out.push_back(up);
    out.push_back(down);
  }
  return out;
}

inline void addOneArgument(std::vector<Point>& out, const char* where, double x, int ulps) {
  for (const double v : around(x, ulps)) {
    for (const double s : {v, -v}) {
      for (const Function f : {Function::sine, Function::cosine, Function::tangent}) {
        out.push_back(Point{where, f, 0.0, s});
      }
    }
  }
}

// (y, x) at each scaling that keeps both normal, in the four sign
// combinations, and swapped.
inline void addTwoArguments(std::vector<Point>& out, const char* where, double y, double x,
                            const std::vector<int>& scalings) {
  for (const int s : scalings) {
    const double ys = std::ldexp(y, s);
    const double xs = std::ldexp(x, s);
    const bool exact = std::ldexp(ys, -s) == y && std::ldexp(xs, -s) == x;
    if (!exact || !std::isfinite(ys) || !std::isfinite(xs) ||
        (s != 0 && (std::fabs(ys) < 0x1p-1022 || std::fabs(xs) < 0x1p-1022))) {
      continue;
    }
    for (const double sy : {ys, -ys}) {
      for (const double sx : {xs, -xs}) {
        out.push_back(Point{where, Function::arcTangent2, sy, sx});
        out.push_back(Point{where, Function::arcTangent2, sx, sy});
      }
    }
  }
}

// Pairs (a, b) near a given b whose quotient (a - b)/(a + b), formed as the
// fast path forms it, lands within `ulps` of target: a scan of a over the
// doubles near b (1 + t)/(1 - t), for several b.
inline void addDifferenceQuotients(std::vector<Point>& out, const char* where, double target,
                                   int ulps, int tries, const std::vector<int>& scalings) {
  const double ratio = (1.0 + target) / (1.0 - target);
  const double tolerance = ulps * std::ldexp(target, -52);
  double b = 1.0;
  for (int i = 0; i < tries; ++i) {
    b = std::nextafter(b, 2.0);
    for (const double a : around(b * ratio, 32)) {
      if (std::fabs((a - b) / (a + b) - target) <= tolerance) {
        addTwoArguments(out, where, a, b, scalings);
      }
    }
  }
}

// Every switch point, `ulps` doubles each side; the arc tangent's at the
// given scalings (powers of two of both arguments).
inline std::vector<Point> switchPoints(int ulps, const std::vector<int>& scalings) {
  std::vector<Point> out;
  // One argument.
  addOneArgument(out, "smallArgument", 0x1p-27, ulps);
  addOneArgument(out, "noReduction", 0.78, ulps);
  addOneArgument(out, "shortReduction", 50.0, ulps);
  addOneArgument(out, "mediumReduction", 800000.0, ulps);
  for (const double j : {1.0, 3.0, 255.0, 511.0, 4097.0, 8149.0}) {
    addOneArgument(out, "twoSumSwitch", nearPiMultiple(j, 512.0, 0x1p-34), ulps);
    addOneArgument(out, "twoSumSwitch", nearPiMultiple(j, 512.0, -0x1p-34), ulps);
  }
  for (const double j :
       {1.0,    2.0,    127.0,    128.0,     129.0,       255.0,       256.0,  257.0,
        383.0,  384.0,  511.0,    512.0,     513.0,       767.0,       768.0,  1024.0,
        8149.0, 8150.0, 977848.0, 1048576.0, 130379392.0, 130379393.0, 0x1p30, 0x1p40 + 1.0}) {
    addOneArgument(out, "tableEntry", nearPiMultiple(j, 512.0), ulps);
    addOneArgument(out, "indexTie", nearPiMultiple(2.0 * j + 1.0, 1024.0), ulps);
  }
  for (const double j : {1.0, 3.0, 5.0, 7.0, 63.0, 7639.0}) {
    addOneArgument(out, "quadrantTie", nearPiMultiple(j, 4.0), ulps);
  }
  // Two arguments.
  addTwoArguments(out, "caseRatio", 0.4140625, 1.0, scalings);
  addTwoArguments(out, "caseRatio", 0.4140625 * 3.0, 3.0, scalings);
  for (const double y : around(0.4140625 * 5.0, ulps)) {
    addTwoArguments(out, "caseRatio", y, 5.0, scalings);
  }
  for (int i = 0; i <= 26; ++i) {
    const double tie = (2.0 * i + 1.0) / 128.0;
    for (const double v : around(tie, ulps)) {
      addTwoArguments(out, "atanTableTie", v, 1.0, {0, -300, 300});
    }
    addTwoArguments(out, "atanTableTie", (1.0 + tie) * 0.75, (1.0 - tie) * 0.75, scalings);
    addDifferenceQuotients(out, "atanTableTie", tie, ulps, 16, {0, 700});
  }
  for (const double edge : {0x1p-500, 0x1p500}) {
    for (const double v : around(edge, ulps)) {
      addTwoArguments(out, "rescale", v, edge * 1.5, {0});
      addTwoArguments(out, "rescale", v, 0.75, {0});
    }
  }
  for (const double edge : {0x1p-900, 0x1p-600}) {
    const char* where = edge == 0x1p-900 ? "fastTiny" : "accurateTiny";
    for (const double v : around(edge, ulps)) {
      addTwoArguments(out, where, v, 1.0, {0, 100, 900});
      addTwoArguments(out, where, v * 1.5, 1.5, {0, 100, 900});
    }
  }
  // Quotients (2k + 1) 2^-1075: y = that times x, for x = 2^e and 3 2^e.
  for (const double odd : {1.0, 3.0, 5.0, 0x1p20 + 1.0, 0x1p52 - 1.0, 0x1p52 + 1.0, 0x1p53 - 1.0}) {
    for (const int e : {1, 60, 400, 1000}) {
      for (const double m : {1.0, 3.0}) {
        const double x = std::ldexp(m, e);
        const double y = std::ldexp(odd * m, e - 1075);
        for (const double v : around(y, ulps < 2 ? ulps : 2)) {
          addTwoArguments(out, "subnormalTie", v, x, {0});
        }
      }
    }
  }
  return out;
}

}  // namespace angleSwitchPoints

#endif  // TRANSFORM_TESTS_ANGLE_SWITCH_POINTS_H
