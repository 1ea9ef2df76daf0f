#include "transform/matrix.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <limits>

#include "transform/direction.h"
#include "transform/productKernel.h"

namespace {

constexpr int kSize = 4;

constexpr double kIdentity[kSize][kSize] = {
    {1.0, 0.0, 0.0, 0.0},
    {0.0, 1.0, 0.0, 0.0},
    {0.0, 0.0, 1.0, 0.0},
    {0.0, 0.0, 0.0, 1.0},
};

bool isIndex(int index) { return index >= 0 && index < kSize; }

// value rounded to the nearest float, ties to even, as an IEEE conversion
// does. C++ leaves a conversion of a value beyond the float range undefined,
// so those are rounded here: up to half a unit past FLT_MAX they come back to
// FLT_MAX, from there on they are infinite.
float nearestFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  constexpr double kOverflows = 0x1.ffffffp+127;  // FLT_MAX plus half a unit
  const double magnitude = std::fabs(value);
  if (!(magnitude > kLargest)) {
    return static_cast<float>(value);  // in range, or NaN
  }
  const float rounded = magnitude < kOverflows ? std::numeric_limits<float>::max()
                                               : std::numeric_limits<float>::infinity();
  return std::signbit(value) ? -rounded : rounded;
}

// Entry (r, c) to out[c * 4 + r]: doubles bit for bit (memcpy carries a NaN
// payload over untouched), floats rounded to nearest.
template <typename ColumnMajor>
void writeColumnMajor(const double* const* rows, ColumnMajor& out) {
  for (std::size_t r = 0; r < kSize; ++r) {
    for (std::size_t c = 0; c < kSize; ++c) {
      if constexpr (sizeof out[0] == sizeof(double)) {
        std::memcpy(&out[c * kSize + r], &rows[r][c], sizeof(double));
      } else {
        out[c * kSize + r] = nearestFloat(rows[r][c]);
      }
    }
  }
}

template <typename ColumnMajor>
void readColumnMajor(const ColumnMajor& in, double* const* rows) {
  for (std::size_t r = 0; r < kSize; ++r) {
    for (std::size_t c = 0; c < kSize; ++c) {
      std::memcpy(&rows[r][c], &in[c * kSize + r], sizeof(double));
    }
  }
}

// result[i] sums entry (i, k) x point[k] from +0.0 over k = 0..3 in order,
// as multiplyMatrix forms a column. result may be point.
template <typename Point>
void transformPoint(const double* const* rows, const Point& point, Point& result) {
  const double in[kSize] = {point[0], point[1], point[2], point[3]};
  for (int i = 0; i < kSize; ++i) {
    double sum = 0.0;
    for (int k = 0; k < kSize; ++k) {
      sum += rows[i][k] * in[k];
    }
    result[static_cast<std::size_t>(i)] = sum;
  }
}

// Allocates the table and its 4 rows, each row filled by fillRow. If a row
// cannot be allocated, the rows made so far and the table are released
// before bad_alloc goes on to the caller.
template <typename FillRow>
double** allocateRows(FillRow fillRow) {
  double** table = new double*[kSize];
  int made = 0;
  try {
    for (; made < kSize; ++made) {
      table[made] = new double[kSize];
      fillRow(made, table[made]);
    }
  } catch (...) {
    while (made > 0) {
      delete[] table[--made];
    }
    delete[] table;
    throw;
  }
  return table;
}

// A right-handed rotation turning axis `from` towards axis `to`. The -sin
// entry is the negated sine, not 0 - sin, so an angle of +0.0 stores -0.
Matrix* rotationInPlane(int from, int to, double radians) {
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  Matrix* rotation = Matrix::getIdentity();
  rotation->setPosition(from, from, cosine);
  rotation->setPosition(from, to, -sine);
  rotation->setPosition(to, from, sine);
  rotation->setPosition(to, to, cosine);
  return rotation;
}

}  // namespace

Matrix::Matrix()
    : rowTable(allocateRows([](int /*row*/, double* cells) {
        for (int c = 0; c < kSize; ++c) {
          cells[c] = 0.0;
        }
      })) {}

Matrix::Matrix(const double (&values)[4][4])
    : rowTable(allocateRows([&values](int row, double* cells) {
        std::memcpy(cells, values[row], sizeof values[row]);
      })) {}

Matrix::~Matrix() {
  for (int r = 0; r < kSize; ++r) {
    delete[] rowTable[r];
  }
  delete[] rowTable;
}

double** Matrix::getContent() { return rowTable; }

void Matrix::setContent(double** rows) {
  if (rows != nullptr) {
    rowTable = rows;
  }
}

double Matrix::getPosition(int rowIndex, int columnIndex) const {
  if (!isIndex(rowIndex) || !isIndex(columnIndex)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return rowTable[rowIndex][columnIndex];
}

void Matrix::setPosition(int rowIndex, int columnIndex, double newValue) {
  if (isIndex(rowIndex) && isIndex(columnIndex)) {
    rowTable[rowIndex][columnIndex] = newValue;
  }
}

void Matrix::printMatrix() const { printMatrix(std::cout); }

void Matrix::printMatrix(std::ostream& out) const {
  out << std::endl;
  for (int r = 0; r < kSize; ++r) {
    for (int c = 0; c < kSize; ++c) {
      out << rowTable[r][c] << ' ';
    }
    out << std::endl;
  }
}

void Matrix::copyColumnMajor(double (&values)[16]) const { writeColumnMajor(rowTable, values); }

void Matrix::copyColumnMajor(float (&values)[16]) const { writeColumnMajor(rowTable, values); }

void Matrix::copyColumnMajor(std::array<double, 16>& values) const {
  writeColumnMajor(rowTable, values);
}

void Matrix::copyColumnMajor(std::array<float, 16>& values) const {
  writeColumnMajor(rowTable, values);
}

Matrix* Matrix::getFromColumnMajor(const double (&values)[16]) {
  Matrix* matrix = new Matrix();
  readColumnMajor(values, matrix->rowTable);
  return matrix;
}

Matrix* Matrix::getFromColumnMajor(const std::array<double, 16>& values) {
  Matrix* matrix = new Matrix();
  readColumnMajor(values, matrix->rowTable);
  return matrix;
}

Matrix* Matrix::getCopy() const {
  // memcpy, not assignment: it carries any NaN payload over untouched.
  Matrix* copy = new Matrix();
  for (int r = 0; r < kSize; ++r) {
    std::memcpy(copy->rowTable[r], rowTable[r], sizeof(double) * kSize);
  }
  return copy;
}

void Matrix::multiplyPoint(const double (&point)[4], double (&result)[4]) const {
  transformPoint(rowTable, point, result);
}

void Matrix::multiplyPoint(const std::array<double, 4>& point,
                           std::array<double, 4>& result) const {
  transformPoint(rowTable, point, result);
}

Matrix* Matrix::multiplyMatrix(const Matrix* other) const {
  if (other == nullptr) {
    return nullptr;
  }
  // The product is formed in local storage and the result allocated once,
  // filled: the allocations are the whole cost beyond the arithmetic.
  transform_detail::Table product;
  transform_detail::multiplyInto(rowTable, other->rowTable, product);
  return new Matrix(product);
}

Matrix* Matrix::getTransposed() const {
  double transposed[kSize][kSize];
  for (int r = 0; r < kSize; ++r) {
    for (int c = 0; c < kSize; ++c) {
      transposed[c][r] = rowTable[r][c];
    }
  }
  return new Matrix(transposed);
}

Matrix* Matrix::getIdentity() { return new Matrix(kIdentity); }

Matrix* Matrix::getTranslation(double dx, double dy, double dz) {
  Matrix* translation = getIdentity();
  translation->setPosition(0, 3, dx);
  translation->setPosition(1, 3, dy);
  translation->setPosition(2, 3, dz);
  return translation;
}

Matrix* Matrix::getRotationX(double radians) { return rotationInPlane(1, 2, radians); }

Matrix* Matrix::getRotationY(double radians) { return rotationInPlane(2, 0, radians); }

Matrix* Matrix::getRotationZ(double radians) { return rotationInPlane(0, 1, radians); }

Matrix* Matrix::getScale(double sx, double sy, double sz, double tx, double ty, double tz) {
  Matrix* scale = getIdentity();
  scale->setPosition(0, 0, sx);
  scale->setPosition(1, 1, sy);
  scale->setPosition(2, 2, sz);
  scale->setPosition(0, 3, tx);
  scale->setPosition(1, 3, ty);
  scale->setPosition(2, 3, tz);
  return scale;
}

Matrix* Matrix::getRotation(double radians, double axisX, double axisY, double axisZ) {
  transform_detail::Direction axis = {axisX, axisY, axisZ};
  if (transform_detail::isZero(axis)) {
    return nullptr;
  }
  transform_detail::normalise(axis);
  const double x = axis[0];
  const double y = axis[1];
  const double z = axis[2];
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double t = 1.0 - c;
  const double rotation[kSize][kSize] = {
      {x * x * t + c, x * y * t - z * s, x * z * t + y * s, 0.0},
      {x * y * t + z * s, y * y * t + c, y * z * t - x * s, 0.0},
      {x * z * t - y * s, y * z * t + x * s, z * z * t + c, 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  return new Matrix(rotation);
}
