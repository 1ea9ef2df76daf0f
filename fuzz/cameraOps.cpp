// Mirrors of the rotation about an axis and the camera builders: no
// bit-exact model short of restating them, so the checks are on nullptr
// coming exactly on the degenerate arguments and on the results' properties.
// A builder's result then joins the pool with its own entries as the model.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"

namespace fuzzing {

namespace {

// (center - eye) x up is exactly zero once both are divided by their
// largest magnitude: what getLookAt documents as parallel.
bool parallel(const double* center, const double* eye, const double* up) {
  double d[3] = {center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]};
  double u[3] = {up[0], up[1], up[2]};
  if (u[0] == 0 && u[1] == 0 && u[2] == 0) {
    return true;
  }
  for (double* v : {d, u}) {
    const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    for (int i = 0; i < 3; ++i) {
      v[i] /= largest;
    }
  }
  return d[1] * u[2] - d[2] * u[1] == 0 && d[2] * u[0] - d[0] * u[2] == 0 &&
         d[0] * u[1] - d[1] * u[0] == 0;
}

}  // namespace

void Harness::rotate(Input& in) {
  const double angle = in.anyDouble();
  const double x = in.anyDouble();
  const double y = in.anyDouble();
  const double z = in.anyDouble();
  Matrix* rotation = Matrix::getRotation(angle, x, y, z);
  const bool degenerate = x == 0 && y == 0 && z == 0;
  if (rotation != nullptr && std::isfinite(angle) && std::isfinite(x) && std::isfinite(y) &&
      std::isfinite(z)) {
    const Entries e = entriesOf(*rotation);
    const Entries product = modelProduct(e, transposed(e));
    const Entries identity = identityEntries();
    for (std::size_t i = 0; i < 16; ++i) {
      check(std::fabs(product[i] - identity[i]) <= 1e-14, "a rotation is orthonormal");
    }
  }
  adoptBuilt(in, rotation, degenerate, "getRotation");
}

void Harness::frustum(Input& in) {
  const double l = in.anyDouble();
  const double r = in.anyDouble();
  const double b = in.anyDouble();
  const double t = in.anyDouble();
  const double n = in.anyDouble();
  const double f = in.anyDouble();
  const bool degenerate = l == r || b == t || n <= 0 || f <= 0 || n == f;
  adoptBuilt(in, Matrix::getFrustum(l, r, b, t, n, f), degenerate, "getFrustum");
}

void Harness::perspective(Input& in) {
  const double fovy = in.anyDouble();
  const double aspect = in.anyDouble();
  const double n = in.anyDouble();
  const double f = in.anyDouble();
  const bool degenerate =
      fovy <= 0 || fovy >= std::acos(-1.0) || aspect <= 0 || n <= 0 || f <= 0 || n == f;
  adoptBuilt(in, Matrix::getPerspective(fovy, aspect, n, f), degenerate, "getPerspective");
}

void Harness::orthographic(Input& in) {
  const double l = in.anyDouble();
  const double r = in.anyDouble();
  const double b = in.anyDouble();
  const double t = in.anyDouble();
  const double n = in.anyDouble();
  const double f = in.anyDouble();
  const bool degenerate = l == r || b == t || n == f;
  adoptBuilt(in, Matrix::getOrthographic(l, r, b, t, n, f), degenerate, "getOrthographic");
}

void Harness::lookAt(Input& in) {
  double eye[3];
  double center[3];
  double up[3];
  for (double* v : {eye, center, up}) {
    for (int i = 0; i < 3; ++i) {
      v[i] = in.anyDouble();
    }
  }
  const std::uint8_t shape = in.byte();
  if (shape % 4 == 0) {
    // Up along the view (or against it, or zero) by a power of two: exactly
    // parallel unless the products leave the double range.
    const double factor = std::ldexp((shape & 0x80) != 0 ? -1.0 : 1.0, (shape >> 2) % 16 - 8);
    for (int i = 0; i < 3; ++i) {
      up[i] = (center[i] - eye[i]) * factor;
    }
  } else if (shape % 4 == 1) {
    std::memcpy(center, eye, sizeof eye);
  }
  Matrix* view = Matrix::getLookAt(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0],
                                   up[1], up[2]);
  const bool degenerate = (eye[0] == center[0] && eye[1] == center[1] && eye[2] == center[2]) ||
                          parallel(center, eye, up);
  adoptBuilt(in, view, degenerate, "getLookAt");
}

void Harness::adoptBuilt(Input& in, Matrix* built, bool degenerate, const char* what) {
  if (degenerate) {
    check(built == nullptr, what);
    return;
  }
  check(built != nullptr, what);
  adopt(built, entriesOf(*built));
  replaceSlotOf(in.byte(), built);
}

}  // namespace fuzzing
