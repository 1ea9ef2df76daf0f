// Rotations and poses given and taken as unit quaternions (x, y, z, w),
// against the axis-angle forms of the same operations.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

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

// glTF's decoding of a normalized signed integer component c with n steps
// (127 for bytes, 32767 for shorts): max(c / n, -1).
double decoded(double c, double steps) { return std::fmax(c / steps, -1.0); }

// getRotation(q) is q / |q|'s rotation to double precision: against that
// rotation worked out in long double, within 8 units in the last place of 1
// (an entry sums rounded terms up to 2 in size; the byte sweep below comes
// to 5.8 at most).
::testing::AssertionResult takenAsItsDirection(const double (&q)[4]) {
  MatrixPtr rotation(Matrix::getRotation(q));
  if (rotation == nullptr) {
    return ::testing::AssertionFailure()
           << "(" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << ") refused";
  }
  const long double length =
      std::sqrt(static_cast<long double>(q[0]) * q[0] + static_cast<long double>(q[1]) * q[1] +
                static_cast<long double>(q[2]) * q[2] + static_cast<long double>(q[3]) * q[3]);
  const long double x = q[0] / length;
  const long double y = q[1] / length;
  const long double z = q[2] / length;
  const long double w = q[3] / length;
  const long double block[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
      {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
      {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  Table expected = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      expected[r][c] = static_cast<double>(block[r][c]);
    }
  }
  return entriesNear(*rotation, expected, 8 * std::numeric_limits<double>::epsilon())
         << " for (" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << ")";
}

// Every quaternion of signed bytes that rounding a unit quaternion's
// components can give, each down or up to a neighbouring multiple of 1/127
// (so to nearest with either tie rule, and truncation too): the lattice
// points c, each |c_i| <= 127, whose cube c +- 1 meets the sphere of radius
// 127. All of them up to order and signs, which change the squared length
// by a rounding at most; each is tried in one order and with one choice of
// signs, which change from point to point.
TEST(QuaternionQuantized, TakesEveryByteRoundingOfAUnitQuaternion) {
  constexpr long kSteps = 127;
  constexpr long kRadiusSquared = kSteps * kSteps;
  long points = 0;
  double worst = 0.0;
  for (long a = 0; a <= kSteps; ++a) {
    for (long b = 0; b <= a; ++b) {
      for (long c = 0; c <= b; ++c) {
        for (long d = 0; d <= c; ++d) {
          const long lattice[4] = {a, b, c, d};
          long nearest = 0;
          long farthest = 0;
          for (const long component : lattice) {
            const long inward = std::max(0L, component - 1);
            nearest += inward * inward;
            farthest += (component + 1) * (component + 1);
          }
          if (nearest > kRadiusSquared || farthest < kRadiusSquared) {
            continue;
          }
          ++points;
          const long shift = points % 4;
          const long signs = points / 4 % 16;
          double q[4];
          for (long k = 0; k < 4; ++k) {
            const double component = static_cast<double>(lattice[k]);
            q[(k + shift) % 4] = decoded((signs >> k & 1) != 0 ? -component : component, kSteps);
          }
          worst = std::max(worst,
                           std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1.0));
          const ::testing::AssertionResult taken = takenAsItsDirection(q);
          if (!taken) {
            ADD_FAILURE() << taken.message();
            return;
          }
        }
      }
    }
  }
  EXPECT_GT(points, 100000);
  // The bound the tolerance is chosen by, and the sweep reaching close to it.
  EXPECT_LT(worst, 4.0 / 127 + 4.0 / (127 * 127));
  EXPECT_GT(worst, 0.03);
  EXPECT_LT(worst, Matrix::kQuaternionTolerance / 1.5);
}

// splitmix64, for random unit quaternions that are the same everywhere.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  // [-1, 1), a multiple of 2^-52.
  double symmetric() {
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }

 private:
  std::uint64_t state_;
};

// Unit quaternions of turns by multiples of 22.5 degrees about coordinate
// axes, diagonals and oblique axes (where components are equal, or 0, or
// sines of 45 degrees, and rounding lands worst), then random ones.
std::vector<std::array<double, 4>> unitQuaternions() {
  std::vector<std::array<double, 4>> all;
  const double axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},  {1, 1, 0}, {0, 1, -1},
                            {1, 0, 1}, {1, 1, 1}, {-1, 1, 1}, {1, 2, 3}, {0.3, -0.2, 0.9}};
  for (const auto& axis : axes) {
    for (int k = 0; k <= 16; ++k) {
      const Turn turn = {"", k * kPi / 8, {axis[0], axis[1], axis[2]}};
      double q[4];
      quaternionOf(turn, q);
      all.push_back({q[0], q[1], q[2], q[3]});
    }
  }
  Generator random(2024);
  while (all.size() < 1200) {
    double q[4] = {random.symmetric(), random.symmetric(), random.symmetric(), random.symmetric()};
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 1.0 || length < 0.25) {
      continue;  // uniform over the sphere only from within the ball
    }
    all.push_back({q[0] / length, q[1] / length, q[2] / length, q[3] / length});
  }
  return all;
}

// Each of those, rounded component by component down or up in all 16 ways
// to bytes and to shorts, and typed with four decimals, is taken as the
// rotation of its own direction.
TEST(QuaternionQuantized, TakesShortsBytesAndFourDecimalsOfUnitQuaternions) {
  for (const auto& unit : unitQuaternions()) {
    for (const double steps : {127.0, 32767.0}) {
      for (int upward = 0; upward < 16; ++upward) {
        double q[4];
        for (int k = 0; k < 4; ++k) {
          const double scaled = unit[static_cast<std::size_t>(k)] * steps;
          q[k] = decoded((upward >> k & 1) != 0 ? std::ceil(scaled) : std::floor(scaled), steps);
        }
        const ::testing::AssertionResult taken = takenAsItsDirection(q);
        if (!taken) {
          ADD_FAILURE() << taken.message() << ", " << steps << " steps, rounding " << upward;
          return;
        }
      }
    }
    double typed[4];
    for (int k = 0; k < 4; ++k) {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", unit[static_cast<std::size_t>(k)]);
      typed[k] = std::strtod(text, nullptr);
    }
    const ::testing::AssertionResult taken = takenAsItsDirection(typed);
    if (!taken) {
      ADD_FAILURE() << taken.message() << ", typed with four decimals";
      return;
    }
  }
  // A quarter turn about z typed with four decimals: 1.9e-5 short.
  const double quarterTurn[4] = {0, 0, 0.7071, 0.7071};
  EXPECT_TRUE(takenAsItsDirection(quarterTurn));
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
    {"TooLong", {0, 0, 0, 1.03}, {0, 0, 0}, {1, 1, 1}, true},
    {"TooShort", {0.5, 0.5, 0.5, 0.44}, {0, 0, 0}, {1, 1, 1}, true},
    // Squared lengths just beyond 1 +- kQuaternionTolerance, along an axis
    // and spread over all four components.
    {"JustTooLongAlongW", {0, 0, 0, 1.0248}, {0, 0, 0}, {1, 1, 1}, true},
    {"JustTooShortAlongX", {0.9746, 0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
    {"JustTooLongSpread", {0.5125, 0.5125, -0.5125, 0.5125}, {0, 0, 0}, {1, 1, 1}, true},
    {"JustTooShortSpread", {-0.4873, 0.4873, 0.4873, 0.4873}, {0, 0, 0}, {1, 1, 1}, true},
    // No rotation's quaternion at all.
    {"HalfLength", {0.5, 0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
    {"TwoOnes", {1, 1, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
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

// interpolateQuaternion: pairs of keys (x, y, z, w), unit or not, near and
// far apart, on the shorter arc and across it.
struct KeyPair {
  const char* name;
  double from[4];
  double to[4];
};

void PrintTo(const KeyPair& pair, std::ostream* out) { *out << pair.name; }

const KeyPair kKeyPairs[] = {
    {"Oblique", {0.1, -0.7, 0.1, 0.7}, {0.5, 0.5, 0.5, 0.5}},
    {"AcrossTheShorterArc", {0, 0, 0, 1}, {0.6, 0, 0, -0.8}},
    {"Bytes", {64 / 127.0, -64 / 127.0, 63 / 127.0, 64 / 127.0}, {0, 90 / 127.0, 0, 90 / 127.0}},
    {"Floats",
     {0.18257418F, 0.36514837F, 0.5477226F, 0.73029673F},
     {-0.5477226F, 0.18257418F, 0.73029673F, 0.36514837F}},
    {"FourDecimals", {0, 0, 0, 1}, {0.7071, 0, 0, 0.7071}},
    {"HalfTurnApart", {0, 0, 0, 1}, {0, 0, 1, 0}},
    {"FarApart", {0.1, 0.2, 0.3, 0.9}, {-0.9, 0.3, 0.2, 0.1}},
    {"NearlyEqual", {0, 0, 0, 1}, {1e-9, 0, 0, 1}},
    {"TinyTurn", {0, 0, 0, 1}, {1e-300, 0, 0, 1}},
    {"Equal", {0.5, -0.5, 0.5, 0.5}, {0.5, -0.5, 0.5, 0.5}},
    {"Opposite", {0.5, 0.5, -0.5, 0.5}, {-0.5, -0.5, 0.5, -0.5}},
    {"NegativeZeros", {-0.0, 0, -0.0, -1}, {0, -0.0, 0.6, 0.8}},
};

class QuaternionBlend : public ::testing::TestWithParam<KeyPair> {};

std::array<double, 4> blended(const double (&from)[4], const double (&to)[4], double t) {
  double out[4] = {kNaN, kNaN, kNaN, kNaN};
  EXPECT_TRUE(Matrix::interpolateQuaternion(from, to, t, out)) << "t = " << t;
  return {out[0], out[1], out[2], out[3]};
}

// q normalised as the library normalises a key: what a blend of q with
// itself gives, for any t. Checked against q / |q| in long double, to
// within a unit in the last place of 1.
std::array<double, 4> normalised(const double (&q)[4]) {
  const std::array<double, 4> own = blended(q, q, 0.5);
  long double squared = 0;
  for (const double component : q) {
    squared += static_cast<long double>(component) * component;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_LE(std::fabs(own[k] - q[k] / std::sqrt(squared)), std::numeric_limits<double>::epsilon())
        << "component " << k;
  }
  return own;
}

double dot(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return a[3] * b[3] + a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

::testing::AssertionResult sameQuaternion(const std::array<double, 4>& actual,
                                          const std::array<double, 4>& expected) {
  for (std::size_t k = 0; k < 4; ++k) {
    if (!sameBits(actual[k], expected[k])) {
      return ::testing::AssertionFailure() << "component " << k << " is " << actual[k]
                                           << ", expected " << expected[k] << " bit for bit";
    }
  }
  return ::testing::AssertionSuccess();
}

// The ends bit for bit: t = 0 (and -0) gives `from` normalised, t = 1 `to`
// normalised and negated where the dot product of the two is negative; out
// may be one of the keys.
TEST_P(QuaternionBlend, GivesTheKeysAtTheEnds) {
  const KeyPair& pair = GetParam();
  const std::array<double, 4> from = normalised(pair.from);
  std::array<double, 4> to = normalised(pair.to);
  if (dot(from, to) < 0.0) {
    for (double& component : to) {
      component = -component;
    }
  }
  EXPECT_TRUE(sameQuaternion(blended(pair.from, pair.to, 0.0), from));
  EXPECT_TRUE(sameQuaternion(blended(pair.from, pair.to, -0.0), from));
  EXPECT_TRUE(sameQuaternion(blended(pair.from, pair.to, 1.0), to));

  double inPlace[4] = {pair.from[0], pair.from[1], pair.from[2], pair.from[3]};
  ASSERT_TRUE(Matrix::interpolateQuaternion(inPlace, pair.to, 0.3, inPlace));
  EXPECT_TRUE(sameQuaternion({inPlace[0], inPlace[1], inPlace[2], inPlace[3]},
                             blended(pair.from, pair.to, 0.3)));
  double intoTo[4] = {pair.to[0], pair.to[1], pair.to[2], pair.to[3]};
  ASSERT_TRUE(Matrix::interpolateQuaternion(pair.from, intoTo, 0.3, intoTo));
  EXPECT_TRUE(sameQuaternion({intoTo[0], intoTo[1], intoTo[2], intoTo[3]},
                             blended(pair.from, pair.to, 0.3)));
}

// Keys whose squares sum to exactly 1 are their own normalised forms: the
// ends give them back as given, -0 and all.
TEST(QuaternionBlendEnds, GiveExactlyUnitKeysBackAsGiven) {
  const double keys[][4] = {
      {0, 0, 0, 1}, {0.5, -0.5, 0.5, 0.5}, {-0.0, 0, -0.0, -1}, {0, -0.0, 1, 0}, {-1, 0, 0, -0.0}};
  for (const auto& from : keys) {
    for (const auto& to : keys) {
      const std::array<double, 4> start = blended(from, to, 0.0);
      EXPECT_TRUE(sameQuaternion(start, {from[0], from[1], from[2], from[3]}));
      const double sign =
          from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3] < 0.0 ? -1.0 : 1.0;
      EXPECT_TRUE(sameQuaternion(blended(from, to, 1.0),
                                 {sign * to[0], sign * to[1], sign * to[2], sign * to[3]}));
    }
  }
}

// The shorter arc: `to` and -`to` give the same bits for every t (except
// where the keys lie a half turn apart and both arcs are as short), and
// between the ends the blend stays within the keys' half of the sphere.
TEST_P(QuaternionBlend, TakesTheShorterArc) {
  const KeyPair& pair = GetParam();
  const double negated[4] = {-pair.to[0], -pair.to[1], -pair.to[2], -pair.to[3]};
  const std::array<double, 4> from = normalised(pair.from);
  const bool halfTurnApart = dot(from, normalised(pair.to)) == 0.0;
  for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0, -0.5, 2.0}) {
    if (!halfTurnApart) {
      EXPECT_TRUE(sameQuaternion(blended(pair.from, pair.to, t), blended(pair.from, negated, t)))
          << "t = " << t;
    }
    if (t >= 0.0 && t <= 1.0) {
      EXPECT_GE(dot(blended(pair.from, pair.to, t), from), 0.0) << "t = " << t;
    }
  }
}

// Against slerp worked out in long double from the exact keys, as
// cos(t angle) a + sin(t angle) u with u the unit vector in the keys' plane
// perpendicular to a (the quotient-of-sines form loses bits in long double
// too, far out of 0..1). Each component within two units in the last
// place of max(1, |t|) (the keys' own rounding carried on by t; the rows
// come to 1.2 at most), and of unit length within two units in the last
// place of 1.
TEST_P(QuaternionBlend, AgreesWithALongDoubleReference) {
#ifdef __EMSCRIPTEN__
  // Its long double is quad precision in software, and its functions of it
  // gave this reference wrong by whole halves; the library's bits there are
  // checked by the digest, which matches every other target's.
  GTEST_SKIP() << "no trustworthy long double functions under Emscripten";
#endif
  using Wide = long double;
  const KeyPair& pair = GetParam();
  Wide a[4];
  Wide b[4];
  Wide fromLength = 0;
  Wide toLength = 0;
  for (int k = 0; k < 4; ++k) {
    fromLength += static_cast<Wide>(pair.from[k]) * pair.from[k];
    toLength += static_cast<Wide>(pair.to[k]) * pair.to[k];
  }
  Wide cosine = 0;
  for (int k = 0; k < 4; ++k) {
    a[k] = pair.from[k] / std::sqrt(fromLength);
    b[k] = pair.to[k] / std::sqrt(toLength);
    cosine += a[k] * b[k];
  }
  if (cosine < 0) {
    cosine = -cosine;
    for (Wide& component : b) {
      component = -component;
    }
  }
  Wide across[4];
  Wide sine = 0;
  for (int k = 0; k < 4; ++k) {
    across[k] = b[k] - cosine * a[k];
    sine += across[k] * across[k];
  }
  sine = std::sqrt(sine);
  const Wide angle = std::atan2(sine, cosine);
  constexpr double kUnit = std::numeric_limits<double>::epsilon();
  for (const double t : {0.25, 0.5, 0.75, 1.0 / 3, 1e-9, 1 - 1e-9, -0.5, 1.5, 3.0, -10.0, 1e6}) {
    const std::array<double, 4> out = blended(pair.from, pair.to, t);
    Wide squaredLength = 0;
    for (int k = 0; k < 4; ++k) {
      Wide expected = a[k];
      if (sine > 0) {
        expected = std::cos(t * angle) * a[k] + std::sin(t * angle) * across[k] / sine;
      }
      const double component = out[static_cast<std::size_t>(k)];
      EXPECT_LE(std::fabs(component - expected), 2 * kUnit * std::max(1.0, std::fabs(t)))
          << "t = " << t << ", component " << k << " is " << component << ", expected "
          << static_cast<double>(expected);
      squaredLength += static_cast<Wide>(component) * component;
    }
    EXPECT_LE(std::fabs(squaredLength - 1), 2 * kUnit) << "t = " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, QuaternionBlend, ::testing::ValuesIn(kKeyPairs),
                         [](const ::testing::TestParamInfo<KeyPair>& p) { return p.param.name; });

// A turn far too small for the absolute bound above to see: the blend's
// vector part is t times the key's to rounding, subnormals aside.
TEST(QuaternionBlendTiny, KeepsTheTurnsOwnPrecision) {
  const double from[4] = {0, 0, 0, 1};
  const double to[4] = {1e-300, 0, 0, 1};
  for (const double t : {0.25, 0.5, 1.0 / 3, -0.5, 3.0, 1e6}) {
    const std::array<double, 4> out = blended(from, to, t);
    EXPECT_NEAR(out[0], t * 1e-300,
                4 * std::numeric_limits<double>::epsilon() * std::fabs(t) * 1e-300)
        << "t = " << t;
    EXPECT_EQ(out[3], 1.0);
  }
}

// Keys a tiny turn apart, extrapolated far enough (t near the inverse of
// their difference) that the blend turns by about a radian: the difference
// is scaled up before it is squared below 2^-500, where its square would
// lose bits among the subnormals. Differences on both sides of that and far
// below it, in one component or two. `to` is (d, 1), whose normalised form
// is itself, so the blend is sin(t atan|d|) d / |d| and cos(t atan|d|)
// exactly: the expected values are those correctly rounded (MPFR at 600
// bits). Each component within one unit in its last place, as the blend
// comes out here; a square rounded among the subnormals moves it by 3 units
// (the first row) to billions.
TEST(QuaternionBlendTiny, ExtrapolatesBetweenKeysCloserThanSquaresReach) {
  struct Row {
    double to[4];
    double t;
    double expected[4];
  };
  const Row rows[] = {
      {{0x1.23456789abcdep-515, 0, 0, 1},
       0x1p514,
       {0x1.13cfff5ec3f09p-1, 0, 0, 0x1.af5c2a854c142p-1}},
      {{0x1.fffffffffffffp-501, 0, 0, 1},
       0x1.8p499,
       {0x1.5cffc16bf8f0dp-1, 0, 0, 0x1.769fec655211fp-1}},
      {{0x1p-500, 0, 0, 1}, 0x1.4p499, {0x1.2b91dea88421ep-1, 0, 0, 0x1.9f368ed912f85p-1}},
      {{0x1.0000000000001p-500, 0, 0, 1},
       -0x1p500,
       {-0x1.aed548f090cefp-1, 0, 0, 0x1.14a280fb5068ap-1}},
      {{0, 0x1.c9f25c5bfedd9p-520, 0, 1},
       -0x1p519,
       {0, -0x1.8f48959e55d45p-1, 0, 0x1.407e90fb8f488p-1}},
      {{0, 0, 0x1.0e4a3f2e9c6b1p-530, 1},
       0x1.1p529,
       {0, 0, 0x1.105c10c64b72cp-1, 0x1.b18c652c447a4p-1}},
      {{0x1.5p-536, 0, 0, 1}, 0x1p535, {0x1.386597456282bp-1, 0, 0, 0x1.95a67e00cb1fdp-1}},
      {{0x1.fffffffffffffp-538, 0, 0, 1},
       0x1.2p537,
       {0x1.cdf604a1cadcdp-1, 0, 0, 0x1.b9865639d0598p-2}},
      {{0x1.5bf0a8b145769p-519, 0x1.c5bf891b4ef6bp-518, 0, 1},
       0x1p517,
       {0x1.2a00ba9857e85p-2, 0x1.84a00789cb81ap-1, 0, 0x1.2a2ed874a6e4ap-1}},
      {{0x1.3p-511, 0, -0x1.7p-509, 1},
       0x1.1p508,
       {0x1.233f2021a8c14p-3, 0, -0x1.608fc89488e9fp-1, 0x1.6c106f9f98a8fp-1}},
      {{0, 0x1.4p-600, 0, 1}, 0x1.5p599, {0, 0x1.7674af6f7b524p-1, 0, 0x1.5d2e255f1f17ap-1}},
      {{0x1.921fb54442d18p-525, 0, 0, 1},
       0x1.3p524,
       {0x1.9b3e047f38741p-1, 0, 0, 0x1.30ff7fce17035p-1}},
  };
  const double from[4] = {0, 0, 0, 1};
  for (const Row& row : rows) {
    const std::array<double, 4> out = blended(from, row.to, row.t);
    for (std::size_t k = 0; k < 4; ++k) {
      const double expected = std::fabs(row.expected[k]);
      const double unit = std::nextafter(expected, kInf) - expected;
      EXPECT_LE(std::fabs(out[k] - row.expected[k]), unit)
          << std::hexfloat << "to (" << row.to[0] << ", " << row.to[1] << ", " << row.to[2]
          << ", 1), t = " << row.t << ": component " << k << " is " << out[k] << ", expected "
          << row.expected[k];
    }
  }
}

// The rotation of the blend is getInterpolated's between the two poses
// setPose builds from the keys, to within 8 units in the last place of 1,
// for keys at random and t inside 0..1 and out of it.
TEST(QuaternionBlendAgainstMatrices, TurnsAsGetInterpolatedDoes) {
  Generator random(77);
  const double origin[3] = {0, 0, 0};
  const double unitScale[3] = {1, 1, 1};
  for (int i = 0; i < 300; ++i) {
    double keys[2][4];
    for (auto& key : keys) {
      double squared = 0.0;
      do {
        for (double& component : key) {
          component = random.symmetric();
        }
        squared = key[0] * key[0] + key[1] * key[1] + key[2] * key[2] + key[3] * key[3];
      } while (squared < 0.1 || squared > 1.0);
      for (double& component : key) {
        component /= std::sqrt(squared);
      }
    }
    Matrix from;
    Matrix to;
    ASSERT_TRUE(from.setPose(origin, keys[0], unitScale));
    ASSERT_TRUE(to.setPose(origin, keys[1], unitScale));
    for (const double t : {0.1, 0.5, 0.9, -0.25, 1.5}) {
      double q[4];
      ASSERT_TRUE(Matrix::interpolateQuaternion(keys[0], keys[1], t, q));
      MatrixPtr ours(Matrix::getRotation(q));
      MatrixPtr theirs(Matrix::getInterpolated(&from, &to, t));
      ASSERT_NE(ours, nullptr);
      ASSERT_NE(theirs, nullptr);
      Table expected;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          expected[r][c] = theirs->getPosition(r, c);
        }
      }
      EXPECT_TRUE(entriesNear(*ours, expected, 8 * std::numeric_limits<double>::epsilon()))
          << "pair " << i << ", t = " << t;
    }
  }
}

// Each row refused for one reason alone: false, out untouched bit for bit.
struct BadBlend {
  const char* name;
  double from[4];
  double to[4];
  double t;
};

void PrintTo(const BadBlend& row, std::ostream* out) { *out << row.name; }

const BadBlend kBadBlends[] = {
    {"ZeroFrom", {0, 0, 0, 0}, {0, 0, 0, 1}, 0.5},
    {"NaNInFrom", {0, kNaN, 0, 1}, {0, 0, 0, 1}, 0.5},
    {"InfiniteInTo", {0, 0, 0, 1}, {0, 0, -kInf, 1}, 0.5},
    {"TooLongTo", {0, 0, 0, 1}, {0, 0, 0, 1.03}, 0.5},
    {"TooShortFrom", {0.4873, 0.4873, 0.4873, 0.4873}, {0, 0, 0, 1}, 0.5},
    {"NaNT", {0, 0, 0, 1}, {1, 0, 0, 0}, kNaN},
    {"InfiniteT", {0, 0, 0, 1}, {1, 0, 0, 0}, kInf},
    {"MinusInfiniteT", {0, 0, 0, 1}, {1, 0, 0, 0}, -kInf},
    {"TTimesTheAngleOverflows", {0, 0, 0, 1}, {1, 0, 0, 0}, std::numeric_limits<double>::max()},
};

class QuaternionBlendRefusal : public ::testing::TestWithParam<BadBlend> {};

TEST_P(QuaternionBlendRefusal, LeavesOutUntouched) {
  const BadBlend& row = GetParam();
  const double sentinel[4] = {-0.0, fromBits(0x7ff8000000000123), 7.0, -kInf};
  double out[4] = {sentinel[0], sentinel[1], sentinel[2], sentinel[3]};
  EXPECT_FALSE(Matrix::interpolateQuaternion(row.from, row.to, row.t, out));
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(sameBits(out[k], sentinel[k])) << "component " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, QuaternionBlendRefusal, ::testing::ValuesIn(kBadBlends),
                         [](const ::testing::TestParamInfo<BadBlend>& p) { return p.param.name; });

// Keys that are one quaternion, or opposite, are taken whatever finite t:
// no angle to overflow.
TEST(QuaternionBlendRefusal, TakesAnyFiniteTBetweenOneRotation) {
  const double key[4] = {0.5, -0.5, 0.5, 0.5};
  const double opposite[4] = {-0.5, 0.5, -0.5, -0.5};
  for (const double t : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    EXPECT_TRUE(sameQuaternion(blended(key, key, t), {0.5, -0.5, 0.5, 0.5}));
    EXPECT_TRUE(sameQuaternion(blended(key, opposite, t), {0.5, -0.5, 0.5, 0.5}));
  }
}

}  // namespace

// Keys a half turn apart: q and (-y, x, -w, z), whose dot product is exactly
// 0 (its four products cancel in pairs), 60 of them at random, rounded to
// float as glTF stores them. Both arcs are as short, and the blend turns
// towards `to` as given: t = 1 gives `to` normalised, not negated, and in
// between the blend is cos(t pi / 2) a + sin(t pi / 2) b, within two units in
// the last place of 1. Normalising the keys first rounds their dot product
// to a tiny number of either sign; the family is checked to include keys
// where it comes out negative, which once turned the blend towards -`to`.
TEST(QuaternionBlendHalfTurn, TurnsTowardsToAsGiven) {
#ifdef __EMSCRIPTEN__
  // Its long double functions are not to be trusted (see above): the
  // reference is worked out in double there, its own rounding allowed for.
  using Wide = double;
  constexpr double kSlack = 4;
#else
  using Wide = long double;
  constexpr double kSlack = 2;
#endif
  Generator random(43);
  int roundedNegative = 0;
  for (int i = 0; i < 60; ++i) {
    double from[4];
    double squared = 0.0;
    do {
      for (double& component : from) {
        component = static_cast<float>(random.symmetric());
      }
      squared = from[0] * from[0] + from[1] * from[1] + from[2] * from[2] + from[3] * from[3];
    } while (squared < 0.1 || squared > 1.0);
    for (double& component : from) {
      component = static_cast<float>(component / std::sqrt(squared));
    }
    const double to[4] = {-from[1], from[0], -from[3], from[2]};
    const std::array<double, 4> a = normalised(from);
    const std::array<double, 4> b = normalised(to);
    if (dot(a, b) < 0.0) {
      ++roundedNegative;
    }
    EXPECT_TRUE(sameQuaternion(blended(from, to, 1.0), b)) << "pair " << i;
    for (const double t : {0.25, 0.5, 0.75}) {
      const std::array<double, 4> out = blended(from, to, t);
      const Wide angle = static_cast<Wide>(1.5707963267948966192313216916397514L) * t;
      for (std::size_t k = 0; k < 4; ++k) {
        const Wide expected = std::cos(angle) * a[k] + std::sin(angle) * b[k];
        EXPECT_LE(std::fabs(out[k] - expected), kSlack * std::numeric_limits<double>::epsilon())
            << "pair " << i << ", t = " << t << ", component " << k;
      }
    }
  }
  EXPECT_GT(roundedNegative, 0);
}

// The example: from (0.7326230453612915, -0.6571823005953105,
// -0.1699183242775852, -0.05002659557174822) to (-y, x, -w, z) halfway is
// (0.9827, 0.0533, -0.0848, -0.1555), not the blend towards -`to`.
TEST(QuaternionBlendHalfTurn, GivesTheMidpointTowardsTo) {
  const double from[4] = {0.7326230453612915, -0.6571823005953105, -0.1699183242775852,
                          -0.05002659557174822};
  const double to[4] = {-from[1], from[0], -from[3], from[2]};
  const std::array<double, 4> out = blended(from, to, 0.5);
  const double expected[4] = {0.9827, 0.0533, -0.0848, -0.1555};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(out[k], expected[k], 1e-4) << "component " << k;
  }
}

// The sign is exact where the products underflow too: keys a half turn
// apart but for a last component of +-2^-1074 in `to`, whose product with
// from's w (below one half) rounds to 0 while the exact dot product is
// positive or negative; t = 1 gives `to` normalised or its negation.
TEST(QuaternionBlendHalfTurn, DecidesTheArcExactlyBelowTheSubnormals) {
  const double from[4] = {0.6, 0.7, 0.0, 0.3872983346207417};
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const double sign : {1.0, -1.0}) {
    const double to[4] = {-from[1], from[0], -from[3], sign * tiny};
    ASSERT_EQ(from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3], 0.0);
    std::array<double, 4> expected = normalised(to);
    for (double& component : expected) {
      component *= sign;
    }
    EXPECT_TRUE(sameQuaternion(blended(from, to, 1.0), expected)) << "sign " << sign;
  }
}
