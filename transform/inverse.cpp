// The determinant and the inverse: the one place where the entries' scale
// matters, so both work on rows and columns scaled to a safe size where
// needed.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "transform/counting.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

#if TRANSFORM_WIDE_PATHS
#include <immintrin.h>
#endif

namespace xform {

namespace {

constexpr int kSize = 4;

bool isAffine(const double* const* rows) {
  return rows[3][0] == 0.0 && rows[3][1] == 0.0 && rows[3][2] == 0.0 && rows[3][3] == 1.0;
}

// A power of two 2^-exponent, applied as two factors so that neither leaves
// the double range even for subnormal sizes. Multiplying by it rounds
// nothing unless the product leaves the range.
struct PowerOfTwo {
  double apply(double x) const { return x * first * second; }

  int exponent = 0;
  double first = 1.0;
  double second = 1.0;
};

// Whether x is 0 or its size lies in [2^-200, 2^200] (infinities and NaN do
// not). The bits of |x| are ordered as |x| is, so one unsigned comparison
// tests the range.
inline bool isZeroOrSafe(double x) {
  constexpr std::uint64_t kLow = 0x3370000000000000;   // 2^-200
  constexpr std::uint64_t kHigh = 0x4c70000000000000;  // 2^200
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t size = bits & 0x7fffffffffffffff;
  return size == 0 || size - kLow <= kHigh - kLow;
}

// isZeroOrSafe's bounds as doubles, for the tests below that compare sizes
// several at a time.
constexpr double kSafeLow = 0x1p-200;
constexpr double kSafeHigh = 0x1p200;

// isZeroOrSafe for every entry of the leading n x n block (n is 3 or 4).
#if defined(__GNUC__)
// Two entries at a time, as doubles: the sizes compare as their bits do, NaN
// failing every comparison, so this is the same test in a quarter of the
// instructions, which counts in a call as short as an inverse.
template <int n>
bool blockIsZeroOrSafe(const double* const* rows) {
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  using Mask = long long __attribute__((vector_size(2 * sizeof(double))));
  const Mask magnitudeBits = {0x7fffffffffffffff, 0x7fffffffffffffff};
  const Pair low = {kSafeLow, kSafeLow};
  const Pair high = {kSafeHigh, kSafeHigh};
  Mask safe = {-1, -1};
  const auto check = [&](Pair entries) {
    const Pair size = reinterpret_cast<Pair>(reinterpret_cast<Mask>(entries) & magnitudeBits);
    safe &= (size == Pair{}) | ((size >= low) & (size <= high));
  };
  for (int r = 0; r < n; ++r) {
    const double* entries = rows[r];
    check(Pair{entries[0], entries[1]});
    check(Pair{entries[2], n == kSize ? entries[3] : 0.0});
  }
  return (safe[0] & safe[1]) != 0;
}
#else
template <int n>
bool blockIsZeroOrSafe(const double* const* rows) {
  bool safe = true;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      safe = isZeroOrSafe(rows[r][c]) && safe;
    }
  }
  return safe;
}
#endif

// The power of two that brings `largest` into [0.5, 1), when a product of up
// to four entries of that size could overflow or underflow (largest outside
// [2^-200, 2^200]); false, and no scaling, otherwise. Sizes of 0 or infinity
// (NaN is passed over) are left alone.
bool scaleFor(double largest, PowerOfTwo& scale) {
  if (isZeroOrSafe(largest) || !(largest <= DBL_MAX)) {
    return false;
  }
  std::frexp(largest, &scale.exponent);
  scale.first = std::ldexp(1.0, -(scale.exponent / 2));
  scale.second = std::ldexp(1.0, -(scale.exponent - scale.exponent / 2));
  return true;
}

// The leading n x n block of a matrix, S = R M C: each row and then each
// column scaled by a power of two where its size calls for it (scaleFor), so
// that products of entries overflow or underflow only where entries of one row lie far apart (an
// entry 2^800 or more below its row's largest can lose bits before its column is scaled). Powers
// of two round nothing, so the results are
// the same doubles the unscaled arithmetic would give wherever that stays in range, and products of
// small integers stay exact. det M = det S / (det R det C), and M^-1 = C S^-1 R: entry (i, j) of
// the inverse takes column i's factor and row j's.
struct ScaledBlock {
  // Inlined into each caller, which then drops what it does not read.
  TRANSFORM_ALWAYS_INLINE ScaledBlock(const double* const* rows, int n) {
    for (int r = 0; r < n; ++r) {
      row[r] = rows[r];
    }
    // Most matrices need no scaling: every entry is 0 or of a safe size. One
    // pass tells, and it fails for infinities and NaN too.
    if (!(n == kSize ? blockIsZeroOrSafe<kSize>(rows) : blockIsZeroOrSafe<3>(rows))) {
      scaleRowsThenColumns(rows, n);
    }
  }

  // Entry (i, j) of the scaled block's inverse, made an entry of the
  // block's inverse.
  double unscaled(int i, int j, double value) const {
    return columnScale[i].apply(rowScale[j].apply(value));
  }
  double up(double determinant) const {
    return exponentSum == 0 ? determinant : std::ldexp(determinant, exponentSum);
  }
  // Row i of the scaled block's adjugate times the offsets in column 3 of
  // rows, the offsets scaled as their rows were and brought below 1 by one
  // power of two; what remains to scale by, with column i's factor, goes to
  // exponent. No product or partial sum leaves the double range on the way,
  // so infinities cannot meet as inf - inf.
  double offsetProduct(int i, const double (&adjugateRow)[3], const double* const* rows,
                       int& exponent) const {
    int largest = INT_MIN;
    for (int c = 0; c < 3; ++c) {
      if (rows[c][3] != 0.0) {
        int size = 0;
        std::frexp(rows[c][3], &size);
        largest = std::max(largest, size - rowScale[c].exponent);
      }
    }
    exponent = 0;
    if (largest == INT_MIN) {
      return 0.0;  // every offset 0
    }
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
      if (rows[c][3] != 0.0) {
        sum += adjugateRow[c] * std::ldexp(rows[c][3], -rowScale[c].exponent - largest);
      }
    }
    exponent = largest - columnScale[i].exponent;
    return sum;
  }

  // Whether every entry of the block is finite.
  bool finite = true;
  // The block's rows: the matrix's own, or scaled copies.
  const double* row[kSize] = {};
  bool scaled = false;

 private:
  void scaleRowsThenColumns(const double* const* rows, int n) {
    // A plain comparison passes over NaN entries, as fmax would, without a
    // call per entry.
    for (int r = 0; r < n; ++r) {
      double largest = 0.0;
      for (int c = 0; c < n; ++c) {
        const double size = std::fabs(rows[r][c]);
        largest = size > largest ? size : largest;
        finite = finite && size <= DBL_MAX;  // false for infinities and NaN
      }
      if (scaleFor(largest, rowScale[r])) {
        for (int c = 0; c < n; ++c) {
          ownRow(r, n)[c] = rowScale[r].apply(rows[r][c]);
        }
        exponentSum += rowScale[r].exponent;
        scaled = true;
      }
    }
    // Rows scaled alone leave a small entry beside a large one as it was;
    // its column then brings it up.
    for (int c = 0; c < n; ++c) {
      double largest = 0.0;
      for (int r = 0; r < n; ++r) {
        const double size = std::fabs(row[r][c]);
        largest = size > largest ? size : largest;
      }
      if (scaleFor(largest, columnScale[c])) {
        for (int r = 0; r < n; ++r) {
          ownRow(r, n)[c] = columnScale[c].apply(row[r][c]);
        }
        exponentSum += columnScale[c].exponent;
        scaled = true;
      }
    }
  }

  // Row r as a copy of this block's own, made on first need.
  double* ownRow(int r, int n) {
    if (row[r] != scaledRows[r]) {
      for (int c = 0; c < n; ++c) {
        scaledRows[r][c] = row[r][c];
      }
      row[r] = scaledRows[r];
    }
    return scaledRows[r];
  }

  double scaledRows[kSize][kSize];
  PowerOfTwo rowScale[kSize];
  PowerOfTwo columnScale[kSize];
  int exponentSum = 0;
};

// The 3x3 cofactors of the leading block of an affine matrix, transposed:
// its inverse times its determinant.
struct Affine {
  explicit Affine(const ScaledBlock& s) {
    const double* const* a = s.row;
    adjugate[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    adjugate[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adjugate[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adjugate[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    adjugate[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adjugate[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adjugate[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    adjugate[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adjugate[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    determinant = a[0][0] * adjugate[0][0] + a[0][1] * adjugate[1][0] + a[0][2] * adjugate[2][0];
  }
  double adjugate[3][3];
  double determinant;
};

// Expansion by the 2x2 minors of rows 0-1 (lower) and rows 2-3 (upper).
struct General {
  explicit General(const ScaledBlock& s) {
    const double* const* a = s.row;
    const double s0 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double s1 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
    const double s2 = a[0][0] * a[1][3] - a[0][3] * a[1][0];
    const double s3 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    const double s4 = a[0][1] * a[1][3] - a[0][3] * a[1][1];
    const double s5 = a[0][2] * a[1][3] - a[0][3] * a[1][2];
    const double c0 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
    const double c1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
    const double c2 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
    const double c3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
    const double c4 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
    const double c5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
    determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    adjugate[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    adjugate[0][1] = a[0][2] * c4 - a[0][1] * c5 - a[0][3] * c3;
    adjugate[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    adjugate[0][3] = a[2][2] * s4 - a[2][1] * s5 - a[2][3] * s3;
    adjugate[1][0] = a[1][2] * c2 - a[1][0] * c5 - a[1][3] * c1;
    adjugate[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    adjugate[1][2] = a[3][2] * s2 - a[3][0] * s5 - a[3][3] * s1;
    adjugate[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    adjugate[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    adjugate[2][1] = a[0][1] * c2 - a[0][0] * c4 - a[0][3] * c0;
    adjugate[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    adjugate[2][3] = a[2][1] * s2 - a[2][0] * s4 - a[2][3] * s0;
    adjugate[3][0] = a[1][1] * c1 - a[1][0] * c3 - a[1][2] * c0;
    adjugate[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    adjugate[3][2] = a[3][1] * s1 - a[3][0] * s3 - a[3][2] * s0;
    adjugate[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
  }
  double adjugate[kSize][kSize];
  double determinant;
};

// Division by a determinant, as one reciprocal and a product per entry.
// Below 2^-1024 the reciprocal overflows, and an entry of 0 would come out
// 0 x inf = NaN; such a determinant divides each entry instead.
struct DivideBy {
  explicit DivideBy(double determinant)
      : divisor(determinant), reciprocal(1.0 / determinant), overflows(std::isinf(reciprocal)) {}
  double operator()(double x) const { return overflows ? x / divisor : x * reciprocal; }

  double divisor;
  double reciprocal;
  bool overflows;
};

}  // namespace

double Matrix::getDeterminant() const {
  if (isAffine(rowTable)) {
    const ScaledBlock block(rowTable, 3);
    return block.up(Affine(block).determinant);
  }
  const ScaledBlock block(rowTable, kSize);
  return block.up(General(block).determinant);
}

namespace {

Matrix* inversePlain(const double* const* rowTable) {
  double inverse[kSize][kSize];
  if (isAffine(rowTable)) {
    // [A t; 0 1] inverts to [A^-1, -A^-1 t; 0 1]: row 3 is set, not computed,
    // so it comes out exactly +0 +0 +0 +1.
    const ScaledBlock block(rowTable, 3);
    const double offsets = rowTable[0][3] * 0.0 + rowTable[1][3] * 0.0 + rowTable[2][3] * 0.0;
    if (!block.finite || offsets != 0.0) {
      return nullptr;  // x * 0 is NaN exactly when x is infinite or NaN
    }
    const Affine affine(block);
    if (affine.determinant == 0.0) {
      return nullptr;
    }
    const DivideBy divide(affine.determinant);
    for (int r = 0; r < 3; ++r) {
      double moved = 0.0;
      for (int c = 0; c < 3; ++c) {
        inverse[r][c] = block.unscaled(r, c, divide(affine.adjugate[r][c]));
        // A zero offset moves nothing, even where the block's inverse
        // overflows to an infinity, whose product with 0 would be NaN;
        // anywhere else the +-0 term it skips changes no bit of the sum.
        if (rowTable[c][3] != 0.0) {
          moved += inverse[r][c] * rowTable[c][3];
        }
      }
      if (!std::isfinite(moved)) {
        // A product or partial sum beyond the double range: formed again
        // with the division and the scaling left to the end, the sum holds
        // the true value wherever that is in range, else an infinity.
        int exponent = 0;
        const double sum = block.offsetProduct(r, affine.adjugate[r], rowTable, exponent);
        const double rescaled = std::ldexp(divide(sum), exponent);
        moved = std::isnan(rescaled) ? moved : rescaled;
      }
      inverse[r][3] = 0.0 - moved;  // never -0
      inverse[3][r] = 0.0;
    }
    inverse[3][3] = 1.0;
  } else {
    const ScaledBlock block(rowTable, kSize);
    if (!block.finite) {
      return nullptr;
    }
    const General general(block);
    if (general.determinant == 0.0) {
      return nullptr;
    }
    const DivideBy divide(general.determinant);
    for (int r = 0; r < kSize; ++r) {
      for (int c = 0; c < kSize; ++c) {
        inverse[r][c] = divide(general.adjugate[r][c]);
      }
    }
    if (block.scaled) {
      for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
          inverse[r][c] = block.unscaled(r, c, inverse[r][c]);
        }
      }
    }
  }
  return new Matrix(inverse);
}

#if TRANSFORM_WIDE_PATHS

#define TRANSFORM_AVX2 __attribute__((target("avx2")))

// The lanes of a and b alternately: a's in lanes 0 and 2, b's in 1 and 3.
TRANSFORM_AVX2 inline __m256d alternate(__m256d a, __m256d b) {
  return _mm256_blend_pd(a, b, 0b1010);
}

// The inverse of a general matrix whose entries are all 0 or of a safe size,
// as the plain path forms it when no scaling is needed: every product, sum
// and difference below is one of General's, lane by lane, with x - y as
// x + (-y), which IEEE arithmetic defines it to be. Safe sizes keep every
// product and sum finite, so no NaN can come out with another payload.
// False, writing nothing, for any other matrix: the plain path takes it.
TRANSFORM_AVX2 bool inverseAvx2(const double* const* rows, detail::Table& inverse) {
  const __m256d r0 = _mm256_loadu_pd(rows[0]);
  const __m256d r1 = _mm256_loadu_pd(rows[1]);
  const __m256d r2 = _mm256_loadu_pd(rows[2]);
  const __m256d r3 = _mm256_loadu_pd(rows[3]);
  if (isAffine(rows)) {
    return false;
  }
  // blockIsZeroOrSafe, a row to a register.
  const __m256d magnitudeBits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256d low = _mm256_set1_pd(kSafeLow);
  const __m256d high = _mm256_set1_pd(kSafeHigh);
  const __m256d zero = _mm256_setzero_pd();
  __m256d safe = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (const __m256d row : {r0, r1, r2, r3}) {
    const __m256d size = _mm256_and_pd(row, magnitudeBits);
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(size, low, _CMP_GE_OQ), _mm256_cmp_pd(size, high, _CMP_LE_OQ));
    safe = _mm256_and_pd(safe, _mm256_or_pd(_mm256_cmp_pd(size, zero, _CMP_EQ_OQ), inRange));
  }
  if (_mm256_movemask_pd(safe) != 0b1111) {
    return false;
  }

  // column[j] = (a1j, a0j, a3j, a2j): column j with the rows of each pair
  // swapped, from which every operand below is one blend away.
  const __m256d t01 = _mm256_unpacklo_pd(r1, r0);  // a10 a00 a12 a02
  const __m256d t23 = _mm256_unpacklo_pd(r3, r2);  // a30 a20 a32 a22
  const __m256d u01 = _mm256_unpackhi_pd(r1, r0);  // a11 a01 a13 a03
  const __m256d u23 = _mm256_unpackhi_pd(r3, r2);  // a31 a21 a33 a23
  const __m256d column[4] = {
      _mm256_permute2f128_pd(t01, t23, 0x20),
      _mm256_permute2f128_pd(u01, u23, 0x20),
      _mm256_permute2f128_pd(t01, t23, 0x31),
      _mm256_permute2f128_pd(u01, u23, 0x31),
  };
  // minor[k] = (ck, ck, sk, sk), General's 2x2 minors of rows 2-3 (c) and
  // rows 0-1 (s) over the column pair k: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
  constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  __m256d minor[6];
  for (int k = 0; k < 6; ++k) {
    const __m256d first = column[kPairs[k][0]];
    const __m256d second = column[kPairs[k][1]];
    // (a2i, a2i, a0i, a0i) and (a3j, a3j, a1j, a1j)
    const __m256d upperI = _mm256_permute4x64_pd(first, _MM_SHUFFLE(1, 1, 3, 3));
    const __m256d lowerJ = _mm256_permute4x64_pd(second, _MM_SHUFFLE(0, 0, 2, 2));
    const __m256d upperJ = _mm256_permute4x64_pd(second, _MM_SHUFFLE(1, 1, 3, 3));
    const __m256d lowerI = _mm256_permute4x64_pd(first, _MM_SHUFFLE(0, 0, 2, 2));
    minor[k] = _mm256_sub_pd(_mm256_mul_pd(upperI, lowerJ), _mm256_mul_pd(upperJ, lowerI));
  }

  // Lane 2 of minor[k] x (its partner with halves swapped) is sk x c(5-k),
  // lane 0 is ck x s(5-k): the six terms of the determinant.
  double terms[3][4];
  for (int k = 0; k < 3; ++k) {
    const __m256d partner = _mm256_permute2f128_pd(minor[5 - k], minor[5 - k], 0x01);
    _mm256_storeu_pd(terms[k], _mm256_mul_pd(minor[k], partner));
  }
  // s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0, in General's order.
  const double determinant =
      terms[0][2] - terms[1][2] + terms[2][2] + terms[2][0] - terms[1][0] + terms[0][0];
  if (determinant == 0.0) {
    return false;
  }
  // A nonzero determinant of safe entries is at least 2^-960 or so in size,
  // so its reciprocal is finite: DivideBy would multiply too.
  const double reciprocal = 1.0 / determinant;

  // Row r of the adjugate is (p1 p2 - q1 q2) +- t1 t2 lane by lane, the
  // signs of the last term alternating.
  struct AdjugateRow {
    int p1[2];        // columns blended as alternate(column[p1[0]], column[p1[1]])
    int p2[2];        // minors blended as alternate(minor[p2[0]], minor[p2[1]])
    int t1;           // column of the last term
    int t2;           // minor of the last term
    bool minusFirst;  // the last term is subtracted in lanes 0 and 2
  };
  constexpr AdjugateRow kRows[4] = {
      {{1, 2}, {5, 4}, 3, 3, false},
      {{2, 0}, {2, 5}, 3, 1, true},
      {{0, 1}, {4, 2}, 3, 0, false},
      {{1, 0}, {1, 3}, 2, 0, true},
  };
  const __m256d minusEven = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  const __m256d minusOdd = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  const __m256d scale = _mm256_set1_pd(reciprocal);
  for (int r = 0; r < 4; ++r) {
    const AdjugateRow& row = kRows[r];
    const __m256d p = _mm256_mul_pd(alternate(column[row.p1[0]], column[row.p1[1]]),
                                    alternate(minor[row.p2[0]], minor[row.p2[1]]));
    const __m256d q = _mm256_mul_pd(alternate(column[row.p1[1]], column[row.p1[0]]),
                                    alternate(minor[row.p2[1]], minor[row.p2[0]]));
    const __m256d t = _mm256_xor_pd(_mm256_mul_pd(column[row.t1], minor[row.t2]),
                                    row.minusFirst ? minusEven : minusOdd);
    _mm256_storeu_pd(inverse[r], _mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(p, q), t), scale));
  }
  return true;
}

#undef TRANSFORM_AVX2

#endif

}  // namespace

namespace detail {

Matrix* inverseOn(Path path, const Matrix& m) {
  const double* const* rows = RowAccess::rows(m);
#if TRANSFORM_WIDE_PATHS
  Table inverse;
  if (mayUse(path, Path::avx2) && inverseAvx2(rows, inverse)) {
    TRANSFORM_COUNT_CODE(inverse, Path::avx2);
    return new Matrix(inverse);
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(inverse, Path::plain);
  return inversePlain(rows);
}

}  // namespace detail

Matrix* Matrix::getInverse() const { return detail::inverseOn(detail::kWidest, *this); }

namespace {

// The entries getNormalMatrix gives, into normal; false where it gives
// nullptr. The inverse transpose of the 3x3 block, formed as getInverse forms
// an affine matrix's block (with the same scaling), read transposed.
bool normalInto(const double* const* rows, detail::Table& normal) {
  const ScaledBlock block(rows, 3);
  if (!block.finite) {
    return false;
  }
  const Affine affine(block);
  if (affine.determinant == 0.0) {
    return false;
  }
  const DivideBy divide(affine.determinant);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      normal[r][c] = block.unscaled(c, r, divide(affine.adjugate[c][r]));
      if (!std::isfinite(normal[r][c])) {
        return false;  // beyond the double range
      }
    }
    normal[r][3] = 0.0;
    normal[3][r] = 0.0;
  }
  normal[3][3] = 1.0;
  return true;
}

}  // namespace

Matrix* Matrix::getNormalMatrix() const {
  detail::Table normal;
  if (!normalInto(rowTable, normal)) {
    return nullptr;
  }
  return new Matrix(normal);
}

bool Matrix::setNormalMatrix(const Matrix* model) {
  // Formed in full before anything is written, so model may be this matrix.
  detail::Table normal;
  if (model == nullptr || !normalInto(model->rowTable, normal)) {
    return false;
  }
  detail::writeRows(normal, rowTable);
  return true;
}

}  // namespace xform
