#ifndef TRANSFORM_TESTS_TEST_SUPPORT_H
#define TRANSFORM_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runnablePaths.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

namespace xform::detail {

// A path prints as its name in failure messages and test names.
inline void PrintTo(Path path, std::ostream* out) { *out << nameOf(path); }

}  // namespace xform::detail

namespace testing_support {

using Table = double[4][4];
using MatrixPtr = std::unique_ptr<Matrix>;

// The demo's two tables and their products in both orders.
constexpr Table kTableA = {{4, 0, 8, 1}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}};
constexpr Table kTableB = {{2, 0, 8, 1}, {0, 3, 0, 0}, {0, 4, 6, 7}, {1, 1, 6, 1}};
constexpr Table kAB = {{9, 33, 86, 61}, {0, 15, 0, 0}, {7, 31, 78, 49}, {3, 4, 14, 2}};
constexpr Table kBA = {{9, 1, 64, 59}, {0, 15, 0, 0}, {7, 27, 36, 49}, {5, 6, 44, 44}};
constexpr Table kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Two tables whose product terms are inexact: in every column of the
// product, some entry changes if its terms are fused into multiply-adds.
constexpr Table kInexactLeft = {{0.1, 0.2, 0.3, 0.7},
                                {1.0 / 3, 2.0 / 3, 1e-3, 5.5e-2},
                                {-0.9, 0.45, 0.0625, 1.1},
                                {3.3, -2.7, 0.15, 0.6}};
constexpr Table kInexactRight = {{0.7, 0.3, 0.11, 0.13},
                                 {0.9, -0.17, 0.19, 1.0 / 7},
                                 {0.23, 0.29, -0.31, 0.37},
                                 {0.41, 0.43, 0.47, -0.53}};

// Entry (i, j) of left x right as the library promises it: each term rounded
// to double on its own (a volatile store cannot be fused into a multiply-add,
// whatever the compiler's contraction setting), then added in order k = 0..3
// from +0.0. fused = true fuses every term instead, to show that a table
// tells the two apart.
inline double productEntry(const Table& left, const Table& right, int i, int j,
                           bool fused = false) {
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (fused) {
      sum = std::fma(left[i][k], right[k][j], sum);
    } else {
      volatile double term = left[i][k] * right[k][j];
      sum = sum + term;
    }
  }
  return sum;
}

inline MatrixPtr makeMatrix(const Table& values) { return std::make_unique<Matrix>(values); }

inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double fromBits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Equal bit for bit: tells 0 from -0, and accepts only the very same NaN.
inline bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b); }

// Whether the same code gives a NaN the same sign and payload every time it
// runs. Not under WebAssembly, which leaves them to the engine: Node's
// baseline and optimising compilers can order a sum's operands differently,
// so a call gives one NaN before the code is optimised and another after.
#ifdef __EMSCRIPTEN__
constexpr bool kNanBitsRepeat = false;
#else
constexpr bool kNanBitsRepeat = true;
#endif

// Equal bit for bit, or both NaN: how processor paths must agree, since the
// order of a product's operands decides a NaN's sign and payload.
inline bool sameBitsOrBothNaN(double a, double b) {
  return sameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

inline ::testing::AssertionResult entriesAre(const Matrix& m, const Table& expected) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!sameBits(m.getPosition(r, c), expected[r][c])) {
        return ::testing::AssertionFailure()
               << "entry (" << r << ", " << c << ") is " << m.getPosition(r, c) << ", expected "
               << expected[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every entry of actual has the bits of expected's.
inline ::testing::AssertionResult sameEntries(const Matrix& actual, const Matrix& expected) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double a = actual.getPosition(r, c);
      const double e = expected.getPosition(r, c);
      if (!sameBits(a, e)) {
        return ::testing::AssertionFailure()
               << "entry (" << r << ", " << c << ") is " << a << " (bits " << std::hex << bitsOf(a)
               << "), expected " << e << " (bits " << bitsOf(e) << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool allFinite(const Matrix& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(m.getPosition(r, c))) {
        return false;
      }
    }
  }
  return true;
}

// getTranslation(t) x (getRotation(radians, axis) x getScale(s, 0, 0, 0)),
// each product by multiplyMatrix: the pose setPose writes and decompose
// takes apart. nullptr where getRotation refuses the axis.
inline MatrixPtr poseMatrix(const double (&t)[3], double radians, const double (&axis)[3],
                            const double (&s)[3]) {
  MatrixPtr rotation(Matrix::getRotation(radians, axis[0], axis[1], axis[2]));
  if (!rotation) {
    return nullptr;
  }
  MatrixPtr translation(Matrix::getTranslation(t[0], t[1], t[2]));
  MatrixPtr scale(Matrix::getScale(s[0], s[1], s[2], 0, 0, 0));
  MatrixPtr turned(rotation->multiplyMatrix(scale.get()));
  return MatrixPtr(translation->multiplyMatrix(turned.get()));
}

inline ::testing::AssertionResult entriesNear(const Matrix& m, const Table& expected,
                                              double tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!(std::fabs(m.getPosition(r, c) - expected[r][c]) <= tolerance)) {
        return ::testing::AssertionFailure()
               << "entry (" << r << ", " << c << ") is " << m.getPosition(r, c) << ", expected "
               << expected[r][c] << " within " << tolerance;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A string buffer that counts the flushes that reach it.
struct CountingBuffer : std::stringbuf {
  int flushes = 0;
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

// Captures std::cout by swapping its stream buffer, and counts the flushes
// that reach the buffer.
class CoutCapture {
 public:
  CoutCapture() : saved_(std::cout.rdbuf(&buffer_)) {}
  ~CoutCapture() { std::cout.rdbuf(saved_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

  std::string text() const { return buffer_.str(); }
  int flushes() const { return buffer_.flushes; }

 private:
  CountingBuffer buffer_;
  std::streambuf* saved_;
};

inline std::string printed(const Matrix& m) {
  CoutCapture capture;
  m.printMatrix();
  return capture.text();
}

}  // namespace testing_support

#endif  // TRANSFORM_TESTS_TEST_SUPPORT_H
