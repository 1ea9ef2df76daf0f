#ifndef TRANSFORM_PRODUCT_KERNEL_H
#define TRANSFORM_PRODUCT_KERNEL_H

// Internal: the one 4x4 product used by Matrix::multiplyMatrix and
// stackMatrix::concatenate, so that both give bit-identical results.

namespace transform_detail {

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

}  // namespace transform_detail

#endif  // TRANSFORM_PRODUCT_KERNEL_H
