// Mirrors of the window mapping and the poses: the viewport against its
// entries, projectPoint against the model's product and division, and for
// the planes, the pick ray, decompose and getInterpolated, which have no
// bit-exact model short of restating them, the properties that define them:
// refusals exactly where the input has no answer and outputs untouched
// then, unit normals and directions, the planes' proportionality to the
// rows they come from, and poses that rebuild their matrix.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"

namespace fuzzing {

namespace {

using ClipDepth = Matrix::ClipDepth;

constexpr double kSentinel = -7.0;

// Mostly one of the three ranges, one time in four a value outside them.
ClipDepth depthFrom(Input& in) { return static_cast<ClipDepth>(in.byte() % 4); }

bool isKnown(ClipDepth depth) { return static_cast<int>(depth) < 3; }

bool allFinite(const Entries& e) {
  return std::all_of(e.begin(), e.end(), [](double v) { return std::isfinite(v); });
}

double largestMagnitude(const Entries& e) {
  double largest = 0.0;
  for (double v : e) {
    largest = std::max(largest, std::fabs(v));
  }
  return largest;
}

bool isUnit(const double* v, std::size_t n) {
  long double sum = 0.0L;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<long double>(v[i]) * v[i];
  }
  return std::fabs(static_cast<double>(sum) - 1.0) <= 1e-14;
}

// getTranslation(t) x getRotation(radians, axis) x getScale(s, 0, 0, 0).
Entries rebuiltPose(const double (&t)[3], double radians, const double (&axis)[3],
                    const double (&s)[3]) {
  const std::unique_ptr<Matrix> rotation(Matrix::getRotation(radians, axis[0], axis[1], axis[2]));
  check(rotation != nullptr, "a decomposed axis is not zero");
  Entries columnMajor{};
  rotation->copyColumnMajor(columnMajor);
  const Entries turn = transposed(columnMajor);
  Entries scale = identityEntries();
  Entries translation = identityEntries();
  for (std::size_t i = 0; i < 3; ++i) {
    scale[i * 5] = s[i];
    translation[i * 4 + 3] = t[i];
  }
  return modelProduct(translation, modelProduct(turn, scale));
}

bool near(const Entries& a, const Entries& b, double tolerance) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
      return false;
    }
  }
  return true;
}

// What decompose must refuse outright (it may refuse more: overflowing
// lengths, shear).
bool cannotBeAPose(const Entries& e) {
  return e[12] != 0.0 || e[13] != 0.0 || e[14] != 0.0 || e[15] != 1.0 || !allFinite(e);
}

}  // namespace

void Harness::stepScreen(std::uint8_t which, Input& in, Matrix*& a) {
  switch (which % 7) {
    case 0:
      viewport(in);
      break;
    case 1:
      if (a != nullptr) {
        projectPoint(in, *a);
      }
      break;
    case 2:
      if (a != nullptr) {
        frustumPlanes(in, *a);
      }
      break;
    case 3:
      if (a != nullptr) {
        pickRay(in, *a);
      }
      break;
    case 4:
      if (a != nullptr) {
        decompose(*a);
      }
      break;
    case 5:
      interpolate(in, a);
      break;
    default:
      setInterpolatedInPlace(in, a);
      break;
  }
}

void Harness::viewport(Input& in) {
  const double x = in.anyDouble();
  const double y = in.anyDouble();
  const double width = in.anyDouble();
  const double height = in.anyDouble();
  const ClipDepth depth = depthFrom(in);
  const std::uint8_t slot = in.byte();
  Matrix* built = Matrix::getViewport(x, y, width, height, depth);
  const double centreX = x + width / 2.0;
  const double centreY = y + height / 2.0;
  if (!isKnown(depth) || width == 0.0 || height == 0.0 || !std::isfinite(width) ||
      !std::isfinite(height) || !std::isfinite(centreX) || !std::isfinite(centreY)) {
    check(built == nullptr, "getViewport refuses");
    return;
  }
  check(built != nullptr, "getViewport");
  Entries expected = identityEntries();
  expected[0] = width / 2.0;
  expected[3] = centreX;
  expected[5] = height / 2.0;
  expected[7] = centreY;
  if (depth == ClipDepth::minusOneToOne) {
    expected[10] = 0.5;
    expected[11] = 0.5;
  }
  adopt(built, expected);
  replaceSlotOf(slot, built);
}

void Harness::projectPoint(Input& in, const Matrix& m) {
  const double point[3] = {in.anyDouble(), in.anyDouble(), in.anyDouble()};
  double image[4];
  modelPoint(model(&m), {point[0], point[1], point[2], 1.0}, image);
  double result[3] = {kSentinel, kSentinel, kSentinel};
  const bool projected = m.projectPoint(point, result);
  bool expected = image[3] != 0.0;
  double quotient[3] = {};
  for (std::size_t i = 0; i < 3 && expected; ++i) {
    quotient[i] = image[i] / image[3];
    expected = std::isfinite(quotient[i]);
  }
  check(projected == expected,
        "projectPoint refuses exactly where w is 0 or a quotient is not finite");
  for (std::size_t i = 0; i < 3; ++i) {
    check(sameValue(result[i], projected ? quotient[i] : kSentinel), "projectPoint's result");
  }
}

void Harness::frustumPlanes(Input& in, const Matrix& m) {
  const ClipDepth depth = depthFrom(in);
  double planes[6][4];
  for (auto& plane : planes) {
    std::fill(std::begin(plane), std::end(plane), kSentinel);
  }
  const bool found = m.getFrustumPlanes(planes, depth);
  const Entries& e = model(&m);
  if (!found) {
    for (const auto& plane : planes) {
      for (double v : plane) {
        check(v == kSentinel, "getFrustumPlanes leaves the planes on a refusal");
      }
    }
    return;
  }
  check(isKnown(depth) && allFinite(e), "getFrustumPlanes takes only finite entries");
  // Each plane is a combination of rows: w + x, w - x, w + y, w - y, then
  // the depth range's near and far bounds, scaled by a positive factor.
  const double signs[6][2] = {{1, 1}, {1, -1}, {1, 1}, {1, -1}, {0, 0}, {0, 0}};
  for (std::size_t p = 0; p < 6; ++p) {
    double raw[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const double w = e[12 + k];
      const double z = e[8 + k];
      if (p < 4) {
        raw[k] = signs[p][0] * w + signs[p][1] * e[(p / 2) * 4 + k];
      } else if (depth == ClipDepth::minusOneToOne) {
        raw[k] = p == 4 ? w + z : w - z;
      } else if (depth == ClipDepth::zeroToOne) {
        raw[k] = p == 4 ? z : w - z;
      } else {
        raw[k] = p == 4 ? w - z : z;
      }
    }
    const double* plane = planes[p];
    if (p == 5 && raw[0] == 0.0 && raw[1] == 0.0 && raw[2] == 0.0) {
      check(
          raw[3] > 0.0 && plane[0] == 0.0 && plane[1] == 0.0 && plane[2] == 0.0 && plane[3] == 1.0,
          "a far plane at infinity is (0, 0, 0, 1)");
      continue;
    }
    check(isUnit(plane, 3), "a plane's normal has length 1");
    const long double length = std::sqrt(static_cast<long double>(raw[0]) * raw[0] +
                                         static_cast<long double>(raw[1]) * raw[1] +
                                         static_cast<long double>(raw[2]) * raw[2]);
    if (std::isfinite(static_cast<double>(length)) && length > 0x1p-900L) {
      const double largest =
          std::max({std::fabs(raw[0]), std::fabs(raw[1]), std::fabs(raw[2]), std::fabs(raw[3])});
      for (std::size_t k = 0; k < 4; ++k) {
        const double scaledBack = static_cast<double>(plane[k] * length);
        check(std::fabs(scaledBack - raw[k]) <= 1e-13 * largest,
              "a plane is its rows' combination scaled to a unit normal");
      }
    }
  }
}

void Harness::pickRay(Input& in, const Matrix& m) {
  const double x = in.anyDouble();
  const double y = in.anyDouble();
  const ClipDepth depth = depthFrom(in);
  double origin[3] = {kSentinel, kSentinel, kSentinel};
  double direction[3] = {kSentinel, kSentinel, kSentinel};
  if (!m.getPickRay(x, y, depth, origin, direction)) {
    for (std::size_t i = 0; i < 3; ++i) {
      check(origin[i] == kSentinel && direction[i] == kSentinel,
            "getPickRay leaves its outputs on a refusal");
    }
    return;
  }
  check(isKnown(depth) && std::isfinite(x) && std::isfinite(y), "getPickRay's refusals");
  for (double component : origin) {
    check(std::isfinite(component), "a finite ray origin");
  }
  check(isUnit(direction, 3), "a pick ray's direction has length 1");
}

void Harness::decompose(const Matrix& m) {
  double translation[3] = {kSentinel, kSentinel, kSentinel};
  double radians = kSentinel;
  double axis[3] = {kSentinel, kSentinel, kSentinel};
  double scale[3] = {kSentinel, kSentinel, kSentinel};
  const Entries& e = model(&m);
  if (!m.decompose(translation, radians, axis, scale)) {
    check(radians == kSentinel, "decompose leaves its outputs on a refusal");
    for (std::size_t i = 0; i < 3; ++i) {
      check(translation[i] == kSentinel && axis[i] == kSentinel && scale[i] == kSentinel,
            "decompose leaves its outputs on a refusal");
    }
    return;
  }
  check(!cannotBeAPose(e), "decompose takes only finite matrices with row 3 0 0 0 1");
  check(radians >= 0.0 && radians <= std::acos(-1.0), "decompose's angle lies in [0, pi]");
  check(isUnit(axis, 3), "decompose's axis has length 1");
  for (std::size_t i = 0; i < 3; ++i) {
    check(sameBits(translation[i], e[i * 4 + 3]), "decompose's translation is column 3");
    check(i == 0 || scale[i] >= 0.0, "only the x scale carries a mirror");
    check(scale[i] != 0.0 || (e[i] == 0.0 && e[4 + i] == 0.0 && e[8 + i] == 0.0),
          "a zero scale is a zero column");
  }
  // Columns within the shear tolerance of perpendicular rebuild the matrix
  // to within that tolerance of its largest entry (plus rounding): taking
  // them to the nearest rotation moves each by less.
  const Entries rebuilt = rebuiltPose(translation, radians, axis, scale);
  check(near(rebuilt, e, 2 * Matrix::kShearTolerance * largestMagnitude(e)),
        "a decomposed pose rebuilds its matrix");
  decomposeToQuaternion(m, translation, radians, axis, scale);
}

void Harness::decomposeToQuaternion(const Matrix& m, const double (&translation)[3], double radians,
                                    const double (&axis)[3], const double (&scale)[3]) {
  double t[3] = {kSentinel, kSentinel, kSentinel};
  double q[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  double s[3] = {kSentinel, kSentinel, kSentinel};
  check(m.decompose(t, q, s), "the quaternion form takes what the axis-angle form takes");
  for (std::size_t i = 0; i < 3; ++i) {
    check(sameBits(t[i], translation[i]) && sameBits(s[i], scale[i]),
          "the quaternion form's translation and scale are the axis-angle form's");
  }
  check(isUnit(q, 4) && q[3] >= 0.0, "decompose's quaternion has length 1 and w >= 0");
  // (x, y, z) = axis sin(angle / 2), w = cos(angle / 2), up to rounding.
  const double half = radians / 2.0;
  const double expected[4] = {axis[0] * std::sin(half), axis[1] * std::sin(half),
                              axis[2] * std::sin(half), std::cos(half)};
  for (std::size_t i = 0; i < 4; ++i) {
    check(std::fabs(q[i] - expected[i]) <= 1e-12, "decompose's quaternion is its axis and angle's");
  }
  // Both forms of setPose on the parts rebuild the same matrix, up to
  // rounding (an entry at the edge of the double range may overflow in one
  // form alone, which then refuses).
  Matrix fromQuaternion;
  Matrix fromAngle;
  const bool taken = fromQuaternion.setPose(t, q, s);
  if (taken && fromAngle.setPose(t, radians, axis, s)) {
    const Entries a = entriesOf(fromQuaternion);
    check(near(a, entriesOf(fromAngle), 1e-12 * std::max(1.0, largestMagnitude(a))),
          "setPose from a quaternion rebuilds what setPose from the angle does");
  }
  // The many-pose form on the same parts, twice over: setPose's bits, or
  // refused with both matrices untouched where setPose refuses.
  Matrix first;
  Matrix second;
  Matrix* both[2] = {&first, &second};
  const double ts[6] = {t[0], t[1], t[2], t[0], t[1], t[2]};
  const double qs[8] = {q[0], q[1], q[2], q[3], q[0], q[1], q[2], q[3]};
  const double ss[6] = {s[0], s[1], s[2], s[0], s[1], s[2]};
  check(Matrix::setPoses(both, 2, ts, qs, ss) == taken, "setPoses takes what setPose takes");
  const Entries posed = taken ? entriesOf(fromQuaternion) : Entries{};
  for (const Matrix* node : both) {
    const Entries written = entriesOf(*node);
    for (std::size_t i = 0; i < 16; ++i) {
      check(sameBits(written[i], posed[i]), "setPoses gives setPose's bits, or writes nothing");
    }
  }
}

void Harness::interpolate(Input& in, Matrix* a) {
  Matrix* b = matrices_[in.byte() % kMatrixSlots];
  const double t = in.anyDouble();
  const std::uint8_t slot = in.byte();
  Matrix* blended = Matrix::getInterpolated(a, b, t);
  if (a == nullptr || b == nullptr || cannotBeAPose(model(a)) || cannotBeAPose(model(b)) ||
      !std::isfinite(t)) {
    check(blended == nullptr, "getInterpolated refuses what has no pose");
    return;
  }
  if (blended == nullptr) {
    return;  // a pose refused for shear or size, or a blend beyond the range
  }
  const Entries result = entriesOf(*blended);
  check(!cannotBeAPose(result), "a blend is a pose");
  if (t == 0.0 || t == 1.0) {
    const Entries& end = model(t == 0.0 ? a : b);
    for (std::size_t i = 0; i < 16; ++i) {
      check(sameBits(result[i], end[i]), "a blend's ends are its keys, bit for bit");
    }
  }
  adopt(blended, result);
  replaceSlotOf(slot, blended);
}

}  // namespace fuzzing
