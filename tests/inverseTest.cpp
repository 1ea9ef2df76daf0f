#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

using namespace testing_support;

namespace {

// Rows scaled 2^600, 2^600, 2^-600, 2^-600: a product of two entries of the
// first rows overflows, of the last rows underflows, yet the determinant is 1.
constexpr Table kFarApartRows = {
    {0x1p600, 0, 0, 0}, {0, 0x1p600, 0, 0}, {0, 0, 0x1p-600, 0}, {0, 0, 0, 0x1p-600}};

struct DeterminantCase {
  const char* name;
  std::function<Matrix*()> make;
  double determinant;  // exact
};

// Its name, for failure messages (the bytes gtest would print include padding).
void PrintTo(const DeterminantCase& value, std::ostream* out) { *out << value.name; }

class Determinant : public ::testing::TestWithParam<DeterminantCase> {};

TEST_P(Determinant, IsExact) {
  MatrixPtr m(GetParam().make());
  EXPECT_TRUE(sameBits(m->getDeterminant(), GetParam().determinant)) << m->getDeterminant();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Determinant,
    ::testing::Values(
        DeterminantCase{"DemoTableA", [] { return new Matrix(kTableA); }, 370},
        DeterminantCase{"DemoTableB", [] { return new Matrix(kTableB); }, -66},
        DeterminantCase{"Identity", [] { return new Matrix(kIdentity); }, 1},
        DeterminantCase{
            "AffineScaleAndOffset",
            [] {
              return new Matrix({{2, 0, 0, 5}, {0, 3, 0, 6}, {0, 0, 4, 7}, {0, 0, 0, 1}});
            },
            24},
        DeterminantCase{
            "TwoRowsSwapped",
            [] {
              return new Matrix({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
            },
            -1},
        DeterminantCase{
            "IntegersWithCancellation",
            [] {
              return new Matrix(
                  {{1000, 999, 998, 997}, {996, 995, 994, 990}, {3, 1, 4, 1}, {5, 9, 2, 6}});
            },
            -5782},
        DeterminantCase{
            "RepeatedRow",
            [] {
              return new Matrix({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 1}});
            },
            0},
        DeterminantCase{"Zero", [] { return new Matrix(); }, 0},
        DeterminantCase{"RowsOfFarApartSizes", [] { return new Matrix(kFarApartRows); }, 1},
        DeterminantCase{
            "LargeButRepresentable",
            [] {
              return new Matrix(
                  {{0x1p250, 0, 0, 0}, {0, 0x1p250, 0, 0}, {0, 0, 0x1p250, 0}, {0, 0, 0, 0x1p250}});
            },
            0x1p1000},
        DeterminantCase{"SubnormalButRepresentable",
                        [] {
                          return new Matrix({{0x1p-268, 0, 0, 0},
                                             {0, 0x1p-268, 0, 0},
                                             {0, 0, 0x1p-268, 0},
                                             {0, 0, 0, 0x1p-268}});
                        },
                        0x1p-1072},
        DeterminantCase{"TrueValueOverflows",
                        [] {
                          return new Matrix({{0x1p300, 0, 0, 0},
                                             {0, 0x1p300, 0, 0},
                                             {0, 0, 0x1p300, 0},
                                             {0, 0, 0, -0x1p300}});
                        },
                        -INFINITY},
        DeterminantCase{"TrueValueUnderflows",
                        [] {
                          return new Matrix({{0x1p-300, 0, 0, 0},
                                             {0, 0x1p-300, 0, 0},
                                             {0, 0, 0x1p-300, 0},
                                             {0, 0, 0, 0x1p-300}});
                        },
                        0}),
    [](const ::testing::TestParamInfo<DeterminantCase>& c) { return std::string(c.param.name); });

// Both products with the inverse equal the identity within tolerance.
::testing::AssertionResult invertsWithin(const Matrix& m, const Matrix& inverse, double tolerance) {
  MatrixPtr right(m.multiplyMatrix(&inverse));
  MatrixPtr left(inverse.multiplyMatrix(&m));
  ::testing::AssertionResult result = entriesNear(*right, kIdentity, tolerance);
  return result ? entriesNear(*left, kIdentity, tolerance) : result;
}

struct InverseCase {
  const char* name;
  std::function<Matrix*()> make;
};

void PrintTo(const InverseCase& value, std::ostream* out) { *out << value.name; }

class Inverse : public ::testing::TestWithParam<InverseCase> {};

TEST_P(Inverse, ProductWithTheMatrixIsTheIdentityAndTheMatrixIsUnchanged) {
  MatrixPtr m(GetParam().make());
  double before[16];
  m->copyColumnMajor(before);
  MatrixPtr inverse(m->getInverse());
  ASSERT_NE(inverse, nullptr);
  EXPECT_TRUE(invertsWithin(*m, *inverse, 1e-13));
  double after[16];
  m->copyColumnMajor(after);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(sameBits(before[i], after[i])) << "value " << i;
  }
}

Matrix* composed(const std::function<Matrix*()>& first, const std::function<Matrix*()>& second) {
  MatrixPtr a(first());
  MatrixPtr b(second());
  return a->multiplyMatrix(b.get());
}

INSTANTIATE_TEST_SUITE_P(
    WellConditioned, Inverse,
    ::testing::Values(
        InverseCase{"DemoTableA", [] { return new Matrix(kTableA); }},
        InverseCase{"DemoTableB", [] { return new Matrix(kTableB); }},
        InverseCase{"Rotation", [] { return Matrix::getRotation(2.0, 1, -2, 0.5); }},
        InverseCase{"RotationScaleOffset",
                    [] {
                      return composed([] { return Matrix::getRotation(0.7, 3, 1, 2); },
                                      [] { return Matrix::getScale(2, 0.5, 3, -4, 5, 10); });
                    }},
        InverseCase{
            "AffineRowThreeWithNegativeZeros",
            [] {
              return new Matrix({{1, 2, 0, 4}, {0, 3, 1, -5}, {2, 0, 1, 6}, {-0.0, -0.0, -0.0, 1}});
            }},
        InverseCase{"LookAt", [] { return Matrix::getLookAt(3, 4, 5, -1, 0, 2, 0, 1, 0.2); }},
        InverseCase{"Perspective", [] { return Matrix::getPerspective(1.0, 1.5, 1, 10); }},
        InverseCase{"Dense",
                    [] {
                      return new Matrix(
                          {{2, -1, 0.5, 3}, {1, 4, -2, 0}, {0.25, 1, 3, -1}, {1, -2, 0.5, 5}});
                    }},
        InverseCase{"TinyUniformScale",
                    [] { return Matrix::getScale(1e-200, 2e-200, 3e-200, 0, 1, 0); }},
        InverseCase{
            "HugeEntries",
            [] {
              return new Matrix(
                  {{3e200, 1e200, 0, 1}, {1e200, 2e200, 0, 0}, {0, 0, 1e200, 0}, {0, 1, 0, 2e200}});
            }}),
    [](const ::testing::TestParamInfo<InverseCase>& c) { return std::string(c.param.name); });

TEST(InverseExact, OfAnAffineMatrixHasRowThreeExactlyPositiveZerosAndOne) {
  const Table affine[] = {
      {{1, 2, 0, 4}, {0, 3, 1, -5}, {2, 0, 1, 6}, {-0.0, -0.0, -0.0, 1}},
      {{-1, 0, 0, -0.0}, {0, -1, 0, -0.0}, {0, 0, -1, -0.0}, {0, 0, 0, 1}},
      {{0, -2, 0, 1e300}, {-0.5, 0, 0, 0}, {0, 0, 1e-300, 0}, {0, -0.0, 0, 1}},
  };
  for (const Table& entries : affine) {
    MatrixPtr inverse(makeMatrix(entries)->getInverse());
    ASSERT_NE(inverse, nullptr);
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(sameBits(inverse->getPosition(3, c), c == 3 ? 1.0 : 0.0)) << "column " << c;
    }
  }
}

TEST(InverseExact, OfTheIdentityIsExactlyTheIdentity) {
  MatrixPtr inverse(MatrixPtr(Matrix::getIdentity())->getInverse());
  EXPECT_TRUE(entriesAre(*inverse, kIdentity));
}

TEST(InverseExact, OfATranslationIsTheOppositeTranslation) {
  MatrixPtr inverse(MatrixPtr(Matrix::getTranslation(1.5, -2, 1e10))->getInverse());
  EXPECT_TRUE(
      entriesAre(*inverse, {{1, 0, 0, -1.5}, {0, 1, 0, 2}, {0, 0, 1, -1e10}, {0, 0, 0, 1}}));
}

TEST(InverseExact, RowsOfFarApartSizesInvertExactly) {
  MatrixPtr inverse(makeMatrix(kFarApartRows)->getInverse());
  ASSERT_NE(inverse, nullptr);
  EXPECT_TRUE(entriesAre(
      *inverse,
      {{0x1p-600, 0, 0, 0}, {0, 0x1p-600, 0, 0}, {0, 0, 0x1p600, 0}, {0, 0, 0, 0x1p600}}));
}

// A matrix and its inverse worked out by hand.
struct KnownInverse {
  const char* name;
  Table matrix;
  Table inverse;
};

// Each matrix's inverse has exactly the expected entries; stops at a case
// that does not invert.
template <std::size_t n>
void expectInverses(const KnownInverse (&cases)[n]) {
  for (const KnownInverse& c : cases) {
    MatrixPtr inverse(makeMatrix(c.matrix)->getInverse());
    ASSERT_NE(inverse, nullptr) << c.name;
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(inverse->getPosition(r, col), c.inverse[r][col])
            << c.name << ", entry (" << r << ", " << col << ")";
      }
    }
  }
}

// Scaling rows alone would leave the small entries beside the 1s as they
// are, and their products would underflow to a determinant of 0.
TEST(InverseExact, SmallEntriesBesideLargeOnesInvertExactly) {
  constexpr double e = 0x1p-600;
  constexpr double E = 0x1p600;
  const KnownInverse cases[] = {
      {"affine",
       {{1, 0, 0, 0}, {1, e, 0, 0}, {1, 0, e, 0}, {0, 0, 0, 1}},
       {{1, 0, 0, 0}, {-E, E, 0, 0}, {-E, 0, E, 0}, {0, 0, 0, 1}}},
      {"general",
       {{1, 0, 0, 0}, {1, e, 0, 0}, {1, 0, e, 0}, {1, 0, 0, 2}},
       {{1, 0, 0, 0}, {-E, E, 0, 0}, {-E, 0, E, 0}, {-0.5, 0, 0, 0.5}}},
  };
  expectInverses(cases);
}

// A dense integer matrix of determinant 1, so its inverse is an integer
// matrix too (both worked out with exact rationals), and an affine one whose
// 3x3 block, also of determinant 1, is its own inverse.
constexpr Table kUnimodular = {{2, -3, 2, 3}, {1, -1, 1, 1}, {1, 1, -1, 2}, {2, -2, 1, 3}};
constexpr Table kUnimodularInverse = {{-3, 2, -1, 3}, {1, 1, 1, -2}, {2, 1, 1, -3}, {2, -1, 1, -2}};
constexpr Table kInvolutoryAffine = {{-3, -2, 2, 5}, {2, 1, -2, -7}, {-2, -2, 1, 3}, {0, 0, 0, 1}};
constexpr double kInvolutoryAffineInverseOffsets[3] = {-5, 3, -7};  // -(block x offsets)

// D_r A D_c for diagonal powers of two 2^row[i] and 2^column[j]: every
// entry, every product of entries and the determinant and inverse are the
// integer ones times powers of two. So det = 2^(sum of the exponents) and
// the inverse's entry (i, j) is A^-1's times 2^-(column[i] + row[j]), exactly
// or rounded once where that leaves the double range. For the affine matrix
// the exponents of row 3 and column 3 are 0: it stays affine.
struct ScalingCase {
  const char* name;
  int row[4];
  int column[4];
  bool affine;
};

void PrintTo(const ScalingCase& value, std::ostream* out) { *out << value.name; }

class PowerOfTwoScaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(PowerOfTwoScaling, DeterminantAndInverseAreTheIntegerOnesScaled) {
  const ScalingCase& c = GetParam();
  const Table& base = c.affine ? kInvolutoryAffine : kUnimodular;
  const int n = c.affine ? 3 : 4;
  Table entries;
  Table expected;
  bool representable = true;  // every entry of the inverse is a double
  int exponentSum = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const bool inBlock = i < n && j < n;
      const int exponent = inBlock ? c.row[i] + c.column[j] : (i < n ? c.row[i] : 0);
      entries[i][j] = std::ldexp(base[i][j], exponent);
      ASSERT_EQ(std::ldexp(entries[i][j], -exponent), base[i][j]) << "a case out of range";
      double integer = c.affine ? (i == j ? 1.0 : 0.0) : kUnimodularInverse[i][j];
      int inverseExponent = 0;
      if (inBlock) {
        integer = c.affine ? base[i][j] : integer;
        inverseExponent = -(c.column[i] + c.row[j]);
      } else if (c.affine && j == 3 && i < 3) {
        integer = kInvolutoryAffineInverseOffsets[i];
        inverseExponent = -c.column[i];
      }
      expected[i][j] = std::ldexp(integer, inverseExponent);
      representable = representable && std::ldexp(expected[i][j], -inverseExponent) == integer;
    }
    exponentSum += i < n ? c.row[i] + c.column[i] : 0;
  }
  MatrixPtr m = makeMatrix(entries);
  EXPECT_TRUE(sameBits(m->getDeterminant(), std::ldexp(1.0, exponentSum)))
      << m->getDeterminant() << " for 2^" << exponentSum;
  if (representable) {
    MatrixPtr inverse(m->getInverse());
    ASSERT_NE(inverse, nullptr);
    EXPECT_TRUE(entriesAre(*inverse, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerOfTwoScaling,
    ::testing::Values(
        ScalingCase{"Unscaled", {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        // Every entry scaled alike, across each boundary of the scaling.
        ScalingCase{"AllBySmallestSubnormal", {-1074, -1074, -1074, -1074}, {0, 0, 0, 0}, false},
        ScalingCase{"AllSubnormal", {-1060, -1060, -1060, -1060}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBySmallestNormal", {-1022, -1022, -1022, -1022}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2ToMinus1021", {-1021, -1021, -1021, -1021}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2ToMinus300", {-300, -300, -300, -300}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2ToMinus268", {-268, -268, -268, -268}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2ToMinus201", {-201, -201, -201, -201}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2ToMinus200", {-200, -200, -200, -200}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2To200", {200, 200, 200, 200}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2To201", {201, 201, 201, 201}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2To268", {268, 268, 268, 268}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2To600", {600, 600, 600, 600}, {0, 0, 0, 0}, false},
        ScalingCase{"AllBy2To1021", {1021, 1021, 1021, 1021}, {0, 0, 0, 0}, false},
        // One row or one column out of the safe range.
        ScalingCase{"RowOfSmallestSubnormals", {-1074, 0, 0, 0}, {0, 0, 0, 0}, false},
        ScalingCase{"RowOfSubnormals", {0, 0, -1060, 0}, {0, 0, 0, 0}, false},
        ScalingCase{"Row2ToMinus600", {0, -600, 0, 0}, {0, 0, 0, 0}, false},
        ScalingCase{"Row2ToMinus250", {0, 0, 0, -250}, {0, 0, 0, 0}, false},
        ScalingCase{"Row2To600", {0, 0, 600, 0}, {0, 0, 0, 0}, false},
        ScalingCase{"ColumnOfSubnormals", {0, 0, 0, 0}, {0, 0, 0, -1060}, false},
        ScalingCase{"Column2ToMinus600", {0, 0, 0, 0}, {0, -600, 0, 0}, false},
        ScalingCase{"Column2ToMinus250", {0, 0, 0, 0}, {-250, 0, 0, 0}, false},
        // Rows and columns out of range together.
        ScalingCase{"RowsFarApart", {600, 600, -600, -600}, {0, 0, 0, 0}, false},
        ScalingCase{"LargeRowSmallColumn", {600, 0, 0, 0}, {0, -600, 0, 0}, false},
        ScalingCase{"SubnormalRowBesideLargeRows", {-1060, 300, 300, 300}, {0, 0, 0, 0}, false},
        ScalingCase{"SmallRowsLargeColumns", {-500, -500, 0, 0}, {0, 0, 450, 450}, false},
        ScalingCase{"SmallRowAndColumn", {0, -268, 0, 0}, {0, 0, -268, 0}, false},
        // The affine path: the 3x3 block alone is scaled.
        ScalingCase{"AffineUnscaled", {0, 0, 0, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineBlockSubnormal", {-1060, -1060, -1060, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineBlockBy2ToMinus268", {-268, -268, -268, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineBlockBy2To600", {600, 600, 600, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineRowOfSubnormals", {0, 0, -1060, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineRow2ToMinus600", {0, -600, 0, 0}, {0, 0, 0, 0}, true},
        ScalingCase{"AffineColumn2ToMinus600", {0, 0, 0, 0}, {0, -600, 0, 0}, true},
        ScalingCase{"AffineRowsAndColumn", {600, 0, -600, 0}, {0, 0, -300, 0}, true}),
    [](const ::testing::TestParamInfo<ScalingCase>& c) { return std::string(c.param.name); });

// Scaling every entry by 2^k scales each product of four entries by 2^4k
// and each entry of the inverse by 2^-k: on entries of full precision, the
// library's own results for 2^k A must be its results for A so scaled, bit
// for bit (rounded once where they leave the normal range).
TEST(InverseExact, ScalingByAPowerOfTwoScalesTheResultsExactly) {
  MatrixPtr a = makeMatrix(kInexactLeft);
  const double determinant = a->getDeterminant();
  MatrixPtr inverse(a->getInverse());
  ASSERT_NE(inverse, nullptr);
  for (const int k :
       {-1000, -600, -300, -268, -250, -201, -200, -199, 199, 200, 201, 268, 600, 1000}) {
    Table scaled;
    Table expected;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        scaled[r][c] = std::ldexp(kInexactLeft[r][c], k);
        expected[r][c] = std::ldexp(inverse->getPosition(r, c), -k);
      }
    }
    MatrixPtr m = makeMatrix(scaled);
    EXPECT_TRUE(sameBits(m->getDeterminant(), std::ldexp(determinant, 4 * k))) << "k = " << k;
    MatrixPtr scaledInverse(m->getInverse());
    ASSERT_NE(scaledInverse, nullptr) << "k = " << k;
    EXPECT_TRUE(entriesAre(*scaledInverse, expected)) << "k = " << k;
  }
}

// Entries at the ends of the double range, worked out by hand: 1 / DBL_MAX
// rounds to 2^-1024, DBL_MAX^2 x 2^-2148 = 2^-100 (1 - 2^-53)^2 rounds to
// 2^-100 (1 - 2^-52).
TEST(InverseExact, DiagonalsAtTheEndsOfTheRange) {
  const struct {
    const char* name;
    double diagonal[4];
    double determinant;
    double inverse[4];  // all 0 when the inverse leaves the double range
  } cases[] = {
      {"DBL_MAX", {DBL_MAX, 1, 1, 1}, DBL_MAX, {0x1p-1024, 1, 1, 1}},
      {"-DBL_MAX, general", {1, -DBL_MAX, 1, 2}, -HUGE_VAL, {1, -0x1p-1024, 1, 0.5}},
      {"DBL_MAX and smallest subnormals",
       {DBL_MAX, DBL_MAX, 0x1p-1074, 0x1p-1074},
       0x1.ffffffffffffep-101,
       {}},
      {"2^-1023", {0x1p-1023, 1, 1, 1}, 0x1p-1023, {0x1p1023, 1, 1, 1}},
      {"one subnormal", {1, 1, 0x1p-1060, 1}, 0x1p-1060, {}},
  };
  for (const auto& c : cases) {
    Table entries = {};
    Table inverse = {};
    for (int i = 0; i < 4; ++i) {
      entries[i][i] = c.diagonal[i];
      inverse[i][i] = c.inverse[i];
    }
    MatrixPtr m = makeMatrix(entries);
    EXPECT_TRUE(sameBits(m->getDeterminant(), c.determinant))
        << c.name << ": " << m->getDeterminant();
    if (c.inverse[0] != 0) {
      MatrixPtr inverted(m->getInverse());
      ASSERT_NE(inverted, nullptr) << c.name;
      EXPECT_TRUE(entriesNear(*inverted, inverse, 0.0)) << c.name;  // either sign of 0
    }
  }
}

// Each entry of row 3 on its own makes the matrix general: taking it as
// affine would give the block's determinant (1) and a wrong inverse.
TEST(InverseExact, EachEntryOfRowThreeMakesTheMatrixGeneral) {
  const double determinants[4] = {-4, 4, -6, 2};  // exact rationals
  for (int c = 0; c < 4; ++c) {
    Table entries;
    std::memcpy(entries, kInvolutoryAffine, sizeof entries);
    entries[3][c] = c < 3 ? 1 : 2;
    MatrixPtr m = makeMatrix(entries);
    EXPECT_EQ(m->getDeterminant(), determinants[c]) << "column " << c;
    MatrixPtr inverse(m->getInverse());
    ASSERT_NE(inverse, nullptr) << "column " << c;
    EXPECT_TRUE(invertsWithin(*m, *inverse, 1e-15)) << "column " << c;
  }
}

// An affine matrix's determinant ignores its offsets, but its inverse needs
// them all finite; a general matrix needs every entry finite.
TEST(InverseExact, EachNonFiniteEntryGivesNoInverse) {
  for (const double bad : {INFINITY, -INFINITY, NAN}) {
    for (int r = 0; r < 3; ++r) {
      Table entries;
      std::memcpy(entries, kInvolutoryAffine, sizeof entries);
      entries[r][3] = bad;
      MatrixPtr m = makeMatrix(entries);
      EXPECT_EQ(m->getDeterminant(), 1.0) << "offset " << r << " " << bad;
      EXPECT_EQ(MatrixPtr(m->getInverse()), nullptr) << "offset " << r << " " << bad;
    }
    for (int i = 0; i < 16; ++i) {
      Table entries;
      std::memcpy(entries, kUnimodular, sizeof entries);
      entries[i / 4][i % 4] = bad;
      EXPECT_EQ(MatrixPtr(makeMatrix(entries)->getInverse()), nullptr) << "entry " << i << bad;
    }
  }
}

// Inverses with entries, or products of entries and offsets, beyond the
// double range: each entry comes out as the true value rounded, an infinity
// or 0, never NaN (0 x inf, inf - inf). The bidiagonal one's scaled
// determinant is below 2^-1024, so its reciprocal overflows; the affine
// ones' blocks invert to infinities beside offsets of 0 or offsets whose
// true values are 0 and -1, or to entries whose products with the offsets
// overflow. Worked out by hand: e^-1, -e^-2, e^-3, ... along the diagonals
// above the main one; 1 / t^2, +-1 / t, offsets -(t / t^2 - 1 / t) and
// -(t / t); offsets -(2 DBL_MAX - 2 DBL_MAX) and -2 DBL_MAX.
TEST(InverseExact, EntriesBeyondTheRangeBesideZerosAreInfinitiesAndZeros) {
  constexpr double e = 0x1p-520;
  constexpr double t = 0x1p-1026;
  constexpr double inf = HUGE_VAL;
  const KnownInverse cases[] = {
      {"bidiagonal",
       {{e, 1, 0, 0}, {0, e, 1, 0}, {0, 0, e, 1}, {0, 0, 0, e}},
       {{0x1p520, -inf, inf, -inf},
        {0, 0x1p520, -inf, inf},
        {0, 0, 0x1p520, -inf},
        {0, 0, 0, 0x1p520}}},
      {"affine",
       {{0, -t, 0, 0}, {t, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       {{inf, inf, 0, 0}, {-inf, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"affine with offsets",
       {{0, t, 0, t}, {-t, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       {{inf, -inf, 0, 0}, {inf, 0, 0, -1}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"affine with offsets whose products overflow",
       {{0.5, 0.5, 0, DBL_MAX}, {0, 0.5, 0, DBL_MAX}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       {{2, -2, 0, 0}, {0, 2, 0, -inf}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
  };
  expectInverses(cases);
}

TEST(InverseExact, AMatrixWhoseDeterminantUnderflowsStillInverts) {
  const Table tiny = {{1e-100, 0, 0, 0}, {0, 1e-100, 0, 0}, {0, 0, 1e-100, 0}, {0, 0, 0, 1e-100}};
  MatrixPtr m = makeMatrix(tiny);
  EXPECT_EQ(m->getDeterminant(), 0.0);
  MatrixPtr inverse(m->getInverse());
  ASSERT_NE(inverse, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(inverse->getPosition(i, i), 1e100);
  }
}

// getInverse takes the widest path its processor has; here every path the
// processor has inverts the same matrices: random entries, which the AVX2
// path takes, and matrices it must hand on (entries of unsafe size, zero and
// non-finite entries, singular and affine ones), so every path gives nullptr
// alike too.
TEST(InversePaths, EveryPathGivesThePlainEntries) {
  using xform::detail::Path;
  const std::vector<Path> paths = runnablePaths();
  if (paths.size() == 1) {
    GTEST_SKIP() << "this build or processor has only the plain path";
  }
  const double specials[] = {0.0,     -0.0,     1.0,    -1.0,    0x1p200,  0x1p-200,
                             0x1p201, 0x1p-201, 1e-310, DBL_MAX, INFINITY, NAN};
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_int_distribution<std::size_t> pick(0, 99);
  for (int trial = 0; trial < 20000; ++trial) {
    Table entries;
    for (auto& row : entries) {
      for (double& cell : row) {
        const std::size_t k = pick(random);
        // Small integers make singular matrices and exact cancellations.
        cell = k < std::size(specials) ? specials[k]
               : trial % 2 != 0        ? small(random)
                                       : value(random);
      }
    }
    if (trial % 16 == 0) {
      entries[3][0] = entries[3][1] = entries[3][2] = 0.0;
      entries[3][3] = 1.0;
    }
    const MatrixPtr m = makeMatrix(entries);
    const MatrixPtr plain(xform::detail::inverseOn(Path::plain, *m));
    for (const Path path : paths) {
      if (path == Path::plain) {
        continue;  // the reference
      }
      const MatrixPtr other(xform::detail::inverseOn(path, *m));
      ASSERT_EQ(plain == nullptr, other == nullptr)
          << xform::detail::nameOf(path) << ", trial " << trial;
      for (int r = 0; plain != nullptr && r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          const double a = plain->getPosition(r, c);
          const double b = other->getPosition(r, c);
          ASSERT_TRUE(sameBitsOrBothNaN(a, b))
              << xform::detail::nameOf(path) << ", trial " << trial << ", entry (" << r << ", " << c
              << "): " << a << " vs " << b;
        }
      }
    }
  }
}

}  // namespace
