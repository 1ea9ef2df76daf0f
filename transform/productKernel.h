#ifndef TRANSFORM_PRODUCT_KERNEL_H
#define TRANSFORM_PRODUCT_KERNEL_H

// Internal: the one 4x4 product used by Matrix::multiplyMatrix and
// stackMatrix::concatenate, so that both give bit-identical results.

#include "transform/matrix.h"

namespace transform_detail {

struct RowAccess {
  static const double* const* rows(const Matrix& m) { return m.rowTable; }
};

using Table = double[4][4];

// out = left x right, for anything indexable as x[row][column]: a row table
// or a local Table. Every entry starts at +0.0 (so a -0 sum comes back as 0)
// and adds its terms in the order k = 0, 1, 2, 3. The four entries of an
// output row are independent sums, which is what lets the compiler vectorise
// across columns without reordering any one sum. out must not alias right.
template <typename Left, typename Right>
inline void multiplyInto(const Left& left, const Right& right, Table& out) {
  for (int i = 0; i < 4; ++i) {
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double a = left[i][k];
      s0 += a * right[k][0];
      s1 += a * right[k][1];
      s2 += a * right[k][2];
      s3 += a * right[k][3];
    }
    out[i][0] = s0;
    out[i][1] = s1;
    out[i][2] = s2;
    out[i][3] = s3;
  }
}

// acc = left x acc, one step of a chain, with each entry's sum started from
// its k = 0 term instead of +0.0: one dependent addition less per step.
// Why a chain of these steps, finished by finishChain, equals the same chain
// of multiplyInto steps bit for bit: 0 + t equals t except that -0 becomes +0,
// so the two sums differ at most in the sign of a zero result (x + 0 and
// x - 0 are x for any nonzero x, and infinities and NaNs pass through zeros
// alike). A running product that differs only in signs of zeros gives terms
// that differ only in signs of zeros, so every later sum again differs at most
// there. A sum started from +0.0 is never -0, so adding +0.0 to each entry at
// the end, which turns -0 into +0 and changes nothing else, makes the two
// equal. (Only a NaN's sign or payload could still differ, and operand order
// decides those anyway.)
template <typename Left>
inline void multiplyOntoChain(const Left& left, Table& acc) {
  Table product;
  for (int i = 0; i < 4; ++i) {
    const double a0 = left[i][0];
    double s0 = a0 * acc[0][0];
    double s1 = a0 * acc[0][1];
    double s2 = a0 * acc[0][2];
    double s3 = a0 * acc[0][3];
    for (int k = 1; k < 4; ++k) {
      const double a = left[i][k];
      s0 += a * acc[k][0];
      s1 += a * acc[k][1];
      s2 += a * acc[k][2];
      s3 += a * acc[k][3];
    }
    product[i][0] = s0;
    product[i][1] = s1;
    product[i][2] = s2;
    product[i][3] = s3;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      acc[r][c] = product[r][c];
    }
  }
}

// Ends a chain of multiplyOntoChain steps: -0 entries become +0, as if every
// sum had started from +0.0.
inline void finishChain(Table& acc) {
  for (auto& row : acc) {
    for (double& entry : row) {
      entry += 0.0;
    }
  }
}

}  // namespace transform_detail

#endif  // TRANSFORM_PRODUCT_KERNEL_H
