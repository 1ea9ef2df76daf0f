#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MatrixPrint, ZeroMatrixIsAnEmptyLineThenFourRowsEachEndingInASpace) {
  Matrix zero;
  EXPECT_EQ(printed(zero), "\n0 0 0 0 \n0 0 0 0 \n0 0 0 0 \n0 0 0 0 \n");
}

TEST(MatrixPrint, EachOfTheFiveLineEndsFlushes) {
  Matrix zero;
  CoutCapture capture;
  zero.printMatrix();
  EXPECT_EQ(capture.flushes(), 5);
}

struct NumberForm {
  const char* name;
  double value;
  const char* text;
};

class MatrixNumberForm : public ::testing::TestWithParam<NumberForm> {};

TEST_P(MatrixNumberForm, PrintsInTheStreamDefaultForm) {
  Matrix m;
  m.setPosition(1, 2, GetParam().value);
  EXPECT_EQ(printed(m),
            std::string("\n0 0 0 0 \n0 0 ") + GetParam().text + " 0 \n0 0 0 0 \n0 0 0 0 \n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MatrixNumberForm,
    ::testing::Values(NumberForm{"Integer", 9.0, "9"}, NumberForm{"Half", 0.5, "0.5"},
                      NumberForm{"NegativeZero", -0.0, "-0"}, NumberForm{"Million", 1e6, "1e+06"},
                      NumberForm{"SixNines", 999999.0, "999999"},
                      NumberForm{"CosineOfQuarterTurn", std::cos(std::acos(-1.0) / 2),
                                 "6.12323e-17"},
                      NumberForm{"CosineOfOne", std::cos(1.0), "0.540302"},
                      NumberForm{"TenThousandth", 0.0001, "0.0001"},
                      NumberForm{"HundredThousandth", 0.00001, "1e-05"},
                      NumberForm{"Negative", -2.5, "-2.5"}, NumberForm{"Infinity", kInf, "inf"},
                      NumberForm{"NaN", std::copysign(kNaN, 1.0), "nan"},
                      NumberForm{"NaNWithSignBit", std::copysign(kNaN, -1.0), "-nan"}),
    [](const ::testing::TestParamInfo<NumberForm>& form) { return std::string(form.param.name); });

TEST(MatrixConstruction, TableIsCopiedAndNotReferenced) {
  double values[4][4] = {{4, 0, 8, 1}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}};
  Matrix m(values);
  values[0][0] = 99;
  EXPECT_TRUE(entriesAre(m, kTableA));
  EXPECT_EQ(printed(m), "\n4 0 8 1 \n0 5 0 0 \n0 0 6 7 \n1 1 0 1 \n");
}

TEST(MatrixConstruction, RowsAreSeparateBlocks) {
  Matrix m;
  double** rows = m.getContent();
  for (int r = 0; r < 4; ++r) {
    for (int other = r + 1; other < 4; ++other) {
      EXPECT_NE(rows[r], rows[other]);
    }
  }
}

struct Index {
  int row;
  int column;
};

class MatrixOutOfRange : public ::testing::TestWithParam<Index> {};

TEST_P(MatrixOutOfRange, WriteIsIgnoredAndReadIsNaN) {
  MatrixPtr m = makeMatrix(kTableA);
  m->setPosition(GetParam().row, GetParam().column, 1.0);
  EXPECT_TRUE(entriesAre(*m, kTableA));
  EXPECT_TRUE(std::isnan(m->getPosition(GetParam().row, GetParam().column)));
}

// Row4Column0, RowMinus1Column2, ...
std::string indexName(const ::testing::TestParamInfo<Index>& index) {
  const auto part = [](int value) {
    return value < 0 ? "Minus" + std::to_string(-static_cast<long long>(value))
                     : std::to_string(value);
  };
  return "Row" + part(index.param.row) + "Column" + part(index.param.column);
}

INSTANTIATE_TEST_SUITE_P(Indices, MatrixOutOfRange,
                         ::testing::Values(Index{4, 0}, Index{-1, 2}, Index{0, 4}, Index{0, -1},
                                           Index{INT_MIN, 0}, Index{3, INT_MAX}, Index{16, 16}),
                         indexName);

TEST(MatrixAccess, EveryCornerIsWritableAndReadable) {
  Matrix m;
  m.setPosition(3, 3, 1.0);
  m.setPosition(0, 0, 2.0);
  m.setPosition(0, 3, 3.0);
  m.setPosition(3, 0, 4.0);
  EXPECT_TRUE(entriesAre(m, {{2, 0, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 1}}));
}

TEST(MatrixProduct, ThisMatrixIsTheLeftFactor) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  MatrixPtr ab(a->multiplyMatrix(b.get()));
  MatrixPtr ba(b->multiplyMatrix(a.get()));
  EXPECT_TRUE(entriesAre(*ab, kAB));
  EXPECT_TRUE(entriesAre(*ba, kBA));
  EXPECT_TRUE(entriesAre(*a, kTableA));
  EXPECT_TRUE(entriesAre(*b, kTableB));
}

TEST(MatrixProduct, AMatrixTimesItself) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr square(a->multiplyMatrix(a.get()));
  EXPECT_TRUE(entriesAre(*square, {{17, 1, 80, 61}, {0, 25, 0, 0}, {7, 7, 36, 49}, {5, 6, 8, 2}}));
  EXPECT_TRUE(entriesAre(*a, kTableA));
}

TEST(MatrixProduct, SumsRunInOrderFromPositiveZero) {
  // Summed in order k = 0..3, ((1e16 + 1) - 1e16) + 1 is 1: 1e16 + 1 rounds
  // back to 1e16. Pairwise or reversed orders give 0 or 2.
  Matrix left;
  left.setPosition(0, 0, 1e16);
  left.setPosition(0, 1, 1.0);
  left.setPosition(0, 2, -1e16);
  left.setPosition(0, 3, 1.0);
  MatrixPtr right(Matrix::getIdentity());
  for (int k = 0; k < 4; ++k) {
    right->setPosition(k, 0, 1.0);
  }
  MatrixPtr product(left.multiplyMatrix(right.get()));
  EXPECT_EQ(product->getPosition(0, 0), 1.0);
}

TEST(MatrixProduct, EachInexactTermIsRoundedBeforeItIsAdded) {
  Table expected;
  for (int j = 0; j < 4; ++j) {
    bool fusingShows = false;
    for (int i = 0; i < 4; ++i) {
      expected[i][j] = productEntry(kInexactLeft, kInexactRight, i, j);
      fusingShows |= !sameBits(expected[i][j], productEntry(kInexactLeft, kInexactRight, i, j,
                                                            /*fused=*/true));
    }
    ASSERT_TRUE(fusingShows) << "column " << j << " cannot tell a fused multiply-add";
  }
  MatrixPtr left = makeMatrix(kInexactLeft);
  MatrixPtr right = makeMatrix(kInexactRight);
  MatrixPtr product(left->multiplyMatrix(right.get()));
  EXPECT_TRUE(entriesAre(*product, expected));
}

TEST(MatrixProduct, IdentityOnEitherSideGivesANewEqualMatrixWithPositiveZeros) {
  // Row 0 has no positive entry, so every term of its -0 entries is -0: only
  // the +0.0 start makes those sums +0.
  const Table withNegativeZero = {
      {-0.0, -1.5, -3, -4}, {5, 6, -7.25, 8}, {-0.0, 10, 11, 12}, {13, 1e300, 15, -0.0}};
  const Table expected = {
      {0.0, -1.5, -3, -4}, {5, 6, -7.25, 8}, {0.0, 10, 11, 12}, {13, 1e300, 15, 0.0}};
  MatrixPtr m = makeMatrix(withNegativeZero);
  MatrixPtr identity(Matrix::getIdentity());
  MatrixPtr right(m->multiplyMatrix(identity.get()));
  MatrixPtr left(identity->multiplyMatrix(m.get()));
  EXPECT_NE(right.get(), m.get());
  EXPECT_NE(left.get(), m.get());
  EXPECT_TRUE(entriesAre(*right, expected));
  EXPECT_TRUE(entriesAre(*left, expected));
}

TEST(MatrixProduct, InfinitySpreadsNaNAlongItsRowOrColumn) {
  MatrixPtr m = makeMatrix(kTableA);
  m->setPosition(1, 2, kInf);
  MatrixPtr identity(Matrix::getIdentity());
  MatrixPtr right(m->multiplyMatrix(identity.get()));
  MatrixPtr left(identity->multiplyMatrix(m.get()));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::isnan(right->getPosition(1, i)), i != 2) << "column " << i;
    EXPECT_EQ(std::isnan(left->getPosition(i, 2)), i != 1) << "row " << i;
  }
  EXPECT_EQ(right->getPosition(1, 2), kInf);
  EXPECT_EQ(left->getPosition(1, 2), kInf);
  EXPECT_EQ(right->getPosition(0, 0), 4.0);
  EXPECT_EQ(left->getPosition(0, 0), 4.0);
}

TEST(MatrixProduct, NullOtherGivesNull) {
  Matrix m;
  EXPECT_EQ(m.multiplyMatrix(nullptr), nullptr);
}

TEST(MatrixIdentity, PrintsAsTheIdentity) {
  MatrixPtr identity(Matrix::getIdentity());
  EXPECT_EQ(printed(*identity), "\n1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n");
  MatrixPtr another(Matrix::getIdentity());
  EXPECT_NE(identity.get(), another.get());
}

TEST(MatrixStorage, WritesThroughGetContentAreSeen) {
  Matrix m;
  m.getContent()[2][1] = 7.5;
  EXPECT_EQ(m.getPosition(2, 1), 7.5);
  EXPECT_EQ(printed(m), "\n0 0 0 0 \n0 0 0 0 \n0 7.5 0 0 \n0 0 0 0 \n");
}

TEST(MatrixStorage, SetContentAdoptsTheNewTableAndLeavesTheOldToTheCaller) {
  MatrixPtr m = makeMatrix(kTableA);
  double** old = m->getContent();
  auto** rows = new double*[4];
  for (int r = 0; r < 4; ++r) {
    rows[r] = new double[4];
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = kTableB[r][c];
    }
  }
  m->setContent(rows);
  EXPECT_EQ(m->getContent(), rows);
  EXPECT_EQ(printed(*m), "\n2 0 8 1 \n0 3 0 0 \n0 4 6 7 \n1 1 6 1 \n");
  // The old table is still intact and ours to release; the matrix releases
  // rows (a double release or a leak here fails the sanitizer and valgrind
  // runs).
  EXPECT_EQ(old[0][0], 4.0);
  for (int r = 0; r < 4; ++r) {
    delete[] old[r];
  }
  delete[] old;
}

TEST(MatrixStorage, SetContentWithNullLeavesTheMatrixAsItWas) {
  MatrixPtr m = makeMatrix(kTableA);
  double** before = m->getContent();
  m->setContent(nullptr);
  EXPECT_EQ(m->getContent(), before);
  EXPECT_TRUE(entriesAre(*m, kTableA));
}

// Entries a plain assignment of doubles might not carry over: -0, quiet
// NaNs' payloads of either sign, infinities, subnormals. No signalling NaN:
// 32-bit x86 returns a double in an x87 register, which quiets it on the
// way out of any function, fromBits and getPosition among them.
const Table kUnusualEntries = {{-0.0, fromBits(0x7ff8000000000123), 1.0, -kInf},
                               {fromBits(0xfff8000000004321), 0.1, -0.0, 4.9e-324},
                               {kInf, -1e-310, 1e300, -0.0},
                               {0.0, -2.5, 3.0, fromBits(0x7ff8000000000001)}};

// A copy, constructed or assigned, has the source's entries bit for bit and
// rows of its own: a write to either afterwards leaves the other as it was.
TEST(MatrixValue, ACopyHasTheEntriesBitForBitAndRowsOfItsOwn) {
  Matrix source(kUnusualEntries);
  Matrix constructed(source);
  Matrix assigned(kTableA);
  Matrix& result = (assigned = source);
  EXPECT_EQ(&result, &assigned);
  for (Matrix* copy : {&constructed, &assigned}) {
    EXPECT_TRUE(entriesAre(*copy, kUnusualEntries));
    EXPECT_NE(copy->getContent(), source.getContent());
    for (int r = 0; r < 4; ++r) {
      for (int other = 0; other < 4; ++other) {
        EXPECT_NE(copy->getContent()[r], source.getContent()[other]);
      }
    }
    copy->setPosition(2, 1, 42.0);
    EXPECT_TRUE(entriesAre(source, kUnusualEntries));
  }
  source.setPosition(0, 0, 7.0);
  EXPECT_TRUE(sameBits(constructed.getPosition(0, 0), -0.0));
  EXPECT_TRUE(sameBits(assigned.getPosition(0, 0), -0.0));
}

// Assignment writes into the rows the target already has, so pointers
// taken from getContent stay valid and see the new entries.
TEST(MatrixValue, AssignmentKeepsTheTargetsOwnRows) {
  Matrix target(kTableA);
  double** const table = target.getContent();
  double* const row2 = table[2];
  target = Matrix(kTableB);
  EXPECT_EQ(target.getContent(), table);
  EXPECT_EQ(target.getContent()[2], row2);
  EXPECT_TRUE(entriesAre(target, kTableB));
}

TEST(MatrixValue, SelfAssignmentLeavesTheMatrixAsItIs) {
  Matrix m(kUnusualEntries);
  const Matrix& same = m;
  m = same;
  EXPECT_TRUE(entriesAre(m, kUnusualEntries));
}

// There are no move operations: a matrix moved from was copied, and keeps
// its entries and its use. (std::move here is what a user writes; that it
// moves nothing is what is checked.)
TEST(MatrixValue, AMatrixMovedFromKeepsItsEntries) {
  Matrix source(kTableA);
  // NOLINTNEXTLINE(performance-move-const-arg)
  Matrix constructed(std::move(source));
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_TRUE(entriesAre(source, kTableA));
  Matrix assigned;
  // NOLINTNEXTLINE(performance-move-const-arg)
  assigned = std::move(constructed);
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_TRUE(entriesAre(constructed, kTableA));
  EXPECT_TRUE(entriesAre(assigned, kTableA));
  source.setPosition(0, 0, 9.0);
  EXPECT_EQ(source.getPosition(0, 0), 9.0);
}

// Matrices held by value in a vector: growing it copies them, bit for bit,
// and a copy of the vector is independent of it.
TEST(MatrixValue, AVectorOfMatricesGrowsAndCopies) {
  std::vector<Matrix> matrices;
  for (int i = 0; i < 100; ++i) {
    Table table;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        table[r][c] = i * 16 + r * 4 + c;
      }
    }
    table[3][3] = i % 2 == 0 ? -0.0 : fromBits(0x7ff8000000000000 + static_cast<unsigned>(i));
    if (i % 3 == 0) {
      matrices.emplace_back(table);
    } else {
      const Matrix made(table);
      matrices.push_back(made);
    }
  }
  std::vector<Matrix> copies = matrices;
  copies.insert(copies.begin(), Matrix(kTableA));
  copies.erase(copies.begin() + 50);  // matrices[49]
  for (int i = 0; i < 100; ++i) {
    const Matrix& m = matrices[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.getPosition(2, 1), i * 16 + 9);
    EXPECT_TRUE(
        sameBits(m.getPosition(3, 3),
                 i % 2 == 0 ? -0.0 : fromBits(0x7ff8000000000000 + static_cast<unsigned>(i))));
    if (i != 49) {  // erased from the copies; those before it moved up one
      const Matrix& copy = copies[static_cast<std::size_t>(i < 49 ? i + 1 : i)];
      EXPECT_TRUE(sameEntries(copy, m)) << i;
    }
  }
  copies[1].setPosition(0, 0, -5.0);
  EXPECT_EQ(matrices[0].getPosition(0, 0), 0.0);
  const std::vector<Matrix> filled(3, matrices[7]);
  for (const Matrix& m : filled) {
    EXPECT_TRUE(sameEntries(m, matrices[7]));
  }
}

}  // namespace
