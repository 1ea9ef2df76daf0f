#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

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

// Scaling rows alone would leave the small entries beside the 1s as they
// are, and their products would underflow to a determinant of 0.
TEST(InverseExact, SmallEntriesBesideLargeOnesInvertExactly) {
  constexpr double e = 0x1p-600;
  constexpr double E = 0x1p600;
  const struct {
    const char* name;
    Table matrix;
    Table inverse;
  } cases[] = {
      {"affine",
       {{1, 0, 0, 0}, {1, e, 0, 0}, {1, 0, e, 0}, {0, 0, 0, 1}},
       {{1, 0, 0, 0}, {-E, E, 0, 0}, {-E, 0, E, 0}, {0, 0, 0, 1}}},
      {"general",
       {{1, 0, 0, 0}, {1, e, 0, 0}, {1, 0, e, 0}, {1, 0, 0, 2}},
       {{1, 0, 0, 0}, {-E, E, 0, 0}, {-E, 0, E, 0}, {-0.5, 0, 0, 0.5}}},
  };
  for (const auto& c : cases) {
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

}  // namespace
