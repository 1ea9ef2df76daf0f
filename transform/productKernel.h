#ifndef TRANSFORM_PRODUCT_KERNEL_H
#define TRANSFORM_PRODUCT_KERNEL_H

// Internal: the 4x4 product behind Matrix::multiplyMatrix (and getLookAt),
// and the chain product behind stackMatrix::concatenate, which gives the
// same bits as a chain of the first (see ChainProduct).

#include <cstring>

#include "transform/matrix.h"

namespace xform::detail {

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

#if defined(__GNUC__)
#define TRANSFORM_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TRANSFORM_ALWAYS_INLINE inline
#endif

// Writes table over a matrix's rows. Every input has been read by then, so
// the table may have been formed from these very rows: the in-place
// operations form their result in full first, then write it here. Spelled
// out row by row, so the table can stay in registers.
TRANSFORM_ALWAYS_INLINE void writeRows(const Table& table, double* const* rows) {
  std::memcpy(rows[0], table[0], sizeof table[0]);
  std::memcpy(rows[1], table[1], sizeof table[1]);
  std::memcpy(rows[2], table[2], sizeof table[2]);
  std::memcpy(rows[3], table[3], sizeof table[3]);
}

// The running product of a chain, acc = left x acc one matrix at a time,
// with each entry's sum started from its k = 0 term instead of +0.0: one
// dependent addition less per step. finish() then adds +0.0 to every entry.
//
// Why that equals a chain of multiplyInto steps bit for bit: 0 + t equals t
// except that -0 becomes +0, so the two sums differ at most in the sign of a
// zero result (x + 0 and x - 0 are x for any nonzero x, and infinities and
// NaNs pass through zeros alike). A running product that differs only in
// signs of zeros gives terms that differ only in signs of zeros, so every
// later sum again differs at most there. A sum started from +0.0 is never -0,
// so the final +0.0, which turns -0 into +0 and changes nothing else, makes
// the two equal. (Only a NaN's sign or payload could still differ, and
// operand order decides those anyway.)
class ChainProduct {
 public:
  explicit ChainProduct(const Table& start) { std::memcpy(acc, start, sizeof acc); }

  TRANSFORM_ALWAYS_INLINE void multiplyOnLeft(const double* const* left) {
    // Entry (i, j) is left[i][0] * acc[0][j] + ... + left[i][3] * acc[3][j],
    // added in that order; row i of the product is one such sum of rows.
    Row next[4];
    for (int i = 0; i < 4; ++i) {
      const double* l = left[i];
      next[i] = l[0] * acc[0];
      next[i] += l[1] * acc[1];
      next[i] += l[2] * acc[2];
      next[i] += l[3] * acc[3];
    }
    std::memcpy(acc, next, sizeof acc);
  }

  TRANSFORM_ALWAYS_INLINE void finish(Table& out) {
    for (Row& row : acc) {
      row += Row{};
    }
    std::memcpy(out, acc, sizeof acc);
  }

 private:
#if defined(__GNUC__)
  // A row as one value of a GCC and Clang vector extension, so the running
  // product lives in vector registers of whatever width the target has;
  // element by element the arithmetic is the scalar one.
  using Row = double __attribute__((vector_size(4 * sizeof(double))));
#else
  struct Row {
    double v[4];
    friend Row operator*(double a, const Row& b) {
      return Row{{a * b.v[0], a * b.v[1], a * b.v[2], a * b.v[3]}};
    }
    Row& operator+=(const Row& b) {
      for (int j = 0; j < 4; ++j) {
        v[j] += b.v[j];
      }
      return *this;
    }
  };
#endif

  Row acc[4];
};

}  // namespace xform::detail

#endif  // TRANSFORM_PRODUCT_KERNEL_H
