// The normal matrix: the inverse transpose of the linear 3x3 block, which
// carries surface normals so that they stay perpendicular to the transformed
// surface under non-uniform scales and shears.

#include <cmath>

#include "transform/matrix.h"

Matrix* Matrix::getNormalMatrix() const {
  // The block is scaled by a power of two (exact) so that its largest entry
  // lies in [1, 2): the cofactors and the determinant can then neither
  // overflow nor lose everything to underflow merely because the entries are
  // huge or tiny. The inverse transpose of s B is the one of B divided by s.
  double largest = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double entry = rowTable[r][c];
      if (!std::isfinite(entry)) {
        return nullptr;
      }
      largest = std::fmax(largest, std::fabs(entry));
    }
  }
  if (largest == 0.0) {
    return nullptr;
  }
  const int exponent = std::ilogb(largest);
  double b[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      b[r][c] = std::scalbn(rowTable[r][c], -exponent);
    }
  }
  // The inverse transpose is the cofactor matrix over the determinant.
  double cofactor[3][3];
  for (int r = 0; r < 3; ++r) {
    const int r1 = (r + 1) % 3;
    const int r2 = (r + 2) % 3;
    for (int c = 0; c < 3; ++c) {
      const int c1 = (c + 1) % 3;
      const int c2 = (c + 2) % 3;
      cofactor[r][c] = b[r1][c1] * b[r2][c2] - b[r1][c2] * b[r2][c1];
    }
  }
  const double determinant =
      b[0][0] * cofactor[0][0] + b[0][1] * cofactor[0][1] + b[0][2] * cofactor[0][2];
  if (determinant == 0.0 || !std::isfinite(determinant)) {
    return nullptr;
  }
  double normal[4][4] = {
      {0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double entry = std::scalbn(cofactor[r][c] / determinant, -exponent);
      if (!std::isfinite(entry)) {
        return nullptr;
      }
      normal[r][c] = entry;
    }
  }
  return new Matrix(normal);
}
