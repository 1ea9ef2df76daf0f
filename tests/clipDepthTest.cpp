// The depth ranges of the projections: where the near plane, the far plane
// and the points between them land, with finite and infinite far planes.

#include <cmath>
#include <limits>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

using ClipDepth = Matrix::ClipDepth;

// Infinite far planes for the perspective builders.
const double kInfinity = std::numeric_limits<double>::infinity();
// All three depth ranges the builders accept.
const ClipDepth kDepths[] = {ClipDepth::minusOneToOne, ClipDepth::zeroToOne, ClipDepth::oneToZero};

// The clip depths of the near and the far plane in each range.
struct Range {
  // The clip depth z / w of a point on the near plane; farDepth is the same for the far plane.
  double nearDepth;
  double farDepth;
};

// oneToZero is reversed, with near at 1 and far at 0; a value outside the enum gives NaN, which
// fails every EXPECT_NEAR.
Range rangeOf(ClipDepth depth) {
  switch (depth) {
    case ClipDepth::minusOneToOne:
      return {-1.0, 1.0};
    case ClipDepth::zeroToOne:
      return {0.0, 1.0};
    case ClipDepth::oneToZero:
      return {1.0, 0.0};
  }
  return {NAN, NAN};
}

const char* nameOf(ClipDepth depth) {
  switch (depth) {
    case ClipDepth::minusOneToOne:
      return "minusOneToOne";
    case ClipDepth::zeroToOne:
      return "zeroToOne";
    case ClipDepth::oneToZero:
      return "oneToZero";
  }
  return "?";
}

// Depth z / w of the eye-space point (x, y, -distance, 1).
double depthAt(const Matrix& m, double distance) {
  // x and y are arbitrary and off-axis; they must not affect the depth.
  double p[4] = {0.25, -0.5, -distance, 1.0};
  m.multiplyPoint(p, p);
  return p[2] / p[3];
}

// A perspective projection's depth is affine in 1 / distance and an
// orthographic one's in distance; each is pinned down by its two planes.
// With the far plane at infinity 1 / zFar is 0.
double expectedPerspectiveDepth(const Range& range, double zNear, double zFar, double distance) {
  // Near 1, far 2, distance 1.5: t = (1 - 2/3) / (1 - 1/2) = 2/3, giving depth 2/3 in zeroToOne;
  // with an infinite far plane t = 1 - zNear / distance.
  const double t = (1 / zNear - 1 / distance) / (1 / zNear - 1 / zFar);
  return range.nearDepth + t * (range.farDepth - range.nearDepth);
}

double expectedOrthographicDepth(const Range& range, double zNear, double zFar, double distance) {
  // Near -5, far 5, distance 0: t = 0.5, so minusOneToOne gives depth 0.
  const double t = (distance - zNear) / (zFar - zNear);
  return range.nearDepth + t * (range.farDepth - range.nearDepth);
}

struct Planes {
  double zNear;
  double zFar;
};

// Ordinary, far-reaching, reversed and infinite planes.
const Planes kPerspectivePlanes[] = {{0.1, 100.0}, {1.0, 2.0},       {0.5, 1e6},
                                     {3.0, 0.5},   {0.1, kInfinity}, {2.0, kInfinity}};

// Frustum and perspective forms are checked at the near plane, at the far plane and at three
// distances between or before them.
TEST(ClipDepthPerspective, NearFarAndMiddlePlanesLandOnTheirDepths) {
  for (ClipDepth depth : kDepths) {
    const Range range = rangeOf(depth);
    for (const Planes& planes : kPerspectivePlanes) {
      SCOPED_TRACE(::testing::Message()
                   << nameOf(depth) << " near " << planes.zNear << " far " << planes.zFar);
      MatrixPtr frustum(Matrix::getFrustum(-0.3, 0.5, -0.2, 0.4, planes.zNear, planes.zFar, depth));
      MatrixPtr perspective(Matrix::getPerspective(1.2, 1.5, planes.zNear, planes.zFar, depth));
      for (const Matrix* m : {frustum.get(), perspective.get()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(allFinite(*m));
        // Depths from 1 / distance are checked within 4e-16 at the near plane.
        EXPECT_NEAR(depthAt(*m, planes.zNear), range.nearDepth, 4e-16);
        if (std::isfinite(planes.zFar)) {
          EXPECT_NEAR(depthAt(*m, planes.zFar), range.farDepth, 4e-15);
        } else {
          // Depths from 1 / distance: at 1e300 the term zNear / 1e300 is negligible, so the depth
          // must be within 1e-15 of the far value.
          EXPECT_NEAR(depthAt(*m, 1e300), range.farDepth, 1e-15);
        }
        // 0.75 * zNear lies in front of the near plane, where t is negative and the depth falls
        // outside the range.
        for (double distance : {1.5 * planes.zNear, 7.0 * planes.zNear, 0.75 * planes.zNear}) {
          EXPECT_NEAR(depthAt(*m, distance),
                      expectedPerspectiveDepth(range, planes.zNear, planes.zFar, distance), 4e-15)
              << "distance " << distance;
        }
      }
    }
  }
}

TEST(ClipDepthOrthographic, NearFarAndMiddlePlanesLandOnTheirDepths) {
  // Planes include a negative near plane and a far plane before the near one.
  const Planes planesList[] = {{0.1, 100.0}, {-5.0, 5.0}, {3.0, -1.0}};
  for (ClipDepth depth : kDepths) {
    const Range range = rangeOf(depth);
    for (const Planes& planes : planesList) {
      SCOPED_TRACE(::testing::Message()
                   << nameOf(depth) << " near " << planes.zNear << " far " << planes.zFar);
      MatrixPtr m(Matrix::getOrthographic(-2, 3, -1, 4, planes.zNear, planes.zFar, depth));
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(depthAt(*m, planes.zNear), range.nearDepth, 4e-16);
      EXPECT_NEAR(depthAt(*m, planes.zFar), range.farDepth, 4e-16);
      // 0.3 * near + 0.7 * far gives t = 0.7 exactly in the formula.
      const double middle = 0.3 * planes.zNear + 0.7 * planes.zFar;
      EXPECT_NEAR(depthAt(*m, middle),
                  expectedOrthographicDepth(range, planes.zNear, planes.zFar, middle), 4e-15);
    }
  }
}

// The forms without a depth range are the classic range, bit for bit, and an
// infinite far plane now gives its limit there too instead of NaN.
TEST(ClipDepthClassic, FormsWithoutADepthRangeGiveTheSameBits) {
  // Planes include reversed planes, near 1e-300 with far 1e300, and an infinite far plane.
  const Planes planesList[] = {{0.1, 100.0}, {3.0, 0.5}, {1e-300, 1e300}, {0.1, kInfinity}};
  for (const Planes& planes : planesList) {
    SCOPED_TRACE(::testing::Message() << "near " << planes.zNear << " far " << planes.zFar);
    const double n = planes.zNear;
    const double f = planes.zFar;
    const ClipDepth classic = ClipDepth::minusOneToOne;
    // Each pair holds one builder without a depth range and the same builder with minusOneToOne
    // passed explicitly.
    const std::pair<MatrixPtr, MatrixPtr> pairs[] = {
        {MatrixPtr(Matrix::getFrustum(-1, 2, -3, 4, n, f)),
         MatrixPtr(Matrix::getFrustum(-1, 2, -3, 4, n, f, classic))},
        {MatrixPtr(Matrix::getPerspective(0.7, 1.3, n, f)),
         MatrixPtr(Matrix::getPerspective(0.7, 1.3, n, f, classic))},
        {MatrixPtr(Matrix::getOrthographic(-1, 2, -3, 4, n, f)),
         MatrixPtr(Matrix::getOrthographic(-1, 2, -3, 4, n, f, classic))},
    };
    for (const auto& [plain, withRange] : pairs) {
      ASSERT_NE(plain, nullptr);
      ASSERT_NE(withRange, nullptr);
      Table expected;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          expected[r][c] = plain->getPosition(r, c);
        }
      }
      EXPECT_TRUE(entriesAre(*withRange, expected));
    }
  }
  MatrixPtr infinite(Matrix::getPerspective(1.0, 1.0, 0.5, kInfinity));
  EXPECT_TRUE(allFinite(*infinite));
  // As far tends to infinity, -(f+n)/(f-n) tends to -1 and -2fn/(f-n) tends to -2n, which is -1
  // for n = 0.5.
  EXPECT_EQ(infinite->getPosition(2, 2), -1.0);
  EXPECT_EQ(infinite->getPosition(2, 3), -1.0);
}

// Each builder's degenerate arguments stay degenerate in every range, and a
// value outside the three ranges is refused.
TEST(ClipDepthDegenerate, GiveNullInEveryRange) {
  // A ClipDepth value matching none of the three named ranges.
  const auto outside = static_cast<ClipDepth>(3);
  for (ClipDepth depth : {kDepths[0], kDepths[1], kDepths[2], outside}) {
    const bool valid = depth != outside;
    SCOPED_TRACE(valid ? nameOf(depth) : "outside the ranges");
    // Ordinary arguments give a matrix in each valid range and null only for the outside value.
    EXPECT_EQ(MatrixPtr(Matrix::getFrustum(-1, 1, -1, 1, 1, 2, depth)) == nullptr, !valid);
    EXPECT_EQ(MatrixPtr(Matrix::getPerspective(1, 1, 1, 2, depth)) == nullptr, !valid);
    EXPECT_EQ(MatrixPtr(Matrix::getOrthographic(-1, 1, -1, 1, 1, 2, depth)) == nullptr, !valid);
    // Zero, negative or infinite near planes, zero or negative-infinite far planes, and equal
    // planes all give null from frustum and perspective.
    for (const Planes& planes : {Planes{0, 1}, Planes{-1, 1}, Planes{1, 0}, Planes{1, -kInfinity},
                                 Planes{2, 2}, Planes{kInfinity, kInfinity}}) {
      EXPECT_EQ(Matrix::getFrustum(-1, 1, -1, 1, planes.zNear, planes.zFar, depth), nullptr);
      EXPECT_EQ(Matrix::getPerspective(1, 1, planes.zNear, planes.zFar, depth), nullptr);
    }
    // Zero width, zero height, zero field of view, zero aspect, equal orthographic depths and zero
    // orthographic width each give null.
    EXPECT_EQ(Matrix::getFrustum(1, 1, -1, 1, 1, 2, depth), nullptr);
    EXPECT_EQ(Matrix::getFrustum(-1, 1, 2, 2, 1, 2, depth), nullptr);
    EXPECT_EQ(Matrix::getPerspective(0, 1, 1, 2, depth), nullptr);
    EXPECT_EQ(Matrix::getPerspective(1, 0, 1, 2, depth), nullptr);
    EXPECT_EQ(Matrix::getOrthographic(-1, 1, -1, 1, 3, 3, depth), nullptr);
    EXPECT_EQ(Matrix::getOrthographic(2, 2, -1, 1, 1, 3, depth), nullptr);
  }
}

}  // namespace
