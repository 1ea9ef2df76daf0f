// Taking poses apart and blending them: mirrors, extreme scales, angles near
// 0 and pi, the shear tolerance from both sides, and the shorter arc.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>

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
    // Its quaternion's vector part squares to below the smallest normal.
    {"vanishingAngle", {0, 0, 0}, 1e-160, {0.3, -0.4, 0.5}, {1, 1, 1}},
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
  MatrixPtr withNaN = makeMatrix(kIdentity);
  withNaN->setPosition(0, 3, kNaN);
  MatrixPtr withInfinity = makeMatrix(kIdentity);
  withInfinity->setPosition(2, 0, kInfinity);
  MatrixPtr overflowing(Matrix::getScale(DBL_MAX, 1, 1, 0, 0, 0));
  overflowing->setPosition(1, 0, DBL_MAX);
  MatrixPtr justSheared = sheared(2 * Matrix::kShearTolerance);
  // Each of these is refused by one check alone: the others all pass.
  MatrixPtr row3x = makeMatrix(kIdentity);
  row3x->setPosition(3, 0, 0.5);
  MatrixPtr row3y = makeMatrix(kIdentity);
  row3y->setPosition(3, 1, -0.25);
  MatrixPtr row3w = makeMatrix(kIdentity);
  row3w->setPosition(3, 3, -1.0);
  MatrixPtr infiniteOffset = makeMatrix(kIdentity);
  infiniteOffset->setPosition(1, 3, kInfinity);
  MatrixPtr negativeInfiniteOffset = makeMatrix(kIdentity);
  negativeInfiniteOffset->setPosition(2, 3, -kInfinity);
  // Perpendicular columns, the last one's length beyond the double range.
  const Table lastTooLong = {{1, 0, DBL_MAX, 4}, {0, 1, 0, 5}, {-1, 0, DBL_MAX, 6}, {0, 0, 0, 1}};
  MatrixPtr overflowingLast = makeMatrix(lastTooLong);
  // A zero column is a scale of 0, not a refusal: the two beside it still
  // have to be perpendicular.
  const Table flatSheared = {{1, 0.01, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  MatrixPtr shearedBesideZero = makeMatrix(flatSheared);
  const std::pair<const char*, const Matrix*> rows[] = {
      {"childOfUnevenParent", world.get()},
      {"projective", projective.get()},
      {"row3NotOne", notOne.get()},
      {"nan", withNaN.get()},
      {"infinity", withInfinity.get()},
      {"lengthOverflows", overflowing.get()},
      {"justPastTheTolerance", justSheared.get()},
      {"row3X", row3x.get()},
      {"row3Y", row3y.get()},
      {"row3W", row3w.get()},
      {"infiniteOffset", infiniteOffset.get()},
      {"negativeInfiniteOffset", negativeInfiniteOffset.get()},
      {"lastLengthOverflows", overflowingLast.get()},
      {"shearBesideAZeroColumn", shearedBesideZero.get()},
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

// Every output of decompose, each starting as a sentinel.
struct Decomposed {
  double translation[3] = {-7, -7, -7};
  double radians = -7;
  double axis[3] = {-7, -7, -7};
  double scale[3] = {-7, -7, -7};

  bool of(const Matrix& m) { return m.decompose(translation, radians, axis, scale); }

  bool untouched() const {
    bool all = radians == -7;
    for (int i = 0; i < 3; ++i) {
      all = all && translation[i] == -7 && axis[i] == -7 && scale[i] == -7;
    }
    return all;
  }

  // setPose of the parts: what they rebuild.
  MatrixPtr rebuilt() const {
    auto m = std::make_unique<Matrix>();
    if (!m->setPose(translation, radians, axis, scale)) {
      return nullptr;
    }
    return m;
  }
};

// A double in [0, 1) from the generator's raw bits, the same on every
// standard library.
double uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1p-53; }

// Poses as asset files and GPU buffers hold them: built in double, every
// entry rounded to float. Rounding moves each entry by at most 2^-24 of
// itself, so each column's direction by about 1e-7: decompose must take
// that as rounding, and setPose of its parts must land within two float
// roundings of every entry. Allowed: FLT_EPSILON (2^-23, two float
// roundings) of the column's length; measured over these 5,000 poses, 0.26.
TEST(DecomposeFloatData, RebuildsPosesRoundedToFloat) {
  std::mt19937_64 random(20261213);
  const double tolerance = FLT_EPSILON;
  double worst = 0.0;
  for (int n = 0; n < 5000; ++n) {
    double axis[3];
    do {
      for (double& component : axis) {
        component = 2 * uniform(random) - 1;
      }
    } while (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 0.01);
    const double radians = 2 * kPi * uniform(random);
    double translation[3];
    double scale[3];
    for (int i = 0; i < 3; ++i) {
      translation[i] = 200 * uniform(random) - 100;
      // 0.05 to 20, evenly in the logarithm, either sign.
      scale[i] = 0.05 * std::exp(std::log(400.0) * uniform(random));
      if (uniform(random) < 0.5) {
        scale[i] = -scale[i];
      }
    }
    MatrixPtr exact = poseMatrix(translation, radians, axis, scale);
    Table rounded;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        rounded[r][c] = static_cast<float>(exact->getPosition(r, c));
      }
    }
    MatrixPtr m = makeMatrix(rounded);
    Decomposed parts;
    ASSERT_TRUE(parts.of(*m)) << "pose " << n;
    MatrixPtr back = parts.rebuilt();
    ASSERT_NE(back, nullptr) << "pose " << n;
    for (int c = 0; c < 3; ++c) {
      const double length = std::fabs(scale[c]);
      EXPECT_NEAR(std::fabs(parts.scale[c]), length, tolerance * length) << "pose " << n;
      for (int r = 0; r < 3; ++r) {
        const double error = std::fabs(back->getPosition(r, c) - rounded[r][c]) / length;
        worst = std::max(worst, error);
        EXPECT_LE(error, tolerance) << "pose " << n << " entry (" << r << ", " << c << ")";
      }
    }
    for (int r = 0; r < 3; ++r) {
      EXPECT_TRUE(sameBits(back->getPosition(r, 3), rounded[r][3])) << "pose " << n;
    }
  }
  RecordProperty("worstErrorInFloatEpsilons", std::to_string(worst / FLT_EPSILON));
}

// A turned pose whose column `to` leans towards column `from` by `amount`
// (about the dot product of their directions).
MatrixPtr leaning(int from, int to, double amount) {
  Table lean = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  lean[from][to] = amount;
  const double t[3] = {1, 2, 3};
  const double axis[3] = {0.3, -0.5, 0.8};
  const double s[3] = {1, 1, 1};
  MatrixPtr pose = poseMatrix(t, 0.9, axis, s);
  MatrixPtr leant = makeMatrix(lean);
  return MatrixPtr(pose->multiplyMatrix(leant.get()));
}

// A shear one could see (1e-3) is refused in every pair of columns and
// either direction, outputs untouched; one a hundred times smaller than the
// tolerance is rounding.
TEST(DecomposeShear, IsRefusedInEveryPairAndSign) {
  const std::pair<int, int> pairs[] = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}};
  for (const auto& [from, to] : pairs) {
    for (double sign : {1.0, -1.0}) {
      Decomposed refused;
      EXPECT_FALSE(refused.of(*leaning(from, to, sign * 1e-3))) << from << to << sign;
      EXPECT_TRUE(refused.untouched()) << from << to << sign;
      Decomposed taken;
      EXPECT_TRUE(taken.of(*leaning(from, to, sign * Matrix::kShearTolerance / 100)))
          << from << to << sign;
    }
  }
}

// Rotations of exactly pi, whose quaternion has w = 0: q and -q are both at
// w >= 0, and the header's rule decides: the axis's largest component is
// positive, the first such where two are equal.
struct HalfTurnCase {
  const char* name;
  Table matrix;
  double axis[3];
};

const double kHalf = 0.70710678118654752;  // 1 / sqrt(2)

const HalfTurnCase kHalfTurns[] = {
    {"aboutX", {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, {1, 0, 0}},
    {"aboutY", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, {0, 1, 0}},
    {"aboutZ", {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 1}},
    // About (1, -1, 0) or (-1, 1, 0), the same matrix: x, the first of the
    // two largest, is the positive one.
    {"xyTie", {{0, -1, 0, 0}, {-1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, {kHalf, -kHalf, 0}},
    {"yzTie", {{-1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}, {0, kHalf, -kHalf}},
    {"xzTie", {{0, 0, -1, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}, {kHalf, 0, -kHalf}},
    // Only column 0 nonzero, pointing against x: a half turn about y.
    {"loneColumnOpposite", {{-3, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}, {0, 1, 0}},
    {"loneColumnOppositeY", {{0, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}, {0, 0, 1}},
};

void PrintTo(const HalfTurnCase& row, std::ostream* out) { *out << row.name; }

class DecomposeHalfTurn : public ::testing::TestWithParam<HalfTurnCase> {};

TEST_P(DecomposeHalfTurn, TakesTheAxisTheTieRuleGives) {
  const HalfTurnCase& row = GetParam();
  MatrixPtr m = makeMatrix(row.matrix);
  Decomposed parts;
  ASSERT_TRUE(parts.of(*m));
  EXPECT_EQ(parts.radians, kPi);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(parts.axis[i], row.axis[i], 2 * DBL_EPSILON) << i;
  }
  MatrixPtr back = parts.rebuilt();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(closeTo(*back, *m, 4.0));
}

INSTANTIATE_TEST_SUITE_P(Ties, DecomposeHalfTurn, ::testing::ValuesIn(kHalfTurns),
                         [](const auto& row) { return std::string(row.param.name); });

// Poses with a scale of 0 on some axes: decompose reports +0 there, the
// rotation the nonzero columns fix, and setPose rebuilds the matrix.
struct ZeroScaleCase {
  const char* name;
  PoseCase pose;
  bool rotationKept;  // the pose's own rotation is the one reported
};

const ZeroScaleCase kZeroScales[] = {
    {"allZero", {"", {1, 2, 3}, 0.0, {1, 0, 0}, {0, 0, 0}}, true},
    {"allZeroTurned", {"", {1, 2, 3}, 0.8, {1, 2, 2}, {0, 0, 0}}, false},
    {"zeroX", {"", {1, -2, 3}, 0.7, {1, 2, 3}, {0, 3, 4}}, true},
    {"zeroY", {"", {1, -2, 3}, 2.2, {-1, 2, 0.5}, {2, 0, 4}}, true},
    {"zeroZ", {"", {0, 0, 5}, 1.3, {0, 1, 1}, {2, 3, 0}}, true},
    {"zeroZAtHalfTurn", {"", {0, 0, 5}, kPi, {1, 1, 0}, {2, 3, 0}}, true},
    // A flat block has no handedness: reported unmirrored, another rotation.
    {"zeroZMirrored", {"", {4, 0, 0}, 0.4, {1, 0, 0}, {-2, 3, 0}}, false},
    {"zeroXMirrored", {"", {4, 0, 0}, 0.4, {1, 1, 0}, {0, -3, 5}}, false},
    {"loneX", {"", {1, 1, 1}, 0.0, {0, 0, 1}, {5, 0, 0}}, true},
    {"loneXTurned", {"", {1, 1, 1}, 1.1, {0, 0, 1}, {5, 0, 0}}, true},
    {"loneYTurned", {"", {1, 1, 1}, 2.0, {1, 0, 0}, {0, 0.5, 0}}, true},
    {"loneZOblique", {"", {1, 1, 1}, 2.5, {1, -2, 3}, {0, 0, 7}}, false},
    {"loneZNearlyOpposite", {"", {1, 1, 1}, kPi - 1e-7, {1, 0, 0}, {0, 0, 7}}, true},
};

void PrintTo(const ZeroScaleCase& row, std::ostream* out) { *out << row.name; }

class DecomposeZeroScale : public ::testing::TestWithParam<ZeroScaleCase> {};

TEST_P(DecomposeZeroScale, ReportsZeroAndRebuilds) {
  const PoseCase& pose = GetParam().pose;
  MatrixPtr m = poseMatrix(pose.translation, pose.radians, pose.axis, pose.scale);
  Decomposed parts;
  ASSERT_TRUE(parts.of(*m));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sameBits(parts.translation[i], m->getPosition(i, 3)));
    if (pose.scale[i] == 0.0) {
      EXPECT_TRUE(sameBits(parts.scale[i], 0.0)) << i;
    } else {
      // Unmirrored: every scale is its column's length.
      EXPECT_NEAR(parts.scale[i], std::fabs(pose.scale[i]),
                  4 * DBL_EPSILON * std::fabs(pose.scale[i]))
          << i;
    }
  }
  EXPECT_GE(parts.radians, 0.0);
  EXPECT_LE(parts.radians, kPi);
  if (pose.scale[0] == 0.0 && pose.scale[1] == 0.0 && pose.scale[2] == 0.0) {
    EXPECT_EQ(parts.radians, 0.0);
    EXPECT_EQ(parts.axis[0], 1.0);
    EXPECT_EQ(parts.axis[1], 0.0);
    EXPECT_EQ(parts.axis[2], 0.0);
  }
  MatrixPtr back = parts.rebuilt();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(closeTo(*back, *m, 8.0));
  if (GetParam().rotationKept) {
    MatrixPtr theirs(Matrix::getRotation(pose.radians, pose.axis[0], pose.axis[1], pose.axis[2]));
    MatrixPtr ours(Matrix::getRotation(parts.radians, parts.axis[0], parts.axis[1], parts.axis[2]));
    EXPECT_TRUE(closeTo(*ours, *theirs, 8.0));
  }
}

INSTANTIATE_TEST_SUITE_P(ZeroScales, DecomposeZeroScale, ::testing::ValuesIn(kZeroScales),
                         [](const auto& row) { return std::string(row.param.name); });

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

// Small and tiny turns blended from the identity, against the sine and
// cosine of the exact fraction of the angle. Where the two keys' quaternions
// lie less than 1e-6 apart (a turn below 2e-6) the blend is the straight
// one, normalised, whose angle is off by a relative (angle / 2)^2 t (1 - t)
// / 3 or so: 6e-14 just below that switch, far less for tinier turns. Above
// it the blend keeps constant speed, to rounding. Entry (1, 0) of a blend
// towards getRotationZ(1.9e-3) at 0.25 misses by 5.6e-8 if the straight
// blend is taken there.
struct SmallTurn {
  const char* name;
  double radians;
  double t;
  double tolerance;  // relative, on the sine
};

void PrintTo(const SmallTurn& turn, std::ostream* out) { *out << turn.name; }

const SmallTurn kSmallTurns[] = {
    {"Milliradians", 1.9e-3, 0.25, 1e-14},
    {"MilliradiansThreeQuarters", 1.9e-3, 0.75, 1e-14},
    {"JustAboveTheSwitch", 2.5e-6, 0.25, 1e-14},
    {"JustBelowTheSwitch", 1.9e-6, 0.25, 2e-13},
    {"Tiny", 1e-9, 0.3, 1e-14},
    {"Vanishing", 1e-200, 0.5, 1e-14},
    {"Extrapolated", 4e-3, 1.5, 1e-14},
};

class InterpolatedSmallTurn : public ::testing::TestWithParam<SmallTurn> {};

TEST_P(InterpolatedSmallTurn, MatchesTheExactFractionOfTheAngle) {
  const SmallTurn& turn = GetParam();
  MatrixPtr identity = makeMatrix(kIdentity);
  MatrixPtr to(Matrix::getRotationZ(turn.radians));
  MatrixPtr between(Matrix::getInterpolated(identity.get(), to.get(), turn.t));
  ASSERT_NE(between, nullptr);
  const double angle = turn.t * turn.radians;
  const double tolerance = turn.tolerance * std::fabs(std::sin(angle));
  EXPECT_NEAR(between->getPosition(1, 0), std::sin(angle), tolerance);
  EXPECT_NEAR(between->getPosition(0, 1), -std::sin(angle), tolerance);
  EXPECT_NEAR(between->getPosition(0, 0), std::cos(angle), 4e-16);
}

INSTANTIATE_TEST_SUITE_P(Turns, InterpolatedSmallTurn, ::testing::ValuesIn(kSmallTurns),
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

TEST(InterpolatedEnds, GiveBackBothKeysBitForBit) {
  for (const PoseCase& a : kPoses) {
    for (const PoseCase& b : {kPoses[0], kPoses[6], kPoses[12]}) {
      MatrixPtr from = poseMatrix(a.translation, a.radians, a.axis, a.scale);
      MatrixPtr to = poseMatrix(b.translation, b.radians, b.axis, b.scale);
      MatrixPtr start(Matrix::getInterpolated(from.get(), to.get(), 0.0));
      MatrixPtr end(Matrix::getInterpolated(from.get(), to.get(), 1.0));
      ASSERT_NE(start, nullptr) << a.name;
      ASSERT_NE(end, nullptr) << a.name;
      EXPECT_TRUE(sameEntries(*start, *from)) << a.name << " to " << b.name;
      EXPECT_TRUE(sameEntries(*end, *to)) << a.name << " to " << b.name;
    }
  }
}

double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// The pose of `key`'s rotation with translation and scale a fraction t of
// the way from `from`'s to `to`'s: what a blend between `from` and `to`
// gives where it keeps `key`'s rotation.
MatrixPtr blendKeeping(const PoseCase& key, const PoseCase& from, const PoseCase& to, double t) {
  double translation[3];
  double scale[3];
  for (int i = 0; i < 3; ++i) {
    translation[i] = lerp(from.translation[i], to.translation[i], t);
    scale[i] = lerp(from.scale[i], to.scale[i], t);
  }
  return poseMatrix(translation, key.radians, key.axis, scale);
}

const double kBetween[] = {0.1, 0.25, 0.5, 0.75, 0.9, 1.5};

// Blends key and flat (which has no rotation of its own) both ways at each t
// of kBetween, and checks that each blend keeps key's rotation.
void expectBlendsKeepRotation(const PoseCase& key, const PoseCase& flat, const std::string& label) {
  MatrixPtr full = poseMatrix(key.translation, key.radians, key.axis, key.scale);
  MatrixPtr zero = poseMatrix(flat.translation, flat.radians, flat.axis, flat.scale);
  for (double t : kBetween) {
    MatrixPtr shrinking(Matrix::getInterpolated(full.get(), zero.get(), t));
    MatrixPtr growing(Matrix::getInterpolated(zero.get(), full.get(), t));
    ASSERT_NE(shrinking, nullptr) << label;
    ASSERT_NE(growing, nullptr) << label;
    EXPECT_TRUE(closeTo(*shrinking, *blendKeeping(key, key, flat, t), 16.0))
        << label << " at " << t << ", shrinking";
    EXPECT_TRUE(closeTo(*growing, *blendKeeping(key, flat, key, t), 16.0))
        << label << " at " << t << ", growing";
  }
}

// A key scaled to (0, 0, 0) has no rotation of its own: the blend keeps the
// other key's at every t, so the pose shrinks (or grows) in place without
// turning, whatever rotation the flat key was built with. The ends are the
// keys, bit for bit.
TEST(InterpolatedZeroScale, ShrinksInPlaceWithoutTurning) {
  const PoseCase flats[] = {
      {"flat", {-4, 5, 6}, 0.0, {1, 0, 0}, {0, 0, 0}},
      {"flatTurned", {-4, 5, 6}, 2.0, {1, -1, 2}, {0, 0, 0}},
  };
  for (const PoseCase& key : {kPoses[0], kPoses[5], kPoses[7], kPoses[9]}) {
    for (const PoseCase& flat : flats) {
      expectBlendsKeepRotation(key, flat, std::string(key.name) + " and " + flat.name);
      MatrixPtr full = poseMatrix(key.translation, key.radians, key.axis, key.scale);
      MatrixPtr zero = poseMatrix(flat.translation, flat.radians, flat.axis, flat.scale);
      for (const auto& [a, b] :
           {std::pair(full.get(), zero.get()), std::pair(zero.get(), full.get())}) {
        MatrixPtr start(Matrix::getInterpolated(a, b, 0.0));
        MatrixPtr end(Matrix::getInterpolated(a, b, 1.0));
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_TRUE(sameEntries(*start, *a)) << key.name << ' ' << flat.name;
        EXPECT_TRUE(sameEntries(*end, *b)) << key.name << ' ' << flat.name;
      }
    }
  }
}

// A key scaled to 0 on any axes, built with the other key's rotation: the
// blend keeps that rotation at every t, mirrors included. A flat key has no
// handedness, so it must be taken mirrored beside a mirrored key, or the
// blend would turn a half turn to reach it.
TEST(InterpolatedZeroScale, KeepsTheRotationWhicheverAxesAreZero) {
  for (const PoseCase& key : {kPoses[0], kPoses[5], kPoses[6], kPoses[7], kPoses[8], kPoses[9]}) {
    for (int zeros = 1; zeros < 8; ++zeros) {
      PoseCase flat = {"flat",
                       {-4, 5, 6},
                       key.radians,
                       {key.axis[0], key.axis[1], key.axis[2]},
                       {key.scale[0], key.scale[1], key.scale[2]}};
      for (int i = 0; i < 3; ++i) {
        if ((zeros >> i & 1) != 0) {
          flat.scale[i] = 0.0;
        }
      }
      expectBlendsKeepRotation(key, flat,
                               std::string(key.name) + " zeros " + std::to_string(zeros));
    }
  }
}

// A key with one nonzero column follows the other key's rotation as far as
// that column allows: scaled down on y and z alone, the pose keeps turning
// as it was; with the column pointing elsewhere, the blend ends on it.
TEST(InterpolatedZeroScale, ALoneColumnKeepsItsDirection) {
  const PoseCase full = {"full", {0, 0, 0}, 0.7, {1, 2, 3}, {2, 3, 4}};
  const PoseCase lone = {"lone", {1, 1, 1}, 0.7, {1, 2, 3}, {5, 0, 0}};
  MatrixPtr from = poseMatrix(full.translation, full.radians, full.axis, full.scale);
  MatrixPtr to = poseMatrix(lone.translation, lone.radians, lone.axis, lone.scale);
  for (double t : kBetween) {
    MatrixPtr between(Matrix::getInterpolated(from.get(), to.get(), t));
    ASSERT_NE(between, nullptr);
    EXPECT_TRUE(closeTo(*between, *blendKeeping(full, full, lone, t), 16.0)) << t;
  }
  const double turnedAxis[3] = {0, 0, 1};
  MatrixPtr turned = poseMatrix(lone.translation, 1.9, turnedAxis, lone.scale);
  MatrixPtr nearEnd(Matrix::getInterpolated(from.get(), turned.get(), 1 - 1e-9));
  ASSERT_NE(nearEnd, nullptr);
  Table end;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      end[r][c] = turned->getPosition(r, c);
    }
  }
  EXPECT_TRUE(entriesNear(*nearEnd, end, 1e-7));
  // Both keys flat: the blend is flat, translation alone moving.
  const double origin[3] = {0, 0, 0};
  const double none[3] = {0, 0, 0};
  MatrixPtr point = poseMatrix(origin, 1.0, turnedAxis, none);
  MatrixPtr halfway(Matrix::getInterpolated(point.get(), to.get(), 0.5));
  ASSERT_NE(halfway, nullptr);
  Decomposed parts;
  ASSERT_TRUE(parts.of(*halfway));
  EXPECT_NEAR(parts.scale[0], 2.5, 4 * DBL_EPSILON);
  EXPECT_EQ(parts.scale[1], 0.0);
  EXPECT_EQ(parts.scale[2], 0.0);
  EXPECT_EQ(parts.translation[0], 0.5);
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
