// Differential test against GLM: the rotation, the projections and look-at
// agree with GLM's right-handed ones with clip depth -1..1 (named explicitly,
// so no configuration macro can change what is compared).

#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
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

}  // namespace
