// Mirror of the inverse and the determinant: no bit-exact model short of
// restating them, so the checks are on their values within error bounds,
// with a reference formed in long double where its arithmetic reaches far
// beyond the double range (wideArithmetic), so that products of four entries
// of any size neither overflow nor underflow there.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

namespace fuzzing {

namespace {

using Wide = long double;

// The unit roundoff of double.
constexpr Wide kRoundoff = 0x1p-53L;

double at(const Entries& e, int r, int c) {
  return e[static_cast<std::size_t>(r) * 4 + static_cast<std::size_t>(c)];
}

// The largest row sum of magnitudes.
Wide normOf(const Entries& e) {
  Wide norm = 0.0L;
  for (std::size_t r = 0; r < 4; ++r) {
    Wide sum = 0.0L;
    for (std::size_t c = 0; c < 4; ++c) {
      sum += std::fabs(static_cast<Wide>(e[r * 4 + c]));
    }
    norm = std::max(norm, sum);
  }
  return norm;
}

// The determinant of the leading n x n block as the sum of its n! signed
// products (Leibniz), and the sum of their magnitudes, which bounds the
// rounding error of any evaluation that rounds each term's factors and
// sums a few times.
struct Reference {
  Reference(const Entries& e, int n) {
    int order[4] = {0, 1, 2, 3};
    do {
      int inversions = 0;
      Wide term = 1.0L;
      for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
          inversions += order[i] > order[j] ? 1 : 0;
        }
        term *= at(e, i, order[i]);
      }
      determinant += inversions % 2 == 0 ? term : -term;
      magnitude += std::fabs(term);
    } while (std::next_permutation(order, order + n));
  }
  Wide determinant = 0.0L;
  Wide magnitude = 0.0L;
};

// Whether the library scales a row or column whose largest magnitude is
// `largest`: outside [2^-200, 2^200], so that products of four such entries
// could leave the double range.
bool isScaled(Wide largest) {
  return largest != 0.0L && (largest < 0x1p-200L || largest > 0x1p200L);
}

// What may underflow within the scaled block, bounding how far the
// library's determinant of the leading n x n block may lie from the true one
// beyond a relative error of a few roundoffs on each term. Rows and columns
// are scaled by powers of two to a safe size (a row whose largest entry lies
// outside [2^-200, 2^200] to [0.5, 1), a column only ever up): a few hundred
// halves of 2^-1074, times entries of up to 2^200 that multiply them after,
// times the rows' scale factors (each at most twice the row's largest
// entry).
Wide underflowAllowance(const Entries& e, int n) {
  Wide rowFactors = 1.0L;
  for (int r = 0; r < n; ++r) {
    Wide largest = 0.0L;
    for (int c = 0; c < n; ++c) {
      largest = std::max(largest, std::fabs(static_cast<Wide>(at(e, r, c))));
    }
    if (isScaled(largest)) {
      rowFactors *= 2.0L * largest;
    }
  }
  return 0x1p-660L * rowFactors + 0x1p-1074L;
}

// Entries far below their row's largest (2^-400 and less) can meet in
// products that underflow even in the scaled block, and rows are scaled
// before columns, so an entry still further below is lost at once: the
// documented limit of the scaling, where neither the determinant nor the
// inverse is bounded.
bool hasEntryFarBelowItsRow(const Entries& e, int n) {
  for (int r = 0; r < n; ++r) {
    Wide largest = 0.0L;
    Wide smallest = HUGE_VALL;
    for (int c = 0; c < n; ++c) {
      const Wide entry = std::fabs(static_cast<Wide>(at(e, r, c)));
      largest = std::max(largest, entry);
      smallest = entry != 0.0L ? std::min(smallest, entry) : smallest;
    }
    if (smallest < 0x1p-400L * largest) {
      return true;
    }
  }
  return false;
}

// Whether some product of entries from distinct rows and columns (a factor
// of a term of the determinant or of a cofactor) comes below 2^-1000 in the
// block the library scales: each row and then each column whose largest
// entry lies outside [2^-200, 2^200] brought to [0.5, 1). Such a product
// loses bits to underflow, and in the inverse that loss is then multiplied
// by the ratio of two rows' scale factors, so the residual has no bound
// there even when no entry lies far below its own row's largest.
bool scaledProductUnderflows(const Entries& e, int n) {
  Wide block[4][4];
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      block[r][c] = at(e, r, c);
    }
  }
  // Rows first, then columns, as the library scales them.
  for (const bool byRow : {true, false}) {
    for (int i = 0; i < n; ++i) {
      Wide largest = 0.0L;
      for (int k = 0; k < n; ++k) {
        largest = std::max(largest, std::fabs(byRow ? block[i][k] : block[k][i]));
      }
      if (isScaled(largest)) {
        int exponent = 0;
        std::frexp(largest, &exponent);
        for (int k = 0; k < n; ++k) {
          Wide& entry = byRow ? block[i][k] : block[k][i];
          entry = std::ldexp(entry, -exponent);
        }
      }
    }
  }
  // Every product of two or more nonzero entries from distinct rows and
  // columns: each permutation's entries, over every subset of the rows.
  int order[4] = {0, 1, 2, 3};
  do {
    for (unsigned rows = 0; rows < (1U << n); ++rows) {
      Wide product = 1.0L;
      int factors = 0;
      for (int r = 0; r < n; ++r) {
        if (((rows >> r) & 1U) != 0U) {
          product *= std::fabs(block[r][order[r]]);
          ++factors;
        }
      }
      if (factors >= 2 && product != 0.0L && product < 0x1p-1000L) {
        return true;
      }
    }
  } while (std::next_permutation(order, order + n));
  return false;
}

void checkDeterminant(const Entries& e, bool affine, double determinant) {
  const int n = affine ? 3 : 4;
  bool finite = true;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      finite = finite && std::isfinite(at(e, r, c));
    }
  }
  if (!finite) {
    check(!std::isfinite(determinant), "getDeterminant with a NaN or infinity is NaN or +-inf");
    return;
  }
  check(!std::isnan(determinant), "getDeterminant of finite entries is not NaN");
  if (!wideArithmetic() || hasEntryFarBelowItsRow(e, n)) {
    return;
  }
  const Reference reference(e, n);
  const Wide tolerance = 32.0L * kRoundoff * reference.magnitude + underflowAllowance(e, n);
  const Wide largest = std::numeric_limits<double>::max();
  if (std::isinf(determinant)) {
    // Terms that cancel leave a sign within the rounding as likely as not.
    check(std::fabs(reference.determinant) + tolerance >= largest &&
              ((determinant > 0) == (reference.determinant > 0) ||
               std::fabs(reference.determinant) <= tolerance),
          "getDeterminant overflows only where the true value leaves the double range");
  } else {
    check(std::fabs(static_cast<Wide>(determinant) - reference.determinant) <= tolerance,
          "getDeterminant is the true value within rounding");
  }
}

// The permanent of |a| for the n x n matrix a (rows of 4 values): the sum
// of the magnitudes of the terms of its determinant.
Wide magnitudeOf(const Wide (&a)[4][4], int n) {
  if (n == 1) {
    return std::fabs(a[0][0]);
  }
  Wide sum = 0.0L;
  for (int j = 0; j < n; ++j) {
    if (a[0][j] == 0.0L) {
      continue;
    }
    Wide minor[4][4] = {};
    for (int r = 1; r < n; ++r) {
      for (int c = 0, m = 0; c < n; ++c) {
        if (c != j) {
          minor[r - 1][m++] = a[r][c];
        }
      }
    }
    sum += std::fabs(a[0][j]) * magnitudeOf(minor, n - 1);
  }
  return sum;
}

// M x inverse - I over the leading n x n block, formed in long double, so
// it neither overflows nor underflows. The inverse is the adjugate over the
// determinant; each is computed with a relative error of a few roundoffs
// of the sums of magnitudes of its terms, so entry (i, j) of the residual is
// bounded by u x (perm |M| + sum over k of |M(i, k)| x perm |minor(j, k)|)
// / |det M|, up to a small factor. Checked where the determinant is known
// to a few bits at least, and where nothing may have underflowed in the
// scaled block (else the bound does not hold).
void checkResidual(const Entries& e, const Entries& inverted, int n, const Reference& reference,
                   Wide underflow) {
  const Wide size = std::fabs(reference.determinant);
  if (!(reference.magnitude <= 0x1p30L * size) || !(underflow <= 0x1p-60L * size)) {
    return;
  }
  if (hasEntryFarBelowItsRow(e, n) || scaledProductUnderflows(e, n)) {
    return;
  }
  Wide a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = at(e, r, c);
    }
  }
  Wide minorMagnitude[4][4];  // [j][k]: perm |a| without row j and column k
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      Wide minor[4][4] = {};
      for (int r = 0, mr = 0; r < n; ++r) {
        if (r == j) {
          continue;
        }
        for (int c = 0, mc = 0; c < n; ++c) {
          if (c != k) {
            minor[mr][mc++] = a[r][c];
          }
        }
        ++mr;
      }
      minorMagnitude[j][k] = n == 1 ? 1.0L : magnitudeOf(minor, n - 1);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Wide sum = i == j ? -1.0L : 0.0L;
      Wide bound = reference.magnitude;
      for (int k = 0; k < n; ++k) {
        sum += a[i][k] * at(inverted, k, j);
        bound += std::fabs(a[i][k]) * minorMagnitude[j][k];
      }
      check(std::fabs(sum) <= 64 * kRoundoff * bound / size + 0x1p-1070L * normOf(e),
            "matrix x inverse is the identity within its rounding");
    }
  }
}

}  // namespace

void Harness::invert(Input& in, Matrix& m) {
  const Entries& entries = model(&m);
  const bool finite =
      std::all_of(entries.begin(), entries.end(), [](double v) { return std::isfinite(v); });
  const bool affine =
      entries[12] == 0.0 && entries[13] == 0.0 && entries[14] == 0.0 && entries[15] == 1.0;
  const double determinant = m.getDeterminant();
  Matrix* inverse = m.getInverse();
  check(sameValue(m.getDeterminant(), determinant), "getDeterminant is repeatable");
  compare(&m);  // unchanged
  {
    // getInverse took this processor's widest path; the plain one must agree.
    Matrix* plain = xform::detail::inverseOn(xform::detail::Path::plain, m);
    check((plain == nullptr) == (inverse == nullptr), "getInverse's paths refuse alike");
    for (int r = 0; plain != nullptr && inverse != nullptr && r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        check(sameValue(plain->getPosition(r, c), inverse->getPosition(r, c)),
              "getInverse's paths agree");
      }
    }
    delete plain;
  }
  checkDeterminant(entries, affine, determinant);
  if (!finite) {
    check(inverse == nullptr, "getInverse of a matrix with a NaN or infinity");
    return;
  }
  if (inverse == nullptr) {
    check(determinant == 0.0, "getInverse is nullptr only when singular");
    return;
  }
  const Entries inverted = entriesOf(*inverse);
  if (affine) {
    check(sameBits(inverted[12], 0.0) && sameBits(inverted[13], 0.0) &&
              sameBits(inverted[14], 0.0) && sameBits(inverted[15], 1.0),
          "inverse of an affine matrix has row 3 exactly 0 0 0 1");
  }
  check(std::none_of(inverted.begin(), inverted.end(), [](double v) { return std::isnan(v); }),
        "the inverse of finite entries has no NaN");
  if (wideArithmetic() &&
      std::all_of(inverted.begin(), inverted.end(), [](double v) { return std::isfinite(v); })) {
    const int n = affine ? 3 : 4;
    checkResidual(entries, inverted, n, Reference(entries, n), underflowAllowance(entries, n));
  }
  adopt(inverse, inverted);
  replaceSlotOf(in.byte(), inverse);
}

}  // namespace fuzzing
