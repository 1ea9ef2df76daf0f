#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "testSupport.h"
#include "transform/matrix.h"

using namespace testing_support;

namespace {

// Quiet NaNs with payloads of their own, one with the sign bit set.
const double kPayloadNaN = fromBits(0x7ff800000000abcdULL);
const double kNegativePayloadNaN = fromBits(0xfff8000000001234ULL);

// Every entry different, with -0, NaNs carrying payloads and infinities.
const Table kOddEntries = {{-0.0, 1.5, kPayloadNaN, -3e300},
                           {HUGE_VAL, 0.1, -0.0, 7},
                           {kNegativePayloadNaN, -HUGE_VAL, 1e-310, -8},
                           {9, 10, 11, -0.0}};

// Row 0 sums ((1e16 + 1) - 1e16) + 1 with a point of ones: in order, 1.
const Table kOrderMatters = {
    {1e16, 1, -1e16, 1}, {-0.0, -0.0, -0.0, -0.0}, {0.1, 0.2, 0.3, 0.4}, {0, 0, -1, 0}};

TEST(PrintToAStream, WritesWhatPrintMatrixWritesToStandardOutput) {
  for (const Table* entries : {&kTableA, &kOddEntries, &kOrderMatters}) {
    MatrixPtr m = makeMatrix(*entries);
    std::ostringstream out;
    m->printMatrix(out);
    EXPECT_EQ(out.str(), printed(*m));
  }
}

TEST(PrintToAStream, UsesTheStreamsFormatAndLeavesItAsItWas) {
  MatrixPtr m = makeMatrix({{1, 0.5, -2, 1e6}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1.25}});
  std::ostringstream out;
  out << std::fixed << std::setprecision(2);
  m->printMatrix(out);
  EXPECT_EQ(out.str(),
            "\n1.00 0.50 -2.00 1000000.00 \n0.00 0.00 0.00 0.00 \n0.00 0.00 0.00 0.00 \n"
            "0.00 0.00 0.00 1.25 \n");
  EXPECT_EQ(out.precision(), 2);
  EXPECT_TRUE((out.flags() & std::ios::fixed) != 0);
}

TEST(PrintToAStream, EachOfTheFiveLineEndsFlushesThatStream) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  MatrixPtr m = makeMatrix(kTableA);
  CoutCapture nothingOnStandardOutput;
  m->printMatrix(out);
  EXPECT_EQ(buffer.flushes, 5);
  EXPECT_EQ(nothingOnStandardOutput.text(), "");
}

TEST(Copy, IsANewMatrixWithTheSameBits) {
  MatrixPtr m = makeMatrix(kOddEntries);
  MatrixPtr copy(m->getCopy());
  ASSERT_NE(copy.get(), m.get());
  EXPECT_NE(copy->getContent(), m->getContent());
  EXPECT_TRUE(entriesAre(*copy, kOddEntries));  // compares bits: -0 and payloads too
  copy->setPosition(0, 0, 5.0);
  EXPECT_TRUE(entriesAre(*m, kOddEntries));
}

TEST(ColumnMajor, EntryRowColumnGoesToColumnTimesFourPlusRow) {
  MatrixPtr m = makeMatrix(kOddEntries);
  double values[16];
  m->copyColumnMajor(values);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(sameBits(values[c * 4 + r], kOddEntries[r][c]))
          << "entry (" << r << ", " << c << ")";
    }
  }
  MatrixPtr a = makeMatrix(kTableA);
  a->copyColumnMajor(values);
  const double expected[16] = {4, 0, 0, 1, 0, 5, 0, 1, 8, 0, 6, 0, 1, 0, 7, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(sameBits(values[i], expected[i])) << "value " << i;
  }
}

// The column (x, y, z, w) as column 0 of an otherwise zero matrix.
MatrixPtr asColumn(const double (&point)[4]) {
  MatrixPtr column = std::make_unique<Matrix>();
  for (int k = 0; k < 4; ++k) {
    column->setPosition(k, 0, point[k]);
  }
  return column;
}

TEST(MultiplyPoint, GivesTheBitsOfTheProductWithThePointAsAColumn) {
  const double points[][4] = {
      {1, 1, 1, 1},   {1.5, -2, 3e-5, 1},  {-0.0, -0.0, -0.0, -0.0}, {1, 2, 3, 0},
      {NAN, 1, 2, 1}, {INFINITY, 0, 0, 1}, {1e300, 1e300, -1e300, 1}};
  for (const Table* entries : {&kTableA, &kOddEntries, &kOrderMatters}) {
    MatrixPtr m = makeMatrix(*entries);
    for (const auto& point : points) {
      MatrixPtr product(m->multiplyMatrix(asColumn(point).get()));
      double result[4];
      m->multiplyPoint(point, result);
      double inPlace[4] = {point[0], point[1], point[2], point[3]};
      m->multiplyPoint(inPlace, inPlace);
      for (int i = 0; i < 4; ++i) {
        const double expected = product->getPosition(i, 0);
        // A NaN's payload may come from either operand of a product, which
        // the compiler orders as it likes.
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(result[i]) && std::isnan(inPlace[i])) << "component " << i;
        } else {
          EXPECT_TRUE(sameBits(result[i], expected)) << "component " << i << ": " << result[i];
          EXPECT_TRUE(sameBits(inPlace[i], expected)) << "component " << i << ": " << inPlace[i];
        }
      }
    }
  }
}

TEST(MultiplyPoint, SumsInOrderFromPositiveZero) {
  MatrixPtr m = makeMatrix(kOrderMatters);
  double point[4] = {1, 1, 1, 1};
  m->multiplyPoint(point, point);
  EXPECT_EQ(point[0], 1.0);
  EXPECT_TRUE(sameBits(point[1], 0.0));
}

}  // namespace
