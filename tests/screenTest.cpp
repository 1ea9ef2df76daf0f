// From the window to the world and back: the viewport, projecting a point,
// the pick ray under a window point and the planes of the view volume, for
// perspective and orthographic cameras in every depth range, far planes at
// infinity included.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

using ClipDepth = Matrix::ClipDepth;

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const ClipDepth kBadDepth = static_cast<ClipDepth>(7);

// A camera at (1, 2, 5) looking at (0, 0, -3), its projection and the
// 800 x 600 window it draws into.
struct Camera {
  const char* name;
  ClipDepth depth;
  bool orthographic;
  double zFar;
};

const Camera kCameras[] = {
    {"perspectiveMinusOneToOne", ClipDepth::minusOneToOne, false, 50.0},
    {"perspectiveZeroToOne", ClipDepth::zeroToOne, false, 50.0},
    {"perspectiveOneToZero", ClipDepth::oneToZero, false, 50.0},
    {"infiniteMinusOneToOne", ClipDepth::minusOneToOne, false, kInfinity},
    {"infiniteZeroToOne", ClipDepth::zeroToOne, false, kInfinity},
    {"infiniteOneToZero", ClipDepth::oneToZero, false, kInfinity},
    {"orthographicMinusOneToOne", ClipDepth::minusOneToOne, true, 50.0},
    {"orthographicZeroToOne", ClipDepth::zeroToOne, true, 50.0},
    {"orthographicOneToZero", ClipDepth::oneToZero, true, 50.0},
};

constexpr double kNear = 0.5;
const double kEye[3] = {1.0, 2.0, 5.0};
const double kCentre[3] = {0.0, 0.0, -3.0};

void PrintTo(const Camera& camera, std::ostream* out) { *out << camera.name; }

MatrixPtr projectionOf(const Camera& camera) {
  if (camera.orthographic) {
    return MatrixPtr(Matrix::getOrthographic(-4, 4, -3, 3, kNear, camera.zFar, camera.depth));
  }
  return MatrixPtr(Matrix::getPerspective(0.9, 4.0 / 3.0, kNear, camera.zFar, camera.depth));
}

MatrixPtr viewOf() {
  return MatrixPtr(
      Matrix::getLookAt(kEye[0], kEye[1], kEye[2], kCentre[0], kCentre[1], kCentre[2], 0, 1, 0));
}

// projection x view
MatrixPtr viewProjectionOf(const Camera& camera) {
  MatrixPtr view = viewOf();
  return MatrixPtr(projectionOf(camera)->multiplyMatrix(view.get()));
}

// viewport x projection x view
MatrixPtr windowFromWorld(const Camera& camera) {
  MatrixPtr viewport(Matrix::getViewport(0, 0, 800, 600, camera.depth));
  return MatrixPtr(viewport->multiplyMatrix(viewProjectionOf(camera).get()));
}

double dot(const double (&a)[3], const double (&b)[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A world point at eye distance `distance` along the line from the eye
// through the offset (dx, dy) in the camera's image plane.
void worldPoint(double distance, double dx, double dy, double (&out)[3]) {
  MatrixPtr inverseView(viewOf()->getInverse());
  const double eyeSpace[3] = {dx * distance, dy * distance, -distance};
  ASSERT_TRUE(inverseView->projectPoint(eyeSpace, out));
}

// The depth-less forms are deprecated, since they silently assume -1..1 clip
// depth, but they must keep working as before. These wrappers are the only
// calls of them in the tests, so the deprecation warning is silenced around
// them alone and strict builds still fail on any other call.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#endif
MatrixPtr depthlessViewport(double x, double y, double width, double height) {
  return MatrixPtr(Matrix::getViewport(x, y, width, height));
}
bool depthlessPickRay(const Matrix& m, double x, double y, double (&origin)[3],
                      double (&direction)[3]) {
  return m.getPickRay(x, y, origin, direction);
}
bool depthlessPlanes(const Matrix& m, double (&planes)[6][4]) { return m.getFrustumPlanes(planes); }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

// A NaN with a payload no operation produces: an output still holding it
// was never written.
const double kUntouched = fromBits(0x7ff80000dead0001);

template <std::size_t N>
void fillUntouched(double (&values)[N]) {
  std::fill(std::begin(values), std::end(values), kUntouched);
}

template <std::size_t N>
bool allUntouched(const double (&values)[N]) {
  return std::all_of(std::begin(values), std::end(values),
                     [](double v) { return sameBits(v, kUntouched); });
}

// --- viewport -------------------------------------------------------------

struct ViewportCase {
  const char* name;
  ClipDepth depth;
  double width;
  double height;
  double clip[3];
  double window[3];
};

const ViewportCase kViewportCases[] = {
    {"lowerCorner", ClipDepth::minusOneToOne, 640, 480, {-1, -1, -1}, {10, 20, 0}},
    {"upperCorner", ClipDepth::minusOneToOne, 640, 480, {1, 1, 1}, {650, 500, 1}},
    {"centre", ClipDepth::minusOneToOne, 640, 480, {0, 0, 0}, {330, 260, 0.5}},
    {"zeroToOneNear", ClipDepth::zeroToOne, 640, 480, {-1, 1, 0}, {10, 500, 0}},
    {"zeroToOneFar", ClipDepth::zeroToOne, 640, 480, {1, -1, 1}, {650, 20, 1}},
    {"reversedNearStaysOne", ClipDepth::oneToZero, 640, 480, {0, 0, 1}, {330, 260, 1}},
    {"reversedFar", ClipDepth::oneToZero, 640, 480, {0, 0, 0}, {330, 260, 0}},
    // A window whose y runs downward: clip y = +1 lands on the top row.
    {"yDownTop", ClipDepth::zeroToOne, 640, -480, {0, 1, 0.5}, {330, -460, 0.5}},
    {"yDownBottom", ClipDepth::zeroToOne, 640, -480, {0, -1, 0.5}, {330, 20, 0.5}},
    // A negative width mirrors x the same way: clip x -1..1 still goes to
    // x..x + width, now right to left; both negative mirror both.
    {"xMirroredLeft", ClipDepth::minusOneToOne, -640, 480, {-1, 0, 0}, {10, 260, 0.5}},
    {"xMirroredRight", ClipDepth::minusOneToOne, -640, 480, {1, 0, 0}, {-630, 260, 0.5}},
    {"bothMirrored", ClipDepth::oneToZero, -640, -480, {1, 1, 1}, {-630, -460, 1}},
    {"bothMirroredCentre", ClipDepth::zeroToOne, -640, -480, {0, 0, 0}, {-310, -220, 0}},
};

class Viewport : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(Viewport, MapsClipToWindow) {
  const ViewportCase& c = GetParam();
  MatrixPtr viewport(Matrix::getViewport(10, 20, c.width, c.height, c.depth));
  ASSERT_NE(viewport, nullptr);
  double window[3];
  ASSERT_TRUE(viewport->projectPoint(c.clip, window));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window[i], c.window[i]) << "component " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Viewport, ::testing::ValuesIn(kViewportCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Each row is refused by one check alone: every other argument is fine.
TEST(ViewportRefusals, GiveNullptr) {
  struct Row {
    double x, y, width, height;
    ClipDepth depth;
  };
  const Row rows[] = {
      {0, 0, 0, 480, ClipDepth::minusOneToOne},
      {0, 0, -0.0, 480, ClipDepth::minusOneToOne},
      {0, 0, 640, 0, ClipDepth::zeroToOne},
      {kNaN, 0, 640, 480, ClipDepth::zeroToOne},
      {0, kInfinity, 640, 480, ClipDepth::oneToZero},
      {0, 0, kInfinity, 480, ClipDepth::zeroToOne},
      {0, 0, 640, kNaN, ClipDepth::zeroToOne},
      {DBL_MAX, 0, DBL_MAX, 480, ClipDepth::zeroToOne},
      {0, -DBL_MAX, 640, -DBL_MAX, ClipDepth::minusOneToOne},
      {0, 0, 640, 480, kBadDepth},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Matrix::getViewport(row.x, row.y, row.width, row.height, row.depth), nullptr)
        << row.x << " " << row.y << " " << row.width << " " << row.height;
  }
  EXPECT_EQ(depthlessViewport(0, 0, 0, 480), nullptr);
  EXPECT_EQ(depthlessViewport(DBL_MAX, 0, DBL_MAX, 480), nullptr);
  // Huge but in range: the centre x + width / 2 does not overflow.
  MatrixPtr huge(Matrix::getViewport(DBL_MAX, 0, -DBL_MAX, 480, ClipDepth::zeroToOne));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->getPosition(0, 3), DBL_MAX / 2);
}

// The depth-less form is the -1..1 one, bit for bit, mirrored sizes
// included; the other ranges map depth differently, so a wrong default shows.
TEST(ViewportDefault, IsTheMinusOneToOneForm) {
  const double sizes[][4] = {{10, 20, 640, 480}, {0, 600, 800, -600}, {-3, 5, -7, -9}};
  for (const auto& v : sizes) {
    MatrixPtr depthless = depthlessViewport(v[0], v[1], v[2], v[3]);
    MatrixPtr expected(Matrix::getViewport(v[0], v[1], v[2], v[3], ClipDepth::minusOneToOne));
    MatrixPtr zeroToOne(Matrix::getViewport(v[0], v[1], v[2], v[3], ClipDepth::zeroToOne));
    ASSERT_NE(depthless, nullptr);
    EXPECT_TRUE(sameEntries(*depthless, *expected));
    EXPECT_FALSE(sameEntries(*depthless, *zeroToOne));
  }
}

// --- projecting a point ---------------------------------------------------

TEST(ProjectPoint, DividesByW) {
  // w = 2 for every point: the result is half of x, y and z.
  const Table halving = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}};
  const double point[3] = {3, -5, 7};
  double result[3];
  ASSERT_TRUE(makeMatrix(halving)->projectPoint(point, result));
  EXPECT_EQ(result[0], 1.5);
  EXPECT_EQ(result[1], -2.5);
  EXPECT_EQ(result[2], 3.5);
}

TEST(ProjectPoint, RefusesWithoutTouchingTheResult) {
  const Table zeroW = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  const Table tinyW = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1e-300}};
  const double point[3] = {1e10, 1, 1};
  const double nanPoint[3] = {kNaN, 1, 1};
  double result[3] = {-7, -7, -7};
  EXPECT_FALSE(makeMatrix(zeroW)->projectPoint(point, result));
  EXPECT_FALSE(makeMatrix(tinyW)->projectPoint(point, result));  // 1e310 overflows
  EXPECT_FALSE(makeMatrix(kIdentity)->projectPoint(nanPoint, result));
  for (double component : result) {
    EXPECT_EQ(component, -7);
  }
}

// --- pick rays ------------------------------------------------------------

class PickRay : public ::testing::TestWithParam<Camera> {};

// Points in view project to window points whose ray starts on the near plane
// under them, runs through the point and has unit length.
TEST_P(PickRay, PassesThroughWhatIsUnderTheWindowPoint) {
  const Camera& camera = GetParam();
  MatrixPtr toWindow = windowFromWorld(camera);
  const double nearWindowDepth = camera.depth == ClipDepth::oneToZero ? 1.0 : 0.0;
  const double offsets[][3] = {{2.0, 0.0, 0.0}, {10.0, 0.2, -0.1}, {40.0, -0.3, 0.25}};
  for (const auto& offset : offsets) {
    double target[3];
    worldPoint(offset[0], offset[1], offset[2], target);
    double window[3];
    ASSERT_TRUE(toWindow->projectPoint(target, window));
    double origin[3];
    double direction[3];
    ASSERT_TRUE(toWindow->getPickRay(window[0], window[1], camera.depth, origin, direction));
    EXPECT_NEAR(dot(direction, direction), 1.0, 1e-15);
    double originWindow[3];
    ASSERT_TRUE(toWindow->projectPoint(origin, originWindow));
    EXPECT_NEAR(originWindow[0], window[0], 1e-9);
    EXPECT_NEAR(originWindow[1], window[1], 1e-9);
    EXPECT_NEAR(originWindow[2], nearWindowDepth, 1e-12);
    // The target lies beyond the origin along the ray, and on it.
    const double toTarget[3] = {target[0] - origin[0], target[1] - origin[1],
                                target[2] - origin[2]};
    const double along = dot(toTarget, direction);
    EXPECT_GT(along, 0.0);
    const double off[3] = {toTarget[1] * direction[2] - toTarget[2] * direction[1],
                           toTarget[2] * direction[0] - toTarget[0] * direction[2],
                           toTarget[0] * direction[1] - toTarget[1] * direction[0]};
    EXPECT_LT(std::sqrt(dot(off, off)), 1e-12 * std::sqrt(dot(toTarget, toTarget)))
        << "distance " << offset[0];
  }
}

// The form without a depth range is the -1..1 one, bit for bit, on each
// kind of -1..1 camera, refusals included. Reversed depth unprojects the
// other way round, so a default of oneToZero shows here.
TEST(PickRayDefault, IsTheMinusOneToOneForm) {
  const double windowPoints[][2] = {{123.5, 456.25}, {400, 300}, {0.5, 599.5}, {kNaN, 300}};
  for (const Camera& camera : kCameras) {
    if (camera.depth != ClipDepth::minusOneToOne) {
      continue;
    }
    MatrixPtr toWindow = windowFromWorld(camera);
    for (const auto& p : windowPoints) {
      double origin[3];
      double direction[3];
      double expectedOrigin[3];
      double expectedDirection[3];
      fillUntouched(origin);
      fillUntouched(direction);
      fillUntouched(expectedOrigin);
      fillUntouched(expectedDirection);
      const bool made = depthlessPickRay(*toWindow, p[0], p[1], origin, direction);
      ASSERT_EQ(made, toWindow->getPickRay(p[0], p[1], ClipDepth::minusOneToOne, expectedOrigin,
                                           expectedDirection))
          << camera.name;
      EXPECT_EQ(made, !std::isnan(p[0])) << camera.name;
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameBits(origin[i], expectedOrigin[i])) << camera.name;
        EXPECT_TRUE(sameBits(direction[i], expectedDirection[i])) << camera.name;
      }
    }
  }
}

// viewport x projection x view of kCameras[index], its projection built
// with zNear and zFar swapped: the near plane beyond the far one.
MatrixPtr swappedPlanesWindowFromWorld() {
  MatrixPtr projection(Matrix::getPerspective(0.9, 4.0 / 3.0, 50.0, kNear));
  MatrixPtr viewport(Matrix::getViewport(0, 0, 800, 600, ClipDepth::minusOneToOne));
  MatrixPtr viewProjection(projection->multiplyMatrix(viewOf().get()));
  return MatrixPtr(viewport->multiplyMatrix(viewProjection.get()));
}

// The inverse of this matrix maps window (0, 0, depth d) to the homogeneous
// point (1.5e308 d - 1e308, 0, d, 1 - 0.5 d): x -1e308 on the near plane
// (w 1) and 1e308 on the far one (w 0.5), both finite and in order, but the
// ray between them is 2e308 long.
MatrixPtr alongOverflows() {
  const Table unproject = {{1, 0, 1.5e308, -1e308}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -0.5, 1}};
  return MatrixPtr(makeMatrix(unproject)->getInverse());
}

// The inverse maps window (0, 0, d) to (0, 0, d, 1 - 2 d): the near point
// (w 1) and the far point (w -1) are as far from the eye plane, but the
// point halfway lies on it, at infinity.
MatrixPtr midpointAtInfinity() {
  const Table unproject = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -2, 1}};
  return MatrixPtr(makeMatrix(unproject)->getInverse());
}

// Each row is refused by one check alone, in the order getPickRay makes
// them, and checks that come after part of the ray is formed leave every
// output untouched too.
TEST(PickRayRefusals, LeaveTheOutputsUntouched) {
  MatrixPtr infiniteReversed = windowFromWorld(kCameras[5]);
  MatrixPtr perspective = windowFromWorld(kCameras[0]);
  MatrixPtr zeroToOne = windowFromWorld(kCameras[1]);
  MatrixPtr reversed = windowFromWorld(kCameras[2]);
  MatrixPtr infiniteZeroToOne = windowFromWorld(kCameras[4]);
  MatrixPtr swapped = swappedPlanesWindowFromWorld();
  MatrixPtr zero(new Matrix());
  // The inverse of a scale by 1e-306 sends the window point beyond the
  // double range.
  MatrixPtr tiny(Matrix::getScale(1e-306, 1e-306, 1e-306, 0, 0, 0));
  MatrixPtr longRay = alongOverflows();
  MatrixPtr throughInfinity = midpointAtInfinity();
  ASSERT_TRUE(longRay && throughInfinity);
  struct Row {
    const char* name;
    const Matrix* matrix;
    double x, y;
    ClipDepth depth;
  };
  const Row rows[] = {
      {"badDepth", infiniteReversed.get(), 400, 300, kBadDepth},
      {"nanX", infiniteReversed.get(), kNaN, 300, ClipDepth::oneToZero},
      {"infiniteY", infiniteReversed.get(), 400, -kInfinity, ClipDepth::oneToZero},
      {"noInverse", zero.get(), 400, 300, ClipDepth::minusOneToOne},
      // The depth range does not fit: the near point lies beyond the far one.
      {"reversedAsMinusOneToOne", reversed.get(), 400, 300, ClipDepth::minusOneToOne},
      {"reversedAsZeroToOne", reversed.get(), 123.5, 456.25, ClipDepth::zeroToOne},
      {"minusOneToOneAsReversed", perspective.get(), 400, 300, ClipDepth::oneToZero},
      {"zeroToOneAsReversed", zeroToOne.get(), 10, 20, ClipDepth::oneToZero},
      {"infiniteReversedAsZeroToOne", infiniteReversed.get(), 400, 300, ClipDepth::zeroToOne},
      {"infiniteZeroToOneAsReversed", infiniteZeroToOne.get(), 400, 300, ClipDepth::oneToZero},
      {"nearBeyondFar", swapped.get(), 400, 300, ClipDepth::minusOneToOne},
      {"nearOverflows", tiny.get(), 400, 300, ClipDepth::zeroToOne},
      {"midpointAtInfinity", throughInfinity.get(), 0, 0, ClipDepth::zeroToOne},
      {"alongOverflows", longRay.get(), 0, 0, ClipDepth::zeroToOne},
  };
  for (const Row& row : rows) {
    double origin[3];
    double direction[3];
    fillUntouched(origin);
    fillUntouched(direction);
    EXPECT_FALSE(row.matrix->getPickRay(row.x, row.y, row.depth, origin, direction)) << row.name;
    EXPECT_TRUE(allUntouched(origin)) << row.name;
    EXPECT_TRUE(allUntouched(direction)) << row.name;
  }
}

// The depth check refuses only what it should: every camera in its own
// range, and the ranges whose window depths agree, still give their rays
// (an orthographic projection cannot tell its ranges apart, having no eye).
TEST(PickRayDepthCheck, AcceptsEveryFittingRange) {
  for (const Camera& camera : kCameras) {
    MatrixPtr toWindow = windowFromWorld(camera);
    for (const ClipDepth depth :
         {ClipDepth::minusOneToOne, ClipDepth::zeroToOne, ClipDepth::oneToZero}) {
      const bool sameNearDepth =
          (depth == ClipDepth::oneToZero) == (camera.depth == ClipDepth::oneToZero);
      double origin[3];
      double direction[3];
      const bool made = toWindow->getPickRay(400, 300, depth, origin, direction);
      EXPECT_EQ(made, sameNearDepth || camera.orthographic)
          << camera.name << " queried as " << static_cast<int>(depth);
    }
  }
}

// The depth check's margin on its own: a window matrix that is orthographic
// but for -c in row 3, column 2, whose inverse gives the near point w = 1
// and the far one w = 1 + c. Within the margin of 2^-40 (rounding, as in an
// inverted orthographic projection) that is taken; beyond it, refused.
TEST(PickRayDepthCheck, TakesRoundingWithinItsMarginAndNoMore) {
  for (const double c : {0x1p-45, 0x1p-41, 0x1p-39, 0x1p-30}) {
    MatrixPtr toWindow(Matrix::getIdentity());
    toWindow->setPosition(3, 2, -c);
    double origin[3];
    double direction[3];
    const bool made = toWindow->getPickRay(0.25, -0.5, ClipDepth::zeroToOne, origin, direction);
    EXPECT_EQ(made, c < 0x1p-40) << c;
    if (made) {
      EXPECT_EQ(origin[0], 0.25);
      EXPECT_EQ(origin[1], -0.5);
      EXPECT_EQ(origin[2], 0.0);
      EXPECT_NEAR(direction[2], 1.0, 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, PickRay, ::testing::ValuesIn(kCameras),
                         [](const auto& row) { return std::string(row.param.name); });

// --- frustum planes -------------------------------------------------------

// Inside by the clip-space test: -w <= x, y <= w and the range's own bounds
// for z. Points with w <= 0 (at or behind a perspective eye) are outside.
bool insideClip(const Matrix& viewProjection, ClipDepth depth, const double (&point)[3]) {
  double clip[4] = {point[0], point[1], point[2], 1.0};
  viewProjection.multiplyPoint(clip, clip);
  const double w = clip[3];
  const bool zInside = depth == ClipDepth::minusOneToOne ? -w <= clip[2] && clip[2] <= w
                                                         : 0.0 <= clip[2] && clip[2] <= w;
  return w > 0.0 && -w <= clip[0] && clip[0] <= w && -w <= clip[1] && clip[1] <= w && zInside;
}

// The smallest signed distance to the six planes (negative: outside one).
double planeMargin(const double (&planes)[6][4], const double (&point)[3]) {
  double margin = kInfinity;
  for (const auto& plane : planes) {
    margin = std::min(margin,
                      plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3]);
  }
  return margin;
}

class FrustumPlanes : public ::testing::TestWithParam<Camera> {};

TEST_P(FrustumPlanes, AgreeWithTheClipSpaceTest) {
  const Camera& camera = GetParam();
  MatrixPtr viewProjection = viewProjectionOf(camera);
  double planes[6][4];
  ASSERT_TRUE(viewProjection->getFrustumPlanes(planes, camera.depth));
  const int finitePlanes = camera.zFar == kInfinity ? 5 : 6;
  for (int p = 0; p < finitePlanes; ++p) {
    const double(&plane)[4] = planes[p];
    EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1.0, 1e-15);
  }
  if (camera.zFar == kInfinity) {
    EXPECT_TRUE(sameBits(planes[5][0], 0.0) && sameBits(planes[5][1], 0.0) &&
                sameBits(planes[5][2], 0.0) && planes[5][3] == 1.0);
  }
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> offset(-1.0, 1.0);
  // Eye distances around the whole volume, then between the eye and the
  // near plane, and behind the eye: where a wrong near plane shows.
  std::uniform_real_distribution<double> anywhere(-10.0, 70.0);
  std::uniform_real_distribution<double> beforeNear(0.0, kNear);
  std::uniform_real_distribution<double> behind(-2.0, 0.0);
  int inside = 0;
  int outside = 0;
  for (int n = 0; n < 30000; ++n) {
    const double distance = n % 3 == 0   ? anywhere(random)
                            : n % 3 == 1 ? beforeNear(random)
                                         : behind(random);
    // Offsets in the image plane a little wider than the view: in eye-space
    // units for the orthographic box, per unit of distance for perspective.
    const double spread = camera.orthographic ? 6.0 / std::fmax(std::fabs(distance), 0.1) : 1.0;
    double point[3];
    worldPoint(distance, spread * offset(random), spread * offset(random), point);
    const double margin = planeMargin(planes, point);
    if (std::fabs(margin) < 1e-9) {
      continue;  // on the boundary, where rounding decides
    }
    const bool expected = insideClip(*viewProjection, camera.depth, point);
    ASSERT_EQ(margin > 0.0, expected) << "point at eye distance " << distance;
    (expected ? inside : outside) += 1;
  }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 100);
}

// Planes of projection x view x model lie in the model's space.
TEST_P(FrustumPlanes, OfAModelLieInItsSpace) {
  const Camera& camera = GetParam();
  MatrixPtr model(Matrix::getRotation(0.7, 1, 2, 3));
  MatrixPtr scaled(model->multiplyMatrix(MatrixPtr(Matrix::getScale(2, 3, 0.5, 1, -2, 4)).get()));
  MatrixPtr full(viewProjectionOf(camera)->multiplyMatrix(scaled.get()));
  double planes[6][4];
  ASSERT_TRUE(full->getFrustumPlanes(planes, camera.depth));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
  for (int n = 0; n < 5000; ++n) {
    const double point[3] = {coordinate(random), coordinate(random), coordinate(random)};
    const double margin = planeMargin(planes, point);
    if (std::fabs(margin) > 1e-9) {
      ASSERT_EQ(margin > 0.0, insideClip(*full, camera.depth, point));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, FrustumPlanes, ::testing::ValuesIn(kCameras),
                         [](const auto& row) { return std::string(row.param.name); });

// The depth-less form is the -1..1 one, bit for bit, on each kind of -1..1
// camera; 0..1 depth has another near plane, so a wrong default shows.
TEST(FrustumPlanesDefault, IsTheMinusOneToOneForm) {
  for (const Camera& camera : kCameras) {
    if (camera.depth != ClipDepth::minusOneToOne) {
      continue;
    }
    MatrixPtr viewProjection = viewProjectionOf(camera);
    double planes[6][4];
    double expected[6][4];
    double zeroToOne[6][4];
    ASSERT_TRUE(depthlessPlanes(*viewProjection, planes));
    ASSERT_TRUE(viewProjection->getFrustumPlanes(expected, ClipDepth::minusOneToOne));
    ASSERT_TRUE(viewProjection->getFrustumPlanes(zeroToOne, ClipDepth::zeroToOne));
    for (int p = 0; p < 6; ++p) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(sameBits(planes[p][k], expected[p][k])) << camera.name;
      }
    }
    EXPECT_FALSE(sameBits(planes[4][3], zeroToOne[4][3])) << camera.name;
  }
  MatrixPtr zero(new Matrix());
  double planes[6][4];
  for (auto& plane : planes) {
    fillUntouched(plane);
  }
  EXPECT_FALSE(depthlessPlanes(*zero, planes));
  for (const auto& plane : planes) {
    EXPECT_TRUE(allUntouched(plane));
  }
}

// Planes are scaled by their largest coefficient before their length is
// taken, so a matrix with tiny (subnormal) or huge entries gives the planes
// of the same matrix scaled by a power of two, bit for bit: the squares
// neither underflow nor overflow.
TEST(FrustumPlanesScale, TinyAndHugeEntriesGiveTheSamePlanes) {
  // Small integers, so every scaled entry and every sum stays exact.
  const Table base = {{3, 0, 1, 0}, {0, 4, -1, 0}, {0, 1, -5, -2}, {1, 0, -1, 0}};
  double expected[6][4];
  ASSERT_TRUE(makeMatrix(base)->getFrustumPlanes(expected, ClipDepth::minusOneToOne));
  for (const int exponent : {-1068, -1000, 600, 1015}) {
    Table scaled;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        scaled[r][c] = std::ldexp(base[r][c], exponent);
      }
    }
    double planes[6][4];
    ASSERT_TRUE(makeMatrix(scaled)->getFrustumPlanes(planes, ClipDepth::minusOneToOne))
        << "2^" << exponent;
    for (int p = 0; p < 6; ++p) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(sameBits(planes[p][k], expected[p][k]))
            << "2^" << exponent << " plane " << p << " coefficient " << k;
      }
    }
  }
}

// Each row is refused by one check alone, in the order getFrustumPlanes
// makes them; the planes before the refused one are formed by then, and no
// output may show it.
TEST(FrustumPlanesRefusals, LeaveThePlanesUntouched) {
  MatrixPtr withNaN = viewProjectionOf(kCameras[0]);
  withNaN->setPosition(1, 2, kNaN);
  MatrixPtr withInfinity = viewProjectionOf(kCameras[0]);
  withInfinity->setPosition(3, 3, kInfinity);
  MatrixPtr zero(new Matrix());
  // Clip x = y = w: the left plane's (a, b, c) is that of w + x, not zero,
  // but the right one's is zero.
  const Table flat = {{0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  MatrixPtr noRightPlane = makeMatrix(flat);
  MatrixPtr projection = projectionOf(kCameras[0]);
  // Rows x and y as the identity's, w = (0, 0, 1, 0): the first five planes
  // are fine, and only the far plane w - z (z for reversed depth) differs
  // between the rows. A far plane (0, 0, 0, d) is at infinity for d > 0
  // only; for d 0 or below it is refused.
  const auto farPlane = [](const double(&z)[4]) {
    return makeMatrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {z[0], z[1], z[2], z[3]}, {0, 0, 1, 0}});
  };
  MatrixPtr farZero = farPlane({0, 0, 1, 0});
  MatrixPtr farBehind = farPlane({0, 0, 1, 1});
  // Reversed depth: the far plane is z itself, the near plane w - z.
  MatrixPtr reversedFarZero = farPlane({0, 0, 0, 0});
  // w - z = (-1, 0, 2^1024, 0) overflows, while the near plane w + z is
  // (1, 0, 0, 0) and every side plane is finite.
  MatrixPtr farOverflows = farPlane({1, 0, -DBL_MAX, 0});
  farOverflows->setPosition(3, 2, DBL_MAX);
  // The left plane w + x = (2^1024, 0, 0, 0) overflows.
  MatrixPtr sideOverflows =
      makeMatrix({{DBL_MAX, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {DBL_MAX, 0, 0, 1}});
  // The left plane w + x = (1e-300, 0, 0, DBL_MAX): (a, b, c) is tiny, so
  // d divided by the largest of them overflows.
  MatrixPtr planeOverflows =
      makeMatrix({{1e-300, 0, 0, 0}, {0, 1e-300, 0, 0}, {0, 0, 1e-300, 0}, {0, 0, 0, DBL_MAX}});
  struct Row {
    const char* name;
    const Matrix* matrix;
    ClipDepth depth;
  };
  const Row rows[] = {
      {"nan", withNaN.get(), ClipDepth::minusOneToOne},
      {"infinity", withInfinity.get(), ClipDepth::zeroToOne},
      {"badDepth", projection.get(), kBadDepth},
      {"zero", zero.get(), ClipDepth::oneToZero},
      {"zeroSidePlane", noRightPlane.get(), ClipDepth::minusOneToOne},
      {"farPlaneZero", farZero.get(), ClipDepth::minusOneToOne},
      {"farPlaneBehind", farBehind.get(), ClipDepth::minusOneToOne},
      {"reversedFarPlaneZero", reversedFarZero.get(), ClipDepth::oneToZero},
      {"farPlaneOverflows", farOverflows.get(), ClipDepth::minusOneToOne},
      {"sidePlaneOverflows", sideOverflows.get(), ClipDepth::zeroToOne},
      {"planeOverflowsWhenScaled", planeOverflows.get(), ClipDepth::zeroToOne},
  };
  for (const Row& row : rows) {
    double planes[6][4];
    for (auto& plane : planes) {
      fillUntouched(plane);
    }
    EXPECT_FALSE(row.matrix->getFrustumPlanes(planes, row.depth)) << row.name;
    for (const auto& plane : planes) {
      EXPECT_TRUE(allUntouched(plane)) << row.name;
    }
  }
  // The same far plane in front of the eye is at infinity, and accepted.
  MatrixPtr farAhead = farPlane({0, 0, 1, -1});
  double planes[6][4];
  ASSERT_TRUE(farAhead->getFrustumPlanes(planes, ClipDepth::minusOneToOne));
  EXPECT_EQ(planes[5][3], 1.0);
}

}  // namespace
