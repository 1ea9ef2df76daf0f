// Differential test against GLM: the rotation, the projections and look-at
// agree with GLM's right-handed ones with clip depth -1..1 (named explicitly,
// so no configuration macro can change what is compared).

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/matrix_decompose.hpp>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

struct Pair {
  const char* name;
  std::function<Matrix*()> ours;
  std::function<glm::dmat4()> theirs;
};

// Its name, for failure messages (the bytes gtest would print include padding).
void PrintTo(const Pair& value, std::ostream* out) { *out << value.name; }

class AgreesWithGlm : public ::testing::TestWithParam<Pair> {};

// GLM keeps its matrices column-major, as copyColumnMajor writes them. Each
// entry agrees within a few units in the last place of the entry's size (or
// of 1), since the two libraries round their terms in different orders.
TEST_P(AgreesWithGlm, EntryForEntry) {
  MatrixPtr ours(GetParam().ours());
  ASSERT_NE(ours, nullptr);
  const glm::dmat4 theirs = GetParam().theirs();
  double values[16];
  ours->copyColumnMajor(values);
  const double* expected = glm::value_ptr(theirs);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(values[i], expected[i], 1e-15 * std::fmax(1.0, std::fabs(expected[i])))
        << "entry (" << i % 4 << ", " << i / 4 << ")";
  }
}

Pair rotation(const char* name, double angle, double x, double y, double z) {
  return {name, [=] { return Matrix::getRotation(angle, x, y, z); },
          [=] { return glm::rotate(glm::dmat4(1.0), angle, glm::dvec3(x, y, z)); }};
}

// The quaternion (x, y, z, w) in glTF's order; GLM's constructor takes w
// first. Both normalise it: GLM's conversion takes it as it is.
Pair quaternion(const char* name, double x, double y, double z, double w) {
  return {name,
          [=] {
            const double q[4] = {x, y, z, w};
            return Matrix::getRotation(q);
          },
          [=] { return glm::mat4_cast(glm::normalize(glm::dquat(w, x, y, z))); }};
}

Pair frustum(const char* name, double l, double r, double b, double t, double n, double f) {
  return {name, [=] { return Matrix::getFrustum(l, r, b, t, n, f); },
          [=] { return glm::frustumRH_NO(l, r, b, t, n, f); }};
}

Pair perspective(const char* name, double fovy, double aspect, double n, double f) {
  return {name, [=] { return Matrix::getPerspective(fovy, aspect, n, f); },
          [=] { return glm::perspectiveRH_NO(fovy, aspect, n, f); }};
}

Pair orthographic(const char* name, double l, double r, double b, double t, double n, double f) {
  return {name, [=] { return Matrix::getOrthographic(l, r, b, t, n, f); },
          [=] { return glm::orthoRH_NO(l, r, b, t, n, f); }};
}

Pair lookAt(const char* name, glm::dvec3 eye, glm::dvec3 center, glm::dvec3 up) {
  return {name,
          [=] {
            return Matrix::getLookAt(eye.x, eye.y, eye.z, center.x, center.y, center.z, up.x, up.y,
                                     up.z);
          },
          [=] { return glm::lookAtRH(eye, center, up); }};
}

INSTANTIATE_TEST_SUITE_P(
    Builders, AgreesWithGlm,
    ::testing::Values(rotation("RotationAboutX", 0.7, 1, 0, 0),
                      rotation("RotationAboutLongY", -2.0, 0, 5, 0),
                      rotation("RotationAboutOblique", 1.2, 1, 2, 3),
                      rotation("RotationAboutUnitOblique", 3.0, 0.6, 0, -0.8),
                      rotation("RotationByALargeAngle", 100.0, -1, 1, 0.5),
                      quaternion("QuaternionOblique", 0.5, -0.5, 0.5, 0.5),
                      quaternion("QuaternionHalfTurn", 0.0, 0.6, -0.8, 0.0),
                      quaternion("QuaternionTinyTurn", 1e-9, -2e-9, 3e-9, 1.0),
                      // Stored as floats: within float rounding of unit length.
                      quaternion("QuaternionFromFloats", 0.18257418F, 0.36514837F, 0.5477226F,
                                 0.73029673F),
                      frustum("SymmetricFrustum", -1, 1, -1, 1, 1, 10),
                      frustum("OffCentreFrustum", -0.5, 2, 0.25, 1, 0.5, 100),
                      perspective("Perspective60Degrees", std::acos(-1.0) / 3, 16.0 / 9, 0.1, 100),
                      perspective("NarrowPerspective", 0.01, 1, 1, 1e4),
                      orthographic("OrthographicBox", -2, 2, -1, 1, 0.5, 20),
                      orthographic("OrthographicOffCentre", 1, 3, -4, -1, -5, 5),
                      lookAt("LookAtDownMinusZ", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}),
                      lookAt("LookAtOblique", {3, 4, 5}, {-1, 0, 2}, {0, 1, 0.2}),
                      lookAt("LookAtUpNotPerpendicular", {1, 1, 1}, {2, 3, 4}, {0.3, 1, -0.2}),
                      lookAt("LookAtFromFarAway", {100, -250, 40}, {0, 0, 0}, {0, 0, 1})),
    [](const ::testing::TestParamInfo<Pair>& p) { return std::string(p.param.name); });

// --- window mapping, poses -------------------------------------------------

// Values from two libraries whose rounding differs in order: relative to the
// larger magnitude (or 1), within 1e-12, as the inverses round differently.
void expectClose(double ours, double theirs, const char* what) {
  EXPECT_NEAR(ours, theirs, 1e-12 * std::max({1.0, std::fabs(ours), std::fabs(theirs)})) << what;
}

MatrixPtr fromGlm(const glm::dmat4& m) {
  double values[16];
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, values);
  return MatrixPtr(Matrix::getFromColumnMajor(values));
}

struct WindowCamera {
  glm::dmat4 view = glm::lookAtRH(glm::dvec3(3, 4, 5), glm::dvec3(-1, 0, 2), glm::dvec3(0, 1, 0));
  glm::dvec4 viewport{10, 20, 640, 480};
  MatrixPtr viewportOf(Matrix::ClipDepth depth) const {
    return MatrixPtr(
        Matrix::getViewport(viewport[0], viewport[1], viewport[2], viewport[3], depth));
  }
  MatrixPtr windowFromWorld(const glm::dmat4& projection, Matrix::ClipDepth depth) const {
    MatrixPtr clip = fromGlm(projection * view);
    return MatrixPtr(viewportOf(depth)->multiplyMatrix(clip.get()));
  }
};

const glm::dvec3 kWorldPoints[] = {{0, 0, 0}, {-1, 0.5, 2}, {2, -1, -3}, {-4, 2, -10}};

TEST(WindowMappingAgreesWithGlm, ProjectAndUnproject) {
  const WindowCamera camera;
  const glm::dmat4 classic = glm::perspectiveRH_NO(0.8, 4.0 / 3, 0.5, 100.0);
  const glm::dmat4 zeroToOne = glm::perspectiveRH_ZO(0.8, 4.0 / 3, 0.5, 100.0);
  MatrixPtr classicWindow = camera.windowFromWorld(classic, Matrix::ClipDepth::minusOneToOne);
  MatrixPtr zeroToOneWindow = camera.windowFromWorld(zeroToOne, Matrix::ClipDepth::zeroToOne);
  MatrixPtr classicWorld(classicWindow->getInverse());
  MatrixPtr zeroToOneWorld(zeroToOneWindow->getInverse());
  for (const glm::dvec3& point : kWorldPoints) {
    const double p[3] = {point.x, point.y, point.z};
    double window[3];
    ASSERT_TRUE(classicWindow->projectPoint(p, window));
    const glm::dvec3 expected = glm::projectNO(point, camera.view, classic, camera.viewport);
    for (int i = 0; i < 3; ++i) {
      expectClose(window[i], expected[i], "projectNO");
    }
    double back[3];
    ASSERT_TRUE(classicWorld->projectPoint(window, back));
    const glm::dvec3 theirs = glm::unProjectNO(glm::dvec3(window[0], window[1], window[2]),
                                               camera.view, classic, camera.viewport);
    for (int i = 0; i < 3; ++i) {
      expectClose(back[i], theirs[i], "unProjectNO");
    }
    double zeroToOneWindowPoint[3];
    ASSERT_TRUE(zeroToOneWindow->projectPoint(p, zeroToOneWindowPoint));
    const glm::dvec3 window01(zeroToOneWindowPoint[0], zeroToOneWindowPoint[1],
                              zeroToOneWindowPoint[2]);
    ASSERT_TRUE(zeroToOneWorld->projectPoint(zeroToOneWindowPoint, back));
    const glm::dvec3 theirs01 = glm::unProjectZO(window01, camera.view, zeroToOne, camera.viewport);
    for (int i = 0; i < 3; ++i) {
      expectClose(back[i], theirs01[i], "unProjectZO");
      expectClose(back[i], p[i], "round trip");
    }
  }
}

glm::dmat4 glmPose(const glm::dvec3& t, const glm::dquat& q, const glm::dvec3& s) {
  return glm::translate(glm::dmat4(1.0), t) * glm::mat4_cast(q) * glm::scale(glm::dmat4(1.0), s);
}

struct GlmPose {
  glm::dvec3 translation;
  double radians;
  glm::dvec3 axis;
  glm::dvec3 scale;
  glm::dmat4 matrix() const {
    return glmPose(translation, glm::angleAxis(radians, glm::normalize(axis)), scale);
  }
};

// Non-mirrored poses: GLM's decompose reports a mirror as three negative
// scales, which is not the decomposition this library promises.
const GlmPose kGlmPoses[] = {
    {{1, -2, 3}, 0.7, {1, 2, 3}, {2, 3, 4}},
    {{0, 5, 0}, 2.9, {-1, 0.5, 0.25}, {1e-3, 1, 1e3}},
    {{-7, 0, 1}, 0.01, {0, 0, 1}, {1, 1, 1}},
};

TEST(PosesAgreeWithGlm, Decompose) {
  for (const GlmPose& pose : kGlmPoses) {
    MatrixPtr m = fromGlm(pose.matrix());
    double translation[3];
    double radians = 0.0;
    double axis[3];
    double scale[3];
    ASSERT_TRUE(m->decompose(translation, radians, axis, scale));
    glm::dvec3 theirScale;
    glm::dquat theirRotation;
    glm::dvec3 theirTranslation;
    glm::dvec3 skew;
    glm::dvec4 perspective;
    ASSERT_TRUE(glm::decompose(pose.matrix(), theirScale, theirRotation, theirTranslation, skew,
                               perspective));
    // GLM's orientation is compared as the rotation matrix it stands for,
    // so the quaternion's sign does not matter.
    MatrixPtr ourRotation(Matrix::getRotation(radians, axis[0], axis[1], axis[2]));
    MatrixPtr theirMatrix = fromGlm(glm::mat4_cast(theirRotation));
    for (int i = 0; i < 3; ++i) {
      expectClose(translation[i], theirTranslation[i], "translation");
      expectClose(scale[i], theirScale[i], "scale");
      for (int j = 0; j < 3; ++j) {
        expectClose(ourRotation->getPosition(i, j), theirMatrix->getPosition(i, j), "rotation");
      }
    }
    // The quaternion form, against GLM's quaternion up to its sign.
    double quaternion[4];
    ASSERT_TRUE(m->decompose(translation, quaternion, scale));
    const double theirs[4] = {theirRotation.x, theirRotation.y, theirRotation.z, theirRotation.w};
    const double sign = glm::dot(theirRotation, glm::dquat(quaternion[3], quaternion[0],
                                                           quaternion[1], quaternion[2])) < 0.0
                            ? -1.0
                            : 1.0;
    for (int k = 0; k < 4; ++k) {
      expectClose(quaternion[k], sign * theirs[k], "quaternion");
    }
  }
}

TEST(PosesAgreeWithGlm, SlerpAndMix) {
  for (const GlmPose& a : kGlmPoses) {
    for (const GlmPose& b : kGlmPoses) {
      MatrixPtr from = fromGlm(a.matrix());
      MatrixPtr to = fromGlm(b.matrix());
      for (double t : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        MatrixPtr ours(Matrix::getInterpolated(from.get(), to.get(), t));
        ASSERT_NE(ours, nullptr);
        const glm::dquat qa = glm::angleAxis(a.radians, glm::normalize(a.axis));
        const glm::dquat qb = glm::angleAxis(b.radians, glm::normalize(b.axis));
        MatrixPtr theirs = fromGlm(glmPose(glm::mix(a.translation, b.translation, t),
                                           glm::slerp(qa, qb, t), glm::mix(a.scale, b.scale, t)));
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            expectClose(ours->getPosition(r, c), theirs->getPosition(r, c), "blend");
          }
        }
      }
    }
  }
}

}  // namespace
