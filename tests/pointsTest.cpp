#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"

using namespace testing_support;
using xform::detail::Path;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTiny = std::numeric_limits<double>::denorm_min();
const double kHuge = std::numeric_limits<double>::max();

// Matrices whose sums round, overflow, cancel to zeros of either sign, or
// carry infinities and NaN into every coordinate.
const Table kMatrices[] = {
    {{0.1, 0.2, 0.3, 0.7},
     {1.0 / 3, 2.0 / 3, 1e-3, 5.5e-2},
     {-0.9, 0.45, 0.0625, 1.1},
     {3.3, -2.7, 0.15, 0.6}},
    {{1, -0.0, 0, 0}, {-0.0, 1, 0, 0}, {0, 0, -1, -0.0}, {0, 0, -1, 0}},
    {{kHuge, 1e-300, -kHuge, 2}, {kTiny, -kTiny, 1e308, 1}, {0.5, kInf, 0, 3}, {kNaN, 1, 1, 1}},
};

// Points drawn from special values and ordinary ones.
std::vector<double> makePoints(std::size_t count, unsigned seed) {
  const double specials[] = {0.0,      -0.0,  kInf,   -kInf, kNaN, kTiny, -kTiny,
                             2.2e-308, kHuge, -kHuge, 1e300, 1.0,  -1.0};
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, 2 * std::size(specials));
  std::uniform_real_distribution<double> ordinary(-1e3, 1e3);
  std::vector<double> points(4 * count);
  for (double& v : points) {
    const std::size_t s = pick(random);
    v = s < std::size(specials) ? specials[s] : ordinary(random);
  }
  return points;
}

// Bit for bit, except that any NaN matches any NaN: which of two NaN operands
// an addition passes on is the compiler's choice of operand order.
::testing::AssertionResult sameAsOneByOne(const Matrix& m, const double* points,
                                          const double* results, std::size_t count) {
  for (std::size_t p = 0; p < count; ++p) {
    const double point[4] = {points[4 * p], points[4 * p + 1], points[4 * p + 2],
                             points[4 * p + 3]};
    double expected[4];
    m.multiplyPoint(point, expected);
    for (int i = 0; i < 4; ++i) {
      const double got = results[4 * p + static_cast<std::size_t>(i)];
      if (!sameBitsOrBothNaN(got, expected[i])) {
        return ::testing::AssertionFailure() << "point " << p << ", coordinate " << i << ": " << got
                                             << ", expected " << expected[i];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A buffer of count points starting offsetBytes past a 64-byte boundary.
class Buffer {
 public:
  Buffer(std::size_t count, std::size_t offsetBytes) : storage_(4 * count + 16) {
    std::size_t skip = 0;
    while (reinterpret_cast<std::uintptr_t>(storage_.data() + skip) % 64 != 0) {
      ++skip;
    }
    data_ = storage_.data() + skip + offsetBytes / sizeof(double);
  }
  double* data() { return data_; }

 private:
  std::vector<double> storage_;
  double* data_;
};

class PointsPaths : public ::testing::TestWithParam<Path> {};

// Every count from 0 to 9 and a longer odd one (so pairs and a lone last
// point), plain and streaming stores at every alignment a double can have,
// in place and out of place.
TEST_P(PointsPaths, GiveTheBitsOfMultiplyPoint) {
  const Path path = GetParam();
  unsigned seed = 1;
  for (const Table& table : kMatrices) {
    const MatrixPtr m = makeMatrix(table);
    const double* const* rows = m->getContent();
    for (std::size_t count : {0U, 1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U, 9U, 67U}) {
      const std::vector<double> points = makePoints(count, seed++);
      for (bool streaming : {false, true}) {
        for (std::size_t offset : {0U, 8U, 16U, 32U}) {
          Buffer out(count, offset);
          xform::detail::multiplyPointsOn(path, streaming, rows, points.data(), out.data(), count);
          ASSERT_TRUE(sameAsOneByOne(*m, points.data(), out.data(), count))
              << "count " << count << ", streaming " << streaming << ", offset " << offset;
          Buffer inPlace(count, offset);
          std::copy(points.begin(), points.end(), inPlace.data());
          xform::detail::multiplyPointsOn(path, streaming, rows, inPlace.data(), inPlace.data(),
                                          count);
          ASSERT_TRUE(sameAsOneByOne(*m, points.data(), inPlace.data(), count))
              << "in place, count " << count << ", streaming " << streaming << ", offset "
              << offset;
        }
      }
    }
  }
}

// Every path this processor has, as multiplyPoints runs on a processor whose
// widest path that is.
INSTANTIATE_TEST_SUITE_P(Paths, PointsPaths, ::testing::ValuesIn(runnablePaths()),
                         [](const ::testing::TestParamInfo<Path>& row) {
                           return std::string(xform::detail::nameOf(row.param));
                         });

TEST(Points, TransformsAsTheProductWithAColumn) {
  // kTableA times (1, 2, 3, 1), (0, 0, 0, 1) and the direction (-1, 0, 0.5, 0),
  // worked out by hand.
  const double points[12] = {1, 2, 3, 1, 0, 0, 0, 1, -1, 0, 0.5, 0};
  const double expected[12] = {29, 10, 25, 4, 1, 0, 7, 1, 0, 0, 3, -1};
  double results[12];
  makeMatrix(kTableA)->multiplyPoints(points, results, 3);
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(sameBits(results[i], expected[i])) << i << ": " << results[i];
  }
}

TEST(Points, NegativeZeroSumsComeBackAsZero) {
  double points[8] = {-0.0, -0.0, -0.0, -0.0, -0.0, 1, -0.0, 0};
  makeMatrix(kIdentity)->multiplyPoints(points, points, 2);
  const double expected[8] = {0, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(sameBits(points[i], expected[i])) << i;
  }
}

TEST(Points, BuffersLargerThanTheCachesMatchMultiplyPoint) {
  const std::size_t count = xform::detail::kStreamBytes / (4 * sizeof(double)) + 3;
  const MatrixPtr m = makeMatrix(kMatrices[0]);
  const std::vector<double> points = makePoints(count, 99);
  std::vector<double> results(points.size());
  m->multiplyPoints(points.data(), results.data(), count);
  EXPECT_TRUE(sameAsOneByOne(*m, points.data(), results.data(), count));
  std::vector<double> inPlace = points;
  m->multiplyPoints(inPlace.data(), inPlace.data(), count);
  EXPECT_TRUE(sameAsOneByOne(*m, points.data(), inPlace.data(), count));
}

TEST(Points, NoPointsOrANullBufferWritesNothing) {
  const MatrixPtr m = makeMatrix(kTableA);
  double points[4] = {1, 2, 3, 1};
  double results[4] = {7, 7, 7, 7};
  m->multiplyPoints(points, results, 0);
  m->multiplyPoints(nullptr, results, 1);
  m->multiplyPoints(points, nullptr, 1);
  m->multiplyPoints(nullptr, nullptr, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i], 7);
    EXPECT_EQ(points[i], i == 3 ? 1 : i + 1);
  }
  EXPECT_TRUE(entriesAre(*m, kTableA));
}

}  // namespace
