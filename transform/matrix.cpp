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
#include "transform/pose.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#include <immintrin.h>
#endif

namespace xform {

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

#if defined(__SSE2__)
// The conversion instruction itself rounds to the nearest float, ties to
// even, as nearestFloat does, beyond the float range included (IEEE
// overflow: from FLT_MAX plus half a unit on +-inf, below that +-FLT_MAX),
// and keeps a NaN a NaN, under the default rounding mode that static_cast
// assumes too. So no entry needs a test: two are converted at a time and the
// results put in column order in registers.
void floatsColumnMajor(const double* const* rows, float* out) {
  const double* const row[kSize] = {rows[0], rows[1], rows[2], rows[3]};
  __m128 left[kSize];   // (r, 0) and (r, 1)
  __m128 right[kSize];  // (r, 2) and (r, 3)
  for (int r = 0; r < kSize; ++r) {
    left[r] = _mm_cvtpd_ps(_mm_loadu_pd(row[r]));
    right[r] = _mm_cvtpd_ps(_mm_loadu_pd(row[r] + 2));
  }
  const __m128 left01 = _mm_unpacklo_ps(left[0], left[1]);     // (0,0) (1,0) (0,1) (1,1)
  const __m128 left23 = _mm_unpacklo_ps(left[2], left[3]);     // (2,0) (3,0) (2,1) (3,1)
  const __m128 right01 = _mm_unpacklo_ps(right[0], right[1]);  // (0,2) (1,2) (0,3) (1,3)
  const __m128 right23 = _mm_unpacklo_ps(right[2], right[3]);  // (2,2) (3,2) (2,3) (3,3)
  _mm_storeu_ps(out, _mm_movelh_ps(left01, left23));
  _mm_storeu_ps(out + 4, _mm_movehl_ps(left23, left01));
  _mm_storeu_ps(out + 8, _mm_movelh_ps(right01, right23));
  _mm_storeu_ps(out + 12, _mm_movehl_ps(right23, right01));
}
#endif

// Whether every entry of rows is finite: x * 0 is 0 for finite x and NaN
// otherwise, and a NaN anywhere makes the sum of those NaN.
#if defined(__GNUC__)
// Two entries at a time, as GCC and Clang vectors.
bool allFinite(const double (&rows)[3][4]) {
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  Pair sum = {0.0, 0.0};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < kSize; c += 2) {
      Pair entries;
      std::memcpy(&entries, &row[c], sizeof entries);
      sum += entries * 0.0;
    }
  }
  return sum[0] + sum[1] == 0.0;
}
#else
bool allFinite(const double (&rows)[3][4]) {
  double sum = 0.0;
  for (const auto& row : rows) {
    for (const double entry : row) {
      sum += entry * 0.0;
    }
  }
  return sum == 0.0;
}
#endif

// Entry (r, c) to out[c * 4 + r]: doubles bit for bit (memcpy carries a NaN
// payload over untouched), floats rounded to nearest.
template <typename ColumnMajor>
void writeColumnMajor(const double* const* rows, ColumnMajor& out) {
#if defined(__SSE2__)
  if constexpr (sizeof out[0] != sizeof(double)) {
    floatsColumnMajor(rows, &out[0]);
    return;
  }
#endif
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

// values[c * 4 + r] to entry (r, c): doubles bit for bit, floats converted
// (exactly: every float is a double).
template <typename ColumnMajor>
void readColumnMajor(const ColumnMajor& in, double* const* rows) {
  for (std::size_t r = 0; r < kSize; ++r) {
    for (std::size_t c = 0; c < kSize; ++c) {
      if constexpr (sizeof in[0] == sizeof(double)) {
        std::memcpy(&rows[r][c], &in[c * kSize + r], sizeof(double));
      } else {
        rows[r][c] = static_cast<double>(in[c * kSize + r]);
      }
    }
  }
}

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

// left x right, formed in full, then written to the rows out, which may be
// left's or right's own. Out of line: multiplyMatrix and setProduct both call
// this one copy of the instructions, since where two NaNs meet in one term
// the order the compiler happens to give a product's operands decides which
// payload comes out, and two copies could differ there.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void formProductPlain(const double* const* left, const double* const* right,
                      double* const* out) {
  detail::Table product;
  detail::multiplyInto(left, right, product);
  detail::writeRows(product, out);
}

// Where the build targets plain x86-64, the product is also compiled for AVX
// and chosen at run time: a row of the product is one register, each term
// a broadcast entry of left times a row of right, added in multiplyInto's
// order from +0.0. AVX without FMA rounds every term and sum as the plain
// path does, so the bits agree (a NaN's sign and payload aside, which the
// order of the operands decides).
#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#define TRANSFORM_PRODUCT_AVX 1
__attribute__((target("avx"), noinline)) void formProductAvx(const double* const* left,
                                                             const double* const* right,
                                                             double* const* out) {
  // Each row of right read as two halves: a row just written by code built
  // for SSE2 (setPose, say) sits in two 16-byte stores, and a 32-byte load
  // spanning both would wait for them to reach the cache instead of taking
  // its bytes from them.
  const __m256d right0 = _mm256_loadu2_m128d(right[0] + 2, right[0]);
  const __m256d right1 = _mm256_loadu2_m128d(right[1] + 2, right[1]);
  const __m256d right2 = _mm256_loadu2_m128d(right[2] + 2, right[2]);
  const __m256d right3 = _mm256_loadu2_m128d(right[3] + 2, right[3]);
  __m256d row[kSize];
  for (int i = 0; i < kSize; ++i) {
    const double* l = left[i];
    __m256d sum =
        _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(_mm256_broadcast_sd(&l[0]), right0));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[1]), right1));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[2]), right2));
    row[i] = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[3]), right3));
  }
  // Written only once every entry is read, so out may be left's or right's;
  // in halves, so that code built for SSE2 reading the rows soon after
  // (copyColumnMajor, say) takes each half from its store.
  for (int i = 0; i < kSize; ++i) {
    _mm256_storeu2_m128d(out[i] + 2, out[i], row[i]);
  }
}
#endif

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

// Whether the list of count matrices, each of its entries and the buffer
// are there; count 0 needs none of them.
template <typename MatrixPointer>
bool allThere(const MatrixPointer* matrices, std::size_t count, const void* values) {
  if (count == 0) {
    return true;
  }
  if (matrices == nullptr || values == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (matrices[i] == nullptr) {
      return false;
    }
  }
  return true;
}

#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#define TRANSFORM_FLOATS_AVX 1
// The many-matrix float copy on AVX: a row's four entries converted at once
// (the same conversion, so the same rounding, as floatsColumnMajor's), the
// four rows of floats turned into columns and written.
__attribute__((target("avx"))) void floatsColumnMajorAvx(const Matrix* const* matrices,
                                                         std::size_t count, float* values) {
  for (std::size_t i = 0; i < count; ++i) {
    const double* const* rows = detail::RowAccess::rows(*matrices[i]);
    __m128 row0 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[0]));
    __m128 row1 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[1]));
    __m128 row2 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[2]));
    __m128 row3 = _mm256_cvtpd_ps(_mm256_loadu_pd(rows[3]));
    _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
    float* out = values + i * kSize * kSize;
    _mm_storeu_ps(out, row0);
    _mm_storeu_ps(out + 4, row1);
    _mm_storeu_ps(out + 8, row2);
    _mm_storeu_ps(out + 12, row3);
  }
}
#endif

// Each matrix's 16 values to values + 16 i through the very code of its own
// copyColumnMajor, once every entry of the list is known to be there: a
// refusal writes nothing.
template <typename Value>
bool writeAllColumnMajor(detail::Path path, const Matrix* const* matrices, std::size_t count,
                         Value* values) {
  if (!allThere(matrices, count, values)) {
    return false;
  }
#ifdef TRANSFORM_FLOATS_AVX
  if constexpr (sizeof(Value) == sizeof(float)) {
    if (detail::mayUse(path, detail::Path::avx)) {
      TRANSFORM_COUNT_CODE(floatColumns, detail::Path::avx);
      floatsColumnMajorAvx(matrices, count, values);
      return true;
    }
  }
#endif
  static_cast<void>(path);
  if constexpr (sizeof(Value) == sizeof(float)) {
    TRANSFORM_COUNT_CODE(floatColumns, detail::Path::plain);
  }
  for (std::size_t i = 0; i < count; ++i) {
    Value* out = values + i * kSize * kSize;
    writeColumnMajor(detail::RowAccess::rows(*matrices[i]), out);
  }
  return true;
}

// Each matrix's entries from values + 16 i, once every entry of the list is
// known to be there: a refusal writes nothing.
template <typename Value>
bool readAllColumnMajor(Matrix* const* matrices, std::size_t count, const Value* values) {
  if (!allThere(matrices, count, values)) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    readColumnMajor(values + i * kSize * kSize, matrices[i]->getContent());
  }
  return true;
}

// A new matrix holding values read in column-major order.
template <typename ColumnMajor>
Matrix* newFromColumnMajor(const ColumnMajor& values) {
  Matrix* matrix = new Matrix();
  readColumnMajor(values, matrix->getContent());
  return matrix;
}

}  // namespace

bool Matrix::copyColumnMajor(const Matrix* const* matrices, std::size_t count, float* values) {
  return writeAllColumnMajor(detail::kWidest, matrices, count, values);
}

bool Matrix::copyColumnMajor(const Matrix* const* matrices, std::size_t count, double* values) {
  return writeAllColumnMajor(detail::kWidest, matrices, count, values);
}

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

bool Matrix::setFromColumnMajor(Matrix* const* matrices, std::size_t count, const float* values) {
  return readAllColumnMajor(matrices, count, values);
}

bool Matrix::setFromColumnMajor(Matrix* const* matrices, std::size_t count, const double* values) {
  return readAllColumnMajor(matrices, count, values);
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

// The pose T x (R x S) of the rotation block, rows 0 to 2 (row 3 is 0 0 0
// 1); whether every entry is finite.
TRANSFORM_ALWAYS_INLINE bool formPose(const double (&translation)[3], const double (&block)[3][3],
                                      const double (&scale)[3], double (&pose)[3][4]) {
  // T x (R x S) with R x S formed first, entry by entry as multiplyMatrix
  // sums it from +0.0: in R x S every term but r(i, j) s(j) is r x 0 or
  // 0 x s, a zero of either sign, so the sum is r(i, j) s(j) + 0.0 (a -0
  // comes out +0, nothing else changes); row 3 and column 3 come out
  // 0 0 0 1. T then adds to each entry of the block only zeros again
  // (0 x entry, t x 0), and to column 3 only t + 0.0. The values are those of
  // the chain wherever the chain stays finite.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      pose[r][c] = block[r][c] * scale[c] + 0.0;
    }
    pose[r][3] = translation[r] + 0.0;
  }
  // A NaN or infinite translation or scale (or, from the axis-angle form,
  // angle or axis, or a zero axis) leaves some entry not finite, so
  // checking the entries checks the arguments too.
  return allFinite(pose);
}

// The pose's rows written over target's.
TRANSFORM_ALWAYS_INLINE void writePoseRows(const double (&pose)[3][4], double* const* target) {
  // The rows, read before any is written, so no write makes them read again.
  double* const rows[kSize] = {target[0], target[1], target[2], target[3]};
  std::memcpy(rows[0], pose[0], sizeof pose[0]);
  std::memcpy(rows[1], pose[1], sizeof pose[1]);
  std::memcpy(rows[2], pose[2], sizeof pose[2]);
  constexpr double kLastRow[kSize] = {0.0, 0.0, 0.0, 1.0};
  std::memcpy(rows[3], kLastRow, sizeof kLastRow);
}

// Writes the pose T x (R x S) of the rotation block into rows and returns
// true, or returns false, rows unchanged, if an entry is not finite.
TRANSFORM_ALWAYS_INLINE bool writePose(const double (&translation)[3], const double (&block)[3][3],
                                       const double (&scale)[3], double* const* target) {
  double pose[3][4];
  if (!formPose(translation, block, scale, pose)) {
    return false;
  }
  writePoseRows(pose, target);
  return true;
}

// The pose setPose gives for a quaternion (x, y, z, w), rows 0 to 2; false
// where setPose refuses it.
TRANSFORM_ALWAYS_INLINE bool quaternionPose(const double (&translation)[3],
                                            const double (&quaternion)[4], const double (&scale)[3],
                                            double (&pose)[3][4]) {
  double q[4];
  if (!detail::unitQuaternion(quaternion, q)) {
    return false;
  }
  double block[3][3];
  detail::rotationOf(q, block);
  return formPose(translation, block, scale, pose);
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

namespace {

// Values n i .. n i + n - 1, widened to doubles (exactly, from floats).
template <std::size_t n, typename Value>
TRANSFORM_ALWAYS_INLINE void widen(const Value* values, std::size_t i, double (&out)[n]) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<double>(values[i * n + k]);
  }
}

// Whether setPose takes this pose, for the many-pose form's first pass,
// which must not write. Cheaper than forming the pose where the scale is not
// huge: the quaternion is unit once taken, so every entry of its rotation
// block lies within 2 of 0 (within a few units in the last place of 1), and
// then block x scale + 0.0 is finite for every finite scale below 2^1022,
// and the translation's column is finite exactly where the translation is.
// From 2^1022 on the pose is formed, so the answer stays exact.
TRANSFORM_ALWAYS_INLINE bool poseTaken(const double (&translation)[3],
                                       const double (&quaternion)[4], const double (&scale)[3]) {
  constexpr double kSafeScale = 0x1p1022;
  if (!(std::fabs(scale[0]) < kSafeScale && std::fabs(scale[1]) < kSafeScale &&
        std::fabs(scale[2]) < kSafeScale)) {
    double pose[3][4];
    return quaternionPose(translation, quaternion, scale, pose);
  }
  double q[4];
  if (!detail::unitQuaternion(quaternion, q)) {
    return false;
  }
  // x * 0 is 0 for finite x and NaN otherwise.
  return translation[0] * 0.0 + translation[1] * 0.0 + translation[2] * 0.0 == 0.0;
}

// setPose's steps for the one node i, once its pose is known to be taken.
template <typename Value>
TRANSFORM_ALWAYS_INLINE void writeOnePose(Matrix* matrix, std::size_t i, const Value* translations,
                                          const Value* rotations, const Value* scales) {
  double t[3];
  double q[4];
  double s[3];
  widen(translations, i, t);
  widen(rotations, i, q);
  widen(scales, i, s);
  double pose[3][4];
  static_cast<void>(quaternionPose(t, q, s, pose));
  writePoseRows(pose, matrix->getContent());
}

#if defined(__GNUC__)
// Several poses at once, one in each lane of a GCC vector: each lane runs
// the operations of unitQuaternion's division by the length, rotationOf and
// formPose, in their order and on the same operands, so every entry has
// setPose's bits. Only for poses known to be taken, so nothing is checked.
using TwoLanes = double __attribute__((vector_size(2 * sizeof(double))));
using FourLanes = double __attribute__((vector_size(4 * sizeof(double))));

// The pose entries from the quaternion (x, y, z, w), translation and scale
// of each lane, rows 0 to 2.
template <typename Lanes>
TRANSFORM_ALWAYS_INLINE void poseLanes(const Lanes (&quaternion)[4], const Lanes (&t)[3],
                                       const Lanes (&s)[3], Lanes (&pose)[3][4]) {
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(double);
  Lanes x = quaternion[0];
  Lanes y = quaternion[1];
  Lanes z = quaternion[2];
  Lanes w = quaternion[3];
  // unitQuaternion: the squared length summed w, x, y, z in that order.
  const Lanes squared = w * w + x * x + y * y + z * z;
  Lanes length;
  for (std::size_t k = 0; k < kLanes; ++k) {
    length[k] = std::sqrt(squared[k]);
  }
  w /= length;
  x /= length;
  y /= length;
  z /= length;
  // rotationOf, spelled out: a call passing AVX vectors by value to code
  // built without AVX would pass them another way than it takes them where
  // the call is not inlined (an unoptimised build).
  Lanes r[3][3];
  r[0][0] = 1.0 - 2.0 * (y * y + z * z);
  r[0][1] = 2.0 * (x * y - w * z);
  r[0][2] = 2.0 * (x * z + w * y);
  r[1][0] = 2.0 * (x * y + w * z);
  r[1][1] = 1.0 - 2.0 * (x * x + z * z);
  r[1][2] = 2.0 * (y * z - w * x);
  r[2][0] = 2.0 * (x * z - w * y);
  r[2][1] = 2.0 * (y * z + w * x);
  r[2][2] = 1.0 - 2.0 * (x * x + y * y);
  // formPose.
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      pose[row][c] = r[row][c] * s[c] + 0.0;
    }
    pose[row][3] = t[row] + 0.0;
  }
}

template <typename Lanes, typename Value>
TRANSFORM_ALWAYS_INLINE void posesInLanes(Matrix* const* matrices, std::size_t first,
                                          const Value* translations, const Value* rotations,
                                          const Value* scales) {
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(double);
  Lanes q[4];
  Lanes t[3];
  Lanes s[3];
  for (std::size_t k = 0; k < kLanes; ++k) {
    const std::size_t i = first + k;
    for (std::size_t c = 0; c < 4; ++c) {
      q[c][k] = static_cast<double>(rotations[4 * i + c]);
    }
    for (std::size_t c = 0; c < 3; ++c) {
      t[c][k] = static_cast<double>(translations[3 * i + c]);
      s[c][k] = static_cast<double>(scales[3 * i + c]);
    }
  }
  Lanes pose[3][4];
  poseLanes(q, t, s, pose);
  for (std::size_t k = 0; k < kLanes; ++k) {
    double rows[3][4];
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 4; ++c) {
        rows[row][c] = pose[row][c][k];
      }
    }
    writePoseRows(rows, matrices[first + k]->getContent());
  }
}
#define TRANSFORM_POSE_LANES 1
#endif

// The second pass of the many-pose form, every pose known to be taken: two
// at a time where GCC's vectors are there (SSE2's width on x86-64).
template <typename Value>
void writePosesPlain(Matrix* const* matrices, std::size_t count, const Value* translations,
                     const Value* rotations, const Value* scales) {
  std::size_t i = 0;
#ifdef TRANSFORM_POSE_LANES
  for (; i + 2 <= count; i += 2) {
    posesInLanes<TwoLanes>(matrices, i, translations, rotations, scales);
  }
#endif
  for (; i < count; ++i) {
    writeOnePose(matrices[i], i, translations, rotations, scales);
  }
}

#if defined(TRANSFORM_PRODUCT_AVX) && defined(TRANSFORM_POSE_LANES)
#define TRANSFORM_POSES_AVX 1
// Four values from p as doubles (floats converted, exactly).
__attribute__((target("avx"), always_inline)) inline __m256d fourAvx(const double* p) {
  return _mm256_loadu_pd(p);
}
__attribute__((target("avx"), always_inline)) inline __m256d fourAvx(const float* p) {
  return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Rows a, b, c, d of a 4x4 block in, its columns out, in place.
__attribute__((target("avx"), always_inline)) inline void transposeAvx(__m256d& a, __m256d& b,
                                                                       __m256d& c, __m256d& d) {
  const __m256d ab02 = _mm256_unpacklo_pd(a, b);  // a0 b0 a2 b2
  const __m256d ab13 = _mm256_unpackhi_pd(a, b);  // a1 b1 a3 b3
  const __m256d cd02 = _mm256_unpacklo_pd(c, d);
  const __m256d cd13 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(ab02, cd02, 0x20);  // a0 b0 c0 d0
  b = _mm256_permute2f128_pd(ab13, cd13, 0x20);
  c = _mm256_permute2f128_pd(ab02, cd02, 0x31);
  d = _mm256_permute2f128_pd(ab13, cd13, 0x31);
}

// Four poses, nodes first to first + 3, one per lane of AVX's registers:
// the quaternions read a node at a time and turned into lanes, the rows of
// each node turned back out of them.
template <typename Value>
__attribute__((target("avx"), always_inline)) inline void fourPosesAvx(Matrix* const* matrices,
                                                                       std::size_t first,
                                                                       const Value* translations,
                                                                       const Value* rotations,
                                                                       const Value* scales) {
  __m256d x = fourAvx(rotations + 4 * first);
  __m256d y = fourAvx(rotations + 4 * first + 4);
  __m256d z = fourAvx(rotations + 4 * first + 8);
  __m256d w = fourAvx(rotations + 4 * first + 12);
  transposeAvx(x, y, z, w);
  FourLanes t[3];
  FourLanes s[3];
  const Value* tNodes = translations + 3 * first;
  const Value* sNodes = scales + 3 * first;
  for (int c = 0; c < 3; ++c) {
    t[c] = FourLanes{static_cast<double>(tNodes[c]), static_cast<double>(tNodes[c + 3]),
                     static_cast<double>(tNodes[c + 6]), static_cast<double>(tNodes[c + 9])};
    s[c] = FourLanes{static_cast<double>(sNodes[c]), static_cast<double>(sNodes[c + 3]),
                     static_cast<double>(sNodes[c + 6]), static_cast<double>(sNodes[c + 9])};
  }
  FourLanes pose[3][4];
  const FourLanes quaternion[4] = {x, y, z, w};
  poseLanes(quaternion, t, s, pose);
  double* const* rows[4];
  for (int k = 0; k < 4; ++k) {
    rows[k] = matrices[first + static_cast<std::size_t>(k)]->getContent();
  }
  for (int row = 0; row < 3; ++row) {
    __m256d a = pose[row][0];
    __m256d b = pose[row][1];
    __m256d c = pose[row][2];
    __m256d d = pose[row][3];
    transposeAvx(a, b, c, d);
    _mm256_storeu_pd(rows[0][row], a);
    _mm256_storeu_pd(rows[1][row], b);
    _mm256_storeu_pd(rows[2][row], c);
    _mm256_storeu_pd(rows[3][row], d);
  }
  const __m256d lastRow = _mm256_setr_pd(0.0, 0.0, 0.0, 1.0);
  for (double* const* node : rows) {
    _mm256_storeu_pd(node[3], lastRow);
  }
}

// As writePosesPlain, four at a time in AVX's registers.
template <typename Value>
__attribute__((target("avx"))) void writePosesAvx(Matrix* const* matrices, std::size_t count,
                                                  const Value* translations, const Value* rotations,
                                                  const Value* scales) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    fourPosesAvx(matrices, i, translations, rotations, scales);
  }
  for (; i < count; ++i) {
    writeOnePose(matrices[i], i, translations, rotations, scales);
  }
}
#endif

// Whether every translation is finite and every scale finite and below
// 2^1022, as poseTaken's first test asks node by node: then a pose is taken
// exactly where its quaternion is. Over the arrays as a whole: x - x is +0
// for finite x and NaN otherwise, and 4 s is finite exactly where |s| <
// 2^1022, so the sum of those differences is 0 exactly where all are so.
template <typename Value>
bool ordinaryPoses(std::size_t count, const Value* translations, const Value* scales) {
  const std::size_t n = 3 * count;
  std::size_t k = 0;
  double zeros = 0.0;
#ifdef TRANSFORM_POSE_LANES
  TwoLanes pairs = {0.0, 0.0};
  for (; k + 2 <= n; k += 2) {
    const TwoLanes t = {static_cast<double>(translations[k]),
                        static_cast<double>(translations[k + 1])};
    const TwoLanes s =
        TwoLanes{static_cast<double>(scales[k]), static_cast<double>(scales[k + 1])} * 4.0;
    pairs += (t - t) + (s - s);
  }
  zeros = pairs[0] + pairs[1];
#endif
  for (; k < n; ++k) {
    const auto t = static_cast<double>(translations[k]);
    const double s = static_cast<double>(scales[k]) * 4.0;
    zeros += (t - t) + (s - s);
  }
  return zeros == 0.0;
}

template <typename Value>
bool writeAllPoses(detail::Path path, Matrix* const* matrices, std::size_t count,
                   const Value* translations, const Value* rotations, const Value* scales) {
  if (count == 0) {
    return true;
  }
  if (matrices == nullptr || translations == nullptr || rotations == nullptr || scales == nullptr) {
    return false;
  }
  if (ordinaryPoses(count, translations, scales)) {
    // Only the quaternions are left to check, by the one check of them all.
    for (std::size_t i = 0; i < count; ++i) {
      double q[4];
      widen(rotations, i, q);
      double unit[4];
      if (matrices[i] == nullptr || !detail::unitQuaternion(q, unit)) {
        return false;
      }
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      double t[3];
      double q[4];
      double s[3];
      widen(translations, i, t);
      widen(rotations, i, q);
      widen(scales, i, s);
      if (matrices[i] == nullptr || !poseTaken(t, q, s)) {
        return false;
      }
    }
  }
  // Every pose is taken: now formed and written.
#ifdef TRANSFORM_POSES_AVX
  if (detail::mayUse(path, detail::Path::avx)) {
    TRANSFORM_COUNT_CODE(poses, detail::Path::avx);
    writePosesAvx(matrices, count, translations, rotations, scales);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(poses, detail::Path::plain);
  writePosesPlain(matrices, count, translations, rotations, scales);
  return true;
}

// Whether every parent is -1 or an earlier index, and every matrix there.
bool worldArgumentsTaken(Matrix* const* world, std::size_t count, const Matrix* const* local,
                         const std::int32_t* parents) {
  if (world == nullptr || local == nullptr || parents == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = parents[i];
    if (world[i] == nullptr || local[i] == nullptr ||
        (parent != -1 && !(parent >= 0 && static_cast<std::size_t>(parent) < i))) {
      return false;
    }
  }
  return true;
}

bool productArgumentsTaken(Matrix* const* out, std::size_t count, const Matrix* const* left,
                           const Matrix* const* right) {
  if (out == nullptr || left == nullptr || right == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (out[i] == nullptr || left[i] == nullptr || right[i] == nullptr) {
      return false;
    }
  }
  return true;
}

// source's entries over target's, as setCopy writes them.
TRANSFORM_ALWAYS_INLINE void copyRows(const Matrix* source, Matrix* target) {
  if (source != target) {
    const double* const* from = detail::RowAccess::rows(*source);
    double* const* to = target->getContent();
    for (int r = 0; r < kSize; ++r) {
      std::memcpy(to[r], from[r], sizeof(double) * kSize);
    }
  }
}

// The loops of the many-matrix forms, once their arguments are taken: the
// one-matrix operations' steps node by node, the processor path chosen once
// for the whole loop instead of once a node. Each product goes through one
// copy of its instructions, formProductPlain or formProductAvx itself, for
// the reason formProductPlain gives.
using ProductCode = void (*)(const double* const*, const double* const*, double* const*);

template <ProductCode formProductOn>
void worldMatricesWith(Matrix* const* world, std::size_t count, const Matrix* const* local,
                       const std::int32_t* parents) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = parents[i];
    if (parent < 0) {
      copyRows(local[i], world[i]);
    } else {
      formProductOn(detail::RowAccess::rows(*world[parent]), detail::RowAccess::rows(*local[i]),
                    world[i]->getContent());
    }
  }
}

template <ProductCode formProductOn>
void productsWith(Matrix* const* out, std::size_t count, const Matrix* const* left,
                  const Matrix* const* right) {
  for (std::size_t i = 0; i < count; ++i) {
    formProductOn(detail::RowAccess::rows(*left[i]), detail::RowAccess::rows(*right[i]),
                  out[i]->getContent());
  }
}

}  // namespace

bool Matrix::setPoses(Matrix* const* matrices, std::size_t count, const double* translations,
                      const double* rotations, const double* scales) {
  return writeAllPoses(detail::kWidest, matrices, count, translations, rotations, scales);
}

bool Matrix::setPoses(Matrix* const* matrices, std::size_t count, const float* translations,
                      const float* rotations, const float* scales) {
  return writeAllPoses(detail::kWidest, matrices, count, translations, rotations, scales);
}

bool Matrix::setWorldMatrices(Matrix* const* world, std::size_t count, const Matrix* const* local,
                              const std::int32_t* parents) {
  return detail::worldMatricesOn(detail::kWidest, world, count, local, parents);
}

bool Matrix::setProducts(Matrix* const* out, std::size_t count, const Matrix* const* left,
                         const Matrix* const* right) {
  return detail::productsOn(detail::kWidest, out, count, left, right);
}

namespace detail {

bool floatsOn(Path path, const Matrix* const* matrices, std::size_t count, float* values) {
  return writeAllColumnMajor(path, matrices, count, values);
}

bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const double* translations,
             const double* rotations, const double* scales) {
  return writeAllPoses(path, matrices, count, translations, rotations, scales);
}

bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const float* translations,
             const float* rotations, const float* scales) {
  return writeAllPoses(path, matrices, count, translations, rotations, scales);
}

bool worldMatricesOn(Path path, Matrix* const* world, std::size_t count, const Matrix* const* local,
                     const std::int32_t* parents) {
  if (count == 0) {
    return true;
  }
  if (!worldArgumentsTaken(world, count, local, parents)) {
    return false;
  }
#ifdef TRANSFORM_PRODUCT_AVX
  if (mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(worldMatrices, Path::avx);
    worldMatricesWith<formProductAvx>(world, count, local, parents);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(worldMatrices, Path::plain);
  worldMatricesWith<formProductPlain>(world, count, local, parents);
  return true;
}

bool productsOn(Path path, Matrix* const* out, std::size_t count, const Matrix* const* left,
                const Matrix* const* right) {
  if (count == 0) {
    return true;
  }
  if (!productArgumentsTaken(out, count, left, right)) {
    return false;
  }
#ifdef TRANSFORM_PRODUCT_AVX
  if (mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(products, Path::avx);
    productsWith<formProductAvx>(out, count, left, right);
    return true;
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(products, Path::plain);
  productsWith<formProductPlain>(out, count, left, right);
  return true;
}

}  // namespace detail

namespace detail {

void productOn(Path path, const Matrix& left, const Matrix& right, double (&product)[4][4]) {
  double* const out[kSize] = {product[0], product[1], product[2], product[3]};
  formProduct(path, RowAccess::rows(left), RowAccess::rows(right), out);
}

}  // namespace detail

}  // namespace xform
