// Rotations and poses given and taken as unit quaternions (x, y, z, w),
// against the axis-angle forms of the same operations.

#include <cmath>
#include <limits>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// A rotation by radians about axis: each axis-angle form of the library
// beside the quaternion (x, y, z, w) of the same turn.
struct Turn {
  const char* name;
  double radians;
  double axis[3];
};

void PrintTo(const Turn& turn, std::ostream* out) { *out << turn.name; }

// The quaternion of turn, (x, y, z) = unit axis x sin(radians / 2), w =
// cos(radians / 2), from the C library's sine and cosine: a reference only.
void quaternionOf(const Turn& turn, double (&q)[4]) {
  const double length = std::sqrt(turn.axis[0] * turn.axis[0] + turn.axis[1] * turn.axis[1] +
                                  turn.axis[2] * turn.axis[2]);
  const double s = std::sin(turn.radians / 2.0);
  for (int i = 0; i < 3; ++i) {
    q[i] = turn.axis[i] / length * s;
  }
  q[3] = std::cos(turn.radians / 2.0);
}

const Turn kTurns[] = {
    {"None", 0.0, {1, 0, 0}},
    {"QuarterAboutZ", kPi / 2, {0, 0, 1}},
    {"Oblique", 0.7, {1, 2, 3}},
    {"NegativeAngle", -2.3, {-0.5, 1, 0.25}},
    {"NearlyHalf", 3.1, {0.6, 0, -0.8}},
    {"Half", kPi, {1, 1, 0}},
    {"Tiny", 1e-9, {0, 1, 1}},
};

class QuaternionTurn : public ::testing::TestWithParam<Turn> {};

// The rotation, the pose and the pose taken apart agree with the axis-angle
// forms on the same turn, to rounding; q and -q give the same bits.
TEST_P(QuaternionTurn, AgreesWithTheAxisAngleForms) {
  const Turn& turn = GetParam();
  double q[4];
  quaternionOf(turn, q);
  const double negated[4] = {-q[0], -q[1], -q[2], -q[3]};
  MatrixPtr ours(Matrix::getRotation(q));
  ASSERT_NE(ours, nullptr);
  MatrixPtr axisAngle(Matrix::getRotation(turn.radians, turn.axis[0], turn.axis[1], turn.axis[2]));
  double expected[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      expected[r][c] = axisAngle->getPosition(r, c);
    }
  }
  EXPECT_TRUE(entriesNear(*ours, expected, 1e-15));
  EXPECT_TRUE(sameEntries(*MatrixPtr(Matrix::getRotation(negated)), *ours));
  EXPECT_EQ(ours->getPosition(3, 3), 1.0);
  EXPECT_EQ(ours->getPosition(0, 3), 0.0);

  // setPose gives the chain getTranslation x (getRotation x getScale) bit for
  // bit, as the axis-angle form does.
  const double t[3] = {1.5, -2.0, 0.25};
  const double s[3] = {2.0, 0.5, 3.0};
  MatrixPtr pose(Matrix::getIdentity());
  ASSERT_TRUE(pose->setPose(t, q, s));
  MatrixPtr scale(Matrix::getScale(s[0], s[1], s[2], 0, 0, 0));
  MatrixPtr turned(ours->multiplyMatrix(scale.get()));
  MatrixPtr chain(
      MatrixPtr(Matrix::getTranslation(t[0], t[1], t[2]))->multiplyMatrix(turned.get()));
  EXPECT_TRUE(sameEntries(*pose, *chain));

  // Taken apart: translation and scale bit for bit as the axis-angle
  // decompose gives them, the quaternion that form's axis and angle.
  double translation[3];
  double quaternion[4];
  double scales[3];
  ASSERT_TRUE(pose->decompose(translation, quaternion, scales));
  double axisTranslation[3];
  double radians = 0.0;
  double axis[3];
  double axisScales[3];
  ASSERT_TRUE(pose->decompose(axisTranslation, radians, axis, axisScales));
  const Turn reported = {"reported", radians, {axis[0], axis[1], axis[2]}};
  double fromAxis[4];
  quaternionOf(reported, fromAxis);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sameBits(translation[i], axisTranslation[i]));
    EXPECT_TRUE(sameBits(scales[i], axisScales[i]));
    EXPECT_NEAR(scales[i], s[i], 1e-15 * s[i]);
  }
  EXPECT_GE(quaternion[3], 0.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(quaternion[k], fromAxis[k], 1e-15) << "component " << k;
    // The quaternion given, up to its sign.
    EXPECT_NEAR(std::fabs(quaternion[k]), std::fabs(q[k]), 1e-15) << "component " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, QuaternionTurn, ::testing::ValuesIn(kTurns),
                         [](const ::testing::TestParamInfo<Turn>& p) { return p.param.name; });

// Matrices whose decomposition the axis-angle form settles by its rules for
// mirrors, zero scales and float rounding: the quaternion form reports the
// same rotation, w >= 0, and the same translation and scale bit for bit.
TEST(QuaternionDecompose, FollowsTheAxisAngleFormsRules) {
  const Table kCases[] = {
      // Mirrored in y: reported as a mirror in x and a half turn.
      {{1, 0, 0, 4}, {0, -2, 0, 5}, {0, 0, 3, 6}, {0, 0, 0, 1}},
      // A half turn about z.
      {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      // Column y zero: the other two fix the rotation.
      {{0, 0, 2, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
      // One nonzero column, pointing against its axis.
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -5, 0}, {0, 0, 0, 1}},
      // Every scale zero.
      {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 1}},
      // A rotation rounded to float.
      {{0.36F, 0.48F, -0.8F, 0}, {-0.8F, 0.6F, 0, 0}, {0.48F, 0.64F, 0.6F, 0}, {0, 0, 0, 1}},
  };
  for (const Table& table : kCases) {
    const Matrix m(table);
    double translation[3];
    double quaternion[4];
    double scale[3];
    ASSERT_TRUE(m.decompose(translation, quaternion, scale));
    double axisTranslation[3];
    double radians = 0.0;
    double axis[3];
    double axisScale[3];
    ASSERT_TRUE(m.decompose(axisTranslation, radians, axis, axisScale));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(sameBits(translation[i], axisTranslation[i]));
      EXPECT_TRUE(sameBits(scale[i], axisScale[i]));
    }
    EXPECT_GE(quaternion[3], 0.0);
    MatrixPtr ours(Matrix::getRotation(quaternion));
    MatrixPtr theirs(Matrix::getRotation(radians, axis[0], axis[1], axis[2]));
    ASSERT_NE(ours, nullptr);
    double expected[4][4];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        expected[r][c] = theirs->getPosition(r, c);
      }
    }
    EXPECT_TRUE(entriesNear(*ours, expected, 1e-15));
  }
}

// Poses put together and taken apart give back the quaternion (up to its
// sign), the scale and the translation; a mirror in x stays in the scale.
TEST(QuaternionRoundTrip, GivesThePoseBack) {
  const double q[4] = {0.1, -0.7, 0.1, 0.7};  // unit: 0.01 + 0.49 + 0.01 + 0.49
  const double scales[][3] = {{1, 1, 1}, {2, 3, 4}, {-2, 0.5, 1e-3}, {1e6, 1e-6, 7}};
  const double t[3] = {-3.0, 0.125, 1e10};
  for (const auto& s : scales) {
    MatrixPtr pose(Matrix::getIdentity());
    ASSERT_TRUE(pose->setPose(t, q, s));
    double translation[3];
    double quaternion[4];
    double scale[3];
    ASSERT_TRUE(pose->decompose(translation, quaternion, scale));
    const double sign = quaternion[3] * q[3] < 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(translation[i], t[i]);
      EXPECT_NEAR(scale[i], s[i], 4e-16 * std::fabs(s[i]));
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(quaternion[k], sign * q[k], 1e-15);
    }
  }
}

// A quaternion within float rounding of unit length is taken and
// normalised; one further off is refused, the edge set by
// kQuaternionTolerance on the squared length.
TEST(QuaternionLength, IsNormalisedWithinTheToleranceAndRefusedBeyond) {
  const double fromFloats[4] = {0.18257418F, 0.36514837F, 0.5477226F, 0.73029673F};
  MatrixPtr rotation(Matrix::getRotation(fromFloats));
  ASSERT_NE(rotation, nullptr);
  for (int c = 0; c < 3; ++c) {
    double squared = 0.0;
    for (int r = 0; r < 3; ++r) {
      squared += rotation->getPosition(r, c) * rotation->getPosition(r, c);
    }
    EXPECT_NEAR(squared, 1.0, 4e-16) << "column " << c;
  }
  const double within = 0.9 * Matrix::kQuaternionTolerance;
  const double beyond = 1.1 * Matrix::kQuaternionTolerance;
  for (const double squared : {1.0 + within, 1.0 - within}) {
    const double q[4] = {0.0, 0.0, std::sqrt(squared), 0.0};
    MatrixPtr taken(Matrix::getRotation(q));
    ASSERT_NE(taken, nullptr) << squared;
    EXPECT_EQ(taken->getPosition(2, 2), 1.0);  // a half turn about z, exactly
    EXPECT_EQ(taken->getPosition(0, 0), -1.0);
  }
  for (const double squared : {1.0 + beyond, 1.0 - beyond}) {
    const double q[4] = {0.0, 0.0, std::sqrt(squared), 0.0};
    EXPECT_EQ(MatrixPtr(Matrix::getRotation(q)), nullptr) << squared;
  }
}

// Each row is refused for one reason alone: getRotation gives nullptr,
// setPose false with its target untouched.
struct BadPose {
  const char* name;
  double quaternion[4];
  double translation[3];
  double scale[3];
  bool quaternionRefused;
};

void PrintTo(const BadPose& row, std::ostream* out) { *out << row.name; }

const BadPose kBadPoses[] = {
    {"ZeroQuaternion", {0, 0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
    {"NaNComponent", {kNaN, 0, 0, 1}, {0, 0, 0}, {1, 1, 1}, true},
    {"InfiniteComponent", {0, 0, 0, kInf}, {0, 0, 0}, {1, 1, 1}, true},
    {"OverflowingSquare", {1e200, 0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
    {"TooLong", {0, 0, 0, 1.01}, {0, 0, 0}, {1, 1, 1}, true},
    {"TooShort", {0.5, 0.5, 0.5, 0.49}, {0, 0, 0}, {1, 1, 1}, true},
    {"NaNTranslation", {0, 0, 0, 1}, {0, kNaN, 0}, {1, 1, 1}, false},
    {"InfiniteScale", {0, 0, 0, 1}, {0, 0, 0}, {1, 1, -kInf}, false},
};

class QuaternionRefusal : public ::testing::TestWithParam<BadPose> {};

TEST_P(QuaternionRefusal, LeavesTheTargetUntouched) {
  const BadPose& row = GetParam();
  EXPECT_EQ(MatrixPtr(Matrix::getRotation(row.quaternion)) == nullptr, row.quaternionRefused);
  const Table sentinel = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, -0.0}};
  Matrix target(sentinel);
  EXPECT_FALSE(target.setPose(row.translation, row.quaternion, row.scale));
  EXPECT_TRUE(entriesAre(target, sentinel));
}

INSTANTIATE_TEST_SUITE_P(Rows, QuaternionRefusal, ::testing::ValuesIn(kBadPoses),
                         [](const ::testing::TestParamInfo<BadPose>& p) { return p.param.name; });

// decompose's quaternion form refuses what the axis-angle form refuses,
// writing no output.
TEST(QuaternionDecompose, RefusesAndWritesNothing) {
  const Table kRefused[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.5, 1}},   // row 3 not 0 0 0 1
      {{1, 0, 0, kNaN}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},  // a NaN entry
      {{1, 0.1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},   // a shear
  };
  for (const Table& table : kRefused) {
    const Matrix m(table);
    double translation[3] = {7, 7, 7};
    double quaternion[4] = {7, 7, 7, 7};
    double scale[3] = {7, 7, 7};
    EXPECT_FALSE(m.decompose(translation, quaternion, scale));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(translation[i], 7.0);
      EXPECT_EQ(scale[i], 7.0);
    }
    for (const double component : quaternion) {
      EXPECT_EQ(component, 7.0);
    }
  }
}

}  // namespace
