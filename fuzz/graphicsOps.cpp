// Mirrors of what a graphics program uses beside the classic operations: the
// product of a stack read without emptying it, projections in every clip
// depth range with finite and infinite far planes, the column-major hand-off
// in doubles and floats, and the normal matrix. Each reads the slot for its
// result first, so the bytes after it decode the same whatever it returns.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz/fuzzHarness.h"
#include "transform/angles.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace fuzzing {

namespace {

using ClipDepth = Matrix::ClipDepth;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Row 2 of a projection as the usual formulas give it per depth range, and
// their limits for an infinite far plane; nothing for a range outside the
// three, which the builders refuse.
bool modelDepthRow(bool perspective, ClipDepth depth, double n, double f, double& scale,
                   double& offset) {
  const double range = f - n;
  const bool infinite = perspective && f == kInfinity;
  switch (depth) {
    case ClipDepth::minusOneToOne:
      if (!perspective) {
        scale = -2.0 / range;
        offset = -(f + n) / range;
      } else if (infinite) {
        scale = -1.0;
        offset = -2.0 * n;
      } else {
        scale = -(f + n) / range;
        offset = -(2.0 * f * n) / range;
      }
      return true;
    case ClipDepth::zeroToOne:
      if (!perspective) {
        scale = -1.0 / range;
        offset = -n / range;
      } else if (infinite) {
        scale = -1.0;
        offset = -n;
      } else {
        scale = -f / range;
        offset = -(f * n) / range;
      }
      return true;
    case ClipDepth::oneToZero:
      if (!perspective) {
        scale = 1.0 / range;
        offset = f / range;
      } else if (infinite) {
        scale = 0.0;
        offset = n;
      } else {
        scale = n / range;
        offset = (f * n) / range;
      }
      return true;
  }
  return false;
}

// The float nearest value: no float lies strictly closer, and past the
// float range by half a unit or more it is an infinity of value's sign.
bool isNearestFloat(double value, float rounded) {
  if (std::isnan(value)) {
    return std::isnan(rounded);
  }
  if (std::fabs(value) >= 0x1.ffffffp+127) {
    return std::isinf(rounded) && std::signbit(rounded) == std::signbit(value);
  }
  if (!std::isfinite(rounded)) {
    return false;
  }
  const double error = std::fabs(static_cast<double>(rounded) - value);
  for (float neighbour : {std::nextafter(rounded, -std::numeric_limits<float>::infinity()),
                          std::nextafter(rounded, std::numeric_limits<float>::infinity())}) {
    if (std::isfinite(neighbour) && std::fabs(static_cast<double>(neighbour) - value) < error) {
      return false;
    }
  }
  return value != 0.0 || std::signbit(rounded) == std::signbit(value);
}

}  // namespace

void Harness::stepGraphics(std::uint8_t which, Input& in, Matrix*& a, StackSlot& s) {
  // Every checked-in input opens this table with 0 to 4, so the operations
  // from 5 on leave them all decoding as they did; those from 9 on came
  // when every checked-in input opened it with 0 to 8.
  switch (which % 10) {
    case 0:
      stackProduct(in, s);
      break;
    case 1:
      depthProjection(in);
      break;
    case 2:
      if (a != nullptr) {
        columnMajorExchange(in, *a);
      }
      break;
    case 3:
      if (a != nullptr) {
        normalMatrix(in, *a);
      }
      break;
    case 5:
      setProductInPlace(in, a);
      break;
    case 6:
      setPoseInPlace(in, a);
      break;
    case 7:
      setNormalInPlace(in, a);
      break;
    case 8:
      stackProductInto(in, s, a);
      break;
    case 9:
      sceneFrames(in);
      break;
    default:
      if (a != nullptr) {
        multiplyPoints(in, *a);
      }
      break;
  }
}

void Harness::stackProduct(Input& in, const StackSlot& s) {
  const std::uint8_t slot = in.byte();
  Matrix* product = stackMatrix::getProduct(s.stack);
  checkHeight(s);  // the stack is left as it was
  if (holdsNull(s)) {
    check(product == nullptr, "getProduct with a null entry");
    return;
  }
  adopt(product, modelChain(s));
  replaceSlotOf(slot, product);
}

void Harness::depthProjection(Input& in) {
  const std::uint8_t slot = in.byte();
  const std::uint8_t shape = in.byte();
  const auto depth = static_cast<ClipDepth>(shape % 4);  // 3 is no range
  const int kind = ((shape >> 2) & 3) % 3;               // frustum, perspective, orthographic
  double l = in.anyDouble();
  double r = in.anyDouble();
  const double b = in.anyDouble();
  const double t = in.anyDouble();
  const double n = in.anyDouble();
  double f = in.anyDouble();
  if ((shape & 0x40) != 0) {
    f = kInfinity;
  }
  const bool perspective = kind != 2;
  double scale = 0.0;
  double offset = 0.0;
  const bool knownRange = modelDepthRow(perspective, depth, n, f, scale, offset);
  Matrix* built = nullptr;
  Entries expected{};
  bool degenerate = !knownRange || n == f;
  if (kind == 0) {
    degenerate = degenerate || l == r || b == t || n <= 0 || f <= 0;
    built = Matrix::getFrustum(l, r, b, t, n, f, depth);
    expected = {2.0 * n / (r - l),
                0,
                (r + l) / (r - l),
                0,
                0,
                2.0 * n / (t - b),
                (t + b) / (t - b),
                0,
                0,
                0,
                scale,
                offset,
                0,
                0,
                -1,
                0};
  } else if (kind == 1) {
    // l and r stand for the field of view and the aspect.
    degenerate = degenerate || l <= 0 || l >= std::acos(-1.0) || r <= 0 || n <= 0 || f <= 0;
    built = Matrix::getPerspective(l, r, n, f, depth);
    const double focal = 1.0 / xform::detail::tangent(l / 2.0);
    expected = {focal / r, 0, 0, 0, 0, focal, 0, 0, 0, 0, scale, offset, 0, 0, -1, 0};
  } else {
    degenerate = degenerate || l == r || b == t;
    built = Matrix::getOrthographic(l, r, b, t, n, f, depth);
    expected = {2.0 / (r - l),
                0,
                0,
                -(r + l) / (r - l),
                0,
                2.0 / (t - b),
                0,
                -(t + b) / (t - b),
                0,
                0,
                scale,
                offset,
                0,
                0,
                0,
                1};
  }
  if (degenerate) {
    check(built == nullptr, "a projection on degenerate arguments");
    return;
  }
  check(built != nullptr, "a projection");
  if (perspective && f == kInfinity && std::isfinite(n) && n < 1e300 &&
      std::isfinite(expected[0]) && std::isfinite(expected[2]) && std::isfinite(expected[5]) &&
      std::isfinite(expected[6])) {
    for (std::size_t i = 0; i < 16; ++i) {
      check(std::isfinite(built->getContent()[i / 4][i % 4]), "an infinite far plane's limit");
    }
  }
  adopt(built, expected);
  replaceSlotOf(slot, built);
}

void Harness::columnMajorExchange(Input& in, const Matrix& m) {
  double doubles[16];
  float floats[16];
  m.copyColumnMajor(doubles);
  m.copyColumnMajor(floats);
  const Entries& e = model(&m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(isNearestFloat(e[cell(r, c)], floats[cell(c, r)]), "copyColumnMajor to floats");
    }
  }
  Matrix* back = Matrix::getFromColumnMajor(doubles);
  adopt(back, e);  // bit for bit, since the model is compared by value
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameBits(back->getContent()[r][c], doubles[cell(c, r)]), "getFromColumnMajor bits");
    }
  }
  replaceSlotOf(in.byte(), back);
}

// The normal matrix's block is the transpose of the inverse's block of the
// affine matrix with the same 3x3 block, bit for bit, wherever that block is
// finite; where it is not, or there is no inverse, it is nullptr.
void Harness::normalMatrix(Input& in, const Matrix& m) {
  const std::uint8_t slot = in.byte();
  Matrix* normal = m.getNormalMatrix();
  const Entries& e = model(&m);
  double affine[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      affine[r][c] = e[cell(r, c)];
    }
  }
  const Matrix affineMatrix(affine);
  Matrix* inverse = affineMatrix.getInverse();
  Entries expected = identityEntries();
  bool expectNull = inverse == nullptr;
  for (int r = 0; r < 3 && !expectNull; ++r) {
    for (int c = 0; c < 3; ++c) {
      expected[cell(r, c)] = inverse->getContent()[c][r];
      expectNull = expectNull || !std::isfinite(expected[cell(r, c)]);
    }
  }
  delete inverse;
  if (expectNull) {
    check(normal == nullptr, "getNormalMatrix without a finite inverse");
    return;
  }
  check(normal != nullptr, "getNormalMatrix");
  adopt(normal, expected);
  replaceSlotOf(slot, normal);
}

}  // namespace fuzzing
