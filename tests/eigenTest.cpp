// Differential test against Eigen: the determinant and the inverse agree
// with Eigen's Matrix4d on a table of matrices and on random ones.

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

Eigen::Matrix4d toEigen(const Matrix& m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      e(r, c) = m.getPosition(r, c);
    }
  }
  return e;
}

// The determinant within a few units in the last place of the largest it
// could be (the product of the rows' lengths), the inverse within the same
// of its largest entry times the condition number.
void expectAgreement(const Matrix& m) {
  const Eigen::Matrix4d e = toEigen(m);
  const double bound = e.row(0).norm() * e.row(1).norm() * e.row(2).norm() * e.row(3).norm();
  EXPECT_NEAR(m.getDeterminant(), e.determinant(), 1e-15 * bound);

  MatrixPtr inverse(m.getInverse());
  ASSERT_NE(inverse, nullptr);
  const Eigen::Matrix4d theirs = e.inverse();
  const double largest = theirs.cwiseAbs().maxCoeff();
  const double condition = e.lpNorm<Eigen::Infinity>() * theirs.lpNorm<Eigen::Infinity>();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(inverse->getPosition(r, c), theirs(r, c), 1e-15 * condition * largest)
          << "entry (" << r << ", " << c << ")";
    }
  }
}

TEST(AgreesWithEigen, OnATableOfMatrices) {
  const Table tables[] = {
      {{4, 0, 8, 1}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}},
      {{2, 0, 8, 1}, {0, 3, 0, 0}, {0, 4, 6, 7}, {1, 1, 6, 1}},
      {{2, -1, 0.5, 3}, {1, 4, -2, 0}, {0.25, 1, 3, -1}, {1, -2, 0.5, 5}},
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}},
      {{1e-3, 2e-3, 0, 1}, {0, 1e-3, 0, 2}, {3e-3, 0, 1e-3, 3}, {0, 0, 0, 1}},
      {{1e5, 2e5, -3e5, 1}, {0.5e5, 1e5, 0, 0}, {0, 4e5, 1e5, 0}, {0, 0, 1, 1e5}},
  };
  for (const Table& entries : tables) {
    SCOPED_TRACE(::testing::Message() << "entry (0, 0) " << entries[0][0]);
    expectAgreement(*makeMatrix(entries));
  }
}

TEST(AgreesWithEigen, OnRandomMatrices) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 500; ++i) {
    const bool affine = i % 2 == 0;
    const double scale = std::ldexp(1.0, exponent(random));
    Matrix m;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        m.setPosition(r, c, scale * entry(random));
      }
    }
    if (affine) {
      m.setPosition(3, 0, 0);
      m.setPosition(3, 1, 0);
      m.setPosition(3, 2, 0);
      m.setPosition(3, 3, 1);
    }
    const Eigen::Matrix4d e = toEigen(m);
    if (e.lpNorm<Eigen::Infinity>() * e.inverse().lpNorm<Eigen::Infinity>() > 1e4) {
      continue;  // too ill-conditioned to say how close they must be
    }
    SCOPED_TRACE(::testing::Message() << "matrix " << i);
    expectAgreement(m);
  }
}

}  // namespace
