#include "transform/matrix.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <limits>
#if defined(_WIN32)
#include <sstream>
#endif

#include "transform/angles.h"
#include "transform/counting.h"
#include "transform/direction.h"
#include "transform/kernels.h"
#include "transform/pose.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

namespace xform {

namespace {

using detail::formPose;
using detail::formProductPlain;
using detail::kSize;
using detail::quaternionPose;
using detail::readColumnMajor;
using detail::writeColumnMajor;
using detail::writePose;
using detail::writePoseRows;
#ifdef TRANSFORM_PRODUCT_AVX
using detail::formProductAvx;
#endif

constexpr double kIdentity[kSize][kSize] = {
    {1.0, 0.0, 0.0, 0.0},
    {0.0, 1.0, 0.0, 0.0},
    {0.0, 0.0, 1.0, 0.0},
    {0.0, 0.0, 0.0, 1.0},
};

bool isIndex(int index) { return index >= 0 && index < kSize; }

// One entry as printMatrix writes it: as out formats a double. Windows' C
// libraries print a NaN whose sign bit is set as nan, where the others print
// -nan; the sign is written here so that every platform prints the same, in
// out's format otherwise (case, width, fill and adjustment).
void writeEntry(std::ostream& out, double value) {
#if defined(_WIN32)
  if (std::isnan(value) && std::signbit(value)) {
    std::ostringstream magnitude;
    magnitude.copyfmt(out);
    magnitude.width(0);
    magnitude.unsetf(std::ios_base::showpos);
    magnitude << std::fabs(value);
    out << '-' + magnitude.str();
    return;
  }
#endif
  out << value;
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
  double sine;
  double cosine;
  detail::sinCos(radians, sine, cosine);
  Matrix* rotation = Matrix::getIdentity();
  rotation->setPosition(from, from, cosine);
  rotation->setPosition(from, to, -sine);
  rotation->setPosition(to, from, sine);
  rotation->setPosition(to, to, cosine);
  return rotation;
}

// The 3x3 block of the rotation by radians about axis, which is normalised
// here (axis (0, 0, 0) gives NaN entries). getRotation and setPose both take
// it from here, so their entries agree bit for bit.
TRANSFORM_ALWAYS_INLINE void rotationBlock(double radians, detail::Direction& axis,
                                           double (&block)[3][3]) {
  detail::normalise(axis);
  const double x = axis[0];
  const double y = axis[1];
  const double z = axis[2];
  double s;
  double c;
  detail::sinCos(radians, s, c);
  const double t = 1.0 - c;
  block[0][0] = x * x * t + c;
  block[0][1] = x * y * t - z * s;
  block[0][2] = x * z * t + y * s;
  block[1][0] = x * y * t + z * s;
  block[1][1] = y * y * t + c;
  block[1][2] = y * z * t - x * s;
  block[2][0] = x * z * t - y * s;
  block[2][1] = y * z * t + x * s;
  block[2][2] = z * z * t + c;
}

// left x right into out through the widest code path may use.
TRANSFORM_ALWAYS_INLINE void formProduct(detail::Path path, const double* const* left,
                                         const double* const* right, double* const* out) {
#ifdef TRANSFORM_PRODUCT_AVX
  if (detail::mayUse(path, detail::Path::avx)) {
    TRANSFORM_COUNT_CODE(product, detail::Path::avx);
    formProductAvx(left, right, out);
    return;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(product, detail::Path::plain);
  formProductPlain(left, right, out);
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

// Rows of its own from the start: a copy sharing other's would release
// them a second time. memcpy carries a NaN payload over untouched.
Matrix::Matrix(const Matrix& other)
    : rowTable(allocateRows([&other](int row, double* cells) {
        std::memcpy(cells, other.rowTable[row], sizeof(double) * kSize);
      })) {}

// Into the rows this matrix already has: nothing to allocate, so nothing
// can fail half way. A matrix assigned to itself already holds its entries.
Matrix& Matrix::operator=(const Matrix& other) noexcept {
  if (&other != this) {
    setCopy(&other);
  }
  return *this;
}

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
      writeEntry(out, rowTable[r][c]);
      out << ' ';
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

namespace {

template <typename ColumnMajor>
Matrix* newFromColumnMajor(const ColumnMajor& values) {
  Matrix* matrix = new Matrix();
  readColumnMajor(values, matrix->getContent());
  return matrix;
}

}  // namespace
Matrix* Matrix::getFromColumnMajor(const double (&values)[16]) {
  return newFromColumnMajor(values);
}

Matrix* Matrix::getFromColumnMajor(const std::array<double, 16>& values) {
  return newFromColumnMajor(values);
}

Matrix* Matrix::getFromColumnMajor(const float (&values)[16]) { return newFromColumnMajor(values); }

Matrix* Matrix::getFromColumnMajor(const std::array<float, 16>& values) {
  return newFromColumnMajor(values);
}

Matrix* Matrix::getCopy() const {
  // memcpy, not assignment: it carries any NaN payload over untouched.
  Matrix* copy = new Matrix();
  for (int r = 0; r < kSize; ++r) {
    std::memcpy(copy->rowTable[r], rowTable[r], sizeof(double) * kSize);
  }
  return copy;
}

bool Matrix::setCopy(const Matrix* source) {
  if (source == nullptr) {
    return false;
  }
  // A matrix copied onto itself already holds its entries; memcpy must not
  // be given the same bytes as source and target.
  if (source != this) {
    for (int r = 0; r < kSize; ++r) {
      std::memcpy(rowTable[r], source->rowTable[r], sizeof(double) * kSize);
    }
  }
  return true;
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
  detail::Table product;
  double* const productRows[kSize] = {product[0], product[1], product[2], product[3]};
  formProduct(detail::kWidest, rowTable, other->rowTable, productRows);
  return new Matrix(product);
}

bool Matrix::setProduct(const Matrix* left, const Matrix* right) {
  if (left == nullptr || right == nullptr) {
    return false;
  }
  formProduct(detail::kWidest, left->rowTable, right->rowTable, rowTable);
  return true;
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

void Matrix::setIdentity() { detail::writeRows(kIdentity, rowTable); }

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

namespace {

// A new matrix with the rotation block and 0 0 0 1 in row 3 and column 3.
Matrix* rotationMatrix(const double (&block)[3][3]) {
  const double rotation[kSize][kSize] = {
      {block[0][0], block[0][1], block[0][2], 0.0},
      {block[1][0], block[1][1], block[1][2], 0.0},
      {block[2][0], block[2][1], block[2][2], 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  return new Matrix(rotation);
}

}  // namespace

Matrix* Matrix::getRotation(double radians, double axisX, double axisY, double axisZ) {
  detail::Direction axis = {axisX, axisY, axisZ};
  if (detail::isZero(axis)) {
    return nullptr;
  }
  double block[3][3];
  rotationBlock(radians, axis, block);
  return rotationMatrix(block);
}

Matrix* Matrix::getRotation(const double (&quaternion)[4]) {
  double q[4];
  if (!detail::unitQuaternion(quaternion, q)) {
    return nullptr;
  }
  double block[3][3];
  detail::rotationOf(q, block);
  return rotationMatrix(block);
}

bool Matrix::setPose(const double (&translation)[3], double radians, const double (&axis)[3],
                     const double (&scale)[3]) {
  // Axis (0, 0, 0) needs no test of its own: normalised, it is 0 / 0, NaN,
  // which writePose's test of the entries refuses.
  detail::Direction direction = {axis[0], axis[1], axis[2]};
  double block[3][3];
  rotationBlock(radians, direction, block);
  return writePose(translation, block, scale, rowTable);
}

bool Matrix::setPose(const double (&translation)[3], const double (&quaternion)[4],
                     const double (&scale)[3]) {
  double pose[3][4];
  if (!quaternionPose(translation, quaternion, scale, pose)) {
    return false;
  }
  writePoseRows(pose, rowTable);
  return true;
}

namespace detail {

void productOn(Path path, const Matrix& left, const Matrix& right, double (&product)[4][4]) {
  double* const out[kSize] = {product[0], product[1], product[2], product[3]};
  formProduct(path, RowAccess::rows(left), RowAccess::rows(right), out);
}

}  // namespace detail

}  // namespace xform