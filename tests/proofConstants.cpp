// Writes every named constant and table entry of the angle functions' fast
// paths as the compiler sees it, one "name value" line each, the value in
// C's exact hexadecimal form: transform/proofs/check.py fills the proofs'
// placeholders from this file, not from the source text, so a stale comment
// or a block the preprocessor drops cannot stand in for the compiled value.
// A constant a proof needs must be listed here (check.py names any missing).
#include <cstddef>
#include <cstdio>

#include "transform/angleFastPaths.h"
#include "transform/angleTables.h"
#include "transform/doubleDouble.h"

namespace {

namespace fast = xform::detail::fastAngles;
namespace tables = xform::detail::angleTables;

void write(std::FILE* out, const char* name, double value) {
  std::fprintf(out, "%s %a\n", name, value);
}

template <std::size_t n>
void write(std::FILE* out, const char* name, const double (&values)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    std::fprintf(out, "%s[%zu] %a\n", name, i, values[i]);
  }
}

template <std::size_t rows, std::size_t columns>
void write(std::FILE* out, const char* name, const double (&values)[rows][columns]) {
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      std::fprintf(out, "%s[%zu][%zu] %a\n", name, i, j, values[i][j]);
    }
  }
}

// The name is written once, as the code spells it.
#define TRANSFORM_WRITE(space, name) write(out, #name, space::name)

void writeAll(std::FILE* out) {
  TRANSFORM_WRITE(xform::detail::doubleDouble, kDivideError);

  TRANSFORM_WRITE(fast, kRoundingWidening);
  TRANSFORM_WRITE(fast, kRoundingFloor);
  TRANSFORM_WRITE(fast, kUnitBySign);
  TRANSFORM_WRITE(fast, kRemainderLimit);
  TRANSFORM_WRITE(fast, kShortLimit);
  TRANSFORM_WRITE(fast, kShortFastSumLimit);
  TRANSFORM_WRITE(fast, kShortReducedError);
  TRANSFORM_WRITE(fast, kMediumReducedError);
  TRANSFORM_WRITE(fast, kReducedError);
  TRANSFORM_WRITE(fast, kMediumLimit);
  TRANSFORM_WRITE(fast, kSineSeries);
  TRANSFORM_WRITE(fast, kCosineSeries);
  TRANSFORM_WRITE(fast, kSineSeriesError);
  TRANSFORM_WRITE(fast, kCosineSeriesError);
  TRANSFORM_WRITE(fast, kScaleError);
  TRANSFORM_WRITE(fast, kScaleRelative);
  TRANSFORM_WRITE(fast, kTiny);
  TRANSFORM_WRITE(fast, kTangentSeries);
  TRANSFORM_WRITE(fast, kTangentSeriesError);
  TRANSFORM_WRITE(fast, kTangentError);
  TRANSFORM_WRITE(fast, kTangentReductionMargin);
  TRANSFORM_WRITE(fast, kArcTangentQuotientError);
  TRANSFORM_WRITE(fast, kArcTangentSeriesError);
  TRANSFORM_WRITE(fast, kArcTangentError);
  TRANSFORM_WRITE(fast, kArcTangentSeries);
  TRANSFORM_WRITE(fast, kArcTangentSplit);

  TRANSFORM_WRITE(tables, kStep1);
  TRANSFORM_WRITE(tables, kStep2);
  TRANSFORM_WRITE(tables, kStep3);
  TRANSFORM_WRITE(tables, kStep4);
  TRANSFORM_WRITE(tables, kShortStep1);
  TRANSFORM_WRITE(tables, kShortStep2);
  TRANSFORM_WRITE(tables, kStepHi);
  TRANSFORM_WRITE(tables, kStepLo);
  TRANSFORM_WRITE(tables, kInverseStep);
  TRANSFORM_WRITE(tables, kQuarterPi);
  TRANSFORM_WRITE(tables, kSinQuarter);
  TRANSFORM_WRITE(tables, kTanEighth);
  TRANSFORM_WRITE(tables, kAtan);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: proofConstants OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  writeAll(out);
  return std::fclose(out) == 0 ? 0 : 1;
}
