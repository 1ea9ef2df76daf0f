/*
 * Checks the Matrix builders and operations through what they produce: the printed layout of each
 * builder, the entries of transposes, rotation identities and handedness, and the order in which
 * stackMatrix::concatenate composes pushed matrices. Points are pushed through a matrix with a
 * local column-vector product, so geometric claims are tested apart from the library's own
 * multiply. Most checks compare bits or exact entries, and only the geometric ones use tolerances.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

using namespace testing_support;

namespace {

// acos(-1) gives the double nearest pi, so the cosine of kPi / 2 is not exactly 0; that is why the
// quarter turn prints 6.12323e-17 on its diagonal.
const double kPi = std::acos(-1.0);

struct Point {
  double x;
  double y;
  double z;
};

// The point (x, y, z, 1) as a column, multiplied from the left by m.
Point apply(const Matrix& m, const Point& p) {
  // The fourth row of m is never read, so the result's w is taken as 1; for example,
  // getTranslation(1, 2, 3) sends (0, 0, 0) to (1, 2, 3) through column 3 alone.
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double out[3] = {0.0, 0.0, 0.0};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r] += m.getPosition(r, c) * in[c];
    }
  }
  return {out[0], out[1], out[2]};
}

void expectPointNear(const Point& actual, const Point& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// make returns a new matrix that the test takes into a MatrixPtr; text is the printed form, with a
// newline before each row and a space after each entry.
struct PrintedBuilder {
  const char* name;
  std::function<Matrix*()> make;
  const char* text;
};

class BuilderPrints : public ::testing::TestWithParam<PrintedBuilder> {};

TEST_P(BuilderPrints, AsLaidOut) {
  MatrixPtr m(GetParam().make());
  EXPECT_EQ(printed(*m), GetParam().text);
}

// The place of -0 in each zero-angle rotation shows which cell holds the negated sine: row 1
// column 2 for X, row 2 column 0 for Y, row 0 column 1 for Z. Scale's last three arguments print
// in the fourth column.
INSTANTIATE_TEST_SUITE_P(
    Builders, BuilderPrints,
    ::testing::Values(
        PrintedBuilder{"RotationXByZeroStoresNegativeZero",
                       [] { return Matrix::getRotationX(0.0); },
                       "\n1 0 0 0 \n0 1 -0 0 \n0 0 1 0 \n0 0 0 1 \n"},
        PrintedBuilder{"RotationYByZeroStoresNegativeZero",
                       [] { return Matrix::getRotationY(0.0); },
                       "\n1 0 0 0 \n0 1 0 0 \n-0 0 1 0 \n0 0 0 1 \n"},
        PrintedBuilder{"RotationZByZeroStoresNegativeZero",
                       [] { return Matrix::getRotationZ(0.0); },
                       "\n1 -0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n"},
        PrintedBuilder{"QuarterTurnAboutZ", [] { return Matrix::getRotationZ(kPi / 2); },
                       "\n6.12323e-17 -1 0 0 \n1 6.12323e-17 0 0 \n0 0 1 0 \n0 0 0 1 \n"},
        PrintedBuilder{"Scale", [] { return Matrix::getScale(2, 3, 4, 5, 6, 7); },
                       "\n2 0 0 5 \n0 3 0 6 \n0 0 4 7 \n0 0 0 1 \n"},
        PrintedBuilder{"Translation", [] { return Matrix::getTranslation(1, 2, 3); },
                       "\n1 0 0 1 \n0 1 0 2 \n0 0 1 3 \n0 0 0 1 \n"},
        PrintedBuilder{"SquareOfAZeroRotationHasPositiveZeros",
                       [] {
                         // Squaring clears the -0. Cell (1, 2) is 1*(-0) + (-0)*1 plus two +0
                         // products, and a sum with a +0 term rounds to +0.
                         MatrixPtr r(Matrix::getRotationX(0.0));
                         return r->multiplyMatrix(r.get());
                       },
                       "\n1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n"},
        PrintedBuilder{"TranslationKeepsNaNAndInfinity",
                       [] { return Matrix::getTranslation(NAN, INFINITY, -INFINITY); },
                       "\n1 0 0 nan \n0 1 0 inf \n0 0 1 -inf \n0 0 0 1 \n"}),
    [](const ::testing::TestParamInfo<PrintedBuilder>& builder) {
      return std::string(builder.param.name);
    });

TEST(Transpose, GivesNewMatricesAndLeavesTheSourceUnchanged) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr once(a->getTransposed());
  EXPECT_TRUE(entriesAre(*once, {{4, 0, 0, 1}, {0, 5, 0, 1}, {8, 0, 6, 0}, {1, 0, 7, 1}}));
  MatrixPtr twice(once->getTransposed());
  EXPECT_TRUE(entriesAre(*twice, kTableA));
  EXPECT_TRUE(entriesAre(*a, kTableA));
  // A transpose is a new object each time, never the source handed back.
  EXPECT_NE(twice.get(), a.get());
  EXPECT_NE(twice.get(), once.get());
}

TEST(Transpose, MovesEveryEntryOfADistinctMatrix) {
  // 16 distinct entries, so an entry left in place or moved to the wrong
  // cell shows.
  Table source;
  Table expected;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Each of the 16 cells gets a different value; for example r = 1, c = 2 gives 7 / 7 = 1.
      source[r][c] = (r * 4 + c + 1) / 7.0;
      expected[c][r] = source[r][c];
    }
  }
  MatrixPtr m = makeMatrix(source);
  MatrixPtr t(m->getTransposed());
  EXPECT_TRUE(entriesAre(*t, expected));
  EXPECT_TRUE(entriesAre(*m, source));
}

TEST(Transpose, TwiceIsACopyBitForBit) {
  // Transposing twice copies exactly; a product with the identity would
  // turn -0 into 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // -0, NaN of both signs, the subnormal 1e-310 and the infinities would be changed by arithmetic,
  // so a match here shows the entries were moved without computing.
  const Table source = {
      {-0.0, 0.1, -2.5, 3}, {nan, -nan, 1e-310, 7}, {inf, -inf, 10, 11}, {12, 13, 14, -0.0}};
  MatrixPtr m = makeMatrix(source);
  MatrixPtr once(m->getTransposed());
  MatrixPtr copy(once->getTransposed());
  EXPECT_NE(copy.get(), m.get());
  // Separate storage behind the copy as well as a separate object.
  EXPECT_NE(copy->getContent(), m->getContent());
  EXPECT_TRUE(entriesAre(*copy, source));
}

TEST(Transpose, KeepsSignedZerosAndNaN) {
  MatrixPtr m = makeMatrix({{-0.0, 1, 2, 3}, {NAN, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, -0.0}});
  MatrixPtr t(m->getTransposed());
  EXPECT_TRUE(sameBits(t->getPosition(0, 0), -0.0));
  EXPECT_TRUE(sameBits(t->getPosition(3, 3), -0.0));
  EXPECT_TRUE(std::isnan(t->getPosition(0, 1)));
  EXPECT_EQ(t->getPosition(1, 0), 1.0);
}

using RotationBuilder = Matrix* (*)(double);

struct Axis {
  const char* name;
  RotationBuilder rotate;
  Point from;  // a quarter turn maps this point ...
  Point to;    // ... to this one (right-handed, column vectors)
};

class Rotation : public ::testing::TestWithParam<Axis> {};

TEST_P(Rotation, ByAngleThenByMinusAngleIsTheIdentity) {
  // The angles include 0 and values past a full turn (-4, 100); each entry of the product must be
  // within 1e-15 of the identity.
  for (double angle : {0.0, 1e-9, 0.3, 1.0, kPi / 2, 2.5, kPi, -4.0, 100.0}) {
    MatrixPtr forward(GetParam().rotate(angle));
    MatrixPtr backward(GetParam().rotate(-angle));
    MatrixPtr product(forward->multiplyMatrix(backward.get()));
    EXPECT_TRUE(entriesNear(*product, kIdentity, 1e-15)) << "angle " << angle;
  }
}

TEST_P(Rotation, TransposeIsTheRotationByMinusAngle) {
  for (double angle : {0.25, 1.0, -2.0, 3.0}) {
    MatrixPtr transposed(MatrixPtr(GetParam().rotate(angle))->getTransposed());
    MatrixPtr inverse(GetParam().rotate(-angle));
    Table expected;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        expected[r][c] = inverse->getPosition(r, c);
      }
    }
    // Compared exactly: this holds only if the builder's entries at -angle have bitwise-equal
    // cosines and negated sines.
    EXPECT_TRUE(entriesAre(*transposed, expected)) << "angle " << angle;
  }
}

TEST_P(Rotation, QuarterTurnIsRightHanded) {
  MatrixPtr quarter(GetParam().rotate(kPi / 2));
  // A quarter turn about X sends the y axis to z, about Y sends z to x, and about Z sends x to y.
  expectPointNear(apply(*quarter, GetParam().from), GetParam().to, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Axes, Rotation,
                         ::testing::Values(Axis{"X", &Matrix::getRotationX, {0, 1, 0}, {0, 0, 1}},
                                           Axis{"Y", &Matrix::getRotationY, {0, 0, 1}, {1, 0, 0}},
                                           Axis{"Z", &Matrix::getRotationZ, {1, 0, 0}, {0, 1, 0}}),
                         [](const ::testing::TestParamInfo<Axis>& axis) {
                           return std::string(axis.param.name);
                         });

TEST(Composition, TheTransformPushedLastActsFirst) {
  MatrixPtr translation(Matrix::getTranslation(1.0, -2.0, 0.5));
  MatrixPtr rotation(Matrix::getRotationY(0.7));
  MatrixPtr scale(Matrix::getScale(2.0, 3.0, 0.5, 0.25, 0.0, -1.0));
  stackMatrix stack;
  stack.push(translation.get());
  stack.push(rotation.get());
  stack.push(scale.get());
  // With T, R and S pushed in that order, the composed matrix must act as T(R(S p)). For example,
  // S sends (1, 0, 0) to (2.25, 0, -1), and R and T then move that point.
  MatrixPtr composed(stackMatrix::concatenate(&stack));
  for (const Point& p : {Point{0, 0, 0}, Point{1, 0, 0}, Point{-2, 5, 3}, Point{0.5, 0.25, -7}}) {
    const Point stepByStep = apply(*translation, apply(*rotation, apply(*scale, p)));
    expectPointNear(apply(*composed, p), stepByStep, 1e-12);
  }
}

}  // namespace
