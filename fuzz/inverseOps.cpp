// Mirror of the inverse and the determinant: no bit-exact model short of
// restating them, so the checks are on their properties.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"

namespace fuzzing {

namespace {

// The largest row sum of magnitudes.
double normOf(const Entries& e) {
  double norm = 0.0;
  for (std::size_t r = 0; r < 4; ++r) {
    norm = std::max(norm, std::fabs(e[r * 4]) + std::fabs(e[r * 4 + 1]) + std::fabs(e[r * 4 + 2]) +
                              std::fabs(e[r * 4 + 3]));
  }
  return norm;
}

// Every entry 0 or of a size whose products can neither overflow nor
// underflow.
bool moderate(const Entries& e) {
  return std::all_of(e.begin(), e.end(), [](double v) {
    return v == 0.0 || (std::fabs(v) >= 1e-150 && std::fabs(v) <= 1e150);
  });
}

}  // namespace

void Harness::invert(Input& in, Matrix& m) {
  const Entries& entries = model(&m);
  const bool finite =
      std::all_of(entries.begin(), entries.end(), [](double v) { return std::isfinite(v); });
  const double determinant = m.getDeterminant();
  Matrix* inverse = m.getInverse();
  check(sameValue(m.getDeterminant(), determinant), "getDeterminant is repeatable");
  compare(&m);  // unchanged
  if (!finite) {
    check(inverse == nullptr, "getInverse of a matrix with a NaN or infinity");
    return;
  }
  if (inverse == nullptr) {
    check(determinant == 0.0, "getInverse is nullptr only when singular");
    return;
  }
  const Entries inverted = entriesOf(*inverse);
  const bool affine =
      entries[12] == 0.0 && entries[13] == 0.0 && entries[14] == 0.0 && entries[15] == 1.0;
  if (affine) {
    check(sameBits(inverted[12], 0.0) && sameBits(inverted[13], 0.0) &&
              sameBits(inverted[14], 0.0) && sameBits(inverted[15], 1.0),
          "inverse of an affine matrix has row 3 exactly 0 0 0 1");
  }
  // An inverse off by u x condition (relative) leaves a residual of up to
  // u x condition^2, since the product multiplies that error by |M|.
  const double condition = normOf(entries) * normOf(inverted);
  if (moderate(entries) && moderate(inverted) && condition <= 1e3) {
    const Entries product = modelProduct(entries, inverted);
    const Entries identity = identityEntries();
    for (std::size_t i = 0; i < 16; ++i) {
      check(std::fabs(product[i] - identity[i]) <= 4e-15 * condition * condition,
            "matrix x inverse is the identity when well conditioned");
    }
  }
  adopt(inverse, inverted);
  replaceSlotOf(in.byte(), inverse);
}

}  // namespace fuzzing
