#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/stackMatrix.h"

using namespace testing_support;

namespace {

TEST(Stress, DestroyingAStackOfMillionsOfEntriesDoesNotRecurse) {
  MatrixPtr m = makeMatrix(kTableA);
  auto stack = std::make_unique<stackMatrix>();
  constexpr int kEntries = 4'000'000;
  for (int i = 0; i < kEntries; ++i) {
    stack->push(m.get());
  }
  ASSERT_EQ(stack->getHeight(), kEntries);
  stack.reset();
  EXPECT_TRUE(entriesAre(*m, kTableA));
}

// A pool of bounded transforms (rotations about random axes with small
// offsets), so that a million-long product stays finite and every bit of it
// means something.
std::vector<MatrixPtr> transformPool(std::mt19937_64& random, int size) {
  std::uniform_real_distribution<double> angle(-3.2, 3.2);
  std::uniform_real_distribution<double> offset(-1e-3, 1e-3);
  std::vector<MatrixPtr> pool;
  for (int i = 0; i < size; ++i) {
    MatrixPtr x(Matrix::getRotationX(angle(random)));
    MatrixPtr y(Matrix::getRotationY(angle(random)));
    MatrixPtr z(Matrix::getRotationZ(angle(random)));
    MatrixPtr t(Matrix::getTranslation(offset(random), offset(random), offset(random)));
    MatrixPtr xy(x->multiplyMatrix(y.get()));
    MatrixPtr zt(z->multiplyMatrix(t.get()));
    pool.emplace_back(xy->multiplyMatrix(zt.get()));
  }
  return pool;
}

// M1 x (M2 x (... x (Mn x I))) through multiplyMatrix, releasing each step.
MatrixPtr productByHand(const std::vector<Matrix*>& chain) {
  MatrixPtr accumulator(Matrix::getIdentity());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    accumulator.reset((*it)->multiplyMatrix(accumulator.get()));
  }
  return accumulator;
}

TEST(Stress, AMillionLongChainMatchesRepeatedProductsBitForBit) {
  std::mt19937_64 random(20261212);
  const std::vector<MatrixPtr> pool = transformPool(random, 1000);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::vector<Matrix*> chain;
  stackMatrix stack;
  for (int i = 0; i < 1'000'000; ++i) {
    chain.push_back(pool[pick(random)].get());
    stack.push(chain.back());
  }
  MatrixPtr concatenated(stackMatrix::concatenate(&stack));
  EXPECT_TRUE(sameEntries(*concatenated, *productByHand(chain)));
  EXPECT_EQ(stack.getHeight(), 0);
}

TEST(Stress, RandomChainsOfAnyEntriesMatchRepeatedProductsBitForBit) {
  // Unbounded entries, signed zeros and infinities included: overflow, NaN
  // and -0 must come out of both paths alike.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::uniform_int_distribution<int> special(0, 400);
  const double infinity = std::numeric_limits<double>::infinity();
  const double specials[] = {-0.0, 0.0, infinity, -infinity, 1e300, -1e-300};
  stackMatrix stack;
  for (int length : {1, 2, 3, 17, 200, 5000}) {
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> chain;
    for (int i = 0; i < length; ++i) {
      Table values;
      for (auto& row : values) {
        for (double& cell : row) {
          const int s = special(random);
          cell = s < 6 ? specials[s] : value(random);
        }
      }
      owned.push_back(makeMatrix(values));
      chain.push_back(owned.back().get());
      stack.push(chain.back());
    }
    MatrixPtr concatenated(stackMatrix::concatenate(&stack));
    EXPECT_TRUE(sameEntries(*concatenated, *productByHand(chain))) << "length " << length;
  }
}

// concatenate starts each sum from its first term and adds +0.0 to each
// entry once, at the end of the chain, where multiplyMatrix starts every sum
// from +0.0. The two can part only where zeros meet, so these chains are made
// mostly of signed zeros, with ones, halves and infinities between them.
// Whichever NaN a step produces may differ in sign or payload; any NaN
// matches any NaN here.
TEST(Stress, ChainsOfSignedZerosMatchRepeatedProductsBitForBit) {
  std::mt19937_64 random(1212);
  const double infinity = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 1.0, -1.0, 0.5, infinity, -infinity};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  stackMatrix stack;
  for (int trial = 0; trial < 3000; ++trial) {
    const int length = 1 + trial % 5;
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> chain;
    for (int i = 0; i < length; ++i) {
      Table entries;
      for (auto& row : entries) {
        for (double& cell : row) {
          cell = values[pick(random)];
        }
      }
      owned.push_back(makeMatrix(entries));
      chain.push_back(owned.back().get());
      stack.push(chain.back());
    }
    MatrixPtr concatenated(stackMatrix::concatenate(&stack));
    MatrixPtr expected = productByHand(chain);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const double got = concatenated->getPosition(r, c);
        const double want = expected->getPosition(r, c);
        ASSERT_TRUE(sameBitsOrBothNaN(got, want))
            << "trial " << trial << ", entry (" << r << ", " << c << "): " << got << " vs " << want;
      }
    }
  }
}

// concatenate takes the widest path its processor has; here every path the
// processor has runs on the same chains: inexact products (where fused
// multiply-adds would show), bounded transforms, entries of any size and, in
// short chains, the odd signed zero or infinity. Any NaN matches any NaN: its
// payload may depend on the order the compiler gives a sum's operands.
TEST(ChainPaths, EveryPathGivesThePlainEntries) {
  using xform::detail::Path;
  const std::vector<Path> paths = runnablePaths();
  if (paths.size() == 1) {
    GTEST_SKIP() << "this build or processor has only the plain path";
  }
  std::mt19937_64 random(15);
  const std::vector<MatrixPtr> bounded = transformPool(random, 16);
  const double infinity = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, infinity, -infinity, 1e300, -1e-300};
  std::uniform_int_distribution<std::size_t> special(0, 63);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::uniform_int_distribution<std::size_t> kind(0, bounded.size() + 3);
  for (int length : {0, 1, 2, 3, 4, 5, 17, 64, 1000}) {
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> chain;
    for (int i = 0; i < length; ++i) {
      const std::size_t k = kind(random);
      if (k < bounded.size()) {
        chain.push_back(bounded[k].get());
        continue;
      }
      if (k == bounded.size()) {
        owned.push_back(makeMatrix(kInexactLeft));
      } else if (k == bounded.size() + 1) {
        owned.push_back(makeMatrix(kInexactRight));
      } else {
        Table entries;
        for (auto& row : entries) {
          for (double& cell : row) {
            const std::size_t s = special(random);
            // Long chains without specials, which would leave nothing finite.
            cell = s < std::size(specials) && length <= 17 ? specials[s] : value(random);
          }
        }
        owned.push_back(makeMatrix(entries));
      }
      chain.push_back(owned.back().get());
    }
    const MatrixPtr plain(xform::detail::chainProduct(Path::plain, chain.data(), chain.size()));
    for (const Path path : paths) {
      if (path == Path::plain) {
        continue;  // the reference
      }
      const MatrixPtr other(xform::detail::chainProduct(path, chain.data(), chain.size()));
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          const double a = plain->getPosition(r, c);
          const double b = other->getPosition(r, c);
          EXPECT_TRUE(sameBitsOrBothNaN(a, b))
              << xform::detail::nameOf(path) << ", length " << length << ", entry (" << r << ", "
              << c << "): " << a << " vs " << b;
        }
      }
    }
  }
}

}  // namespace
