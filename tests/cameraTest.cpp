/*
 * Tests the Matrix camera builders: rotation about any axis, frustum, perspective and orthographic
 * projections, and look-at views. Rotations are compared with the single-axis builders and checked
 * for orthonormality and a fixed axis. Projections are parameterised over view volumes whose eight
 * corners must reach the corners of the unit cube. Look-at is checked for its geometric properties
 * on ordinary cameras, and against the independent reference isViewOf on edge cameras whose inputs
 * overflow, underflow or are nearly parallel. Exact-entry, NaN and path tests then pin classic
 * entries, NaN flow and bit-for-bit agreement of every processor path with the plain one.
 */
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

using namespace testing_support;

namespace {

const double kPi = std::acos(-1.0);

using Point = double[4];

// m x (x, y, z, 1), divided by its w.
void projectPoint(const Matrix& m, double x, double y, double z, double (&out)[3]) {
  // The point is given w = 1 and is transformed in place, with p passed as both source and
  // destination; a perspective matrix then leaves w = -z, so the near corner (1, 1, -1) of a 1..10
  // frustum divides by 1.
  double p[4] = {x, y, z, 1.0};
  m.multiplyPoint(p, p);
  for (int i = 0; i < 3; ++i) {
    out[i] = p[i] / p[3];
  }
}

// Scaling a coordinate axis must not change the rotation: getRotation has to give the
// getRotationX/Y/Z entries within 3e-16 whatever the axis length.
TEST(RotationAboutAnAxis, AboutACoordinateAxisOfAnyLengthAgreesWithTheSingleAxisBuilders) {
  struct Row {
    const char* name;
    // A static single-axis builder taking the angle; its returned pointer is owned by a MatrixPtr
    // below.
    Matrix* (*single)(double);
    double x, y, z;  // a unit axis
  };
  const Row rows[] = {{"X", &Matrix::getRotationX, 1, 0, 0},
                      {"Y", &Matrix::getRotationY, 0, 1, 0},
                      {"Z", &Matrix::getRotationZ, 0, 0, 1}};
  for (const Row& row : rows) {
    // Squaring 1e300 overflows, and squaring 1e-300 or the subnormal 0x1p-1070 underflows to zero,
    // so an axis length taken as sqrt(x*x + y*y + z*z) would come out infinite or zero for these.
    for (double length : {1.0, 5.0, 1e-300, 1e300, 0x1p-1070, 0.1}) {
      // Angles cover zero, a tiny turn, a quarter and a half turn, a negative angle and one of
      // many turns.
      for (double angle : {0.0, 1e-9, 0.3, kPi / 2, 2.5, kPi, -4.0, 100.0}) {
        MatrixPtr single(row.single(angle));
        MatrixPtr any(Matrix::getRotation(angle, row.x * length, row.y * length, row.z * length));
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(any->getPosition(r, c), single->getPosition(r, c), 3e-16)
                << row.name << " length " << length << " angle " << angle << " entry (" << r << ", "
                << c << ")";
          }
        }
      }
    }
  }
}

// For unnormalised axes the rotation must satisfy R * transpose(R) = I, have determinant 1, and
// map its own unit axis onto itself.
TEST(RotationAboutAnAxis, IsOrthonormalWithDeterminantOneAndLeavesTheAxisFixed) {
  // Components of 1e-200 and 1e200 make the squared length underflow or overflow.
  const double axes[][3] = {
      {1, 2, 3},  {-0.3, 0.1, 5}, {1e-200, -1e-200, 3e-201}, {1e200, 1e199, -2e200},
      {0, -1, 1}, {-1, -1, -1}};
  for (const auto& axis : axes) {
    for (double angle : {0.1, 1.0, -2.0, kPi, 7.5}) {
      SCOPED_TRACE(::testing::Message() << "axis (" << axis[0] << ", " << axis[1] << ", " << axis[2]
                                        << ") angle " << angle);
      MatrixPtr rotation(Matrix::getRotation(angle, axis[0], axis[1], axis[2]));
      MatrixPtr transposed(rotation->getTransposed());
      EXPECT_TRUE(
          entriesNear(*MatrixPtr(rotation->multiplyMatrix(transposed.get())), kIdentity, 1e-14));
      EXPECT_NEAR(rotation->getDeterminant(), 1.0, 1e-14);
      // The axis, brought to unit size by hand, as a direction (w = 0).
      const double length = std::hypot(axis[0], std::hypot(axis[1], axis[2]));
      // With w = 0 the fourth column cannot contribute, and component 3 must stay 0.
      double direction[4] = {axis[0] / length, axis[1] / length, axis[2] / length, 0.0};
      double turned[4];
      rotation->multiplyPoint(direction, turned);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(turned[i], direction[i], 1e-14) << "component " << i;
      }
    }
  }
}

// A view volume given by its near-plane rectangle and its two depths (for a
// perspective one, the far rectangle is the near one scaled by far / near).
struct Volume {
  // Shown in failure messages and used as the test instance's name.
  const char* name;
  // Builds the projection under test; the numbers below describe its expected volume separately
  // from the builder's arguments.
  std::function<Matrix*()> make;
  double left, right, bottom, top, zNear, zFar;
  // Selects whether the far rectangle is the near one scaled by zFar / zNear (true) or the same
  // rectangle (false).
  bool perspective;
};

// Its name, for failure messages (the bytes gtest would print include padding).
void PrintTo(const Volume& value, std::ostream* out) { *out << value.name; }

// Parameterised fixture; each instance is one Volume from the list below.
class Projection : public ::testing::TestWithParam<Volume> {};

// The corner index's bits pick the side: bit 0 right, bit 1 top, bit 2 far, so corner 5 (binary
// 101) is right, bottom, far.
TEST_P(Projection, CornersLandOnTheCornersOfTheUnitCube) {
  const Volume& v = GetParam();
  MatrixPtr m(v.make());
  ASSERT_NE(m, nullptr);
  for (int corner = 0; corner < 8; ++corner) {
    const bool right = (corner & 1) != 0;
    const bool top = (corner & 2) != 0;
    const bool far = (corner & 4) != 0;
    // For SymmetricFrustum (near 1, far 10) a far corner's x is 1 * 10 / 1 = 10; orthographic
    // volumes keep spread 1.
    const double spread = v.perspective && far ? v.zFar / v.zNear : 1.0;
    double ndc[3];
    // Eye space looks down -z, so both depths are negated.
    projectPoint(*m, (right ? v.right : v.left) * spread, (top ? v.top : v.bottom) * spread,
                 far ? -v.zFar : -v.zNear, ndc);
    // Near maps to -1 and far to +1 even when far lies before near or the orthographic box extends
    // behind the eye.
    EXPECT_NEAR(ndc[0], right ? 1.0 : -1.0, 1e-12) << "corner " << corner;
    EXPECT_NEAR(ndc[1], top ? 1.0 : -1.0, 1e-12) << "corner " << corner;
    EXPECT_NEAR(ndc[2], far ? 1.0 : -1.0, 1e-12) << "corner " << corner;
  }
}

// Half-angle tangents for the 60 and 170 degree fields of view: the perspective volumes expect top
// = zNear * tan(fovy / 2) and right = top * aspect.
const double kTan30 = std::tan(kPi / 6);
const double kTan85 = std::tan(85 * kPi / 180);

// The last argument names each instance after Volume::name, so a failure reads
// Volumes/Projection.CornersLandOnTheCornersOfTheUnitCube/OffCentreFrustum.
INSTANTIATE_TEST_SUITE_P(
    Volumes, Projection,
    ::testing::Values(
        Volume{"SymmetricFrustum", [] { return Matrix::getFrustum(-1, 1, -1, 1, 1, 10); }, -1, 1,
               -1, 1, 1, 10, true},
        Volume{"OffCentreFrustum", [] { return Matrix::getFrustum(-0.5, 2, 0.25, 1, 0.5, 100); },
               -0.5, 2, 0.25, 1, 0.5, 100, true},
        Volume{"DeepFrustum",
               [] { return Matrix::getFrustum(-1e-3, 1e-3, -1e-3, 1e-3, 1e-3, 1e4); }, -1e-3, 1e-3,
               -1e-3, 1e-3, 1e-3, 1e4, true},
        Volume{"FrustumWithFarBeforeNear", [] { return Matrix::getFrustum(-1, 1, -2, 2, 10, 2); },
               -1, 1, -2, 2, 10, 2, true},
        Volume{"Perspective60Degrees", [] { return Matrix::getPerspective(kPi / 3, 1.5, 0.1, 50); },
               -0.1 * kTan30 * 1.5, 0.1 * kTan30 * 1.5, -0.1 * kTan30, 0.1 * kTan30, 0.1, 50, true},
        Volume{"Perspective170Degrees",
               [] { return Matrix::getPerspective(170 * kPi / 180, 0.5, 2, 3); }, -2 * kTan85 * 0.5,
               2 * kTan85 * 0.5, -2 * kTan85, 2 * kTan85, 2, 3, true},
        Volume{"OrthographicBox", [] { return Matrix::getOrthographic(-2, 2, -1, 1, 0.5, 20); }, -2,
               2, -1, 1, 0.5, 20, false},
        Volume{"OrthographicBehindTheEye",
               [] { return Matrix::getOrthographic(1, 3, -4, -1, -5, 5); }, 1, 3, -4, -1, -5, 5,
               false}),
    [](const ::testing::TestParamInfo<Volume>& v) { return std::string(v.param.name); });

struct Camera {
  const char* name;
  double eye[3];
  double center[3];
  double up[3];
};

void PrintTo(const Camera& value, std::ostream* out) { *out << value.name; }

class LookAt : public ::testing::TestWithParam<Camera> {};

// Checks the look-at view by where it sends eye, center and up, and that its turn is orthonormal.
TEST_P(LookAt, MovesTheEyeToTheOriginTheCenterOntoMinusZAndUpIntoPlusY) {
  const Camera& c = GetParam();
  MatrixPtr view(Matrix::getLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1],
                                   c.center[2], c.up[0], c.up[1], c.up[2]));
  ASSERT_NE(view, nullptr);
  // The translation column is -R * eye, whose rounding grows with the size of eye and center, so
  // the tolerance is scaled by their summed magnitudes but never below an absolute 1e-15.
  const double scale =
      std::fmax(1.0, std::fabs(c.eye[0]) + std::fabs(c.eye[1]) + std::fabs(c.eye[2]) +
                         std::fabs(c.center[0]) + std::fabs(c.center[1]) + std::fabs(c.center[2]));
  double eye[4] = {c.eye[0], c.eye[1], c.eye[2], 1.0};
  view->multiplyPoint(eye, eye);
  EXPECT_NEAR(eye[0], 0.0, 1e-15 * scale);
  EXPECT_NEAR(eye[1], 0.0, 1e-15 * scale);
  EXPECT_NEAR(eye[2], 0.0, 1e-15 * scale);
  // Row 3 must be exactly 0 0 0 1, so w stays exactly 1.
  EXPECT_EQ(eye[3], 1.0);

  double center[4] = {c.center[0], c.center[1], c.center[2], 1.0};
  view->multiplyPoint(center, center);
  // The center must land on the -z axis at its true distance from the eye, e.g. 5 for DownMinusZ.
  const double distance = std::hypot(c.center[0] - c.eye[0],
                                     std::hypot(c.center[1] - c.eye[1], c.center[2] - c.eye[2]));
  EXPECT_NEAR(center[0], 0.0, 1e-15 * scale);
  EXPECT_NEAR(center[1], 0.0, 1e-15 * scale);
  EXPECT_NEAR(center[2], -distance, 1e-15 * scale);

  // Up is a direction (w = 0); it need not be perpendicular to the view direction, so it must only
  // land in the y-z plane with positive y.
  double up[4] = {c.up[0], c.up[1], c.up[2], 0.0};
  view->multiplyPoint(up, up);
  const double upLength = std::hypot(c.up[0], std::hypot(c.up[1], c.up[2]));
  // Dividing by up's length makes the check relative, so TinyDirectionAndUp with up 1e-310 is held
  // to the same 1e-15.
  EXPECT_NEAR(up[0] / upLength, 0.0, 1e-15);
  EXPECT_GT(up[1], 0.0);

  // The turn (the leading 3x3 block) is orthonormal.
  for (int r = 0; r < 3; ++r) {
    for (int other = 0; other < 3; ++other) {
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) {
        dot += view->getPosition(r, k) * view->getPosition(other, k);
      }
      EXPECT_NEAR(dot, r == other ? 1.0 : 0.0, 1e-15) << "rows " << r << ", " << other;
    }
  }
}

// Cameras include an up that is not perpendicular to the view, a view straight down with up along
// -z, and differences and ups near the ends of the double range.
INSTANTIATE_TEST_SUITE_P(
    Cameras, LookAt,
    ::testing::Values(Camera{"DownMinusZ", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
                      Camera{"Oblique", {3, 4, 5}, {-1, 0, 2}, {0, 1, 0.2}},
                      Camera{"UpNotPerpendicular", {1, 1, 1}, {2, 3, 4}, {0.3, 1, -0.2}},
                      Camera{"LookingStraightDownWithZUp", {0, 10, 0}, {0, 0, 0}, {0, 0, -1}},
                      Camera{"TinyDirectionAndUp", {1e-300, 0, 0}, {0, 2e-300, 0}, {0, 0, 1e-310}},
                      Camera{
                          "HugeDirectionAndUp", {-1e300, 0, 0}, {1e300, 1e299, 0}, {0, 1e300, 0}}),
    [](const ::testing::TestParamInfo<Camera>& c) { return std::string(c.param.name); });

// v scaled by a power of two that brings its largest component near 1
// (rounding nothing unless a far smaller component underflows), then
// divided by its length.
void unitDirection(const double (&v)[3], double (&out)[3]) {
  // Scaling by 2^-ilogb(largest) puts the largest component in [1, 2), so hypot and the division
  // work on ordinary numbers; e.g. (0, 0, 8) has exponent 3 and becomes (0, 0, 1).
  const double largest = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
  const int exponent = std::ilogb(largest);
  for (int i = 0; i < 3; ++i) {
    out[i] = std::ldexp(v[i], -exponent);
  }
  const double length = std::hypot(out[0], std::hypot(out[1], out[2]));
  for (double& component : out) {
    component /= length;
  }
}

// The view checked against its definition, computed apart from the library
// on eye and center scaled by a power of two, so that center - eye neither
// overflows nor underflows: the turn's rows are orthonormal, row 2 is the
// unit vector from center to eye, row 0 is perpendicular to up and row 1 on
// up's side of the view direction, and column 3 takes eye to the origin.
::testing::AssertionResult isViewOf(const Matrix& view, const double (&eye)[3],
                                    const double (&center)[3], const double (&up)[3]) {
  // Absolute tolerance on unit-length rows and their dot products.
  constexpr double kTolerance = 2e-15;
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    largest = std::fmax(largest, std::fmax(std::fabs(eye[i]), std::fabs(center[i])));
  }
  // One common power of two for eye and center: with eye -1e308 and center 1e308 the raw
  // difference 2e308 overflows, but both scaled values are near 1 and their difference stays
  // finite.
  const int exponent = std::ilogb(largest);
  double scaledEye[3];
  double difference[3];
  for (int i = 0; i < 3; ++i) {
    scaledEye[i] = std::ldexp(eye[i], -exponent);
    // The difference is taken only after scaling, and a power-of-two scaling is exact unless a
    // component underflows.
    difference[i] = std::ldexp(center[i], -exponent) - scaledEye[i];
  }
  double forward[3];
  double upward[3];
  // forward is the unit vector from eye to center and upward the unit up.
  unitDirection(difference, forward);
  unitDirection(up, upward);
  double row[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      row[r][c] = view.getPosition(r, c);
    }
  }
  const auto dot = [](const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  ::testing::AssertionResult fails = ::testing::AssertionFailure();
  for (int r = 0; r < 3; ++r) {
    for (int other = 0; other < 3; ++other) {
      // The negated <= makes a NaN dot product fail as well.
      if (!(std::fabs(dot(row[r], row[other]) - (r == other ? 1.0 : 0.0)) <= kTolerance)) {
        return fails << "rows " << r << " and " << other << " are not orthonormal";
      }
    }
    // Row 2 must be the unit vector from center to eye, i.e. -forward.
    if (!(std::fabs(row[2][r] + forward[r]) <= kTolerance)) {
      return fails << "row 2 is not -(center - eye) in component " << r << ": " << row[2][r]
                   << " for " << -forward[r];
    }
    // Column 3 must equal -row * eye; the library's entry is scaled by the same power of two so it
    // compares with the scaled eye, e.g. eye (0, 0, 5) with an identity turn gives column 3 (0, 0,
    // -5).
    const double moved = std::ldexp(view.getPosition(r, 3), -exponent);
    const double scale =
        std::fabs(scaledEye[0]) + std::fabs(scaledEye[1]) + std::fabs(scaledEye[2]);
    // Subnormal products round to a multiple of 2^-1074, whatever eye's size.
    const double allowed = kTolerance * scale + std::ldexp(0x1p-1072, -exponent);
    if (!(std::fabs(moved + dot(row[r], scaledEye)) <= allowed)) {
      return fails << "column 3 does not take eye to the origin in row " << r;
    }
  }
  // Row 0 is the side direction and must be perpendicular to up.
  if (!(std::fabs(dot(row[0], upward)) <= kTolerance)) {
    return fails << "row 0 is not perpendicular to up";
  }
  // A NaN dot product also fails here, because the comparison is false.
  if (!(dot(row[1], upward) > 0.0)) {
    return fails << "row 1 is not on up's side";
  }
  // The expected table repeats the view's own first three rows, so only row 3 can make this
  // comparison fail.
  if (!entriesAre(view, {{row[0][0], row[0][1], row[0][2], view.getPosition(0, 3)},
                         {row[1][0], row[1][1], row[1][2], view.getPosition(1, 3)},
                         {row[2][0], row[2][1], row[2][2], view.getPosition(2, 3)},
                         {0, 0, 0, 1}})) {
    return fails << "row 3 is not 0 0 0 1";
  }
  return ::testing::AssertionSuccess();
}

// Unlike Camera, the name is a std::string because edgeCameras builds it at run time.
struct EdgeCamera {
  std::string name;
  double eye[3];
  double center[3];
  double up[3];
};

void PrintTo(const EdgeCamera& value, std::ostream* out) { *out << value.name; }

// Each kind of edge along each axis a, with b and c the next axes: the
// difference center - eye overflowing in one component or several, or
// subnormal; up huge, tiny, or off the view direction by 1e-200 of its
// length.
std::vector<EdgeCamera> edgeCameras() {
  // Nine cameras per axis, 27 in all.
  std::vector<EdgeCamera> cameras;
  const char* const names[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    // Axes are taken cyclically: a = 2 gives b = 0 and c = 1.
    const int b = (a + 1) % 3;
    const int c = (a + 2) % 3;
    const std::string axis = names[a];
    EdgeCamera camera{};
    // add appends a copy named kind + axis and then resets the camera to zeros, so each case
    // consists only of the assignments since the previous add; the first for X is eye (-1e308, 0,
    // 0), center (1e308, 0, 0), up (0, 1, 0).
    const auto add = [&](const char* kind) {
      camera.name = kind + axis;
      cameras.push_back(camera);
      camera = EdgeCamera{};
    };
    camera.eye[a] = -1e308;
    camera.center[a] = 1e308;
    camera.up[b] = 1;
    add("DifferenceOverflowsAlong");
    camera.eye[a] = 1e308;
    camera.eye[b] = -0.5e308;
    camera.center[a] = -1e308;
    camera.center[b] = 0.5e308;
    camera.up[c] = -3;
    add("DifferenceOverflowsInOneOfTwoComponentsAlong");
    camera.eye[a] = -1e308;
    camera.eye[b] = 1e308;
    camera.eye[c] = -1e308;
    camera.center[a] = 1e308;
    camera.center[b] = -1e308;
    camera.center[c] = 0.9e308;
    camera.up[b] = 1;
    add("DifferenceOverflowsOnADiagonalWithUpAlong");
    camera.eye[a] = -0.7e308;
    camera.eye[b] = -0.7e308;
    camera.center[a] = 0.7e308;
    camera.center[b] = 0.7e308;
    camera.up[c] = 1;
    add("HugeDifferenceOnADiagonalWithUpAlong");
    // Every value here is below the smallest normal double, so the difference and up are
    // subnormal.
    camera.eye[b] = 1e-310;
    camera.center[a] = 2e-310;
    camera.up[c] = 1e-320;
    add("SubnormalDifferenceAndUpAlong");
    camera.eye[a] = 1;
    camera.eye[b] = 1;
    // Up's length overflows, though each component is finite.
    camera.up[a] = -1.7e308;
    camera.up[b] = 1.7e308;
    camera.up[c] = 1e308;
    add("HugeUpAcross");
    camera.center[a] = 1;
    // Eye is the origin and center lies on a, so up (1, 1e-200, 0) is off the view direction by
    // 1e-200 of its length.
    camera.up[a] = 1;
    camera.up[b] = 1e-200;
    add("UpNearlyParallelAlong");
    camera.eye[a] = -1e308;
    camera.center[a] = 1e308;
    // Up is nearly parallel to a difference that overflows.
    camera.up[a] = -1e300;
    camera.up[c] = 1e100;
    add("HugeUpNearlyParallelToAHugeDifferenceAlong");
    camera.eye[a] = 5;
    camera.center[a] = 5;
    camera.center[b] = 5 + 0x1p-50;
    // Up uses the smallest positive subnormal, 0x1p-1074, in both of its nonzero components.
    camera.up[b] = 0x1p-1074;
    camera.up[c] = 0x1p-1074;
    add("SmallestUpAlong");
  }
  return cameras;
}

class LookAtEdge : public ::testing::TestWithParam<EdgeCamera> {};

// Each edge camera must still give a view, and that view must match the reference built by
// isViewOf.
TEST_P(LookAtEdge, GivesTheViewItDefines) {
  const EdgeCamera& c = GetParam();
  MatrixPtr view(Matrix::getLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1],
                                   c.center[2], c.up[0], c.up[1], c.up[2]));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(isViewOf(*view, c.eye, c.center, c.up));
}

// Instances are named by the runtime string, e.g.
// Cameras/LookAtEdge.GivesTheViewItDefines/SubnormalDifferenceAndUpAlongY.
INSTANTIATE_TEST_SUITE_P(Cameras, LookAtEdge, ::testing::ValuesIn(edgeCameras()),
                         [](const ::testing::TestParamInfo<EdgeCamera>& c) {
                           return c.param.name;
                         });

// center - eye is 2e308, beyond the largest double; row 2 must still be (-1, 0, 0), and column 3
// must be -(row 2 . eye) = -((-1) * (-1e308)) = -1e308.
TEST(LookAtExact, AnEyeAndCenterFurtherApartThanTheLargestDoubleStillGiveTheView) {
  MatrixPtr view(Matrix::getLookAt(-1e308, 0, 0, 1e308, 0, 0, 0, 1, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(entriesAre(*view, {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, -1e308}, {0, 0, 0, 1}}));
}

TEST(LookAtExact, AnAxisAlignedCameraIsExactlyATranslation) {
  // The view runs down -z with up along +y, so the turn is the identity and only column 3 = -5
  // moves the eye; up's length 3 must not matter.
  MatrixPtr view(Matrix::getLookAt(0, 0, 5, 0, 0, -1, 0, 3, 0));
  EXPECT_TRUE(entriesAre(*view, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}, {0, 0, 0, 1}}));
}

// Frustum(-1, 3, -2, 2, 1, 3): 2n/(r-l) = 2/4 = 0.5, (r+l)/(r-l) = 2/4 = 0.5, 2n/(t-b) = 0.5,
// -(f+n)/(f-n) = -4/2 = -2 and -2fn/(f-n) = -6/2 = -3.
TEST(ProjectionExact, EntriesAreTheClassicOnes) {
  MatrixPtr frustum(Matrix::getFrustum(-1, 3, -2, 2, 1, 3));
  EXPECT_TRUE(
      entriesAre(*frustum, {{0.5, 0, 0.5, 0}, {0, 0.5, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}}));
  MatrixPtr perspective(Matrix::getPerspective(kPi / 2, 2, 1, 3));
  // With fovy pi/2, tan(pi/4) is not exactly 1 in doubles, so these entries are compared within
  // 3e-16; the x entry is 1 / aspect = 0.5.
  EXPECT_TRUE(entriesNear(*perspective,
                          {{0.5, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}}, 3e-16));
  MatrixPtr orthographic(Matrix::getOrthographic(0, 4, 0, 2, -1, 3));
  // Orthographic(0, 4, 0, 2, -1, 3): 2/4 = 0.5 and -(4+0)/4 = -1 in x, 2/2 = 1 and -1 in y, -2/4 =
  // -0.5 and -(3-1)/4 = -0.5 in z.
  EXPECT_TRUE(entriesAre(*orthographic,
                         {{0.5, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, -0.5, -0.5}, {0, 0, 0, 1}}));
}

// A NaN or infinite argument that does not make the arguments degenerate must still give a matrix,
// with at least one NaN entry.
TEST(CameraBuilders, NaNArgumentsThatAreNotDegenerateFlowIntoTheEntries) {
  const std::function<Matrix*()> builders[] = {
      [] { return Matrix::getRotation(NAN, 0, 0, 1); },
      [] { return Matrix::getRotation(1, NAN, 0, 0); },
      [] { return Matrix::getFrustum(NAN, 1, -1, 1, 1, 2); },
      [] { return Matrix::getPerspective(NAN, 1, 1, 2); },
      [] { return Matrix::getPerspective(1, 1, 1, NAN); },
      [] { return Matrix::getOrthographic(-1, 1, -1, 1, NAN, 2); },
      [] { return Matrix::getLookAt(NAN, 0, 0, 0, 0, -1, 0, 1, 0); },
      [] { return Matrix::getLookAt(0, 0, 0, 0, 0, -1, INFINITY, 1, 0); },
  };
  int index = 0;
  for (const auto& build : builders) {
    MatrixPtr m(build());
    ASSERT_NE(m, nullptr) << "builder " << index;
    bool anyNaN = false;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        anyNaN = anyNaN || std::isnan(m->getPosition(r, c));
      }
    }
    EXPECT_TRUE(anyNaN) << "builder " << index;
    ++index;
  }
}

// getLookAt takes the widest path its processor has; here every path the
// processor has runs on the same arguments: the edge cameras above, then random mixes of signed
// zeros, subnormals, huge and infinite values, NaN and ordinary numbers,
// which also reach every degenerate case. A NaN entry matches any NaN: its
// sign and payload follow the order the compiler gives a product's operands.
TEST(LookAtPaths, EveryPathGivesThePlainEntries) {
  using xform::detail::Path;
  // runnablePaths lists the paths this build and processor can run, the plain one included.
  const std::vector<Path> paths = runnablePaths();
  if (paths.size() == 1) {
    GTEST_SKIP() << "this build or processor has only the plain path";
  }
  using Arguments = std::array<double, 9>;
  std::vector<Arguments> cases;
  for (const EdgeCamera& c : edgeCameras()) {
    cases.push_back({c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0],
                     c.up[1], c.up[2]});
  }
  const double infinity = std::numeric_limits<double>::infinity();
  // Sixteen values covering signed zeros, the smallest subnormal, a negative subnormal, DBL_MAX,
  // both infinities and NaN.
  const double specials[] = {0.0,    -0.0,  1.0,     -3.0,     0x1p-1074, -1e-310,
                             1e-300, 1e300, DBL_MAX, -DBL_MAX, infinity,  -infinity,
                             NAN,    0.5,   -2.0,    7.0};
  // A fixed seed keeps the 100000 random cases the same on every run.
  std::mt19937_64 random(16);
  // Indices span twice the specials, so about half the values are specials and the rest random.
  std::uniform_int_distribution<std::size_t> pick(0, 2 * std::size(specials) - 1);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  for (int trial = 0; trial < 100000; ++trial) {
    Arguments a;
    for (double& value : a) {
      const std::size_t k = pick(random);
      // Odd trials spread the random values over every binary exponent from subnormal to near
      // DBL_MAX; even trials keep them in (-1, 1).
      value = k < std::size(specials)
                  ? specials[k]
                  : std::ldexp(mantissa(random), trial % 2 != 0 ? exponent(random) : 0);
    }
    cases.push_back(a);
  }
  int made = 0;
  for (const Arguments& a : cases) {
    const double eye[3] = {a[0], a[1], a[2]};
    const double center[3] = {a[3], a[4], a[5]};
    const double up[3] = {a[6], a[7], a[8]};
    Table plain;
    // lookAtOn reports whether a view was made; the plain path's result is the reference.
    const bool plainMade = xform::detail::lookAtOn(Path::plain, eye, center, up, plain);
    made += plainMade ? 1 : 0;
    for (const Path path : paths) {
      if (path == Path::plain) {
        continue;  // the reference
      }
      Table other;
      const bool otherMade = xform::detail::lookAtOn(path, eye, center, up, other);
      // Every path must refuse the same argument sets, and the message lists all nine arguments.
      ASSERT_EQ(plainMade, otherMade)
          << xform::detail::nameOf(path) << ": " << a[0] << " " << a[1] << " " << a[2] << " "
          << a[3] << " " << a[4] << " " << a[5] << " " << a[6] << " " << a[7] << " " << a[8];
      // Entries are compared only when a view was made.
      for (int r = 0; plainMade && r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          // Equal entries must match to the bit, so signed zeros must agree too.
          ASSERT_TRUE(sameBitsOrBothNaN(plain[r][c], other[r][c]))
              << xform::detail::nameOf(path) << ", entry (" << r << ", " << c
              << "): " << plain[r][c] << " vs " << other[r][c];
        }
      }
    }
  }
  // Most argument sets give a view, so the comparison is not empty.
  EXPECT_GT(made, 50000);
}

}  // namespace
