// Handing matrices to graphics interfaces and back: column-major arrays of
// doubles and floats, std::array forms, and the normal matrix.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

using namespace testing_support;

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

std::uint32_t floatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every entry distinct, with -0, a NaN with a payload, an infinity and a
// subnormal among them.
const Table kUnusual = {{1.0, -0.0, 0.1, fromBits(0x7ff4000000000123)},
                        {-kInfinity, 4e-320, 6.0, 7.0},
                        {8.0, 9.5, -1e300, 11.0},
                        {12.0, 13.0, 14.0, 15.0}};

// Every entry as stored, bit for bit. Read from the rows, not through
// getPosition: 32-bit x86 returns a double in an x87 register, and loading a
// signalling NaN there makes it quiet.
::testing::AssertionResult storedEntriesAre(Matrix& m, const Table& expected) {
  double** rows = m.getContent();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      std::uint64_t stored = 0;
      std::uint64_t wanted = 0;
      std::memcpy(&stored, &rows[r][c], sizeof stored);
      std::memcpy(&wanted, &expected[r][c], sizeof wanted);
      if (stored != wanted) {
        return ::testing::AssertionFailure() << "entry (" << r << ", " << c << ") differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ColumnMajor, DoublesRoundTripBitForBitThroughEveryForm) {
  MatrixPtr source = makeMatrix(kUnusual);
  double plain[16];
  std::array<double, 16> array{};
  source->copyColumnMajor(plain);
  source->copyColumnMajor(array);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(sameBits(plain[c * 4 + r], kUnusual[r][c]));
      EXPECT_TRUE(sameBits(array[static_cast<std::size_t>(c * 4 + r)], kUnusual[r][c]));
    }
  }
  MatrixPtr fromPlain(Matrix::getFromColumnMajor(plain));
  MatrixPtr fromArray(Matrix::getFromColumnMajor(array));
  EXPECT_TRUE(storedEntriesAre(*fromPlain, kUnusual));
  EXPECT_TRUE(storedEntriesAre(*fromArray, kUnusual));
}

// Floats read in are doubles of the same value, so writing them out as floats
// again gives every bit back: -0, infinities, subnormals and the float
// range's ends included. A NaN stays a NaN (its payload is the processor's:
// RISC-V gives every converted NaN the same one).
TEST(ColumnMajor, FloatsRoundTripBitForBitThroughEveryForm) {
  const float kFloatInf = std::numeric_limits<float>::infinity();
  const float in[16] = {1.0F,        -0.0F,      0.1F,     FLT_MAX,
                        -FLT_MAX,    FLT_MIN,    1e-45F,   -3e-39F,
                        kFloatInf,   -kFloatInf, 1.0F / 3, -2.5F,
                        16777217.0F, 0x1p-149F,  7.0F,     std::numeric_limits<float>::quiet_NaN()};
  std::array<float, 16> inArray{};
  std::copy(std::begin(in), std::end(in), inArray.begin());
  MatrixPtr fromPlain(Matrix::getFromColumnMajor(in));
  MatrixPtr fromArray(Matrix::getFromColumnMajor(inArray));
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(sameBits(fromPlain->getPosition(i % 4, i / 4), static_cast<double>(in[i])));
  }
  EXPECT_TRUE(std::isnan(fromPlain->getPosition(3, 3)));
  EXPECT_TRUE(sameEntries(*fromArray, *fromPlain) || std::isnan(fromArray->getPosition(3, 3)));
  float out[16];
  std::array<float, 16> outArray{};
  fromPlain->copyColumnMajor(out);
  fromArray->copyColumnMajor(outArray);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(floatBits(out[i]), floatBits(in[i])) << "value " << i;
    EXPECT_EQ(floatBits(outArray[static_cast<std::size_t>(i)]), floatBits(in[i])) << "value " << i;
  }
  EXPECT_TRUE(std::isnan(out[15]));
  EXPECT_TRUE(std::isnan(outArray[15]));
}

// Each double is rounded to the nearest float, ties to even, and what lies
// beyond the float range becomes an infinity of its sign. The expected
// floats are written out, not converted, so the table checks the library's
// own conversion on targets without SSE2 as much as the instruction on
// x86-64; the ties among the subnormals and at the float range's ends are
// where a conversion done by hand goes wrong.
TEST(ColumnMajor, FloatsAreTheNearestFloatsInEveryForm) {
  const double halfUnitPastMax = 0x1.ffffffp+127;  // FLT_MAX + half a unit: a tie
  const struct {
    double value;
    float expected;
  } cases[] = {
      {0.1, 0.1F},
      {-0.0, -0.0F},
      {1.0 + 0x1p-24, 1.0F},               // a tie, to even
      {1.0 + 0x1.8p-23, 1.0F + 0x1p-22F},  // a tie, to even upwards
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {std::nextafter(halfUnitPastMax, 0.0), FLT_MAX},
      {halfUnitPastMax, std::numeric_limits<float>::infinity()},
      {-1e39, -std::numeric_limits<float>::infinity()},
      {DBL_MAX, std::numeric_limits<float>::infinity()},
      {-kInfinity, -std::numeric_limits<float>::infinity()},
      {1e-45, std::numeric_limits<float>::denorm_min()},
      {-1e-50, -0.0F},
      {0x1p-150, 0.0F},  // half the smallest subnormal: a tie, to even
      {std::nextafter(0x1p-150, 1.0), std::numeric_limits<float>::denorm_min()},
      {0x1.8p-149, 0x1p-148F},              // 1.5 smallest subnormals: a tie, to even
      {-0x1.4p-148, -0x1p-148F},            // 2.5 of them: a tie, to even downwards
      {0x1.cp-148, 0x1p-147F},              // 3.5 of them: a tie, to even upwards
      {0x1.fffffcp-127, 0x1.fffffcp-127F},  // the largest subnormal, exact
      {0x1.fffffep-127, FLT_MIN},           // halfway from it to FLT_MIN: to even
      {4e-320, 0.0F},                       // a double subnormal
      {std::nextafter(1.0 + 0x1p-24, 2.0), 1.0F + 0x1p-23F},  // just past a tie: up
      {std::nextafter(1.0 + 0x1p-24, 0.0), 1.0F},             // just short of it: down
      {-std::nextafter(halfUnitPastMax, 0.0), -FLT_MAX},
      {-halfUnitPastMax, -std::numeric_limits<float>::infinity()},
  };
  for (const auto& row : cases) {
    MatrixPtr m(Matrix::getIdentity());
    m->setPosition(2, 1, row.value);
    float plain[16];
    std::array<float, 16> array{};
    m->copyColumnMajor(plain);
    m->copyColumnMajor(array);
    EXPECT_EQ(floatBits(plain[1 * 4 + 2]), floatBits(row.expected)) << row.value;
    EXPECT_EQ(floatBits(array[1 * 4 + 2]), floatBits(row.expected)) << row.value;
    EXPECT_EQ(plain[0], 1.0F);
    EXPECT_EQ(floatBits(plain[4 * 1 + 0]), floatBits(0.0F));
  }
  MatrixPtr withNaN = makeMatrix(kUnusual);
  float values[16];
  withNaN->copyColumnMajor(values);
  EXPECT_TRUE(std::isnan(values[3 * 4 + 0]));
  // The many-matrix form, one matrix a row, on every path.
  std::vector<MatrixPtr> owned;
  std::vector<const Matrix*> list;
  for (const auto& row : cases) {
    owned.push_back(MatrixPtr(Matrix::getIdentity()));
    owned.back()->setPosition(2, 1, row.value);
    list.push_back(owned.back().get());
  }
  list.push_back(withNaN.get());
  for (const xform::detail::Path path : runnablePaths()) {
    std::vector<float> many(std::size_t{16} * list.size());
    ASSERT_TRUE(xform::detail::floatsOn(path, list.data(), list.size(), many.data()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(floatBits(many[16 * i + std::size_t{1 * 4 + 2}]), floatBits(cases[i].expected))
          << nameOf(path) << ", " << cases[i].value;
      EXPECT_EQ(floatBits(many[16 * i]), floatBits(1.0F)) << nameOf(path);
      EXPECT_EQ(floatBits(many[16 * i + std::size_t{4 * 1 + 0}]), floatBits(0.0F)) << nameOf(path);
    }
    float one[16];
    withNaN->copyColumnMajor(one);
    for (std::size_t k = 0; k < 16; ++k) {
      const float wide = many[16 * std::size(cases) + k];
      EXPECT_TRUE(floatBits(wide) == floatBits(one[k]) || (std::isnan(wide) && std::isnan(one[k])))
          << nameOf(path) << ", value " << k;
    }
  }
}

TEST(PointAsArray, GivesTheSameBitsAsThePlainForm) {
  MatrixPtr m = makeMatrix(kInexactLeft);
  const std::array<double, 4> point = {0.3, -0.0, 1e300, 1.0};
  double plain[4] = {point[0], point[1], point[2], point[3]};
  std::array<double, 4> result{};
  m->multiplyPoint(point, result);
  m->multiplyPoint(plain, plain);
  std::array<double, 4> inPlace = point;
  m->multiplyPoint(inPlace, inPlace);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(sameBits(result[i], plain[i])) << i;
    EXPECT_TRUE(sameBits(inPlace[i], plain[i])) << i;
  }
}

// The 3x3 block of m times the column (x, y, z).
void applyBlock(const Matrix& m, const double (&v)[3], double (&out)[3]) {
  for (int r = 0; r < 3; ++r) {
    out[r] = 0.0;
    for (int c = 0; c < 3; ++c) {
      out[r] += m.getPosition(r, c) * v[c];
    }
  }
}

double dot(const double (&a)[3], const double (&b)[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The cosine of the angle between a and b, whatever their lengths.
double cosineBetween(double (&a)[3], double (&b)[3]) {
  for (double* v : {a, b}) {
    const double largest = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
    for (int i = 0; i < 3; ++i) {
      v[i] /= largest;
    }
  }
  return dot(a, b) / std::sqrt(dot(a, a) * dot(b, b));
}

TEST(NormalMatrix, KeepsNormalsPerpendicularToTransformedTangents) {
  MatrixPtr scale(Matrix::getScale(2.0, 0.25, 7.0, 5.0, -3.0, 1.0));
  MatrixPtr turn(Matrix::getRotation(0.7, 1.0, 2.0, -0.5));
  MatrixPtr shear = makeMatrix({{1, 0.5, 0, 3}, {0, 1, 0, 0}, {0.25, 0, 1, 0}, {0, 0, 0, 1}});
  MatrixPtr scaledTurn(turn->multiplyMatrix(scale.get()));
  MatrixPtr huge(Matrix::getScale(1e200, 3e200, 1e199, 0, 0, 0));
  MatrixPtr tiny(Matrix::getScale(1e-200, 3e-200, 2e-201, 0, 0, 0));
  // A surface with normal n has tangents t with n . t = 0.
  const double normal[3] = {1.0, -2.0, 0.5};
  const double tangents[][3] = {{2.0, 1.0, 0.0}, {0.0, 0.25, 1.0}, {1.0, 0.5, 0.0}};
  for (const Matrix* m : {scale.get(), shear.get(), scaledTurn.get(), huge.get(), tiny.get()}) {
    MatrixPtr normalMatrix(m->getNormalMatrix());
    ASSERT_NE(normalMatrix, nullptr);
    double n[3];
    applyBlock(*normalMatrix, normal, n);
    for (const auto& tangent : tangents) {
      double t[3];
      applyBlock(*m, tangent, t);
      EXPECT_NEAR(cosineBetween(n, t), 0.0, 1e-15);
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(sameBits(normalMatrix->getPosition(3, i), i == 3 ? 1.0 : 0.0));
      EXPECT_TRUE(sameBits(normalMatrix->getPosition(i, 3), i == 3 ? 1.0 : 0.0));
    }
  }
}

TEST(NormalMatrix, IsTheRotationItselfForARotationAndExactForPowerOfTwoScales) {
  MatrixPtr turn(Matrix::getRotation(2.1, -1.0, 0.5, 3.0));
  turn->setPosition(0, 3, 5.0);  // an offset does not enter
  MatrixPtr normalMatrix(turn->getNormalMatrix());
  ASSERT_NE(normalMatrix, nullptr);
  Table expected;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      expected[r][c] = (r < 3 && c < 3) ? turn->getPosition(r, c) : (r == c ? 1.0 : 0.0);
    }
  }
  EXPECT_TRUE(entriesNear(*normalMatrix, expected, 4e-16));

  // Scales whose sizes lie far apart, where a product of entries would leave
  // the double range without the scaling.
  const struct {
    double sx, sy, sz;
  } scales[] = {{4.0, 0.5, 0x1p-900},
                {1.0, 0x1p-600, 0x1p-600},
                {0x1p1000, 0x1p1000, 0x1p-40},
                {1.0, 1.0, 1.0}};
  for (const auto& scale : scales) {
    MatrixPtr m(Matrix::getScale(scale.sx, scale.sy, scale.sz, 1, 2, 3));
    MatrixPtr normal(m->getNormalMatrix());
    ASSERT_NE(normal, nullptr) << scale.sx << ' ' << scale.sy << ' ' << scale.sz;
    EXPECT_TRUE(entriesAre(
        *normal,
        {{1 / scale.sx, 0, 0, 0}, {0, 1 / scale.sy, 0, 0}, {0, 0, 1 / scale.sz, 0}, {0, 0, 0, 1}}));
  }
  MatrixPtr decimal(Matrix::getScale(1.0, 1e-160, 1e-160, 0, 0, 0));
  MatrixPtr decimalNormal(decimal->getNormalMatrix());
  ASSERT_NE(decimalNormal, nullptr);
  EXPECT_NEAR(decimalNormal->getPosition(1, 1) / 1e160, 1.0, 4e-16);
}

// Its block is the transpose of the inverse's block, bit for bit, wherever
// the inverse is affine: both come from the same scaled cofactors.
TEST(NormalMatrix, IsTheTransposedBlockOfTheInverse) {
  const Table cases[] = {
      {{0.1, 0.2, 0.3, 0.7},
       {1.0 / 3, 2.0 / 3, 1e-3, 5.5e-2},
       {-0.9, 0.45, 0.0625, 1.1},
       {0, 0, 0, 1}},
      {{1, 0.5, 0, 3}, {0, 1, 0, 0}, {0.25, 0, 1, 0}, {7, 8, 9, 10}},
      {{1e300, 2e299, 0, 0}, {3, 1e-300, 5, 0}, {0, 1, 1e-250, 0}, {0, 0, 0, 1}},
      {{0x1p-1023, 0, 0, 0}, {0, 0x1p-1022, 0, 0}, {0, 0, 0x1p-1000, 0}, {0, 0, 0, 1}},
  };
  for (const Table& entries : cases) {
    Table affine;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        affine[r][c] = (r < 3 && c < 3) ? entries[r][c] : (r == c ? 1.0 : 0.0);
      }
    }
    MatrixPtr inverse(makeMatrix(affine)->getInverse());
    MatrixPtr normal(makeMatrix(entries)->getNormalMatrix());
    ASSERT_NE(inverse, nullptr);
    ASSERT_NE(normal, nullptr);
    Table expected;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        expected[r][c] = (r < 3 && c < 3) ? inverse->getPosition(c, r) : (r == c ? 1.0 : 0.0);
      }
    }
    EXPECT_TRUE(entriesAre(*normal, expected));
  }
}

TEST(NormalMatrix, IsNullForSingularOrNonFiniteBlocksOrAnOverflowingResult) {
  const Table cases[] = {
      {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 1}},  // zero block
      {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},  // repeated row
      {{1, 0, 0, 0}, {0, NAN, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -kInfinity, 0}, {0, 0, 0, 1}},
      // Invertible, but 2^1074 is beyond the double range.
      {{1, 0, 0, 0}, {0, 0x1p-1074, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
  };
  for (const Table& entries : cases) {
    MatrixPtr m = makeMatrix(entries);
    EXPECT_EQ(m->getNormalMatrix(), nullptr);
  }
  // Column 3 and row 3 do not enter.
  MatrixPtr outsideTheBlock =
      makeMatrix({{1, 0, 0, NAN}, {0, 1, 0, kInfinity}, {0, 0, 1, 0}, {NAN, 0, 0, 0}});
  MatrixPtr normal(outsideTheBlock->getNormalMatrix());
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(entriesAre(*normal, kIdentity));
}

}  // namespace
