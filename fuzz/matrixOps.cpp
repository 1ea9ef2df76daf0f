// Mirrors of a single matrix's operations: construction, entries, products,
// transposition, the affine builders, printing, copies and points.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "fuzz/fuzzHarness.h"
#include "transform/angles.h"
#include "transform/matrix.h"

namespace fuzzing {

void Harness::makeZero(Matrix*& slot) {
  Matrix* zero = new Matrix();
  adopt(zero, Entries{});
  replace(slot, zero);
}

void Harness::makeTabled(Input& in, Matrix*& slot) {
  double values[4][4];
  Entries expected{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      values[r][c] = in.anyDouble();
      expected[cell(r, c)] = values[r][c];
    }
  }
  Matrix* tabled = new Matrix(values);
  adopt(tabled, expected);
  replace(slot, tabled);
}

void Harness::getEntry(Input& in, const Matrix& m) {
  const int r = in.index();
  const int c = in.index();
  const double expected = inRange(r, c) ? model(&m)[cell(r, c)] : std::nan("");
  check(sameValue(m.getPosition(r, c), expected), "getPosition");
}

void Harness::setEntry(Input& in, Matrix& m) {
  const int r = in.index();
  const int c = in.index();
  const double v = in.anyDouble();
  m.setPosition(r, c, v);
  if (inRange(r, c)) {
    model(&m)[cell(r, c)] = v;
  }
}

void Harness::setThroughContent(Input& in, Matrix& m) {
  const int r = in.byte() % 4;
  const int c = in.byte() % 4;
  const double v = in.anyDouble();
  m.getContent()[r][c] = v;
  model(&m)[cell(r, c)] = v;
}

void Harness::replaceContent(Input& in, Matrix& m) {
  if (in.byte() % 8 == 0) {
    double** before = m.getContent();
    m.setContent(nullptr);
    check(m.getContent() == before, "setContent(nullptr)");
    return;
  }
  double** old = m.getContent();
  auto** rows = new double*[4];
  for (int r = 0; r < 4; ++r) {
    rows[r] = new double[4];
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = in.anyDouble();
      model(&m)[cell(r, c)] = rows[r][c];
    }
  }
  m.setContent(rows);
  for (int r = 0; r < 4; ++r) {
    delete[] old[r];
  }
  delete[] old;
}

void Harness::multiply(Input& in, const Matrix* a) {
  const Matrix* b = matrices_[in.byte() % kMatrixSlots];
  if (a != nullptr && b != nullptr) {
    const Entries expected = modelProduct(model(a), model(b));
    Matrix* product = a->multiplyMatrix(b);
    adopt(product, expected);
    replaceSlotOf(in.byte(), product);
  }
}

void Harness::transpose(Input& in, const Matrix& a) {
  Matrix* result = a.getTransposed();
  adopt(result, transposed(model(&a)));
  replaceSlotOf(in.byte(), result);
}

void Harness::makeBuilt(Input& in, Matrix*& slot) {
  const std::uint8_t kind = in.byte() % 5;
  const double x = in.anyDouble();
  Entries e = identityEntries();
  Matrix* built = nullptr;
  if (kind == 0) {
    const double y = in.anyDouble();
    const double z = in.anyDouble();
    built = Matrix::getTranslation(x, y, z);
    e[3] = x;
    e[7] = y;
    e[11] = z;
  } else if (kind == 4) {
    const double sy = in.anyDouble();
    const double sz = in.anyDouble();
    const double tx = in.anyDouble();
    const double ty = in.anyDouble();
    const double tz = in.anyDouble();
    built = Matrix::getScale(x, sy, sz, tx, ty, tz);
    e[0] = x;
    e[5] = sy;
    e[10] = sz;
    e[3] = tx;
    e[7] = ty;
    e[11] = tz;
  } else {
    double sine;
    double cosine;
    xform::detail::sinCos(x, sine, cosine);
    // Cells of (cos, -sin, sin, cos) for rotations about X, Y and Z.
    static const std::size_t kCells[3][4] = {{5, 6, 9, 10}, {0, 8, 2, 10}, {0, 1, 4, 5}};
    const std::size_t* cells = kCells[kind - 1];
    e[cells[0]] = cosine;
    e[cells[1]] = -sine;
    e[cells[2]] = sine;
    e[cells[3]] = cosine;
    built = kind == 1   ? Matrix::getRotationX(x)
            : kind == 2 ? Matrix::getRotationY(x)
                        : Matrix::getRotationZ(x);
  }
  adopt(built, e);
  replace(slot, built);
}

void Harness::print(const Matrix& m) {
  m.printMatrix();
  expectedOutput_ += modelPrinted(model(&m));
}

void Harness::printToStream(Input& in, const Matrix& m) {
  const std::uint8_t format = in.byte();
  std::ostringstream actual;
  std::ostringstream expected;
  for (std::ostringstream* out : {&actual, &expected}) {
    if ((format & 1) != 0) {
      *out << std::fixed;
    }
    if ((format & 2) != 0) {
      *out << std::scientific;
    }
    *out << std::setprecision(format >> 3);
  }
  m.printMatrix(actual);
  check(withoutNaNSigns(actual.str()) ==
            withoutNaNSigns(modelPrinted(model(&m), std::move(expected))),
        "printMatrix(out)");
}

void Harness::copyColumnMajor(Matrix& m) {
  double values[16];
  m.copyColumnMajor(values);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameBits(values[cell(c, r)], m.getContent()[r][c]), "copyColumnMajor");
    }
  }
  // Read back: doubles give the matrix's bits, floats a matrix whose every
  // entry is its float exactly (a NaN staying a NaN).
  Matrix fromDoubles;
  Matrix* target = &fromDoubles;
  check(Matrix::setFromColumnMajor(&target, 1, values), "setFromColumnMajor of doubles");
  float floats[16];
  m.copyColumnMajor(floats);
  const std::unique_ptr<Matrix> fromFloats(Matrix::getFromColumnMajor(floats));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameBits(fromDoubles.getContent()[r][c], m.getContent()[r][c]),
            "setFromColumnMajor gives copyColumnMajor's bits back");
      const float f = floats[cell(c, r)];
      const double back = fromFloats->getContent()[r][c];
      check(std::isnan(f) ? std::isnan(back) : back == static_cast<double>(f),
            "getFromColumnMajor of floats is exact");
    }
  }
}

void Harness::copy(Input& in, Matrix& m) {
  Matrix* duplicate = m.getCopy();
  check(duplicate != &m && duplicate->getContent() != m.getContent(), "getCopy is a new matrix");
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameBits(duplicate->getContent()[r][c], m.getContent()[r][c]), "getCopy bits");
    }
  }
  adopt(duplicate, model(&m));
  replaceSlotOf(in.byte(), duplicate);
}

void Harness::multiplyPoint(Input& in, const Matrix& m) {
  double point[4];
  for (double& v : point) {
    v = in.anyDouble();
  }
  double expected[4];
  modelPoint(model(&m), point, expected);
  double result[4];
  m.multiplyPoint(point, result);
  m.multiplyPoint(point, point);  // in place
  for (std::size_t i = 0; i < 4; ++i) {
    check(sameValue(result[i], expected[i]), "multiplyPoint");
    check(sameValue(point[i], expected[i]), "multiplyPoint in place");
  }
}

// Counts from 0 to 39, odd ones included; in place or out of place, at any
// alignment a double can have; and now and then a null buffer, which must
// leave everything as it was.
void Harness::multiplyPoints(Input& in, const Matrix& m) {
  const std::uint8_t shape = in.byte();
  const std::size_t count = in.byte() % 40;
  const std::size_t offset = shape % 4;
  const bool inPlace = (shape & 4) != 0;
  std::vector<double> points(4 * count);
  for (double& v : points) {
    v = in.anyDouble();
  }
  const Entries& e = model(&m);
  std::vector<double> expected(points.size());
  for (std::size_t p = 0; p < count; ++p) {
    for (std::size_t i = 0; i < 4; ++i) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        const double term = e[i * 4 + k] * points[4 * p + k];  // its own statement: never fused
        sum = sum + term;
      }
      expected[4 * p + i] = sum;
    }
  }
  constexpr double kUntouched = -12345.0;
  std::vector<double> buffer(4 * count + offset + 4, kUntouched);
  double* out = buffer.data() + offset;
  if ((shape & 0xF8) == 0xF8) {
    std::copy(points.begin(), points.end(), out);
    m.multiplyPoints(nullptr, out, count);
    m.multiplyPoints(out, nullptr, count);
    for (std::size_t i = 0; i < points.size(); ++i) {
      check(sameBits(out[i], points[i]), "multiplyPoints with a null buffer");
    }
    return;
  }
  if (inPlace) {
    std::copy(points.begin(), points.end(), out);
    m.multiplyPoints(out, out, count);
  } else {
    m.multiplyPoints(points.data(), out, count);
  }
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const bool inside = i >= offset && i < offset + expected.size();
    check(inside ? sameValue(buffer[i], expected[i - offset]) : sameBits(buffer[i], kUntouched),
          inPlace ? "multiplyPoints in place" : "multiplyPoints");
  }
}

}  // namespace fuzzing
