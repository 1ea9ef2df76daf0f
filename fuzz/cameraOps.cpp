// Mirrors of the rotation about an axis and the camera builders: no
// bit-exact model short of restating them, so the checks are on nullptr
// coming exactly on the degenerate arguments and on the results' properties
// (a rotation orthonormal, a view as look-at defines it). A builder's result
// then joins the pool with its own entries as the model.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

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

using Wide = long double;

// v divided by its length, in long double, whose range holds the square of
// any double (wideArithmetic); v must not be 0.
void unitDirection(const Wide (&v)[3], Wide (&out)[3]) {
  const Wide length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) {
    out[i] = v[i] / length;
  }
}

Wide dot(const Wide (&a)[3], const Wide (&b)[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The view getLookAt returned for finite arguments, checked against its
// definition in long double: row 2 is the unit vector from center to eye,
// rows 0 and 1 are orthonormal to it and to each other, row 1 lies on up's
// side, row 3 is 0 0 0 1 and column 3 takes eye to the origin. The side
// vector comes from a cross product of the view direction and up, whose
// rounding error relative to its length grows as 1 / sin(angle between
// them); the bound on the rows grows with it.
void checkView(const Entries& view, const double* eye, const double* center, const double* up) {
  constexpr Wide kRoundoff = 0x1p-53L;
  Wide difference[3];
  Wide upward[3];
  Wide row[3][3];
  for (int i = 0; i < 3; ++i) {
    difference[i] = static_cast<Wide>(center[i]) - eye[i];
    upward[i] = up[i];
    for (int c = 0; c < 3; ++c) {
      row[i][c] = view[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(c)];
    }
  }
  Wide forward[3];
  unitDirection(difference, forward);
  unitDirection(upward, upward);  // in place: the length comes first
  const Wide across[3] = {forward[1] * upward[2] - forward[2] * upward[1],
                          forward[2] * upward[0] - forward[0] * upward[2],
                          forward[0] * upward[1] - forward[1] * upward[0]};
  const Wide sine = std::sqrt(dot(across, across));
  const Wide tolerance = 16 * kRoundoff + 16 * kRoundoff / sine;
  for (int r = 0; r < 3; ++r) {
    for (int other = 0; other < 3; ++other) {
      check(std::fabs(dot(row[r], row[other]) - (r == other ? 1.0L : 0.0L)) <= tolerance,
            "getLookAt's rows are orthonormal");
    }
    check(std::fabs(row[2][r] + forward[r]) <= 16 * kRoundoff,
          "getLookAt's row 2 points from center to eye");
    // Each entry of column 3 is a sum of three rounded products.
    const double entry = view[static_cast<std::size_t>(r) * 4 + 3];
    Wide moved = 0.0L;
    Wide size = 0.0L;
    for (int k = 0; k < 3; ++k) {
      const Wide term = row[r][k] * eye[k];
      moved -= term;
      size += std::fabs(term);
    }
    const Wide allowed = 8 * kRoundoff * size + 0x1p-1070L;
    if (std::isinf(entry)) {
      check(std::fabs(moved) + allowed >= std::numeric_limits<double>::max() &&
                (entry > 0) == (moved > 0),
            "getLookAt's column 3 overflows only where eye's distance leaves the double range");
    } else {
      check(std::fabs(entry - moved) <= allowed, "getLookAt takes eye to the origin");
    }
  }
  check(dot(row[1], upward) >= -tolerance, "getLookAt's row 1 lies on up's side");
  check(sameBits(view[12], 0.0) && sameBits(view[13], 0.0) && sameBits(view[14], 0.0) &&
            sameBits(view[15], 1.0),
        "getLookAt's row 3 is 0 0 0 1");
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
  const bool finite = std::all_of(eye, eye + 3, [](double v) { return std::isfinite(v); }) &&
                      std::all_of(center, center + 3, [](double v) { return std::isfinite(v); }) &&
                      std::all_of(up, up + 3, [](double v) { return std::isfinite(v); });
  if (view != nullptr && !degenerate && finite && wideArithmetic()) {
    checkView(entriesOf(*view), eye, center, up);
  }
  // getLookAt took this processor's widest path; the plain one must agree.
  double plain[4][4];
  const bool plainMade =
      xform::detail::lookAtOn(xform::detail::Path::plain, eye, center, up, plain);
  check(plainMade == (view != nullptr), "getLookAt's paths refuse the same arguments");
  for (int r = 0; plainMade && view != nullptr && r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameValue(plain[r][c], view->getPosition(r, c)), "getLookAt's paths agree");
    }
  }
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
