// Taking poses apart and blending them: mirrors, extreme scales, angles near
// 0 and pi, the shear tolerance from both sides, and the shorter arc.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

struct PoseCase {
  const char* name;
  double translation[3];
  double radians;
  double axis[3];
  double scale[3];
};

double largestEntry(const Matrix& m) {
  double largest = 0.0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      largest = std::max(largest, std::fabs(m.getPosition(r, c)));
    }
  }
  return largest;
}

// Every entry within `ulps` units in the last place of the largest one.
::testing::AssertionResult closeTo(const Matrix& actual, const Matrix& expected, double ulps) {
  Table values;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      values[r][c] = expected.getPosition(r, c);
    }
  }
  return entriesNear(actual, values, ulps * DBL_EPSILON * largestEntry(expected));
}

const PoseCase kPoses[] = {
    {"plain", {1, -2, 3}, 0.7, {1, 2, 3}, {2, 3, 4}},
    {"noRotation", {0, 0, 0}, 0.0, {0, 0, 1}, {1, 1, 1}},
    {"tinyAngle", {5, 5, 5}, 1e-9, {0.3, -0.4, 0.5}, {1, 2, 1}},
    {"nearHalfTurn", {-1, 0, 2}, kPi - 1e-9, {1, 1, 0}, {1, 1, 1}},
    {"halfTurn", {0, 1, 0}, kPi, {0, 0, 1}, {3, 3, 3}},
    {"halfTurnOblique", {0, 1, 0}, kPi, {2, -1, 0.5}, {1, 2, 3}},
    {"mirrorX", {1, 2, 3}, 1.2, {0, 1, 0}, {-2, 3, 4}},
    {"mirrorZ", {1, 2, 3}, 2.5, {1, 0, 1}, {2, 3, -4}},
    {"mirrorTwo", {0, 0, 0}, 0.4, {1, 1, 1}, {-1, -2, 3}},
    {"mirrorThree", {7, 8, 9}, 3.0, {-1, 2, 0}, {-1, -1, -1}},
    {"tinyScales", {1e-3, 0, 0}, 0.9, {0, 1, 1}, {1e-6, 1e-6, 1e-6}},
    {"hugeScales", {1e6, 0, 0}, 1.9, {1, 0, 0}, {1e6, 1e6, 1e6}},
    {"mixedScales", {0, 0, 0}, 1.1, {3, 1, -2}, {1e-6, 1, 1e6}},
};

void PrintTo(const PoseCase& pose, std::ostream* out) { *out << pose.name; }

class Decompose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(Decompose, RebuildsTheMatrix) {
  const PoseCase& pose = GetParam();
  MatrixPtr m = poseMatrix(pose.translation, pose.radians, pose.axis, pose.scale);
  double translation[3];
  double radians = 0.0;
  double axis[3];
  double scale[3];
  ASSERT_TRUE(m->decompose(translation, radians, axis, scale));
  EXPECT_GE(radians, 0.0);
  EXPECT_LE(radians, kPi);
  EXPECT_NEAR(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1.0, 4 * DBL_EPSILON);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sameBits(translation[i], m->getPosition(i, 3)));
    EXPECT_NEAR(std::fabs(scale[i]), std::fabs(pose.scale[i]),
                4 * DBL_EPSILON * std::fabs(pose.scale[i]));
  }
  // A mirror shows as a negative x scale, and only then.
  const bool mirrored = pose.scale[0] * pose.scale[1] * pose.scale[2] < 0.0;
  EXPECT_EQ(scale[0] < 0.0, mirrored);
  EXPECT_GT(scale[1], 0.0);
  EXPECT_GT(scale[2], 0.0);
  MatrixPtr rebuilt = poseMatrix(translation, radians, axis, scale);
  EXPECT_TRUE(closeTo(*rebuilt, *m, 8.0));
}

INSTANTIATE_TEST_SUITE_P(Poses, Decompose, ::testing::ValuesIn(kPoses),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DecomposeAxis, IsSettledWhereTheRotationLeavesItOpen) {
  double translation[3];
  double radians = -1.0;
  double axis[3];
  double scale[3];
  ASSERT_TRUE(makeMatrix(kIdentity)->decompose(translation, radians, axis, scale));
  EXPECT_EQ(radians, 0.0);
  EXPECT_EQ(axis[0], 1.0);
  EXPECT_EQ(axis[1], 0.0);
  EXPECT_EQ(axis[2], 0.0);
  // A half turn about -z is one about +z: the largest component is positive.
  const Table halfTurnZ = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ASSERT_TRUE(makeMatrix(halfTurnZ)->decompose(translation, radians, axis, scale));
  EXPECT_EQ(radians, kPi);
  EXPECT_EQ(axis[2], 1.0);
}

// Tilts column 1 towards column 0 so their directions' dot product is about
// `dot`.
MatrixPtr sheared(double dot) {
  const Table values = {{1, dot, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  return makeMatrix(values);
}

TEST(DecomposeRefusals, LeaveTheOutputsUntouched) {
  // A child under a rotated parent scaled unevenly: its world matrix shears.
  MatrixPtr parentScale(Matrix::getScale(1, 3, 1, 0, 0, 0));
  MatrixPtr childTurn(Matrix::getRotationZ(0.5));
  MatrixPtr world(parentScale->multiplyMatrix(childTurn.get()));
  MatrixPtr projective = makeMatrix(kIdentity);
  projective->setPosition(3, 2, -1.0);
  MatrixPtr notOne = makeMatrix(kIdentity);
  notOne->setPosition(3, 3, 2.0);
  MatrixPtr flat = makeMatrix(kIdentity);
  flat->setPosition(1, 1, 0.0);
  MatrixPtr withNaN = makeMatrix(kIdentity);
  withNaN->setPosition(0, 3, kNaN);
  MatrixPtr withInfinity = makeMatrix(kIdentity);
  withInfinity->setPosition(2, 0, kInfinity);
  MatrixPtr overflowing(Matrix::getScale(DBL_MAX, 1, 1, 0, 0, 0));
  overflowing->setPosition(1, 0, DBL_MAX);
  MatrixPtr justSheared = sheared(2 * Matrix::kShearTolerance);
  const std::pair<const char*, const Matrix*> rows[] = {
      {"childOfUnevenParent", world.get()},
      {"projective", projective.get()},
      {"row3NotOne", notOne.get()},
      {"zeroColumn", flat.get()},
      {"nan", withNaN.get()},
      {"infinity", withInfinity.get()},
      {"lengthOverflows", overflowing.get()},
      {"justPastTheTolerance", justSheared.get()},
  };
  for (const auto& [name, m] : rows) {
    double translation[3] = {-7, -7, -7};
    double radians = -7;
    double axis[3] = {-7, -7, -7};
    double scale[3] = {-7, -7, -7};
    EXPECT_FALSE(m->decompose(translation, radians, axis, scale)) << name;
    EXPECT_EQ(radians, -7) << name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(translation[i], -7) << name;
      EXPECT_EQ(axis[i], -7) << name;
      EXPECT_EQ(scale[i], -7) << name;
    }
  }
}

TEST(DecomposeTolerance, TakesShearWithinItAsRounding) {
  double translation[3];
  double radians = 0.0;
  double axis[3];
  double scale[3];
  EXPECT_TRUE(sheared(Matrix::kShearTolerance / 2)->decompose(translation, radians, axis, scale));
  EXPECT_FALSE(sheared(Matrix::kShearTolerance * 2)->decompose(translation, radians, axis, scale));
  // A hundred products of poses keep well within it.
  MatrixPtr chain = makeMatrix(kIdentity);
  const double t[3] = {0.1, -0.2, 0.3};
  const double axisOf[3] = {1, 2, 3};
  const double s[3] = {1.01, 1.01, 1.01};
  MatrixPtr step = poseMatrix(t, 0.37, axisOf, s);
  for (int n = 0; n < 100; ++n) {
    chain.reset(chain->multiplyMatrix(step.get()));
  }
  EXPECT_TRUE(chain->decompose(translation, radians, axis, scale));
}

// --- interpolation --------------------------------------------------------

// The rotation about z by `radians`, translated by (x, 0, 0) and scaled by s.
MatrixPtr turnAboutZ(double radians, double x = 0.0, double s = 1.0) {
  const double t[3] = {x, 0, 0};
  const double axis[3] = {0, 0, 1};
  const double scale[3] = {s, s, s};
  return poseMatrix(t, radians, axis, scale);
}

struct BlendCase {
  const char* name;
  double fromRadians;
  double toRadians;
  double t;
  double expectedRadians;  // about z
};

const BlendCase kBlends[] = {
    {"start", 0.2, 1.4, 0.0, 0.2},
    {"end", 0.2, 1.4, 1.0, 1.4},
    {"halfway", 0.2, 1.4, 0.5, 0.8},
    {"constantSpeed", 0.2, 1.4, 0.25, 0.5},
    {"extrapolated", 0.2, 1.4, 2.0, 2.6},
    {"backwards", 0.2, 1.4, -0.5, -0.4},
    // From -170 to 170 degrees the short way passes through 180, not 0.
    {"shorterArc", -170 * kPi / 180, 170 * kPi / 180, 0.5, kPi},
    {"shorterArcQuarter", -170 * kPi / 180, 170 * kPi / 180, 0.25, -175 * kPi / 180},
    // The double nearest pi lies just short of it: the short way is the way
    // the angle's sign says.
    {"nearlyHalfTurnAhead", 0.0, kPi, 0.5, kPi / 2},
    {"nearlyHalfTurnBack", 0.0, -kPi, 0.5, -kPi / 2},
};

void PrintTo(const BlendCase& blend, std::ostream* out) { *out << blend.name; }

class Interpolated : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Interpolated, TurnsAlongTheShorterArcAtConstantSpeed) {
  const BlendCase& blend = GetParam();
  MatrixPtr from = turnAboutZ(blend.fromRadians, 1.0, 2.0);
  MatrixPtr to = turnAboutZ(blend.toRadians, 5.0, 4.0);
  MatrixPtr between(Matrix::getInterpolated(from.get(), to.get(), blend.t));
  ASSERT_NE(between, nullptr);
  const double x = 1.0 + 4.0 * blend.t;
  const double s = 2.0 + 2.0 * blend.t;
  EXPECT_TRUE(closeTo(*between, *turnAboutZ(blend.expectedRadians, x, s), 16.0));
}

INSTANTIATE_TEST_SUITE_P(Blends, Interpolated, ::testing::ValuesIn(kBlends),
                         [](const auto& row) { return std::string(row.param.name); });

// An exact half turn has two arcs equally short: the blend turns about the
// axis decompose reports, +z here whichever way the matrix was meant.
TEST(InterpolatedHalfTurn, TurnsAboutTheReportedAxis) {
  const Table halfTurnZ = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  MatrixPtr identity = makeMatrix(kIdentity);
  MatrixPtr halfTurn = makeMatrix(halfTurnZ);
  MatrixPtr quarter(Matrix::getInterpolated(identity.get(), halfTurn.get(), 0.5));
  ASSERT_NE(quarter, nullptr);
  EXPECT_TRUE(closeTo(*quarter, *turnAboutZ(kPi / 2), 4.0));
  MatrixPtr back(Matrix::getInterpolated(halfTurn.get(), identity.get(), 0.5));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(closeTo(*back, *turnAboutZ(kPi / 2), 4.0));
}

TEST(InterpolatedEnds, GiveBackBothPosesOfEveryKind) {
  for (const PoseCase& a : kPoses) {
    for (const PoseCase& b : {kPoses[0], kPoses[6], kPoses[12]}) {
      MatrixPtr from = poseMatrix(a.translation, a.radians, a.axis, a.scale);
      MatrixPtr to = poseMatrix(b.translation, b.radians, b.axis, b.scale);
      MatrixPtr start(Matrix::getInterpolated(from.get(), to.get(), 0.0));
      MatrixPtr end(Matrix::getInterpolated(from.get(), to.get(), 1.0));
      ASSERT_NE(start, nullptr) << a.name;
      ASSERT_NE(end, nullptr) << a.name;
      EXPECT_TRUE(closeTo(*start, *from, 8.0)) << a.name << " to " << b.name;
      EXPECT_TRUE(closeTo(*end, *to, 8.0)) << a.name << " to " << b.name;
    }
  }
}

TEST(InterpolatedRefusals, GiveNullptr) {
  MatrixPtr pose = turnAboutZ(0.3);
  MatrixPtr shear = sheared(0.5);
  MatrixPtr far(Matrix::getTranslation(DBL_MAX, 0, 0));
  MatrixPtr farBack(Matrix::getTranslation(-DBL_MAX, 0, 0));
  EXPECT_EQ(Matrix::getInterpolated(nullptr, pose.get(), 0.5), nullptr);
  EXPECT_EQ(Matrix::getInterpolated(pose.get(), nullptr, 0.5), nullptr);
  EXPECT_EQ(Matrix::getInterpolated(pose.get(), shear.get(), 0.5), nullptr);
  EXPECT_EQ(Matrix::getInterpolated(shear.get(), pose.get(), 0.5), nullptr);
  EXPECT_EQ(Matrix::getInterpolated(pose.get(), pose.get(), kNaN), nullptr);
  EXPECT_EQ(Matrix::getInterpolated(pose.get(), pose.get(), kInfinity), nullptr);
  // Between them the translation stays finite; three times past it does not.
  MatrixPtr between(Matrix::getInterpolated(far.get(), farBack.get(), 0.5));
  ASSERT_NE(between, nullptr);
  EXPECT_EQ(between->getPosition(0, 3), 0.0);
  EXPECT_EQ(Matrix::getInterpolated(far.get(), farBack.get(), 3.0), nullptr);
}

}  // namespace
